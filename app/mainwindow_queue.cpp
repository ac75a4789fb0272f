// The window's side of the command queue: the session's runner holds the queue and drives it (one command
// per CommandReady of the active link, reads of one command merged, the watchdog); the window shows its
// progress and tells how a save or import run ended.

#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/dialogs.h"
#include "link/tcbaseexchanger.h"

tcBaseExchanger* MainWindow::activeLink() const
{
    return links.activeLink();
}

bool MainWindow::activeLinkRunning() const
{
    // The HID link carries commands only while its worker runs; the other two accept them any time.
    return links.acceptsCommands();
}

int MainWindow::queuedFullCommands() const
{
    int queued = 0;
    for (const PendingCommand& entry : parameterSession.runner().pending())
        queued += entry.text.startsWith(QLatin1String("AT+")) ? 1 : 0;
    return queued;
}

void MainWindow::beginRun(const QString& doneMessage, const QString& failureHeading, bool ordered)
{
    // A run joined by another keeps the words of the one that says more.
    if (!runReported || !doneMessage.isEmpty() || runFailureHeading.isEmpty()) {
        runDoneMessage = doneMessage;
        runFailureHeading = failureHeading;
    }
    runReported = true;
    parameterSession.runner().beginRun(RunOutcome::Save, ordered);
}

void MainWindow::onRunEnded(const RunOutcome& outcome)
{
    updateWaitIndicator();
    if (!runReported)
        return; // reads and single commands: each answer speaks for itself
    runReported = false;
    const QString doneMessage = runDoneMessage;
    const QString failureHeading = runFailureHeading;
    const auto check = std::move(runDoneCheck);
    runDoneCheck = nullptr;

    QList<CommandLedger::Failure> failures;
    for (const CommandOutcome& each : outcome.commands) {
        switch (each.result) {
        case CommandOutcome::Answered:
            break;
        case CommandOutcome::Refused:
            failures.append({each.command, CommandLedger::Outcome::Refused});
            break;
        case CommandOutcome::TimedOut:
            failures.append({each.command, CommandLedger::Outcome::TimedOut});
            break;
        case CommandOutcome::Ignored:
            failures.append({each.command, CommandLedger::Outcome::Ignored});
            break;
        case CommandOutcome::Cancelled:
            // The refused command the user cancelled on was refused; of the rest, the commands that
            // change something were not sent (a read left out is no failure of the run).
            if (!each.answer.isEmpty())
                failures.append({each.command, CommandLedger::Outcome::Refused});
            else if (each.command.startsWith(QLatin1String("AT+")))
                failures.append({each.command, CommandLedger::Outcome::NotSent});
            break;
        }
    }
    if (failures.isEmpty() && !outcome.cancelled) {
        if (check)
            check(doneMessage);
        else if (!doneMessage.isEmpty())
            velmora::showInformation(this, windowTitle(), doneMessage);
        return;
    }
    if (failures.isEmpty())
        return;
    const QStringList outcomes{tr("Отклонены трекером:"), tr("Нет ответа:"), tr("Пропущены после ошибки:"),
                               tr("Не отправлены:")};
    const QString text = describeRunFailures(failureHeading, failures, outcomes);
    WriteToLog(EventLog::oneLine(text));
    velmora::showWarning(this, windowTitle(), text);
}

void MainWindow::removeQueuedByPrefix(const QString& strPrefix)
{
    parameterSession.runner().removeQueuedByPrefix(strPrefix);
}

void MainWindow::clearQueue()
{
    // An abandoned save or import must not be reported as finished.
    runReported = false;
    runDoneCheck = nullptr;
    parameterSession.runner().reset();
    ui->pbSendCommands->hide();
}

void MainWindow::on_rsCommandReady()
{
    if (!currentProfile())
        return;
    parameterSession.runner().kick();
}

void MainWindow::showQueueProgress(int total, int done, bool visible)
{
    if (!visible) {
        ui->pbSendCommands->hide();
        return;
    }
    // A value change that alters the bar's text would repaint it at once; with updates held off it is
    // drawn with the window's next paint instead, once per event-loop turn however long the run.
    ui->pbSendCommands->setUpdatesEnabled(false);
    ui->pbSendCommands->setMaximum(total);
    ui->pbSendCommands->setValue(done);
    ui->pbSendCommands->setUpdatesEnabled(true);
    ui->pbSendCommands->show();
}
