/*
 * Routes every message box and file dialog through two hooks held in function-local statics.
 * runMessage and runFile call the hook when one is set and otherwise build the real QMessageBox or
 * QFileDialog. The public helpers only fill a MessageRequest or FileRequest and pass it on.
 * setMessageHook and setFileHook swap a hook and return the old one, which is how
 * ScopedDialogHooks puts it back. chooseSaveFile adds the default suffix after the dialog returns
 * and asks again before replacing the file that name leads to.
 */
#include "app/dialogs.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFileInfo>

#include <QFileDialog>

namespace velmora
{

namespace
{

// The hook is created on first use, so the setters and the runners always share the same object;
// an empty hook means the real dialogs.
MessageHook& messageHook()
{
    static MessageHook hook;
    return hook;
}

FileHook& fileHook()
{
    static FileHook hook;
    return hook;
}

QMessageBox::StandardButton runMessage(QWidget* parent, const MessageRequest& request)
{
    // A set hook gets the whole request and its answer is returned as is; no box is built.
    if (messageHook())
        return messageHook()(parent, request);
    QMessageBox box(request.icon, request.title, request.text, request.buttons, parent);
    if (!request.informativeText.isEmpty())
        box.setInformativeText(request.informativeText);
    if (!request.detailedText.isEmpty())
        box.setDetailedText(request.detailedText);
    // Each pair renames a standard button present in the box; a pair for a button the box lacks is
    // skipped.
    for (const auto& caption : request.buttonTexts) {
        if (QAbstractButton* button = box.button(caption.first))
            button->setText(caption.second);
    }
    if (request.defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(request.defaultButton);
    box.exec();
    // The answer is the standard button of whichever button closed the box.
    return box.standardButton(box.clickedButton());
}

QString runFile(QWidget* parent, const FileRequest& request)
{
    if (fileHook())
        return fileHook()(parent, request);
    // Only Save mode gets the save dialog; every other mode opens the open-file dialog.
    if (request.mode == FileRequest::Save)
        return QFileDialog::getSaveFileName(parent, request.caption, request.dir, request.filter);
    return QFileDialog::getOpenFileName(parent, request.caption, request.dir, request.filter);
}

void showBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)
{
    MessageRequest request;
    request.icon = icon;
    request.title = title;
    request.text = text;
    runMessage(parent, request);
}

} // namespace

MessageHook setMessageHook(MessageHook hook)
{
    // The stored hook is moved out first and then replaced, so the caller gets back exactly the
    // hook that was installed.
    MessageHook previous = std::move(messageHook());
    messageHook() = std::move(hook);
    return previous;
}

FileHook setFileHook(FileHook hook)
{
    FileHook previous = std::move(fileHook());
    fileHook() = std::move(hook);
    return previous;
}

QMessageBox::StandardButton askUser(QWidget* parent, const QString& title, const QString& text,
                                    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton,
                                    const QString& informativeText, QMessageBox::Icon icon)
{
    MessageRequest request;
    request.icon = icon;
    request.title = title;
    request.text = text;
    request.informativeText = informativeText;
    request.buttons = buttons;
    request.defaultButton = defaultButton;
    return runMessage(parent, request);
}

QMessageBox::StandardButton ask(QWidget* parent, const MessageRequest& request)
{
    return runMessage(parent, request);
}

void showCritical(QWidget* parent, const QString& title, const QString& text)
{
    showBox(parent, QMessageBox::Critical, title, text);
}

void showWarning(QWidget* parent, const QString& title, const QString& text)
{
    showBox(parent, QMessageBox::Warning, title, text);
}

void showInformation(QWidget* parent, const QString& title, const QString& text)
{
    showBox(parent, QMessageBox::Information, title, text);
}

QString chooseOpenFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    FileRequest request;
    request.mode = FileRequest::Open;
    request.caption = caption;
    request.dir = dir;
    request.filter = filter;
    return runFile(parent, request);
}

QString chooseSaveFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                       const QString& defaultSuffix)
{
    FileRequest request;
    request.mode = FileRequest::Save;
    request.caption = caption;
    request.dir = dir;
    request.filter = filter;
    QString path = runFile(parent, request);
    // The path is returned unchanged when the dialog was cancelled, when no default suffix is
    // given, or when the name already has a suffix. For example "report" with suffix "xml" becomes
    // "report.xml", while "report.txt" is kept.
    if (path.isEmpty() || defaultSuffix.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    path += QLatin1Char('.') + defaultSuffix;
    // The dialog asked about replacing the name typed, not about this one.
    if (QFileInfo::exists(path) &&
        askUser(parent, caption,
                QCoreApplication::translate("velmora", "Файл %1 уже существует. Заменить его?")
                    .arg(QFileInfo(path).fileName()),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return QString();
    // An empty return means either a cancelled dialog or a refused replacement.
    return path;
}

} // namespace velmora
