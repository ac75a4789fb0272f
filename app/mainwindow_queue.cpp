// The command queue and its driver: one queued command leaves per CommandReady of the active link,
// reads of the same command are merged, a progress bar follows long runs, and the 500 ms tick restarts
// a run whose CommandReady was lost.

#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/dialogs.h"
#include "engine/commandqueue.h"
#include "link/commandmask.h"
#include "link/tcbaseexchanger.h"

#include <QDebug>

tcBaseExchanger* MainWindow::activeLink() const
{
    return links.activeLink();
}

bool MainWindow::activeLinkRunning() const
{
    // The HID link carries commands only while its worker runs; the other two accept them any time.
    return links.acceptsCommands();
}

int MainWindow::nextBareIndex()
{
    if (pendingCommands.isEmpty()) {
        orderedRun = false;
        finishRunIfDone();
        return -1;
    }
    return commandqueue::nextBareIndex(pendingCommands, orderedRun);
}

void MainWindow::beginRun(const QString& doneMessage, const QString& failureHeading, bool ordered)
{
    ledger.beginRun(doneMessage, failureHeading);
    if (ordered)
        orderedRun = true;
}

void MainWindow::finishRunIfDone()
{
    if (!ledger.runCanEnd(pendingCommands.isEmpty()))
        return;
    // Ended before the box: its event loop may bring the next kick.
    const CommandLedger::RunResult result = ledger.endRun();
    const auto check = std::move(runDoneCheck);
    runDoneCheck = nullptr;
    if (result.failures.isEmpty()) {
        if (check)
            check(result.doneMessage);
        else if (!result.doneMessage.isEmpty())
            velmora::showInformation(this, windowTitle(), result.doneMessage);
        return;
    }
    const QStringList outcomes{tr("Отклонены трекером:"), tr("Нет ответа:"), tr("Пропущены после ошибки:"),
                               tr("Не отправлены:")};
    const QString text = describeRunFailures(result.failureHeading, result.failures, outcomes);
    WriteToLog(EventLog::oneLine(text));
    velmora::showWarning(this, windowTitle(), text);
}

void MainWindow::removeQueuedByPrefix(const QString& strPrefix)
{
    commandqueue::removeQueuedByPrefix(pendingCommands, pendingTimeouts, strPrefix);
}

void MainWindow::clearQueue()
{
    pendingCommands.clear();
    pendingTimeouts.clear();
    // An abandoned save or import must not be reported as finished.
    orderedRun = false;
    ledger.abandonRun();
    runDoneCheck = nullptr;
    queueTotal = 0;
    queueLeft = 0;
    ui->pbSendCommands->hide();
}

void MainWindow::queueWatchdogTick()
{
    if (pendingCommands.isEmpty())
        return;
    tcBaseExchanger* link = activeLink();
    if (!link || !link->IsReady())
        return;
    if (sendDelayTicks > 0) {
        --sendDelayTicks;
        return;
    }
    on_rsCommandReady();
}

void MainWindow::onLinkCommandReady()
{
    // A CommandReady that was still on its way when the tick or a button sent the next command belongs
    // to the command before: the one the link now carries is not done.
    if (tcBaseExchanger* link = activeLink(); link && link->IsConnected() && !link->IsReady())
        return;
    ledger.linkDone();
    updateWaitIndicator();
}

void MainWindow::on_rsCommandReady()
{
    if (!activeLinkRunning())
        return;
    if (!currentProfile) {
        qDebug() << "Try to send in NULL TrackerConfig";
        return;
    }
    if (errorBoxOpen)
        return;
    // A CommandReady queued for an earlier command can arrive after a button sent another one straight
    // to the link; that command's own CommandReady moves the queue on, so nothing may overwrite it now.
    if (tcBaseExchanger* link = activeLink(); link && link->IsConnected() && !link->IsReady())
        return;

    for (;;) {
        commandqueue::Progress bar;
        bar.total = queueTotal;
        bar.left = queueLeft;
        bar = commandqueue::advanceProgress(bar, pendingCommands.size());
        queueTotal = bar.total;

        const int index = nextBareIndex();
        if (errorBoxOpen || !currentProfile)
            return; // the end-of-run box let other slots run
        const commandqueue::Step step =
            commandqueue::takeStep(pendingCommands, pendingTimeouts, index, settings.passwordDevice);
        queueLeft = pendingCommands.size();
        switch (step.kind) {
        case commandqueue::Step::Empty:
            ui->pbSendCommands->hide();
            queueTotal = 0;
            return;
        case commandqueue::Step::Dropped:
            showQueueProgress(bar);
            if (step.entry != QLatin1String("none"))
                qDebug() << "Dropped queue entry without a command:" << maskCommandPassword(step.entry);
            continue;
        case commandqueue::Step::Send:
            break;
        }
        sendDelayTicks = 4;
        qDebug() << "Send command" << maskCommandPassword(step.text);
        sendToActiveLink(step.text, step.timeoutMs);
        if (step.fullCommand)
            lastSentTimeout = step.timeoutText;
        // The bar follows once the command is on its way, so drawing it overlaps the tracker's answer.
        showQueueProgress(bar);
        return;
    }
}

void MainWindow::showQueueProgress(const commandqueue::Progress& bar)
{
    if (!bar.visible) {
        ui->pbSendCommands->hide();
        return;
    }
    // A value change that alters the bar's text would repaint it at once; with updates held off it is
    // drawn with the window's next paint instead, once per event-loop turn however long the run.
    ui->pbSendCommands->setUpdatesEnabled(false);
    ui->pbSendCommands->setMaximum(bar.total);
    ui->pbSendCommands->setValue(bar.done);
    ui->pbSendCommands->setUpdatesEnabled(true);
    ui->pbSendCommands->show();
}
