#ifndef VELMORA_APP_DIALOGS_H
#define VELMORA_APP_DIALOGS_H

// Every modal message box and file dialog of the program goes through these functions. Each of them
// ends in one of two replaceable hooks, so tests answer the dialogs without ever showing one.

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

namespace velmora
{

struct MessageRequest {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QString informativeText;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

struct FileRequest {
    enum Mode { Open, Save };
    Mode mode = Open;
    QString caption;
    QString dir;
    QString filter;
};

// A message hook returns the button that answered the box; a file hook returns the chosen path or
// an empty text for "cancelled".
using MessageHook = std::function<QMessageBox::StandardButton(QWidget* parent, const MessageRequest& request)>;
using FileHook = std::function<QString(QWidget* parent, const FileRequest& request)>;

// Replace the hooks; an empty function restores the real dialogs. Returns the previous hook.
MessageHook setMessageHook(MessageHook hook);
FileHook setFileHook(FileHook hook);

// A question box; returns the button pressed (Escape gives the escape button Qt picks).
QMessageBox::StandardButton askUser(QWidget* parent, const QString& title, const QString& text,
                                    QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton,
                                    const QString& informativeText = QString(),
                                    QMessageBox::Icon icon = QMessageBox::Question);
void showCritical(QWidget* parent, const QString& title, const QString& text);
void showWarning(QWidget* parent, const QString& title, const QString& text);
void showInformation(QWidget* parent, const QString& title, const QString& text);

QString chooseOpenFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
// With a default suffix, a chosen name without one gets it (asking first if that file exists).
QString chooseSaveFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                       const QString& defaultSuffix = QString());

// Installs both hooks for the life of the object and puts the previous ones back afterwards.
class ScopedDialogHooks
{
public:
    ScopedDialogHooks(MessageHook messageHook, FileHook fileHook = FileHook())
        : previousMessage(setMessageHook(std::move(messageHook))), previousFile(setFileHook(std::move(fileHook)))
    {
    }
    ~ScopedDialogHooks()
    {
        setMessageHook(std::move(previousMessage));
        setFileHook(std::move(previousFile));
    }
    ScopedDialogHooks(const ScopedDialogHooks&) = delete;
    ScopedDialogHooks& operator=(const ScopedDialogHooks&) = delete;

private:
    MessageHook previousMessage;
    FileHook previousFile;
};

} // namespace velmora

#endif // VELMORA_APP_DIALOGS_H
