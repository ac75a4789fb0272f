/*
 * Serves the tracker protocol over a TCP relay on the loopback interface, as the Relay transport
 * of StreamServer. openEndpoint() binds and listens, and acceptConnections() drains new sockets
 * into addConnection(). Buffered input goes through extractCommands(), which cuts frames at each
 * "IPSW:" and drops malformed ones. refuse() then checks the tracker id and socket password and,
 * with a fleet set, points the connection at that tracker's device. port_, refusedCredentials_ and
 * quietMs_ are atomics, so port(), refusedCredentials() and quietMs() can be read from other
 * threads.
 */
#include "tools/trackersim/tcpserver.h"

#include "tools/trackersim/fleet.h"
#include "tools/trackersim/sensorblock.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace trackersim
{

namespace
{

// Marks the start of every frame; its length is also the offset of the tracker id inside a frame.
const QByteArray framePrefix("IPSW:");

QByteArray refusal(const QString& command, const char* reason)
{
    // The command passed in is the bare AT text, so mid(3, 4) is the four-letter name; e.g.
    // "AT+ABCD=7395,?" with "NOT_CONNECTED" gives "+RESP:ABCD,ERROR,NOT_CONNECTED".
    return QStringLiteral("+RESP:%1,ERROR,%2").arg(command.mid(3, 4), QLatin1String(reason)).toUtf8();
}

} // namespace

TcpServer::TcpServer(TrackerDevice& device) : StreamServer(device, Transport::Relay) {}

TcpServer::~TcpServer()
{
    // Called here because virtual calls made from the base destructor would no longer reach
    // TcpServer's overrides such as closeEndpoint().
    stop();
}

void TcpServer::setPort(quint16 port)
{
    port_ = port;
}

void TcpServer::setCredentials(const QString& trackerId, const QString& socketPassword)
{
    trackerId_ = trackerId;
    socketPassword_ = socketPassword;
}

void TcpServer::setQuietMs(int ms)
{
    // A pause of 0 or less becomes 1 ms.
    quietMs_ = qMax(1, ms);
}

void TcpServer::setFleet(Fleet* fleet)
{
    fleet_ = fleet;
}

bool TcpServer::openEndpoint(QString* error)
{
    // Non-blocking so that acceptConnections() can loop until accept4 fails instead of blocking.
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) {
        if (error)
            *error = QStringLiteral("socket: %1").arg(qt_error_string(errno));
        return false;
    }
    const int on = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_.load());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // getsockname reads back the bound address, which matters when port_ was 0 and the kernel
    // chose the port.
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 || ::listen(listenFd_, 8) < 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) < 0) {
        if (error)
            *error = QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(port_.load()).arg(qt_error_string(errno));
        ::close(listenFd_);
        // Reset so that a later closeEndpoint() does not close the descriptor a second time.
        listenFd_ = -1;
        return false;
    }
    // E.g. port 0 requested and kernel picks 41234: port() now reports 41234.
    port_ = ntohs(address.sin_port);
    return true;
}

void TcpServer::closeEndpoint()
{
    if (listenFd_ >= 0)
        ::close(listenFd_);
    listenFd_ = -1;
}

void TcpServer::acceptConnections()
{
    for (;;) {
        // Drains every pending connection; returns on the first failure, which is EAGAIN once the
        // queue is empty.
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        addConnection(fd);
    }
}

