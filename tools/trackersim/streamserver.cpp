/*
 * Runs the shared byte-stream server. start() opens an eventfd and the endpoint, then a loop
 * thread polls the wake descriptor, an optional listening descriptor and every connection. Other
 * threads never touch connection state: sendRaw, closeLink and the hold calls post closures that
 * the loop runs after each poll, woken through the eventfd. Input is cut into commands by the
 * derived class and answered by the TrackerDevice, and schedule() turns each answer into timed
 * outputs in a per-connection outbox, which writeDue() drains as they fall due. stop() joins the
 * thread before any descriptor is closed.
 */
#include "tools/trackersim/streamserver.h"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace trackersim
{

namespace
{

const QByteArray lineEnd("\r\n");
// The length is given explicitly so the literal is taken byte for byte, whatever bytes it holds.
const QByteArray garbageLine("\x13\xfe#~@@ garbage \x7f\x01", 18);
const int pieces = 3;         // a split line goes out in this many writes
const size_t maxOutbox = 512; // sensor lines are skipped while this many outputs wait
// 1 << 20 is 1048576 bytes; noteReceived trims received_ from the front to this size.
const int maxReceived = 1 << 20;

} // namespace

StreamServer::StreamServer(TrackerDevice& device, Transport transport) : device_(device), transport_(transport) {}

StreamServer::~StreamServer()
{
    // Derived classes stop the loop in their destructors (closeEndpoint is theirs).
    Q_ASSERT(!thread_.joinable());
}

bool StreamServer::start(QString* error)
{
    // A second start() while the loop runs does nothing and still reports success.
    if (thread_.joinable())
        return true;
    stopRequested_ = false;
    // Nonblocking, so the loop's draining read never blocks; each write adds to the counter and
    // makes the descriptor readable.
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) {
        if (error)
            *error = QStringLiteral("eventfd: %1").arg(qt_error_string(errno));
        return false;
    }
    // Connections the endpoint added before failing are dropped here, so a later start() begins
    // with none.
    if (!openEndpoint(error)) {
        for (auto& c : conns_)
            dropConnection(*c, false);
        conns_.clear();
        ::close(wakeFd_);
        wakeFd_ = -1;
        return false;
    }
    // Set before the thread starts so connectionCount() is right as soon as start() returns.
    connections_ = int(conns_.size());
    running_ = true;
    thread_ = std::thread(&StreamServer::loop, this);
    return true;
}

void StreamServer::stop()
{
    if (!thread_.joinable())
        return;
    // Set before the eventfd write, so the woken loop ends at its next check instead of sleeping
    // up to a second.
    stopRequested_ = true;
    const quint64 one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);
    thread_.join();
    for (auto& c : conns_) {
        if (c->fd >= 0)
            dropConnection(*c, false);
    }
    conns_.clear();
    connections_ = 0;
    // Only after the join, so the loop never polls a descriptor that is already closed.
    closeEndpoint();
    ::close(wakeFd_);
    wakeFd_ = -1;
    running_ = false;
}

void StreamServer::post(std::function<void()> request)
{
    // With no loop thread the request is discarded, not kept for a later start().
    if (!thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(requestMutex_);
        requests_.push_back(std::move(request));
    }
    const quint64 one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);
}

void StreamServer::runRequests()
{
    std::vector<std::function<void()>> requests;
    {
        std::lock_guard<std::mutex> lock(requestMutex_);
        // Swapping the list out lets the requests run without holding requestMutex_, so a request
        // may itself call post().
        requests.swap(requests_);
    }
    for (auto& r : requests)
        r();
}

void StreamServer::sendRaw(const QByteArray& bytes)
{
    post([this, bytes] {
        const auto now = Clock::now();
        for (auto& c : conns_) {
            // lastDue never moves back, so raw bytes go out after any answer still waiting: with
            // an answer due at now+50 ms, these bytes are due at now+50 ms too and sit behind it.
            c->lastDue = std::max(c->lastDue, now);
            c->outbox.push_back(Output{c->lastDue, bytes, false});
        }
    });
}

