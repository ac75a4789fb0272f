/*
 * Implements the serial link on top of a SerialPortPump that owns the port in a thread of its own.
 * Connect opens the port, reports the first setting step that failed, then runs the base handshake
 * and closes the port again when the link did not come up. Commands are checked for length in
 * SendCommand, framed with carriage returns in innerSendCommand and handed to the pump, while the
 * worker polls for lines through IsDataReady and ReadLine. Port errors arrive in the pump's
 * thread, are queued under mxErrors and drained by a posted event in this object's thread, where
 * innerSerialError decides whether the link goes down.
 */
#include "link/tcserialexchanger.h"

#include "link/commandmask.h"
#include "link/linklog.h"
#include "link/serialportpump.h"

#include <QCoreApplication>
#include <QEvent>

using velmora::SerialPortPump;

namespace
{
// A private event type, used only to wake this object so it drains qErrors.
const QEvent::Type kSerialErrorEvent = static_cast<QEvent::Type>(QEvent::User + 1);
}

tcSerialExchanger::tcSerialExchanger(QObject* parent)
    : tcBaseExchanger(parent), pPort(std::make_unique<SerialPortPump>())
{
    // Registered so the error enum can travel through queued connections.
    qRegisterMetaType<QSerialPort::SerialPortError>("QSerialPort::SerialPortError");
    // Called in the pump's thread; the link handles the error in its own (GUI) thread.
    pPort->SetErrorHandler([this](QSerialPort::SerialPortError error, const QString& strText) {
        {
            std::lock_guard<std::mutex> lock(mxErrors);
            qErrors.emplace_back(error, strText);
        }
        // Each error posts its own event, but the first event to arrive drains the whole queue, so
        // later ones find it empty and return at once.
        QCoreApplication::postEvent(this, new QEvent(kSerialErrorEvent));
    });
}

// Error events are consumed here; every other event goes to the base class.
bool tcSerialExchanger::event(QEvent* e)
{
    if (e->type() != kSerialErrorEvent)
        return tcBaseExchanger::event(e);
    for (;;) {
        std::pair<QSerialPort::SerialPortError, QString> next;
        {
            std::lock_guard<std::mutex> lock(mxErrors);
            if (qErrors.empty())
                break;
            // The lock is held only for the pop, so the handling below never holds it while the
            // pump's handler tries to push.
            next = std::move(qErrors.front());
            qErrors.pop_front();
        }
        // Stored before the call because innerSerialError builds its message from
        // strLastPortError.
        strLastPortError = next.second;
        innerSerialError(next.first);
    }
    return true;
}

tcSerialExchanger::~tcSerialExchanger()
{
    if (EndWorker("tcSerialExchanger"))
        pPort.reset();
    else
        (void)pPort.release(); // the worker still calls into it: left to the process's end
}

void tcSerialExchanger::SetPortSettings(QString strName, int iBaud)
{
    strPortName = strName;
    iBaudRate = iBaud;
}

void tcSerialExchanger::Connect()
{
    // The result names the step that failed; Ok leaves strFailure empty, which is the only path
    // that goes on.
    const SerialPortPump::OpenResult result = pPort->Open(strPortName, iBaudRate);
    QString strFailure;
    switch (result.step) {
    case SerialPortPump::OpenStep::Ok:
        break;
    case SerialPortPump::OpenStep::Open:
        strFailure = QStringLiteral("Can't open %1, error code %2");
        break;
    case SerialPortPump::OpenStep::BaudRate:
        strFailure = QStringLiteral("Can't set baud rate 115200 baud to port %1, error code %2");
        break;
    case SerialPortPump::OpenStep::DataBits:
        strFailure = QStringLiteral("Can't set 8 data bits to port %1, error code %2");
        break;
    case SerialPortPump::OpenStep::Parity:
        strFailure = QStringLiteral("Can't set no patity to port %1, error code %2");
        break;
    case SerialPortPump::OpenStep::StopBits:
        strFailure = QStringLiteral("Can't set 1 stop bit to port %1, error code %2");
        break;
    case SerialPortPump::OpenStep::FlowControl:
        strFailure = QStringLiteral("Can't set no flow control to port %1, error code %2");
        break;
    }
    if (!strFailure.isEmpty()) {
        // For example, port "COM3" failing at the Open step with code 2 gives "Can't open COM3,
        // error code 2".
        emit Message(strFailure.arg(strPortName).arg(result.iErrorCode));
        emit ConnectResult(false);
        return;
    }
    emit Message(strPortName + QStringLiteral(" open OK"));

    tcBaseExchanger::Connect();
    // bLinkUp is read once so bPortOpen and the emitted ConnectResult always agree.
    const bool bUp = bLinkUp;
    bPortOpen = bUp;
    if (!bUp)
        pPort->Close(); // a port left open would make the next Connect fail
    emit ConnectResult(bUp);
}

