// Parameter files: the stored expert-mode values written to and read from a *.prms file, and the
// import run that sends a loaded file to the tracker.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/dialogs.h"
#include "app/editors/editorentry.h"
#include "engine/commandtext.h"
#include "engine/paramfile.h"
#include "link/commandmask.h"
#include "profile/trackerconfig.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtDebug>

QString MainWindow::paramFileFilter() const
{
    return tr("Файлы параметров (*.prms);; Все файлы (*.*)");
}

void MainWindow::on_bSaveParamsData_clicked()
{
    const QString fileName =
        velmora::chooseSaveFile(this, tr("Сохранить файл"), QString(), paramFileFilter(), QStringLiteral("prms"));
    if (fileName.isEmpty())
        return;

    // The session writes its values of the stored expert fields, and logs how it went.
    QString error;
    if (!parameterSession.saveFile(fileName, &error))
        velmora::showCritical(this, tr("Сохранить файл"), error);
}

QSet<QString> MainWindow::importableCommands() const
{
    QSet<QString> names;
    if (!currentProfile() || !currentProfile()->expert)
        return names;
    for (const ConfigPage* page : currentProfile()->expert->pages) {
        for (const ConfigItem* item : page->items) {
            if (item->kind != ConfigItem::CommandKind)
                continue;
            const auto* command = static_cast<const ConfigCommand*>(item);
            for (const ConfigParameter* parameter : command->parameters) {
                if (parameter->storedata == QLatin1String("true")) {
                    names.insert(command->command);
                    break;
                }
            }
        }
    }
    return names;
}

void MainWindow::on_bLoadParamsData_clicked()
{
    const QString fileName = velmora::chooseOpenFile(this, tr("Открыть файл"), QString(), paramFileFilter());
    if (fileName.isEmpty())
        return;
    QFile in(fileName);
    if (!in.open(QIODevice::ReadOnly))
        return;
    const QStringList lines = velmora::decodeParamFileLines(in.readAll());
    in.close();
    // A file holds the stored values of expert commands; any other command in it (a reset, a password)
    // is neither shown nor sent.
    const velmora::ImportSelection selection = velmora::selectImportLines(lines, importableCommands());
    for (const QString& line : selection.accepted)
        applyAnswer(line, AnswerSource::File);

    const QString shortName = QFileInfo(fileName).fileName();
    WriteToLog(tr("Файл: ") + shortName + tr(" загружен."));
    QString question = tr("Сохранить настройки в трекер?");
    if (selection.skipped > 0) {
        const QString names = selection.skippedNames.join(QStringLiteral(", "));
        WriteToLog(tr("Строки файла пропущены (команды не из сохраняемых параметров профиля): ") + names);
        question = tr("Строк будет пропущено: %1 (команды %2).").arg(selection.skipped).arg(names) + QLatin1Char('\n') +
                   question;
    }
    const QMessageBox::StandardButton answer =
        velmora::askUser(this, QString(), tr("Файл: ") + shortName + QLatin1Char('.'),
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, question);
    if (answer != QMessageBox::Yes)
        return; // the editors keep the loaded values; the tracker is left as it is

    // The session sends the accepted lines with their passwords and time-outs, then the finalize
    // commands, as one ordered run.
    applySessionSettings();
    beginRun(tr("Импорт параметров завершен"), tr("Импорт параметров не выполнен полностью."), true);
    ParamFileLoad load;
    load.opened = true;
    load.fileName = shortName;
    load.lines = lines;
    load.sendable = selection.accepted;
    parameterSession.sendFile(load);
}