void StreamServer::sendRepeated(const QByteArray& bytes, qint64 times)
{
    if (times <= 0)
        return;
    post([this, bytes, times] {
        const auto now = Clock::now();
        for (auto& c : conns_) {
            c->lastDue = std::max(c->lastDue, now);
            // One Output with repeat = times; writeDue copies the bytes once per repetition, so
            // memory does not grow with times.
            c->outbox.push_back(Output{c->lastDue, bytes, false, times});
        }
    });
}

void StreamServer::closeLink()
{
    post([this] {
        for (auto& c : conns_) {
            c->dead = true;
            // abort makes the end-of-pass drop ask for a TCP reset.
            c->abort = true;
        }
    });
}

void StreamServer::holdAnswers(const QString& match)
{
    std::lock_guard<std::mutex> lock(holdMutex_);
    holding_ = true;
    holdMatch_ = match;
}

void StreamServer::releaseHeldAnswers()
{
    // Run on the loop thread because held replies are per-connection state owned by it.
    post([this] { releaseHeld(Clock::now()); });
}

void StreamServer::stopHolding()
{
    {
        std::lock_guard<std::mutex> lock(holdMutex_);
        // Commands arriving before the posted release runs are still queued behind the held ones,
        // because handleInput holds whenever c.held is not empty.
        holding_ = false;
        holdMatch_.clear();
    }
    releaseHeldAnswers();
}

bool StreamServer::holds(const QString& command) const
{
    std::lock_guard<std::mutex> lock(holdMutex_);
    return holding_ && (holdMatch_.isEmpty() || command.contains(holdMatch_));
}

void StreamServer::releaseHeld(Clock::time_point now)
{
    for (auto& c : conns_) {
        std::vector<Reply> held;
        held.swap(c->held);
        for (const Reply& reply : held)
            schedule(*c, reply, now);
    }
}

QByteArray StreamServer::receivedBytes() const
{
    std::lock_guard<std::mutex> lock(receivedMutex_);
    return received_;
}

void StreamServer::clearReceivedBytes()
{
    std::lock_guard<std::mutex> lock(receivedMutex_);
    received_.clear();
}

void StreamServer::noteReceived(const char* bytes, int size)
{
    std::lock_guard<std::mutex> lock(receivedMutex_);
    received_.append(bytes, size);
    // Keeps the newest bytes: at 1048600 bytes, the first 24 are removed.
    if (received_.size() > maxReceived)
        received_.remove(0, received_.size() - maxReceived);
}

void StreamServer::addConnection(int fd)
{
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    c->lastDue = Clock::now();
    conns_.push_back(std::move(c));
}

