#include "link/tcbaseexchanger.h"

#include "link/commandmask.h"
#include "link/linklog.h"

#include <QMetaObject>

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
} // namespace

tcBaseExchanger::tcBaseExchanger(QObject* parent) : QThread(parent)
{
    clock.start();
}

tcBaseExchanger::~tcBaseExchanger()
{
    StopWorker(std::numeric_limits<int>::max());
    wait();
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

void tcBaseExchanger::SetAfterStoreDelay(int iMs)
{
    iAfterStoreDelay = iMs;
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
        if (TransmitPending() || ProcessAnswer() || CheckTimeout()) {
            iIdle = 0;
            continue;
        }
        QThread::msleep(1);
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
    if (iMs > 0)
        QThread::msleep(static_cast<unsigned long>(iMs));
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

void tcBaseExchanger::PostCommandReady()
{
    QMetaObject::invokeMethod(
        this, [this] { emit CommandReady(); }, Qt::QueuedConnection);
}

void tcBaseExchanger::SendCommand(QString strCmd, int iTmo)
{
    {
        std::unique_lock<std::mutex> lock(mxCommand);
        bSendPending = true;
        if (strCmd != strCommand) {
            slTableRows.clear();
            strCommand = strCmd;
            iRetry = 0;
            iTimeout = iTmo;
            tDeadline = NowMs() + qMax(iTmo, kMinAnswerMs);
        }
    }
    SendCurrent();
}

void tcBaseExchanger::SendCurrent()
{
    TransmitPending();
}

bool tcBaseExchanger::TransmitPending()
{
    QString strCmd;
    {
        std::unique_lock<std::mutex> lock(mxCommand);
        if (!bSendPending)
            return false;
        bWaitAnswer = true;
        bSendPending = false;
        strCmd = strCommand;
    }
    emit Message(QStringLiteral("Send: ") + maskCommandPassword(strCmd));
    innerSendCommand(strCmd);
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
        slTableRows.append(strLine);
        return true;
    }
    const QString strPrefix = QStringLiteral("+RESP:") + strCommand.mid(3, 4);
    if (!strLine.startsWith(strPrefix))
        return false;
    const QString strCmd = strCommand;
    lock.unlock();

    emit Recieve(strLine);
    if (!strCmd.contains(QLatin1Char('?'))) {
        qCDebug(lcLink) << maskCommandPassword(strCmd) << "AfterStoreDelay";
        Pause(iAfterStoreDelay);
    }

    lock.lock();
    strCommand.clear();
    bWaitAnswer = false;
    const QStringList slRows = slTableRows;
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
    if (iNow < tDeadline + 1)
        return false;

    QString strError = maskCommandPassword(strCommand);
    bool bFinished = false;
    ++iRetry;
    if (iRetry <= kRetries) {
        bWaitAnswer = false;
        bSendPending = true;
        strError += QStringLiteral(" CMD responce timeout. Retry.");
        tDeadline = iNow + qMax(iTimeout, kMinAnswerMs);
    } else {
        iRetry = 0;
        bWaitAnswer = false;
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
