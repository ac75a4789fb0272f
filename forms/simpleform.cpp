/*
 * Wraps the wizard dialog's generated UI and hands out its widgets through getters. It adds one
 * step label at the left of horizontalLayout_5.
 */
#include "forms/simpleform.h"

#include "ui_simpleform.h"

#include <QLabel>

SimpleForm::SimpleForm(QWidget* parent) : QDialog(parent), ui(new Ui::SimpleForm)
{
    ui->setupUi(this);
    // Where the user stands in the wizard, left of the buttons.
    stepLabel = new QLabel(this);
    stepLabel->setObjectName(QStringLiteral("lWizardStep"));
    // Index 0 puts the label before every widget the form already placed in that layout.
    ui->horizontalLayout_5->insertWidget(0, stepLabel);
}

void SimpleForm::showStep(int index, int count)
{
    // showStep(0, 4) gives "Шаг 1 из 4".
    stepLabel->setText(tr("Шаг %1 из %2").arg(index + 1).arg(count));
}

QLabel* SimpleForm::stepLabelWidget() const
{
    return stepLabel;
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
