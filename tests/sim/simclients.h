#pragma once
// Raw clients for the simulator's three front ends, as a host sees them: bytes on the pseudo-terminal,
// bytes on a TCP socket, 64-byte reports through the HID interface. Every wait is bounded.

#include "tools/trackersim/serialserver.h"
#include "tools/trackersim/simhid.h"
#include "tools/trackersim/tcpserver.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <memory>

namespace simtest
{

const int waitMs = 10000; // generous: answers normally come within milliseconds

class Client
{
public:
    virtual ~Client() = default;
    virtual bool isOpen() const = 0;
    // Sends one command with the front end's framing.
    virtual void send(const QString& command) = 0;
    // The next line without its terminator; a null array when none came within timeoutMs.
    virtual QByteArray readLine(int timeoutMs = waitMs) = 0;
    // Reads lines until one starts with prefix; the lines before it are appended to skipped.
    QByteArray readLineStartingWith(const QByteArray& prefix, QList<QByteArray>* skipped = nullptr)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < waitMs) {
            const QByteArray line = readLine(int(waitMs - timer.elapsed()));
            if (line.isNull())
                break;
            if (line.startsWith(prefix))
                return line;
            if (skipped)
                skipped->append(line);
        }
        return QByteArray();
    }
};

// A file-descriptor stream (pseudo-terminal slave or TCP socket) cut into lines at "\n".
class FdClient : public Client
{
public:
    ~FdClient() override
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool isOpen() const override { return fd_ >= 0; }

    void writeRaw(const QByteArray& bytes) { (void)!::write(fd_, bytes.constData(), size_t(bytes.size())); }

    // One read() worth of bytes (null on time-out); for tests that look at how bytes were chunked.
    QByteArray readChunk(int timeoutMs)
    {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return QByteArray();
        char buffer[4096];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) {
            lastErrno = n < 0 ? errno : 0;
            lastReadFailed = true;
            return QByteArray();
        }
        return QByteArray(buffer, int(n));
    }

    QByteArray readLine(int timeoutMs = waitMs) override
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            const int end = buffer_.indexOf('\n');
            if (end >= 0) {
                QByteArray line = buffer_.left(end);
                buffer_.remove(0, end + 1);
                if (keepCarriageReturn_ || !line.endsWith('\r'))
                    return line;
                line.chop(1);
                return line.isEmpty() ? QByteArray("") : line;
            }
            const qint64 left = timeoutMs - timer.elapsed();
            if (left <= 0)
                return QByteArray();
            const QByteArray chunk = readChunk(int(left));
            if (chunk.isNull() && lastReadFailed)
                return QByteArray();
            buffer_ += chunk;
        }
    }

    // Waits until the peer ends the connection (read gives 0 or an error).
    bool waitForClosed(int timeoutMs = waitMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (!lastReadFailed && timer.elapsed() < timeoutMs)
            readChunk(int(timeoutMs - timer.elapsed()));
        return lastReadFailed;
    }

    bool lastReadFailed = false;
    int lastErrno = 0;

protected:
    int fd_ = -1;
    QByteArray buffer_;
    bool keepCarriageReturn_ = false;
};

class SerialClient : public FdClient
{
public:
    explicit SerialClient(const QString& path)
    {
        fd_ = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd_ >= 0) {
            termios tio{};
            ::tcgetattr(fd_, &tio);
            ::cfmakeraw(&tio);
            ::tcsetattr(fd_, TCSANOW, &tio);
        }
    }
    void send(const QString& command) override { writeRaw("\r" + command.toUtf8() + "\r"); }
};

