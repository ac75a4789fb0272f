#include "forms/simpleform.h"

#include "ui_simpleform.h"

SimpleForm::SimpleForm(QWidget* parent) : QDialog(parent), ui(new Ui::SimpleForm)
{
    ui->setupUi(this);
}

SimpleForm::~SimpleForm()
{
    delete ui;
}

QLabel* SimpleForm::captionLabel() const
{
    return ui->lWizzardCaption;
}

QTabWidget* SimpleForm::tabWidget() const
{
    return ui->twWizardMode;
}

QPushButton* SimpleForm::backButton() const
{
    return ui->bWizardBack;
}

QPushButton* SimpleForm::nextButton() const
{
    return ui->bWizardNext;
}

QPushButton* SimpleForm::cancelButton() const
{
    return ui->bWizardCancel;
}

QPushButton* SimpleForm::saveButton() const
{
    return ui->bWizardSave;
}
