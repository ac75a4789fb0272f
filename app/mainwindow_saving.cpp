// Storing the user's settings in the tracker: changed stand-alone parameters become one-field writes,
// then the profile's finalize commands and the store command; the queue driver sends them.

#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "engine/commandtext.h"
#include "engine/commandwrites.h"
#include "forms/simpleform.h"
#include "link/commandmask.h"
#include "profile/trackerconfig.h"

#include <QDebug>

int MainWindow::queueParameterWrites(const QString& strPrefix)
{
    int queued = 0;
    const auto passwordFor = [this](const QString& name) { return commandPassword(name); };
    for (const EditorEntry* entry : qAsConst(editorEntries)) {
        if (!entry->name.startsWith(strPrefix) || !entry->parameter)
            continue;
        const ConfigParameter& parameter = *entry->parameter;
        const QString value = editorValue(*entry);
        const QVector<commandwrites::FieldWrite> plan =
            commandwrites::planFieldWrites(parameter.write, value, parameter.currentValue, passwordFor);
        for (const commandwrites::FieldWrite& write : plan) {
            switch (write.outcome) {
            case commandwrites::FieldWrite::Queue:
                parameterSession.runner().append(write.text, parameter.writetimeout.toInt());
                ++queued;
                break;
            case commandwrites::FieldWrite::Unchanged:
                qDebug() << "skip command " << maskCommandPassword(write.text);
                break;
            case commandwrites::FieldWrite::NoSpec:
                qDebug() << "No write spec for" << entry->name << ":" << write.spec << "- not written";
                break;
            case commandwrites::FieldWrite::Refused:
                qDebug() << "Write refused for" << entry->name << ": a ',' or control character in the value";
                WriteToLog(tr("Параметр %1 не записан: значение содержит запятую или управляющий символ.")
                               .arg(parameter.description));
                break;
            }
        }
    }
    return queued;
}

void MainWindow::queueFinalizeCommands()
{
    if (!currentProfile() || !currentProfile()->hasExportData || !currentProfile()->exportData ||
        !currentProfile()->exportData->finalizeCommands)
        return;
    for (const ConfigCommand* finalize : qAsConst(*currentProfile()->exportData->finalizeCommands)) {
        const QString& line = finalize->command;
        if (!line.startsWith(QLatin1String("+RESP:")))
            continue;
        const QString timeout = commandWriteTimeout(line);
        const QString text = commandtext::replayCommand(line, commandPassword(line));
        if (text.isEmpty()) {
            qDebug() << "Finalize command refused:" << line;
            continue;
        }
        qDebug() << "                 " << maskCommandPassword(text) << timeout;
        parameterSession.runner().append(text, timeout.toInt());
    }
}

void MainWindow::on_bSaveState_clicked()
{
    // Writes, then the finalize commands, then the store that keeps them.
    const int queuedBefore = parameterSession.runner().pending().size();
    if (ui->twMain->currentIndex() == 1)
        queueParameterWrites(QStringLiteral("P_SIMP"));
    queueFinalizeCommands();
    queueStoreCommand();
    // A plain save has no message of its own; only a failure is reported.
    if (parameterSession.runner().pending().size() > queuedBefore)
        beginRun(QString(), tr("Сохранение параметров не выполнено полностью."), false);
    parameterSession.runner().kick();
}

void MainWindow::queueStoreCommand()
{
    const QString store = commandtext::storeCommand(settings.passwordDevice);
    if (store.isEmpty()) {
        WriteToLog(tr("Пароль устройства содержит запятую или управляющий символ: сохранение не выполнено."));
        return;
    }
    parameterSession.runner().append(store);
}

void MainWindow::on_bWizardSave_clicked()
{
    if (!wizardWindow)
        return;
    wizardWindow->close();
    if (!currentProfile())
        return;
    // The store command goes last, after every write it is meant to keep.
    const int queuedBefore = parameterSession.runner().pending().size();
    if (ui->twMain->currentIndex() == 1)
        queueParameterWrites(QStringLiteral("P_SIMP"));
    queueParameterWrites(QStringLiteral("P_WIZ"));
    queueFinalizeCommands();
    queueStoreCommand();
    ui->frameLeft->show();
    ui->twMain->setCurrentIndex(returnPage);
    if (parameterSession.runner().pending().size() > queuedBefore)
        beginRun(tr("Сохранение параметров завершено"), tr("Сохранение параметров не выполнено полностью."), true);
    parameterSession.runner().kick();
}
