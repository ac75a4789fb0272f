#include "link/tcbaseexchanger.h"

#include "link/commandmask.h"
#include "link/linklog.h"

#include <QMetaObject>

#include <chrono>
#include <limits>

namespace
{
const int kMinAnswerMs = 500;       // every transmission gets at least this long for its answer
const int kRetries = 2;             // retransmissions after the first time-out
const int kIdleStepMs = 1000;       // worker pause while the link is down
const int kIdleSteps = 20;          // the worker leaves after more idle steps than this in a row
const int kInitAnswerPauseMs = 100; // handshake: pause after the initialisation code
const int kInitRetryPauseMs = 1000; // handshake: pause after an attempt without ">"
const char* const kInitCode = "5184072";
const int kPauseSliceMs = 10; // a worker's pause checks for a stop request this often
const int kEndWaitMs = 10000; // each of the two bounded waits for a worker in a destructor
const qint64 kNoDeadline = std::numeric_limits<qint64>::max();

// A refusal "+RESP:XXXX,ERROR,<reason>" (or "+RESP:XXXX,ERROR_<WORD>..."): true, with the reason.
bool refusalOf(const QString& strLine, QString* strReason)
{
    QString strText = strLine;
    while (strText.endsWith(QLatin1Char('\r')) || strText.endsWith(QLatin1Char('\n')))
        strText.chop(1);
    const QStringList slFields = strText.mid(6).split(QLatin1Char(','));
    if (slFields.size() < 2 || !slFields.at(1).startsWith(QLatin1String("ERROR")))
        return false;
    *strReason = slFields.at(1) == QLatin1String("ERROR") ? slFields.mid(2).join(QLatin1Char(','))
                                                          : slFields.mid(1).join(QLatin1Char(','));
    return true;
}

// Refusals the window already tells the user about (a question box, or the relay's lost tracker).
bool refusalHandledByWindow(const QString& strLine, const QString& strReason)
{
    return strLine.contains(QLatin1String("ERROR_PASSWORD")) || strLine.contains(QLatin1String("ERROR_COMMAND")) ||
           strLine.contains(QLatin1String("ERROR_PERMISSION")) || strReason.startsWith(QLatin1String("NOT_CONNECTED"));
}
} // namespace

tcBaseExchanger::tcBaseExchanger(QObject* parent) : QThread(parent)
{
    clock.start();
}

tcBaseExchanger::~tcBaseExchanger()
{
    EndWorker("tcBaseExchanger");
}

bool tcBaseExchanger::EndWorker(const char* strLink)
{
    if (StopWorker(kEndWaitMs))
        return true;
    // Only a device call that does not return keeps the worker (the loop and its pauses see bStop).
    qCWarning(lcLink) << strLink << "worker still running" << kEndWaitMs << "ms after the stop request";
    if (wait(kEndWaitMs))
        return true;
    qCCritical(lcLink) << strLink << "worker did not end within" << 2 * kEndWaitMs << "ms";
    return false;
}

bool tcBaseExchanger::IsConnected() const
{
    return bConnected;
}

bool tcBaseExchanger::IsReady() const
{
    if (!bConnected)
        return false;
    std::unique_lock<std::mutex> lock(mxCommand);
    return !bWaitAnswer && !bSendPending;
}

void tcBaseExchanger::SetDevicePassword(const QString& strPassword)
{
    std::unique_lock<std::mutex> lock(mxCommand);
    strDevicePassword = strPassword;
}

QString tcBaseExchanger::DevicePassword() const
{
    std::unique_lock<std::mutex> lock(mxCommand);
    return strDevicePassword;
}

bool tcBaseExchanger::SetAfterStoreDelay(int iMs)
{
    if (iMs < 0 || iMs > kMaxAfterStoreDelayMs) {
        emit Message(QStringLiteral("After-store pause of %1 ms refused (allowed 0 to %2 ms), keeping %3 ms")
                         .arg(iMs)
                         .arg(kMaxAfterStoreDelayMs)
                         .arg(iAfterStoreDelay.load()));
        return false;
    }
    iAfterStoreDelay = iMs;
    return true;
}

int tcBaseExchanger::AfterStoreDelay() const
{
    return iAfterStoreDelay;
}

void tcBaseExchanger::StartWorker()
{
    {
        std::lock_guard<std::mutex> lock(mxWorker);
        bStop = false;
        if (isRunning() && !bWorkerLeaving)
            return; // the running loop sees bStop cleared and goes on serving
    }
    wait(); // a loop that already decided to leave is about to end
    start();
}

bool tcBaseExchanger::StopWorker(int iWaitMs)
{
    {
        std::lock_guard<std::mutex> lock(mxWorker);
        bStop = true;
    }
    if (QThread::currentThread() == this)
        return false;
    const bool bEnded = wait(static_cast<unsigned long>(qMax(0, iWaitMs)));
    std::lock_guard<std::mutex> lock(mxWorker); // pairs with the loop's last LeaveWorker
    return bEnded;
}

bool tcBaseExchanger::LeaveWorker()
{
    std::lock_guard<std::mutex> lock(mxWorker);
    if (!bStop && bLinkUp)
        return false;
    bWorkerLeaving = true;
    return true;
}

