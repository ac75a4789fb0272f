#ifndef VELMORA_APP_WINDOWAIDS_H
#define VELMORA_APP_WINDOWAIDS_H

// Helps on the main window that make it easier to use without changing what it does: the language
// choice of the start page, scroll wheels that leave unfocused spin and combo boxes alone, password
// fields with a show button, the left column marking the open page, the firmware button saying why it
// is disabled, and the event log panel's search, copy and height. The window creates one and keeps
// it for its life; the texts follow the window's language through retranslate().

#include <QObject>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace Ui
{
class MainWindow;
}

// Scrolling over a spin box or combo box that has not been clicked into scrolls the page around it
// instead of changing the value; password line edits get a button that shows the typed text.
// Installed once on the application, it covers the generated pages and dialogs as well.
class ControlGuard : public QObject
{
    Q_OBJECT

public:
    explicit ControlGuard(QObject* parent = nullptr) : QObject(parent) {}
    // Makes the guard look after every widget of the application (idempotent).
    static void installOnApplication();
    // Gives a password field its show/hide button, once.
    static void addRevealButton(QLineEdit* field);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class WindowAids : public QObject
{
    Q_OBJECT

public:
    WindowAids(Ui::MainWindow* ui, QWidget* window);

    // Puts the own texts in the current language and shows lang as the chosen language.
    void retranslate(const QString& lang);
    // Marks the left-column button of the twMain page shown (none for the start page).
    void markOpenPage(int page);
    // For the connection just made: the firmware button works only over USB HID and says why otherwise.
    void updateFirmwareButton(int connectionType);

signals:
    // The user picked another language on the start page.
    void languageChosen(const QString& lang);

private:
    void addLanguageRow();
    void addLogTools();
    void setFirmwareTip();
    void showLogPanel();
    void findInLog();
    void copyLog();

    Ui::MainWindow* ui;
    QLabel* languageLabel = nullptr;
    QComboBox* languageBox = nullptr;
    QLineEdit* logSearch = nullptr;
    QPushButton* logCopy = nullptr;
};

#endif // VELMORA_APP_WINDOWAIDS_H
