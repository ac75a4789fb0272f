// What the window tells about the tracker's state: writes the tracker accepted but did not store (the
// marked "Сохранить" button and a status line), the question before leaving them unstored, and the
// wait for an answer that takes longer than a second, with a button that gives it up.

#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/dialogs.h"
#include "link/commandmask.h"
#include "link/tcbaseexchanger.h"

#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

namespace
{

// A command is shown as waited for once its answer is this late.
constexpr qint64 kWaitShownAfterMs = 1000;

const char* const kMarkedSaveStyle = "QPushButton { background-color: rgb(214, 120, 0); color: white; "
                                     "font-weight: bold; border: 1px solid rgb(255, 200, 120); padding: 2px 8px; }";

} // namespace

void MainWindow::setUpStatusArea()
{
    lStoreState = new QLabel(this);
    lStoreState->setObjectName(QStringLiteral("lStoreState"));
    lStoreState->setStyleSheet(QStringLiteral("color: rgb(180, 90, 0); font-weight: bold;"));
    lStoreState->hide();
    lWaitState = new QLabel(this);
    lWaitState->setObjectName(QStringLiteral("lWaitState"));
    lWaitState->hide();
    bCancelWait = new QPushButton(this);
    bCancelWait->setObjectName(QStringLiteral("bCancelWait"));
    bCancelWait->hide();
    connect(bCancelWait, &QPushButton::clicked, this, &MainWindow::cancelWaiting);
    ui->statusBar->addWidget(lStoreState);
    ui->statusBar->addPermanentWidget(lWaitState);
    ui->statusBar->addPermanentWidget(bCancelWait);
    retranslateStatusArea();
}

void MainWindow::retranslateStatusArea()
{
    if (!lStoreState)
        return;
    lStoreState->setText(tr("не сохранено в трекере"));
    lStoreState->setToolTip(tr("Трекер принял записанные значения, но они не сохранены командой AT+SAVE=: "
                               "нажмите «Сохранить»."));
    bCancelWait->setText(tr("Прервать"));
    bCancelWait->setToolTip(tr("Не ждать ответа и отменить все команды в очереди"));
    ui->bSaveState->setToolTip(storeMarked ? lStoreState->toolTip() : QString());
    updateWaitIndicator();
}

bool MainWindow::writesNotStored() const
{
    return linkUp && currentProfile() && ledger.unsavedWrites();
}

void MainWindow::updateStoreMark()
{
    const bool marked = writesNotStored();
    if (marked != storeMarked) {
        storeMarked = marked;
        ui->bSaveState->setProperty("unstored", marked);
        ui->bSaveState->setStyleSheet(marked ? QString::fromLatin1(kMarkedSaveStyle) : QString());
        ui->bSaveState->setToolTip(marked ? lStoreState->toolTip() : QString());
        lStoreState->setVisible(marked);
    }
    updateStatusBarVisibility();
}

void MainWindow::updateWaitIndicator()
{
    if (!lWaitState)
        return;
    const tcBaseExchanger* link = activeLink();
    const bool waiting = linkUp && !firmwareUploading && link && link->IsConnected() && !link->IsReady() &&
                         sentClock.isValid() && sentClock.elapsed() > kWaitShownAfterMs;
    if (waiting) {
        lWaitState->setText(tr("Ожидание ответа трекера: %1 с").arg(sentClock.elapsed() / 1000));
        lWaitState->setToolTip(maskCommandPassword(ledger.commandUnderWay()));
    }
    lWaitState->setVisible(waiting);
    bCancelWait->setVisible(waiting);
    updateStatusBarVisibility();
}

void MainWindow::updateStatusBarVisibility()
{
    // The bar is there only while it has something to say.
    const bool needed = !lStoreState->isHidden() || !lWaitState->isHidden();
    ui->statusBar->setVisible(needed);
}

void MainWindow::cancelWaiting()
{
    const QString command = ledger.commandUnderWay();
    if (tcBaseExchanger* link = activeLink())
        link->AbandonCommand();
    // The command counts as unanswered; its run goes with the queue.
    ledger.linkDone();
    actionAwaitingAnswer.clear();
    clearQueue();
    WriteToLog(tr("Ожидание ответа прервано, очередь команд очищена: ") +
               (command.isEmpty() ? QStringLiteral("-") : maskCommandPassword(command)));
    updateWaitIndicator();
}

MainWindow::LeaveAnswer MainWindow::askBeforeLeavingUnstored(LeaveStep step, const std::function<void()>& proceed)
{
    if (!writesNotStored())
        return LeaveAnswer::Now;
    velmora::MessageRequest request;
    request.icon = QMessageBox::Question;
    request.title = windowTitle();
    QString question;
    switch (step) {
    case LeaveStep::Disconnect:
        question = tr("Сохранить их в трекере перед отключением?");
        break;
    case LeaveStep::Close:
        question = tr("Сохранить их в трекере перед закрытием программы?");
        break;
    case LeaveStep::ChangeProfile:
        question = tr("Сохранить их в трекере перед выбором другого профиля?");
        break;
    }
    request.text =
        tr("Трекер принял записанные значения, но они не сохранены командой AT+SAVE=.") + QLatin1Char('\n') + question;
    request.informativeText = tr("Несохранённые значения трекер не сохранит после перезагрузки.");
    request.buttons = QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel;
    request.defaultButton = QMessageBox::Save;
    request.buttonTexts = {{QMessageBox::Save, tr("Сохранить сейчас")},
                           {QMessageBox::Discard, tr("Оставить несохранённым")},
                           {QMessageBox::Cancel, tr("Отмена")}};
    switch (velmora::ask(this, request)) {
    case QMessageBox::Save:
        break;
    case QMessageBox::Cancel:
    case QMessageBox::NoButton:
        return LeaveAnswer::Stay; // Cancel, Escape or the box closed: everything stays as it is
    default:
        return LeaveAnswer::Now; // "Оставить несохранённым"
    }
    // The answer's nested event loop may have seen the connection go.
    if (!writesNotStored())
        return LeaveAnswer::Now;

    const int queuedBefore = parameterSession.runner().pending().size();
    applySessionSettings();
    parameterSession.queueStoreCommand();
    if (parameterSession.runner().pending().size() == queuedBefore)
        return LeaveAnswer::Stay; // the store cannot be composed; the log says why
    // The step goes on only when the store went through; a failure is reported at the run's end.
    beginRun(QString(), tr("Значения не сохранены в трекере."), true);
    auto previous = std::move(runDoneCheck);
    runDoneCheck = [this, previous, proceed](const QString& message) {
        if (previous)
            previous(message);
        else if (!message.isEmpty())
            velmora::showInformation(this, windowTitle(), message);
        if (!ledger.unsavedWrites())
            QTimer::singleShot(0, this, proceed);
    };
    parameterSession.runner().kick();
    return LeaveAnswer::AfterStore;
}