void tcBaseExchanger::run()
{
    {
        std::lock_guard<std::mutex> lock(mxWorker);
        bWorkerLeaving = false;
    }
    int iIdle = 0;
    for (;;) {
        if (bStop && LeaveWorker())
            return;
        if (!bLinkUp) {
            ++iIdle;
            Pause(kIdleStepMs);
            if (iIdle > kIdleSteps && LeaveWorker())
                return;
            continue;
        }
        iIdle = 0; // only idle steps in a row count
        // Every turn checks the deadline, whatever else arrived: a flood of lines cannot hold off a
        // time-out.
        bool bWorked = TransmitPending();
        bWorked = (bLinkUp && ProcessAnswer()) || bWorked; // a failed write may have closed the link
        bWorked = CheckTimeout() || bWorked;
        if (!bWorked)
            WaitForCommand(1); // idle for 1 ms; a command recorded meanwhile ends the wait at once
    }
}

bool tcBaseExchanger::IsDataReady()
{
    return false;
}

void tcBaseExchanger::Flush() {}

QString tcBaseExchanger::ReadLine()
{
    return QString();
}

qint64 tcBaseExchanger::NowMs() const
{
    return clock.elapsed();
}

void tcBaseExchanger::Pause(int iMs)
{
    if (iMs <= 0)
        return;
    if (QThread::currentThread() != this) {
        QThread::msleep(static_cast<unsigned long>(iMs));
        return;
    }
    // The worker's pauses end early when the link is stopped.
    const qint64 iEnd = clock.elapsed() + iMs;
    for (qint64 iLeft = iMs; iLeft > 0 && !bStop; iLeft = iEnd - clock.elapsed())
        QThread::msleep(static_cast<unsigned long>(qMin<qint64>(iLeft, kPauseSliceMs)));
}

QString tcBaseExchanger::CurrentCommand() const
{
    std::unique_lock<std::mutex> lock(mxCommand);
    return strCommand;
}

qint64 tcBaseExchanger::MsUntilDeadline() const
{
    std::unique_lock<std::mutex> lock(mxCommand);
    return bWaitAnswer ? tDeadline - NowMs() : 0;
}

void tcBaseExchanger::ResetCommandFlags()
{
    std::unique_lock<std::mutex> lock(mxCommand);
    bWaitAnswer = false;
    bSendPending = false;
}

void tcBaseExchanger::ReportLostDevice(const QString& strReason)
{
    const QString strCmd = maskCommandPassword(CurrentCommand());
    QString strError = QStringLiteral("Connection lost: ") + strReason + QLatin1Char('.');
    if (!strCmd.isEmpty())
        strError += QStringLiteral(" Command not completed: ") + strCmd;
    emit Error(strError);
    emit ConnectionLost(strCmd);
}

void tcBaseExchanger::WakeWorker() {}

bool tcBaseExchanger::WaitForCommand(int iMs)
{
    std::unique_lock<std::mutex> lock(mxCommand);
    return cvCommand.wait_for(lock, std::chrono::milliseconds(qMax(0, iMs)), [this] {
        return bSendPending || bStop;
    }) && bSendPending;
}

qint64 tcBaseExchanger::MsSinceCommandActivity() const
{
    std::unique_lock<std::mutex> lock(mxCommand);
    return NowMs() - tLastActivity;
}

void tcBaseExchanger::PostCommandReady()
{
    QMetaObject::invokeMethod(
        this, [this] { emit CommandReady(); }, Qt::QueuedConnection);
}

void tcBaseExchanger::SendCommand(QString strCmd, int iTmo)
{
    {
        // Every send starts afresh, also the same text again: no rows, retries or deadline carried over.
        std::unique_lock<std::mutex> lock(mxCommand);
        ++iCommandSeq;
        strCommand = strCmd;
        slTableRows.clear();
        bRowsOverflow = false;
        iRetry = 0;
        iTimeout = iTmo;
        tDeadline = kNoDeadline;
        bWaitAnswer = false;
        bSendPending = true;
        tLastActivity = NowMs();
    }
    cvCommand.notify_all();
    WakeWorker();
}

void tcBaseExchanger::SendCurrent()
{
    TransmitPending();
}

bool tcBaseExchanger::TransmitPending()
{
    QString strCmd;
    quint64 iSeq = 0;
    {
        std::unique_lock<std::mutex> lock(mxCommand);
        if (!bSendPending)
            return false;
        bWaitAnswer = true;
        bSendPending = false;
        tDeadline = kNoDeadline; // not overdue while the write is in progress
        strCmd = strCommand;
        iSeq = iCommandSeq;
    }
    emit Message(QStringLiteral("Send: ") + maskCommandPassword(strCmd));
    innerSendCommand(strCmd);
    std::unique_lock<std::mutex> lock(mxCommand);
    if (iSeq == iCommandSeq && bWaitAnswer)
        tDeadline = NowMs() + qMax(iTimeout, kMinAnswerMs);
    return true;
}

