#include "link/serialportpump.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>

#include <chrono>

namespace velmora
{

namespace
{
// Lives in the pump's thread; a plain posted event makes it run the queued requests. (The requests
// travel under the pump's own mutex, not inside the event, so the hand-over is one the race checker
// can follow.)
class PumpContext final : public QObject
{
public:
    explicit PumpContext(std::function<void()> run) : runRequests(std::move(run)) {}
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        runRequests();
        return true;
    }

private:
    std::function<void()> runRequests;
};
} // namespace

SerialPortPump::SerialPortPump()
{
    thread.setObjectName(QStringLiteral("serial-port"));
    pContext = new PumpContext([this] { RunRequests(); });
    pContext->moveToThread(&thread);
    thread.start();
}

SerialPortPump::~SerialPortPump()
{
    RunInPort([this] {
        delete pPort;
        pPort = nullptr;
    });
    bOpen = false;
    thread.quit();
    // The pump's requests are port calls that do not block; a thread that does not end is a fault.
    if (!thread.wait(10000))
        qWarning("serial-port thread still running 10000 ms after quit; waiting for it");
    thread.wait();
    delete pContext;
}

void SerialPortPump::SetErrorHandler(ErrorHandler handler)
{
    errorHandler = std::move(handler);
}

void SerialPortPump::RunInPort(const std::function<void()>& fn)
{
    if (QThread::currentThread() == &thread) {
        fn();
        return;
    }
    std::unique_lock<std::mutex> lock(mxRequests);
    qRequests.push_back(fn);
    const quint64 iTicket = ++iRequested;
    lock.unlock();
    QCoreApplication::postEvent(pContext, new QEvent(QEvent::User));
    lock.lock();
    cvDone.wait(lock, [&] { return iCompleted >= iTicket; });
}

void SerialPortPump::RunRequests()
{
    std::unique_lock<std::mutex> lock(mxRequests);
    while (!qRequests.empty()) {
        const std::function<void()> fn = std::move(qRequests.front());
        qRequests.pop_front();
        lock.unlock();
        fn();
        lock.lock();
        ++iCompleted;
        cvDone.notify_all();
    }
}

SerialPortPump::OpenResult SerialPortPump::Open(const QString& strName, int iBaudRate)
{
    OpenResult result;
    RunInPort([&] {
        if (!pPort) {
            pPort = new QSerialPort(pContext);
            QObject::connect(pPort, &QSerialPort::readyRead, pContext, [this] { OnReadyRead(); });
            QObject::connect(pPort, &QSerialPort::errorOccurred, pContext,
                             [this](QSerialPort::SerialPortError e) { OnError(e); });
        }
        bOpening = true;
        if (pPort->isOpen())
            pPort->close();
        pPort->setPortName(strName);
        if (!pPort->open(QIODevice::ReadWrite))
            result.step = OpenStep::Open;
        else if (!pPort->setBaudRate(iBaudRate, QSerialPort::AllDirections))
            result.step = OpenStep::BaudRate;
        else if (!pPort->setDataBits(QSerialPort::Data8))
            result.step = OpenStep::DataBits;
        else if (!pPort->setParity(QSerialPort::NoParity))
            result.step = OpenStep::Parity;
        else if (!pPort->setStopBits(QSerialPort::OneStop))
            result.step = OpenStep::StopBits;
        else if (!pPort->setFlowControl(QSerialPort::NoFlowControl))
            result.step = OpenStep::FlowControl;
        if (result.step != OpenStep::Ok) {
            result.iErrorCode = static_cast<int>(pPort->error());
            if (pPort->isOpen())
                pPort->close(); // the next Open must find the port free
        } else {
            std::lock_guard<std::mutex> lock(mxLines);
            baPartial.clear();
            bOverflow = false;
            qLines.clear();
            iDroppedLines = 0;
            bOpen = true;
        }
        pPort->clearError();
        bOpening = false;
    });
    return result;
}

void SerialPortPump::Close()
{
    RunInPort([this] {
        bOpen = false;
        if (pPort && pPort->isOpen())
            pPort->close();
    });
    std::lock_guard<std::mutex> lock(mxLines);
    cvLines.notify_all();
}