void tcSerialExchanger::Disconnect()
{
    bConnected = false; // not ready for commands any more, whoever closed the port
    // The exchange lets only one caller close the port when an error and a user Disconnect both
    // arrive; DisconnectResult is still emitted on every call.
    if (bPortOpen.exchange(false)) {
        // The close step runs while the port is still open, so the closing command reaches the device.
        tcBaseExchanger::Disconnect();
        // bStop is set only after the closing command has been sent, and before the port is closed
        // under the worker.
        bStop = true;
        pPort->Close();
    }
    emit DisconnectResult();
}

void tcSerialExchanger::SendCommand(QString strCmd, int iTmo)
{
    // The limit is in UTF-8 bytes, not characters: 511 characters of two bytes each make 1022
    // bytes and are refused.
    const int iBytes = strCmd.toUtf8().size();
    if (iBytes > kMaxCommandBytes) {
        emit Error(QStringLiteral("Command of %1 bytes is longer than %2 bytes, not sent: %3")
                       .arg(iBytes)
                       .arg(kMaxCommandBytes)
                       .arg(maskCommandPassword(strCmd)));
        PostCommandReady();
        return;
    }
    tcBaseExchanger::SendCommand(strCmd, iTmo);
}

void tcSerialExchanger::innerSendCommand(QString strCmd)
{
    if (!pPort->IsOpen())
        return; // the command then times out in the base
    // "ver" becomes "\rver\r", five bytes; the check below allows at most 1023.
    const QByteArray baFrame = QByteArray("\r") + strCmd.toUtf8() + QByteArray("\r");
    if (baFrame.size() > kMaxCommandBytes + 2)
        return;
    qCDebug(lcLink) << "Send command" << maskCommandPassword(strCmd);
    pPort->Transmit(baFrame);
    // Pushes the frame out at once rather than leaving it queued in the port.
    Flush();
}

void tcSerialExchanger::WakeWorker()
{
    pPort->Wake();
}

void tcSerialExchanger::Flush()
{
    pPort->FlushOutput();
}

bool tcSerialExchanger::IsDataReady()
{
    // Returns false at once on a closed port, otherwise waits up to 100 ms for a line.
    return pPort->IsOpen() && pPort->WaitForLine(100);
}

QString tcSerialExchanger::ReadLine()
{
    SerialPortPump::Line line;
    // Takes a line already waiting, otherwise waits 10 ms once and tries again; an empty string
    // means nothing arrived.
    if (!pPort->TakeLine(line) && !(pPort->WaitForLine(10) && pPort->TakeLine(line)))
        return QString();
    // Lines dropped by the pump are reported before the line that follows them.
    if (const int iDropped = pPort->TakeDroppedLines())
        emit Error(QStringLiteral("%1 received lines dropped: they came faster than they were read").arg(iDropped));
    if (line.bTooLong) {
        emit Error(QStringLiteral("Received line longer than %1 bytes dropped: %2...")
                       .arg(SerialPortPump::kMaxLineBytes)
                       .arg(QString::fromLatin1(line.baData.left(32))));
        return QString();
    }
    const int iZero = line.baData.indexOf('\0');
    // Cut at the first zero byte; Latin-1 maps each byte to one character.
    const QString strLine = QString::fromLatin1(iZero >= 0 ? line.baData.left(iZero) : line.baData);
    qCDebug(lcLink) << maskAnswerSecrets(strLine);
    return strLine;
}

void tcSerialExchanger::innerSerialError(QSerialPort::SerialPortError error)
{
    // Time-outs and NoError carry no failure and are ignored.
    if (error == QSerialPort::TimeoutError || error == QSerialPort::NoError)
        return;
    // Errors that mean the port is unusable take the link down; any other error is only reported.
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
    case QSerialPort::PermissionError:
    case QSerialPort::WriteError:
    case QSerialPort::ReadError:
    case QSerialPort::ResourceError:
    case QSerialPort::UnknownError:
        // The port is gone: one Error that names the command left unfinished.
        if (bConnected)
            ReportLostDevice(strLastPortError);
        else
            emit Error(strLastPortError);
        Disconnect();
        break;
    default:
        emit Error(strLastPortError);
        break;
    }
}