bool tcBaseExchanger::ProcessAnswer()
{
    if (!IsDataReady())
        return false;
    const QString strLine = ReadLine();

    std::unique_lock<std::mutex> lock(mxCommand);
    strLastLine = strLine;
    if (!bWaitAnswer || strLine.isEmpty())
        return false;
    if (QStringView(strLine).mid(3).startsWith(QLatin1String("+RESP:"))) {
        if (slTableRows.size() < kMaxTableRows) {
            slTableRows.append(strLine);
            return true;
        }
        if (bRowsOverflow)
            return true;
        bRowsOverflow = true;
        const QString strCmd = maskCommandPassword(strCommand);
        lock.unlock();
        emit Error(QStringLiteral("%1: more than %2 table rows, the rest dropped").arg(strCmd).arg(kMaxTableRows));
        return true;
    }
    const QString strPrefix = QStringLiteral("+RESP:") + strCommand.mid(3, 4);
    if (!strLine.startsWith(strPrefix))
        return false;
    const QString strCmd = strCommand;
    const quint64 iSeq = iCommandSeq;
    const QStringList slRows = slTableRows;
    lock.unlock();

    emit Recieve(strLine);
    QString strReason;
    if (refusalOf(strLine, &strReason)) {
        const QString strShown = maskCommandPassword(strCmd);
        emit CommandRefused(strShown, strReason);
        if (!refusalHandledByWindow(strLine, strReason))
            emit Error(strShown + QStringLiteral(" refused by the tracker: ") +
                       (strReason.isEmpty() ? QStringLiteral("no reason given") : strReason));
    }
    if (!strCmd.contains(QLatin1Char('?'))) {
        qCDebug(lcLink) << maskCommandPassword(strCmd) << "AfterStoreDelay";
        Pause(iAfterStoreDelay);
    }

    // A command recorded during the pause is the current one now: it keeps its state.
    lock.lock();
    if (iSeq == iCommandSeq) {
        strCommand.clear();
        bWaitAnswer = false;
        slTableRows.clear();
        tLastActivity = NowMs();
    }
    lock.unlock();

    emit RecieveTableRows(slRows);
    emit CommandReady();
    return true;
}

bool tcBaseExchanger::CheckTimeout()
{
    std::unique_lock<std::mutex> lock(mxCommand);
    if (!bWaitAnswer)
        return false;
    const qint64 iNow = NowMs();
    if (iNow <= tDeadline)
        return false;

    QString strError = maskCommandPassword(strCommand);
    bool bFinished = false;
    ++iRetry;
    // Each try starts without rows; a command that has ended is no longer current.
    slTableRows.clear();
    bRowsOverflow = false;
    bWaitAnswer = false;
    tDeadline = kNoDeadline;
    if (iRetry <= kRetries) {
        bSendPending = true;
        strError += QStringLiteral(" CMD responce timeout. Retry.");
    } else {
        iRetry = 0;
        strCommand.clear();
        tLastActivity = iNow;
        strError += QStringLiteral(" CMD responce timeout.");
        bFinished = true;
    }
    lock.unlock();

    emit Error(strError);
    if (bFinished)
        emit CommandReady();
    return true;
}

bool tcBaseExchanger::InitLink()
{
    emit Message(QStringLiteral("Start initialisation."));
    Flush();
    for (int iAttempt = 0; iAttempt < 2; ++iAttempt) {
        innerSendCommand(QString::fromLatin1(kInitCode));
        Pause(kInitAnswerPauseMs);
        while (IsDataReady()) {
            if (ReadLine().contains(QLatin1Char('>'))) {
                emit Message(QStringLiteral("Initialisation complete."));
                bLinkUp = true;
                return true;
            }
        }
        Pause(kInitRetryPauseMs);
    }
    CloseLink();
    emit Message(QStringLiteral("Initialisation error."));
    return false;
}

void tcBaseExchanger::CloseLink()
{
    emit Message(QStringLiteral("Prepare close connection."));
    if (bLinkUp) {
        bStop = true;
        bLinkUp = false;
        innerSendCommand(QStringLiteral("AT+TEXT=") + DevicePassword() + QLatin1Char(','));
    }
    QString strCmd;
    {
        std::unique_lock<std::mutex> lock(mxCommand);
        strCmd = strCommand;
        strCommand.clear();
        bSendPending = false;
        bWaitAnswer = false;
        strLastLine.clear();
        slTableRows.clear();
        bRowsOverflow = false;
    }
    emit Message(QStringLiteral("Connection closed. Unprocessed cmd: ") + maskCommandPassword(strCmd));
}

void tcBaseExchanger::innerSendCommand(QString) {}

void tcBaseExchanger::innerSerialError(QSerialPort::SerialPortError) {}

void tcBaseExchanger::innerSocketReadyRead() {}

void tcBaseExchanger::innerSocketConnected() {}

void tcBaseExchanger::innerSocketError(QAbstractSocket::SocketError) {}

void tcBaseExchanger::Disconnect()
{
    CloseLink();
}

void tcBaseExchanger::Connect()
{
    bConnected = InitLink();
    if (bConnected)
        bStop = false;
}
