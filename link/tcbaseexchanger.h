#pragma once
// Common base of the three device links: carries one AT command at a time, recognises its answer
// (and the table rows before it), counts time-outs, retransmits, and reports through signals.
//
// Threads. The link object lives in the GUI thread; Connect, Disconnect and SendCommand are called
// there (directly, through the main window's signals). The serial and HID links run the worker loop
// (run) in the link's own thread: it polls for lines, recognises answers, sleeps the after-store pause,
// counts time-outs and sends retries. The socket link has no worker: answers are recognised in the GUI
// thread. What the worker emits reaches the GUI thread queued, in emission order.
//
// Guards. The command record (strCommand, the two flags, iRetry, iTimeout, tDeadline, slTableRows,
// strLastLine, iCommandSeq) is read and written only under mxCommand; a transmission claims the pending
// command under that mutex, so one SendCommand leads to exactly one transmission whichever thread claims
// it. SendCommand only records: the serial and HID links write only from the worker, so a stalled
// device never blocks the caller, and the answer deadline starts when the write has returned.
// bConnected, bLinkUp and bStop are atomics. Signals are never emitted with mxCommand held (a direct
// receiver may call SendCommand again). link/THREADS.md lists every thread and what it touches.

#include <QAbstractSocket>
#include <QElapsedTimer>
#include <QSerialPort>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>

class tcBaseExchanger : public QThread
{
    Q_OBJECT
public:
    explicit tcBaseExchanger(QObject* parent = nullptr);
    ~tcBaseExchanger() override;

    bool IsConnected() const;
    // Connected, and no command pending or waiting for its answer.
    bool IsReady() const;

    // Password of the closing command "AT+TEXT=<password>," sent by CloseLink; default "7395".
    void SetDevicePassword(const QString& strPassword);
    QString DevicePassword() const;

    // Pause in ms after the answer of a command without "?" (200 by default). A value outside
    // 0..kMaxAfterStoreDelayMs is refused with a Message and the pause stays as it was.
    static constexpr int kMaxAfterStoreDelayMs = 5000;
    bool SetAfterStoreDelay(int iMs);
    int AfterStoreDelay() const;

    // Starts the worker loop, or keeps a worker that is still running (even one that was told to stop
    // but has not left yet) serving. Use this instead of QThread::start after a successful Connect.
    void StartWorker();
    // Stops the worker loop and waits (at most iWaitMs) for the thread to leave it, including a device
    // read in progress. The link stays connected. Returns true when the thread has ended.
    bool StopWorker(int iWaitMs = 3000);

    // Table rows kept for one command; the rest are dropped with one Error.
    static constexpr int kMaxTableRows = 5000;

protected:
    void run() override;

    virtual bool IsDataReady();
    virtual void Flush();
    virtual QString ReadLine();

    // Transmits the current command if it is pending (first time or retry). Claims it under the
    // command mutex, so a command is never transmitted twice for one pending mark.
    void SendCurrent();
    // Reads one line if there is one and advances the command state; true when the line belonged to
    // the current command (a table row or its answer).
    bool ProcessAnswer();
    // The initialisation handshake: the code "5184072", then a line containing ">"; two attempts.
    bool InitLink();
    // Link close step: the closing command while the link is up, then the command state is reset.
    void CloseLink();

    // Monotonic milliseconds; all deadlines are measured with it.
    virtual qint64 NowMs() const;
    // Every deliberate pause of the link (after-store pause, handshake pauses, idle steps) in ms.
    virtual void Pause(int iMs);

    // The command record, read under the lock (for links and tests).
    QString CurrentCommand() const;
    // Milliseconds until the current answer is overdue (negative or 0 when nothing waits).
    qint64 MsUntilDeadline() const;
    // Clears both command flags (a fresh connection starts idle).
    void ResetCommandFlags();
    // The device went away under the link: one Error naming the command that was not completed, and
    // ConnectionLost. Call it before the link's Disconnect (which forgets the command).
    void ReportLostDevice(const QString& strReason);
    // Called by SendCommand after recording: a worker blocked in a read wait may return early.
    virtual void WakeWorker();
    // Waits up to iMs until a command is pending or the link is stopped (SendCommand ends the wait at
    // once); true when one is pending.
    bool WaitForCommand(int iMs);
    // Milliseconds since a command was last recorded or ended: a link polls more eagerly right after one,
    // when the next command of a sequence is due.
    qint64 MsSinceCommandActivity() const;
    // Destructors: stops the worker and waits, bounded; logs a wait that runs out. True when ended.
    bool EndWorker(const char* strLink);
    // Emits CommandReady from the event loop, for a command refused before it was recorded
    // (a direct emit would re-enter the caller's queue driver).
    void PostCommandReady();

    std::atomic<bool> bConnected{false};
    std::atomic<bool> bLinkUp{false};
    std::atomic<bool> bStop{false};

private slots:
    virtual void innerSendCommand(QString strCommand);
    virtual void innerSerialError(QSerialPort::SerialPortError error);
    virtual void innerSocketReadyRead();
    virtual void innerSocketConnected();
    virtual void innerSocketError(QAbstractSocket::SocketError socketError);

public slots:
    virtual void Disconnect();
    virtual void Connect();
    virtual void SendCommand(QString strCommand, int iTimeout);

signals:
    void Error(QString strError);
    void Message(QString strMessage);
    void Recieve(QString strMessage);
    void SensorData(QByteArray strMessage);
    void RecieveTableRows(QStringList strMessage);
    void ReSendCommand(QString strCommand, int iTimeout);
    void CommandReady();
    void ConnectResult(bool bConnected);
    void DisconnectResult();
    // The answer of the current command was a refusal ("+RESP:XXXX,ERROR..."); emitted after Recieve
    // and before CommandReady. The command text has its password masked.
    void CommandRefused(QString strCommand, QString strReason);
    // The device or connection went away on its own; the command that was not completed (masked), or
    // empty. Emitted before the link's DisconnectResult.
    void ConnectionLost(QString strCommand);

private:
    // Claims the pending command and transmits it; false when nothing was pending.
    bool TransmitPending();
    // The worker's time-out step; false when nothing is overdue.
    bool CheckTimeout();
    // The worker decides to leave; false when StartWorker asked it to go on meanwhile.
    bool LeaveWorker();

    mutable std::mutex mxCommand;
    std::condition_variable cvCommand; // SendCommand and stop requests wake WaitForCommand
    qint64 tLastActivity = 0;          // NowMs() of the last SendCommand or command end
    QString strCommand;
    bool bSendPending = false;
    bool bWaitAnswer = false;
    QString strLastLine;
    int iRetry = 0;
    int iTimeout = 0;
    std::atomic<int> iAfterStoreDelay{200};
    qint64 tDeadline = 0; // NowMs() at which the answer is overdue; set when the write has returned
    QStringList slTableRows;
    bool bRowsOverflow = false; // rows beyond kMaxTableRows arrived for this try
    quint64 iCommandSeq = 0;    // counts SendCommand calls: tells the answered command from a newer one
    QString strDevicePassword = QStringLiteral("7395");

    // Worker start/stop hand-over (StartWorker against a loop that is about to leave).
    std::mutex mxWorker;
    bool bWorkerLeaving = false;

    QElapsedTimer clock;
};