class RelayClient : public FdClient
{
public:
    RelayClient(quint16 port, const QString& trackerId, const QString& password) : id_(trackerId), password_(password)
    {
        keepCarriageReturn_ = true; // "\r\n" marks text lines, "\n" alone sensor lines
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    QByteArray frame(const QString& command) const
    {
        return ("IPSW:" + id_ + ":" + password_ + ":" + command).toUtf8();
    }
    void send(const QString& command) override { writeRaw(frame(command)); }
    // Text lines without "\r\n"; hex lines are skipped into sensorLines.
    QByteArray readLine(int timeoutMs = waitMs) override
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            const QByteArray line = FdClient::readLine(int(qMax<qint64>(0, timeoutMs - timer.elapsed())));
            if (line.isNull() || line.endsWith('\r'))
                return line.isNull() ? line : line.left(line.size() - 1);
            sensorLines.append(line);
        }
    }
    QByteArray readRawLine(int timeoutMs = waitMs) { return FdClient::readLine(timeoutMs); }
    QList<QByteArray> sensorLines;

private:
    QString id_;
    QString password_;
};

// Reports through the simulator's HidApi, exactly as the HID link would call it.
class HidClient : public Client
{
public:
    HidClient(trackersim::SimHidApi& api, const wchar_t* serial) : api_(api)
    {
        device_ = api_.open(trackersim::HidTracker::vendorId, trackersim::HidTracker::productId, serial);
    }
    ~HidClient() override
    {
        if (device_)
            api_.close(device_);
    }
    bool isOpen() const override { return device_ != nullptr; }
    int writeReport(unsigned char type, const QByteArray& payload)
    {
        unsigned char report[64] = {};
        report[0] = type;
        memcpy(report + 1, payload.constData(), size_t(qMin(payload.size(), 63)));
        return api_.write(device_, report, sizeof report);
    }
    void send(const QString& command) override { writeReport(6, command.toUtf8()); }
    // The next report (64 bytes), an empty array on time-out, a null array on failure.
    QByteArray readReport(int timeoutMs = waitMs)
    {
        unsigned char report[64];
        const int n = api_.readTimeout(device_, report, sizeof report, timeoutMs);
        lastResult = n;
        if (n < 0)
            return QByteArray();
        return n == 0 ? QByteArray("") : QByteArray(reinterpret_cast<char*>(report), n);
    }
    // The next type-6 line; other reports are kept in otherReports.
    QByteArray readLine(int timeoutMs = waitMs) override
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            const QByteArray r = readReport(int(qMax<qint64>(0, timeoutMs - timer.elapsed())));
            if (r.size() != 64)
                return QByteArray();
            if (r.at(0) == 6)
                return QByteArray(r.constData() + 1, int(qstrnlen(r.constData() + 1, 63)));
            otherReports.append(r);
        }
    }
    QList<QByteArray> otherReports;
    int lastResult = 0;
    velmora::HidDevice* handle() const { return device_; }

private:
    trackersim::SimHidApi& api_;
    velmora::HidDevice* device_ = nullptr;
};

// A small tracker for the tests: passwords differ so that the master / device choice shows.
inline trackersim::DeviceModel testModel()
{
    trackersim::DeviceModel m;
    trackersim::CommandSpec abcd;
    abcd.name = "+ABCD";
    abcd.defaults = QStringList{"1", "two", "3"};
    trackersim::CommandSpec admin;
    admin.name = "+ADMN";
    admin.defaults = QStringList{"x"};
    admin.admin = true;
    trackersim::CommandSpec table;
    table.name = "+TABL";
    table.defaults = QStringList{"0"};
    table.table = true;
    table.tableRowCount = 2;
    table.tableColumns = 2;
    m.commands = {abcd, admin, table};
    m.sensorLayouts = {trackersim::SensorLayout{1, "cS2LZ8|temp,volt,uptime,name", {}},
                       trackersim::SensorLayout{2, "CF|sat,hdop", {}},
                       trackersim::SensorLayout{-3, "sS0x3|x,none,pad", {}}};
    return m;
}

inline void configureTestDevice(trackersim::TrackerDevice& d)
{
    d.setPassword("1111");
    d.setMasterPassword("2222");
    d.setTableRows("+TABL", {{"a", "b"}, {"c", "d"}});
}

} // namespace simtest
