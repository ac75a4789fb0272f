#pragma once
// The serial link's port, driven from a thread of its own.
//
// QSerialPort is not thread-safe and its read notifier fires in the thread the port belongs to. So the
// port lives in the pump's thread and is touched only there; the GUI thread (connect, first
// transmission) and the link's worker (retries, reads) call the pump, which runs the port operation in
// its thread and returns (writes and opens wait for their result). Received bytes are assembled into
// lines as they arrive; the worker waits on a condition for whole lines, so a line already received is
// returned at once and a write never waits behind a read.
//
// Port errors are reported through the error handler, called in the pump's thread. A fatal error
// (including the ReadError that Linux repeats in a busy loop once the peer has gone) closes the port
// at once and is reported once.

#include <QByteArray>
#include <QQueue>
#include <QSerialPort>
#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace velmora
{

class SerialPortPump
{
public:
    // Where Open stopped: the step that failed and the port's error code then.
    enum class OpenStep { Ok, Open, BaudRate, DataBits, Parity, StopBits, FlowControl };
    struct OpenResult {
        OpenStep step = OpenStep::Ok;
        int iErrorCode = 0;
    };
    // One received line; bTooLong marks a line that exceeded kMaxLineBytes and was dropped.
    struct Line {
        QByteArray baData;
        bool bTooLong = false;
    };
    static const int kMaxLineBytes = 1023;

    using ErrorHandler = std::function<void(QSerialPort::SerialPortError error, const QString& strText)>;

    SerialPortPump();
    ~SerialPortPump();
    SerialPortPump(const SerialPortPump&) = delete;
    SerialPortPump& operator=(const SerialPortPump&) = delete;

    // Set before the first Open; called in the pump's thread for every reportable error.
    void SetErrorHandler(ErrorHandler handler);

    // Opens and configures (baud rate both directions, 8N1, no flow control). A port that opened but
    // failed a setting is closed again. Errors during Open are not passed to the handler.
    OpenResult Open(const QString& strName, int iBaudRate);
    void Close();
    bool IsOpen() const;

    // Discards stale input (kernel, port and assembled lines), writes, flushes. False when not open.
    bool Transmit(const QByteArray& baFrame);
    void FlushOutput();

    // Waits up to iMs for a whole line; true at once when one is queued. Wake() ends a wait early
    // (false then, unless a line is queued).
    bool WaitForLine(int iMs);
    void Wake();
    bool TakeLine(Line& line);
    // Lines are queued up to kMaxQueuedLines, the oldest dropped beyond it; the number dropped since the
    // last call, reported once the queue has been read empty (0 before).
    static constexpr int kMaxQueuedLines = 16384;
    int TakeDroppedLines();

private:
    // Runs fn in the pump's thread and returns when it has run.
    void RunInPort(const std::function<void()>& fn);
    void RunRequests();
    void OnReadyRead();
    void OnError(QSerialPort::SerialPortError error);

    QThread thread;
    QObject* pContext = nullptr; // lives in thread; the port is its child
    QSerialPort* pPort = nullptr;
    ErrorHandler errorHandler;
    bool bOpening = false; // pump thread only
    std::atomic<bool> bOpen{false};

    // Calls from other threads: queued here, run by the pump's thread, completion signalled back.
    std::mutex mxRequests;
    std::condition_variable cvDone;
    std::deque<std::function<void()>> qRequests;
    quint64 iRequested = 0; // under mxRequests
    quint64 iCompleted = 0; // under mxRequests

    mutable std::mutex mxLines;
    std::condition_variable cvLines;
    QByteArray baPartial;
    bool bOverflow = false;
    bool bWake = false;
    int iDroppedLines = 0;
    QQueue<Line> qLines;
};

} // namespace velmora
