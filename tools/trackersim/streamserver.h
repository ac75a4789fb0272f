#pragma once
// Common part of the two byte-stream front ends (serial pseudo-terminal, TCP relay): a thread of its own
// that polls its file descriptors, cuts the input into commands, passes them to the TrackerDevice and
// writes the answers with the configured latency and faults, plus the periodic sensor lines.
//
// start() and stop() are called from one controlling thread; everything else is safe from any thread.
// The loop thread owns the descriptors and the per-connection state; requests from other threads reach
// it through a queue and an eventfd.

#include "tools/trackersim/trackerdevice.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace trackersim
{

class StreamServer
{
public:
    explicit StreamServer(TrackerDevice& device, Transport transport);
    virtual ~StreamServer();
    StreamServer(const StreamServer&) = delete;
    StreamServer& operator=(const StreamServer&) = delete;

    bool start(QString* error = nullptr);
    void stop();
    bool isRunning() const { return running_.load(); }
    TrackerDevice& device() { return device_; }

    // Writes bytes to every connection as they are (after anything already queued).
    void sendRaw(const QByteArray& bytes);
    // The same bytes `times` times over (a flood, or an endless line), written as the peer reads them.
    void sendRepeated(const QByteArray& bytes, qint64 times);
    // Closes every connection at once (TCP: reset; serial: the pseudo-terminal goes away).
    void closeLink();
    // The answer to every command whose text contains `match` (every command when empty) is held back,
    // and so is everything after it on that connection, until releaseHeldAnswers(): a test keeps a
    // command under way for as long as it needs. The command itself is received and handled at once.
    void holdAnswers(const QString& match);
    // Sends what is held now, in order; answers to later matching commands are held again.
    void releaseHeldAnswers();
    // Ends holding and sends what is held.
    void stopHolding();
    // Number of connections now open (serial: 1 while the pseudo-terminal exists).
    int connectionCount() const { return connections_.load(); }
    // Every byte received from the host on any connection, in arrival order (the latest 1 MiB), so
    // tests can compare the wire with the frame layouts byte for byte.
    QByteArray receivedBytes() const;
    void clearReceivedBytes();

protected:
    using Clock = std::chrono::steady_clock;

    struct Output {
        Clock::time_point due;
        QByteArray bytes;
        bool closeAfter = false;
        qint64 repeat = 1; // written this many times
    };
    struct Connection {
        int fd = -1;
        QByteArray input;
        Clock::time_point lastInput;
        std::deque<Output> outbox;
        QByteArray writing; // bytes of the current output not yet accepted by the kernel
        bool closeAfterWriting = false;
        Clock::time_point lastDue;
        bool session = false;
        bool streaming = false;
        Clock::time_point nextSensor;
        bool dead = false;
        bool abort = false;     // TCP: end with a reset
        bool skipFrame = false; // serial: the rest of a refused over-long frame is still arriving
        // The tracker this connection talks to when the front end serves several (null: the server's own).
        TrackerDevice* device = nullptr;
        std::vector<Reply> held; // replies held back by holdAnswers(), in order
    };

    // Called by start() in the caller's thread: open the endpoint, fill error on failure.
    virtual bool openEndpoint(QString* error) = 0;
    // Called by stop() after the loop has ended, and by the loop when the link is closed on purpose.
    virtual void closeEndpoint() = 0;
    // A listening descriptor to accept connections from, or -1.
    virtual int listenFd() const { return -1; }
    virtual void acceptConnections() {}
    // Takes complete commands out of c.input (may leave a partial one); `quiet` is true when no byte
    // arrived for a while, so an unterminated frame counts as complete.
    virtual void extractCommands(Connection& c, bool quiet, std::vector<QString>& commands) = 0;
    // A reply for a command that the front end refuses itself (relay id / password), or nothing.
    virtual std::optional<Reply> refuse(Connection&, QString& command)
    {
        (void)command;
        return std::nullopt;
    }
    virtual QByteArray sensorLine(const QByteArray& block) const = 0;
    // Ends a connection; `abort` asks for a TCP reset.
    virtual void dropConnection(Connection& c, bool abort) = 0;
    // The serial front end answers nothing outside a session opened by the initialisation code.
    virtual bool needsSession() const { return false; }
    // Time after the last input byte when a partial frame counts as complete (0: never).
    virtual int quietMs() const { return 0; }

    void addConnection(int fd);
    TrackerDevice& deviceOf(Connection& c) { return c.device ? *c.device : device_; }
    std::vector<std::unique_ptr<Connection>>& connections() { return conns_; }

private:
    void loop();
    void handleInput(Connection& c, Clock::time_point now, bool quiet);
    void schedule(Connection& c, const Reply& reply, Clock::time_point now);
    void writeDue(Connection& c, Clock::time_point now);
    void runRequests();
    void noteReceived(const char* bytes, int size);
    void post(std::function<void()> request);
    bool holds(const QString& command) const;
    void releaseHeld(Clock::time_point now);

    TrackerDevice& device_;
    Transport transport_;
    std::thread thread_;
    int wakeFd_ = -1;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopRequested_{false};
    std::atomic<int> connections_{0};
    std::mutex requestMutex_;
    std::vector<std::function<void()>> requests_;
    std::vector<std::unique_ptr<Connection>> conns_; // loop thread only (and start/stop around it)
    mutable std::mutex receivedMutex_;
    QByteArray received_;
    mutable std::mutex holdMutex_;
    bool holding_ = false;
    QString holdMatch_;
};

} // namespace trackersim