bool SerialPortPump::IsOpen() const
{
    return bOpen;
}

bool SerialPortPump::Transmit(const QByteArray& baFrame)
{
    bool bSent = false;
    RunInPort([&] {
        if (!bOpen || !pPort || !pPort->isOpen())
            return;
        // Stale input goes; output must stay: a frame written just before may still wait in the driver.
        pPort->clear(QSerialPort::Input);
        {
            std::lock_guard<std::mutex> lock(mxLines);
            baPartial.clear();
            bOverflow = false;
            qLines.clear();
            iDroppedLines = 0;
        }
        bSent = pPort->write(baFrame) == baFrame.size();
        pPort->flush();
    });
    return bSent;
}

void SerialPortPump::FlushOutput()
{
    RunInPort([this] {
        if (bOpen && pPort && pPort->isOpen())
            pPort->flush();
    });
}

bool SerialPortPump::WaitForLine(int iMs)
{
    std::unique_lock<std::mutex> lock(mxLines);
    cvLines.wait_for(lock, std::chrono::milliseconds(iMs), [this] { return !qLines.isEmpty() || !bOpen || bWake; });
    bWake = false;
    return !qLines.isEmpty();
}

void SerialPortPump::Wake()
{
    std::lock_guard<std::mutex> lock(mxLines);
    bWake = true;
    cvLines.notify_all();
}

int SerialPortPump::TakeDroppedLines()
{
    std::lock_guard<std::mutex> lock(mxLines);
    if (!qLines.isEmpty())
        return 0;
    const int iDropped = iDroppedLines;
    iDroppedLines = 0;
    return iDropped;
}

bool SerialPortPump::TakeLine(Line& line)
{
    std::lock_guard<std::mutex> lock(mxLines);
    if (qLines.isEmpty())
        return false;
    line = qLines.dequeue();
    return true;
}

void SerialPortPump::OnReadyRead()
{
    const QByteArray baData = pPort->readAll();
    std::lock_guard<std::mutex> lock(mxLines);
    const int iQueued = qLines.size();
    for (const char c : baData) {
        if (c == '\r' || c == '\n') {
            if ((bOverflow || !baPartial.isEmpty()) && qLines.size() >= kMaxQueuedLines) {
                // The reader is behind: the oldest line goes, so memory stays bounded and the line
                // that ends a flood (usually the answer) is kept.
                qLines.dequeue();
                ++iDroppedLines;
            }
            if (bOverflow)
                qLines.enqueue(Line{baPartial, true});
            else if (!baPartial.isEmpty())
                qLines.enqueue(Line{baPartial, false});
            baPartial.clear();
            bOverflow = false;
            continue;
        }
        if (bOverflow)
            continue;
        if (baPartial.size() >= kMaxLineBytes)
            bOverflow = true; // keep the start for the report, drop the rest up to the line end
        else
            baPartial.append(c);
    }
    if (qLines.size() != iQueued)
        cvLines.notify_all();
}

void SerialPortPump::OnError(QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError || bOpening || !bOpen)
        return;
    QString strText = pPort->errorString();
    if (strText.isEmpty())
        strText = QStringLiteral("Serial port error %1").arg(int(error));
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
    case QSerialPort::PermissionError:
    case QSerialPort::WriteError:
    case QSerialPort::ReadError:
    case QSerialPort::ResourceError:
    case QSerialPort::UnknownError:
        // Fatal: stop the port now (a vanished peer repeats ReadError until the port is closed);
        // the close itself runs once the port has left its notifier.
        bOpen = false;
        QMetaObject::invokeMethod(
            pContext,
            [this] {
                if (pPort && pPort->isOpen())
                    pPort->close();
            },
            Qt::QueuedConnection);
        {
            std::lock_guard<std::mutex> lock(mxLines);
            cvLines.notify_all();
        }
        break;
    default:
        break;
    }
    if (errorHandler)
        errorHandler(error, strText);
}

} // namespace velmora
