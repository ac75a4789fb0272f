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

// A frame is a carriage return, the command and a carriage return, as the host sends it. Anything
// else is refused and counted: bytes outside a frame (up to a line break), a line feed inside a frame,
// an empty frame, or a frame longer than the host's 1024-byte buffer can hold. After a refusal the next
// carriage return opens a frame again.
void SerialServer::extractCommands(Connection& c, bool quiet, std::vector<QString>& commands)
{
    Q_UNUSED(quiet);
    const int maxFrame = 1023; // CR, at most 1021 bytes of command, CR
    TrackerDevice& dev = device();
    int pos = 0;
    if (c.skipFrame) {
        const int close = c.input.indexOf('\r');
        if (close < 0) {
            c.input.clear();
            return;
        }
        c.skipFrame = false;
        pos = close + 1;
    }
    while (pos < c.input.size()) {
        if (c.input.at(pos) != '\r') {
            int end = pos;
            while (end < c.input.size() && c.input.at(end) != '\r' && c.input.at(end) != '\n')
                ++end;
            if (end == c.input.size() && end - pos <= maxFrame)
                break; // the end of these bytes has not arrived yet
            const bool lineFeed = end < c.input.size() && c.input.at(end) == '\n';
            dev.noteRefusedFrame(Transport::Serial,
                                 QStringLiteral("%1 bytes outside a frame").arg(end - pos + (lineFeed ? 1 : 0)));
            pos = lineFeed ? end + 1 : end;
            continue;
        }
        int close = pos + 1;
        while (close < c.input.size() && c.input.at(close) != '\r' && c.input.at(close) != '\n')
            ++close;
        if (close - pos + 1 > maxFrame) {
            dev.noteRefusedFrame(Transport::Serial, QStringLiteral("frame longer than %1 bytes").arg(maxFrame));
            c.skipFrame = close == c.input.size(); // its end is still to come
            pos = c.skipFrame ? close : close + 1;
            continue;
        }
        if (close == c.input.size())
            break; // the frame's end has not arrived yet
        if (c.input.at(close) == '\n') {
            dev.noteRefusedFrame(Transport::Serial, QStringLiteral("line feed in a frame"));
            pos = close + 1;
            continue;
        }
        if (close == pos + 1) {
            dev.noteRefusedFrame(Transport::Serial, QStringLiteral("empty frame"));
            pos = close; // this carriage return may open the next frame
            continue;
        }
        commands.push_back(QString::fromUtf8(c.input.constData() + pos + 1, close - pos - 1));
        pos = close + 1;
    }
    c.input.remove(0, pos);
}

QByteArray SerialServer::sensorLine(const QByteArray& block) const
{
    return toHexLine(block) + "\r\n";
}

} // namespace trackersim
