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

const QByteArray framePrefix("IPSW:");

QByteArray refusal(const QString& command, const char* reason)
{
    return QStringLiteral("+RESP:%1,ERROR,%2").arg(command.mid(3, 4), QLatin1String(reason)).toUtf8();
}

} // namespace

TcpServer::TcpServer(TrackerDevice& device) : StreamServer(device, Transport::Relay) {}

TcpServer::~TcpServer()
{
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
    quietMs_ = qMax(1, ms);
}

void TcpServer::setFleet(Fleet* fleet)
{
    fleet_ = fleet;
}

bool TcpServer::openEndpoint(QString* error)
{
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
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 || ::listen(listenFd_, 8) < 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) < 0) {
        if (error)
            *error = QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(port_.load()).arg(qt_error_string(errno));
        ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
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
    c.fd = -1;
}

// Frames carry no terminator: one ends where the next "IPSW:" begins, at a line break, or (quiet) when
// nothing followed it for a while.
void TcpServer::extractCommands(Connection& c, bool quiet, std::vector<QString>& commands)
{
    for (;;) {
        const int start = c.input.indexOf(framePrefix);
        if (start < 0) {
            // Keep what may be the beginning of a prefix; anything else is no frame.
            c.input = quiet ? QByteArray() : c.input.right(framePrefix.size() - 1);
            return;
        }
        c.input.remove(0, start);
        const int next = c.input.indexOf(framePrefix, framePrefix.size());
        int lineBreak = -1;
        for (int i = framePrefix.size(); i < c.input.size() && (next < 0 || i < next); ++i) {
            if (c.input.at(i) == '\r' || c.input.at(i) == '\n') {
                lineBreak = i;
                break;
            }
        }
        const int end = lineBreak >= 0 ? lineBreak : next >= 0 ? next : quiet ? c.input.size() : -1;
        if (end < 0)
            return;
        commands.push_back(QString::fromUtf8(c.input.left(end)));
        c.input.remove(0, end);
    }
}

std::optional<Reply> TcpServer::refuse(Connection& c, QString& command)
{
    const QString body = command.mid(framePrefix.size());
    const int idEnd = body.indexOf(QLatin1Char(':'));
    const int passwordEnd = idEnd < 0 ? -1 : body.indexOf(QLatin1Char(':'), idEnd + 1);
    Reply reply;
    if (passwordEnd < 0) {
        ++refused_;
        reply.lines << QByteArrayLiteral("ERROR");
        return reply;
    }
    const QString at = body.mid(passwordEnd + 1);
    TrackerDevice* fleetDevice = fleet_ ? fleet_->find(body.left(idEnd)) : nullptr;
    if (fleet_ ? !fleetDevice : body.left(idEnd) != trackerId_) {
        ++refused_;
        reply.lines << refusal(at, "NOT_CONNECTED");
        return reply;
    }
    if (body.mid(idEnd + 1, passwordEnd - idEnd - 1) != socketPassword_) {
        ++refused_;
        reply.lines << refusal(at, "ERROR_PERMISSION");
        return reply;
    }
    if (fleetDevice)
        c.device = fleetDevice;
    command = at;
    return std::nullopt;
}

QByteArray TcpServer::sensorLine(const QByteArray& block) const
{
    // Only "\n": the host takes a line that ends in "\r\n" for text.
    return toHexLine(block) + "\n";
}

} // namespace trackersim