void StreamServer::loop()
{
    using namespace std::chrono;
    std::vector<pollfd> fds;
    char buffer[4096];
    while (!stopRequested_) {
        auto now = Clock::now();
        // The poll wakes at the earliest of one second, the first output due, the next sensor tick
        // and the quiet deadline of unfinished input.
        auto wake = now + seconds(1);
        for (auto& c : conns_) {
            if (!c->outbox.empty())
                wake = std::min(wake, c->outbox.front().due);
            if (c->streaming)
                wake = std::min(wake, c->nextSensor);
            if (quietMs() > 0 && !c->input.isEmpty())
                wake = std::min(wake, c->lastInput + milliseconds(quietMs()));
        }
        fds.clear();
        fds.push_back(pollfd{wakeFd_, POLLIN, 0});
        fds.push_back(pollfd{listenFd(), POLLIN, 0}); // poll ignores a negative descriptor
        for (auto& c : conns_)
            fds.push_back(pollfd{c->fd, short(POLLIN | (c->writing.isEmpty() ? 0 : POLLOUT)), 0});
        // The added millisecond makes poll, which counts whole milliseconds, wake after the due
        // time rather than just before: 2.4 ms to go gives 2 + 1 = 3. Past times clamp to 0.
        const auto waitMs = duration_cast<milliseconds>(wake - now).count() + 1;
        const int ready = ::poll(fds.data(), fds.size(), int(std::max<qint64>(0, waitMs)));
        // EINTR just starts another pass; any other poll error ends the loop.
        if (ready < 0 && errno != EINTR)
            break;
        now = Clock::now();
        if (fds[0].revents & POLLIN) {
            quint64 count;
            (void)!::read(wakeFd_, &count, sizeof count);
        }
        runRequests();
        // Entries 0 and 1 are the eventfd and the listener, so connection i is found at fds[i +
        // 2].
        const size_t polled = fds.size() - 2;
        for (size_t i = 0; i < polled && i < conns_.size(); ++i) {
            Connection& c = *conns_[i];
            if (c.dead || !(fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            for (;;) {
                const ssize_t n = ::read(c.fd, buffer, sizeof buffer);
                if (n > 0) {
                    c.input.append(buffer, int(n));
                    noteReceived(buffer, int(n));
                    c.lastInput = now;
                    continue;
                }
                if (n < 0 && errno == EINTR)
                    continue;
                // A zero read is end of stream; EAGAIN means everything available has been read.
                if (n == 0 || errno != EAGAIN)
                    c.dead = true;
                break;
            }
            // Called even when the connection has just died, so commands completed before the end
            // are still handled.
            handleInput(c, now, false);
        }
        for (auto& c : conns_) {
            // With quietMs 50, input unchanged for 50 ms is handed over with quiet set, so an
            // unterminated frame counts as complete.
            if (!c->dead && quietMs() > 0 && !c->input.isEmpty() && now >= c->lastInput + milliseconds(quietMs()))
                handleInput(*c, now, true);
            if (!c->dead && c->streaming && now >= c->nextSensor) {
                // While 512 or more outputs wait, this tick's sensor lines are skipped but the
                // tick still advances, so a slow reader cannot grow the outbox without bound.
                if (c->outbox.size() < maxOutbox) {
                    c->lastDue = std::max(c->lastDue, now);
                    for (const QByteArray& block : deviceOf(*c).nextSensorBlocks())
                        c->outbox.push_back(Output{c->lastDue, sensorLine(block), false});
                }
                c->nextSensor += milliseconds(deviceOf(*c).sensorIntervalMs());
                // After a late pass the next tick restarts from now instead of bursting: interval
                // 10, tick 100, now 135 gives 110, which is behind, so 145.
                if (c->nextSensor < now)
                    c->nextSensor = now + milliseconds(deviceOf(*c).sensorIntervalMs());
            }
            if (!c->dead)
                writeDue(*c, now);
        }
        // Dropped after writing, so a closing output's bytes have gone out first.
        for (auto it = conns_.begin(); it != conns_.end();) {
            if ((*it)->dead) {
                dropConnection(**it, (*it)->abort);
                it = conns_.erase(it);
            } else {
                ++it;
            }
        }
        if (fds[1].revents & POLLIN)
            acceptConnections();
        connections_ = int(conns_.size());
    }
}

void StreamServer::handleInput(Connection& c, Clock::time_point now, bool quiet)
{
    std::vector<QString> commands;
    extractCommands(c, quiet, commands);
    for (QString& command : commands) {
        if (std::optional<Reply> refused = refuse(c, command)) {
            schedule(c, *refused, now);
            continue;
        }
        // Before the initialisation code opens a session, commands are only noted and get no
        // answer at all.
        if (needsSession() && !c.session && command != QLatin1String(TrackerDevice::initCode)) {
            deviceOf(c).noteIgnored(command);
            continue;
        }
        const Reply reply = deviceOf(c).handle(command, transport_);
        // Nothing overtakes a held answer: the host sees its answers in command order.
        if (!c.held.empty() || holds(command))
            c.held.push_back(reply);
        else
            schedule(c, reply, now);
    }
}

void StreamServer::schedule(Connection& c, const Reply& reply, Clock::time_point now)
{
    using std::chrono::milliseconds;
    TrackerDevice& device = deviceOf(c);
    // Never earlier than lastDue, so answers leave in command order: latency 20 ms with lastDue at
    // now+50 gives now+50.
    auto due = std::max(now + milliseconds(device.latencyMs()), c.lastDue);
    if (reply.openSession)
        c.session = true;
    if (reply.endSession) {
        c.session = false;
        c.streaming = false;
    }
    if (reply.sensorMode == 0) {
        c.streaming = false;
    } else if (reply.sensorMode > 0 && !c.streaming && device.hasSensorLayouts()) {
        c.streaming = true;
        c.nextSensor = due;
    }

    QList<QByteArray> lines = reply.lines;
    bool split = false;
    bool close = false;
    if (reply.fault) {
        switch (*reply.fault) {
        case Fault::DropAnswer:
            lines.clear();
            break;
        case Fault::DelayAnswer:
            due += milliseconds(device.faultDelayMs());
            break;
        case Fault::Garbage:
            lines = {garbageLine};
            break;
        case Fault::OtherCommandLine:
            lines = {reply.otherLine};
            break;
        case Fault::SplitLine:
            split = true;
            break;
        case Fault::CloseLink:
            close = true;
            break;
        case Fault::RowsOnly:
            if (!lines.isEmpty())
                lines.removeLast();
            break;
        }
    }
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray bytes = lines.at(i) + lineEnd;
        // CloseLink sends half of the last line and then closes: a 10-byte line with its line end
        // yields 5 bytes.
        if (close && i == lines.size() - 1) {
            c.outbox.push_back(Output{due, bytes.left(bytes.size() / 2), true});
            break;
        }
        if (!split) {
            c.outbox.push_back(Output{due, bytes, false});
            continue;
        }
        // Ceiling division: 10 bytes in 3 pieces gives size 4, so pieces of 4, 4 and 2, each
        // splitGapMs after the one before.
        const int size = (bytes.size() + pieces - 1) / pieces;
        for (int p = 0; p < pieces; ++p) {
            c.outbox.push_back(Output{due, bytes.mid(p * size, size), false});
            due += milliseconds(device.splitGapMs());
        }
    }
    // A closing fault with no lines left (e.g. RowsOnly on a one-line answer) still closes, with
    // an empty output.
    if (close && lines.isEmpty())
        c.outbox.push_back(Output{due, QByteArray(), true});
    // Later answers are queued behind the last split piece or fault delay, because due carries
    // into lastDue.
    c.lastDue = due;
}

void StreamServer::writeDue(Connection& c, Clock::time_point now)
{
    for (;;) {
        // A partly written output is finished before anything else is taken from the outbox.
        if (!c.writing.isEmpty()) {
            const ssize_t n = ::write(c.fd, c.writing.constData(), size_t(c.writing.size()));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                if (errno != EAGAIN)
                    c.dead = true;
                return;
            }
            c.writing.remove(0, int(n));
            if (!c.writing.isEmpty())
                return;
        }
        // The close happens only once the kernel has accepted every byte of the closing output.
        if (c.closeAfterWriting) {
            c.dead = true;
            c.abort = true;
            return;
        }
        // Outputs leave strictly in queue order; a later one never overtakes a front one that is
        // not yet due.
        if (c.outbox.empty() || c.outbox.front().due > now)
            return;
        Output& next = c.outbox.front();
        c.writing = next.bytes;
        // With repeat 3 the same bytes become the pending write three times, and the output is
        // popped only after the third.
        if (--next.repeat > 0)
            continue; // a flood is written piece by piece, never built whole
        c.closeAfterWriting = next.closeAfter;
        c.outbox.pop_front();
    }
}

} // namespace trackersim
