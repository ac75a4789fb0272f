#include "tools/trackersim/serialserver.h"

#include "tools/trackersim/sensorblock.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace trackersim
{

SerialServer::SerialServer(TrackerDevice& device) : StreamServer(device, Transport::Serial) {}

SerialServer::~SerialServer()
{
    stop();
}

void SerialServer::setLinkPath(const QString& path)
{
    std::lock_guard<std::mutex> lock(pathMutex_);
    linkPath_ = path;
}

void SerialServer::setRequireHandshake(bool required)
{
    requireHandshake_ = required;
}

QString SerialServer::slavePath() const
{
    std::lock_guard<std::mutex> lock(pathMutex_);
    return slavePath_;
}

QString SerialServer::portName() const
{
    std::lock_guard<std::mutex> lock(pathMutex_);
    return linkPath_.isEmpty() ? slavePath_ : linkPath_;
}

bool SerialServer::openEndpoint(QString* error)
{
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) < 0) {
        if (error)
            *error = QStringLiteral("openpty: %1").arg(qt_error_string(errno));
        return false;
    }
    // Raw at once: until the host opens the port, the line discipline would echo and mangle our bytes.
    termios tio{};
    ::tcgetattr(slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave, TCSANOW, &tio);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);

    std::lock_guard<std::mutex> lock(pathMutex_);
    slavePath_ = QString::fromLocal8Bit(name);
    slaveFd_ = slave;
    if (!linkPath_.isEmpty()) {
        const QByteArray link = QFile::encodeName(linkPath_);
        ::unlink(link.constData());
        if (::symlink(name, link.constData()) < 0) {
            if (error)
                *error = QStringLiteral("cannot link %1: %2").arg(linkPath_, qt_error_string(errno));
            ::close(master);
            ::close(slave);
            slaveFd_ = -1;
            return false;
        }
    }
    addConnection(master);
    return true;
}

void SerialServer::dropConnection(Connection& c, bool abort)
{
    Q_UNUSED(abort);
    ::close(c.fd);
    c.fd = -1;
    // With our own slave descriptor gone too, the pseudo-terminal disappears and the host's port fails.
    if (slaveFd_ >= 0) {
        ::close(slaveFd_);
        slaveFd_ = -1;
    }
}

void SerialServer::closeEndpoint()
{
    if (slaveFd_ >= 0) {
        ::close(slaveFd_);
        slaveFd_ = -1;
    }
    std::lock_guard<std::mutex> lock(pathMutex_);
    if (!linkPath_.isEmpty() && QFileInfo(linkPath_).symLinkTarget() == slavePath_)
        QFile::remove(linkPath_);
    else if (!linkPath_.isEmpty() && QFileInfo(linkPath_).isSymLink() && !QFileInfo::exists(linkPath_))
        QFile::remove(linkPath_); // dangling after a closed link
}

void SerialServer::extractCommands(Connection& c, bool quiet, std::vector<QString>& commands)
{
    Q_UNUSED(quiet);
    int start = 0;
    for (int i = 0; i < c.input.size(); ++i) {
        const char ch = c.input.at(i);
        if (ch != '\r' && ch != '\n')
            continue;
        if (i > start)
            commands.push_back(QString::fromUtf8(c.input.constData() + start, i - start));
        start = i + 1;
    }
    c.input.remove(0, start);
}

QByteArray SerialServer::sensorLine(const QByteArray& block) const
{
    return toHexLine(block) + "\r\n";
}

} // namespace trackersim