void TcpServer::dropConnection(Connection& c, bool abort)
{
    if (abort) {
        const linger reset{1, 0}; // close with RST instead of FIN
        ::setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    ::close(c.fd);
    // Marked closed so the descriptor is not reused by mistake.
    c.fd = -1;
}

// Frames carry no terminator: one ends where the next "IPSW:" begins, or (quiet) when nothing followed
// it for a while. Refused and counted: bytes before a frame, a frame with a line break in it (the host
// sends none), a frame without tracker id, password and command, and a command that is no AT command.
void TcpServer::extractCommands(Connection& c, bool quiet, std::vector<QString>& commands)
{
    const int maxPending = 4096; // more than this without a frame's end is no frame of ours
    TrackerDevice& dev = device();
    for (;;) {
        const int start = c.input.indexOf(framePrefix);
        // Drops leading junk: always when quiet, or when a prefix appears later, or when over
        // maxPending. E.g. "xxIPSW:..." gives start 2, so two bytes are refused and the loop
        // retries.
        if (start != 0 && (quiet || start > 0 || c.input.size() > maxPending)) {
            const int junk = start < 0 ? int(c.input.size()) : start;
            if (junk > 0)
                dev.noteRefusedFrame(Transport::Relay, QStringLiteral("%1 bytes outside a frame").arg(junk));
            c.input.remove(0, junk);
            if (start < 0)
                return;
            continue;
        }
        if (start < 0)
            return; // may be the beginning of a frame
        // Searches past the first prefix so the frame at offset 0 is not found again.
        const int next = c.input.indexOf(framePrefix, framePrefix.size());
        // The frame ends at the next prefix; with none, it ends at the buffer end only when quiet
        // or overfull, otherwise the code waits for more bytes.
        const int end = next >= 0 ? next : quiet || c.input.size() > maxPending ? int(c.input.size()) : -1;
        if (end < 0)
            return;
        const QByteArray frame = c.input.left(end);
        c.input.remove(0, end);
        if (frame.contains('\r') || frame.contains('\n')) {
            dev.noteRefusedFrame(Transport::Relay, QStringLiteral("line break in a frame"));
            continue;
        }
        const QString text = QString::fromUtf8(frame);
        const QStringList parts = text.mid(framePrefix.size()).split(QLatin1Char(':'));
        if (parts.size() < 3) {
            dev.noteRefusedFrame(Transport::Relay, QStringLiteral("frame without id, password and command"));
            continue;
        }
        // Skips the prefix, id, password and their two colons, so colons inside the command
        // survive; e.g. "IPSW:100200300:7395:AT+ABCD=7395,1" gives offset 5+9+4+2=20, i.e.
        // "AT+ABCD=7395,1".
        const QString command = text.mid(framePrefix.size() + parts.at(0).size() + parts.at(1).size() + 2);
        if (!command.startsWith(QLatin1String("AT"))) {
            dev.noteRefusedFrame(Transport::Relay, QStringLiteral("frame without an AT command"));
            continue;
        }
        // Pushes the whole frame text with its credentials; refuse() parses the id and password
        // from it again.
        commands.push_back(text);
    }
}

std::optional<Reply> TcpServer::refuse(Connection& c, QString& command)
{
    const QString body = command.mid(framePrefix.size());
    const int idEnd = body.indexOf(QLatin1Char(':'));
    const int passwordEnd = body.indexOf(QLatin1Char(':'), idEnd + 1);
    const QString at = body.mid(passwordEnd + 1);
    Reply reply;
    // With a fleet, the id must name a fleet device; without one, it must equal trackerId_.
    TrackerDevice* fleetDevice = fleet_ ? fleet_->find(body.left(idEnd)) : nullptr;
    if (fleet_ ? !fleetDevice : body.left(idEnd) != trackerId_) {
        ++refusedCredentials_;
        reply.lines << refusal(at, "NOT_CONNECTED");
        return reply;
    }
    // The socket password is checked against socketPassword_ in fleet mode as well.
    if (body.mid(idEnd + 1, passwordEnd - idEnd - 1) != socketPassword_) {
        ++refusedCredentials_;
        reply.lines << refusal(at, "ERROR_PERMISSION");
        return reply;
    }
    // Later frames on this connection go to the fleet device of this id until another frame
    // changes it.
    if (fleetDevice)
        c.device = fleetDevice;
    // Leaves only the AT text for the device; nullopt means the frame was not refused.
    command = at;
    return std::nullopt;
}

QByteArray TcpServer::sensorLine(const QByteArray& block) const
{
    // Only "\n": the host takes a line that ends in "\r\n" for text.
    return toHexLine(block) + "\n";
}

} // namespace trackersim
