#ifndef VELMORA_FORMS_SIMPLEFORM_H
#define VELMORA_FORMS_SIMPLEFORM_H

#include <QDialog>

class QLabel;
class QPushButton;
class QTabWidget;

namespace Ui
{
class SimpleForm;
}

// The wizard dialog: a caption, one hidden-tab page per wizard step and the Back/Next/Cancel/Save
// buttons. The main window builds the pages and connects the buttons.
class SimpleForm : public QDialog
{
    Q_OBJECT

public:
    explicit SimpleForm(QWidget* parent = nullptr);
    ~SimpleForm() override;

    QLabel* captionLabel() const;      // lWizzardCaption
    QTabWidget* tabWidget() const;     // twWizardMode
    QPushButton* backButton() const;   // bWizardBack
    QPushButton* nextButton() const;   // bWizardNext
    QPushButton* cancelButton() const; // bWizardCancel
    QPushButton* saveButton() const;   // bWizardSave
    QLabel* stepLabelWidget() const;   // lWizardStep: "Шаг k из N"

    // Shows step index (from 0) of count as "Шаг k из N".
    void showStep(int index, int count);

private:
    Ui::SimpleForm* ui;
    QLabel* stepLabel = nullptr;
};

#endif // VELMORA_FORMS_SIMPLEFORM_H
