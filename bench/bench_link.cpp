// bench_link [commands]: the round trip of read commands through each link against the simulator
// (no latency), next to the raw round trip of the same bytes over the same pty / socket / HID device
// written by the benchmark itself, and the CPU use of a connected idle link.
//
// Prints per link: median link round trip, median raw round trip, link/raw ratio, and the CPU used by
// the link's threads (worker and serial port pump; the relay runs in the main thread) while idle.

#include "link/tchidexchanger.h"
#include "link/tcserialexchanger.h"
#include "link/tcsocketexchanger.h"
#include "tools/trackersim/serialserver.h"
#include "tools/trackersim/simhid.h"
#include "tools/trackersim/tcpserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace
{
const char* const kQuery = "AT+TVER=?";
const int kIdleMs = 3000;

double medianUs(std::vector<qint64> ns)
{
    if (ns.empty())
        return 0;
    std::sort(ns.begin(), ns.end());
    return ns[ns.size() / 2] / 1000.0;
}

// Round trips of `count` read commands through the link, each sent when the previous completed.
std::vector<qint64> linkRoundTrips(tcBaseExchanger& link, int count)
{
    std::vector<qint64> times;
    QElapsedTimer clock;
    QEventLoop loop;
    auto sendNext = [&] {
        clock.start();
        link.SendCommand(QString::fromLatin1(kQuery), 2000);
    };
    const auto ready = QObject::connect(&link, &tcBaseExchanger::CommandReady, &loop, [&] {
        times.push_back(clock.nsecsElapsed());
        if (int(times.size()) >= count)
            loop.quit();
        else
            sendNext();
    });
    QTimer::singleShot(0, &loop, sendNext);
    QTimer::singleShot(120000, &loop, [&] { loop.quit(); });
    loop.exec();
    QObject::disconnect(ready);
    return times;
}

// Reads from fd until a line containing `marker` has ended with "\n"; false on time-out or error.
bool readUntilLine(int fd, const char* marker, QByteArray& buffer)
{
    for (;;) {
        const int at = buffer.indexOf(marker);
        if (at >= 0) {
            const int end = buffer.indexOf('\n', at);
            if (end >= 0) {
                buffer.remove(0, end + 1);
                return true;
            }
        }
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 2000) <= 0)
            return false;
        char chunk[4096];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0)
            return false;
        buffer.append(chunk, int(n));
    }
}

std::vector<qint64> rawStreamRoundTrips(int fd, const QByteArray& frame, int count)
{
    std::vector<qint64> times;
    QByteArray buffer;
    QElapsedTimer clock;
    for (int i = 0; i < count; ++i) {
        clock.start();
        if (write(fd, frame.constData(), size_t(frame.size())) != frame.size() ||
            !readUntilLine(fd, "+RESP:TVER", buffer))
            break;
        times.push_back(clock.nsecsElapsed());
    }
    return times;
}

// CPU milliseconds used so far by the threads whose names start with one of the prefixes;
// negative when no such thread exists.
double threadsCpuMs(const QStringList& prefixes)
{
    double ms = 0;
    bool found = false;
    const long ticks = sysconf(_SC_CLK_TCK);
    for (const QString& tid : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm("/proc/self/task/" + tid + "/comm");
        QFile stat("/proc/self/task/" + tid + "/stat");
        if (!comm.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
            continue;
        const QString name = QString::fromLatin1(comm.readAll()).trimmed();
        if (std::none_of(prefixes.begin(), prefixes.end(), [&](const QString& p) { return name.startsWith(p); }))
            continue;
        found = true;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        ms += (fields.value(11).toDouble() + fields.value(12).toDouble()) * 1000.0 / double(ticks);
    }
    return found ? ms : -1;
}

double idleCpuPercent(const QStringList& threads)
{
    const double before = threadsCpuMs(threads);
    if (before < 0)
        return -1;
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(kIdleMs, &loop, &QEventLoop::quit);
    loop.exec();
    return (threadsCpuMs(threads) - before) * 100.0 / double(wall.elapsed());
}

void report(const char* name, const std::vector<qint64>& link, const std::vector<qint64>& raw, double idle)
{
    const double l = medianUs(link);
    const double r = medianUs(raw);
    std::printf("%-7s %5zu cmds  link %8.1f us  raw %8.1f us  link/raw %5.2f  added %7.1f us  idle CPU %5.2f %% (-1: "
                "thread not found)\n",
                name, link.size(), l, r, r > 0 ? l / r : 0.0, l - r, idle);
}

void benchSerial(trackersim::TrackerDevice& device, int count)
{
    trackersim::SerialServer server(device);
    QString error;
    if (!server.start(&error)) {
        std::printf("serial: simulator failed: %s\n", qPrintable(error));
        return;
    }
    std::vector<qint64> linkTimes;
    double idle = 0;
    {
        tcSerialExchanger link;
        link.SetPortSettings(server.portName(), 115200);
        link.Connect();
        link.StartWorker();
        linkTimes = linkRoundTrips(link, count);
        idle = idleCpuPercent({"tcSerialExchang", "serial-port"});
        link.Disconnect();
        link.StopWorker();
    }
    const int fd = open(server.slavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
    QByteArray buffer;
    const QByteArray init = "\r5184072\r";
    std::vector<qint64> raw;
    if (write(fd, init.constData(), size_t(init.size())) == init.size() && readUntilLine(fd, ">", buffer))
        raw = rawStreamRoundTrips(fd, QByteArray("\r") + kQuery + "\r", count);
    close(fd);
    server.stop();
    report("serial", linkTimes, raw, idle);
}

void benchRelay(trackersim::TrackerDevice& device, int count)
{
    trackersim::TcpServer server(device);
    server.setQuietMs(1); // frames carry no terminator: the relay cuts them after this pause
    QString error;
    if (!server.start(&error)) {
        std::printf("relay: simulator failed: %s\n", qPrintable(error));
        return;
    }
    const QByteArray frame = QByteArray("IPSW:100200300:7395:") + kQuery;
    std::vector<qint64> linkTimes;
    double idle = 0;
    {
        tcSocketExchanger link;
        link.SetServer("127.0.0.1", QString::number(server.port()), "100200300", "7395");
        link.Connect();
        linkTimes = linkRoundTrips(link, count);
        idle = idleCpuPercent({QCoreApplication::applicationName().left(15)});
        link.Disconnect();
    }
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<qint64> raw;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        raw = rawStreamRoundTrips(fd, frame, count);
    close(fd);
    server.stop();
    report("relay", linkTimes, raw, idle);
}

void benchHid(trackersim::TrackerDevice& device, int count)
{
    trackersim::SimHidApi api;
    api.addTracker(device, L"BENCH");
    velmora::setHidApi(&api);
    std::vector<qint64> linkTimes;
    double idle = 0;
    {
        tcHIDExchanger link;
        link.SetDevice("BENCH", 0);
        link.Connect();
        link.StartWorker();
        linkTimes = linkRoundTrips(link, count);
        idle = idleCpuPercent({"tcHIDExchanger"});
        link.Disconnect();
        link.StopWorker();
    }
    std::vector<qint64> raw;
    velmora::HidDevice* hid = api.open(0x0483, 0x5711, L"BENCH");
    unsigned char out[64] = {6};
    std::memcpy(out + 1, kQuery, std::strlen(kQuery));
    QElapsedTimer clock;
    for (int i = 0; hid && i < count; ++i) {
        clock.start();
        unsigned char in[64] = {};
        if (api.write(hid, out, sizeof out) < 0 || api.readTimeout(hid, in, sizeof in, 2000) <= 0)
            break;
        raw.push_back(clock.nsecsElapsed());
    }
    api.close(hid);
    velmora::setHidApi(nullptr);
    report("hid", linkTimes, raw, idle);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    trackersim::TrackerDevice device;
    device.setVersionFields("1.0.7");
    std::printf("Round trip of \"%s\", median of %d, simulator without latency; targets: added < 1000 us, "
                "link/raw < 2, idle CPU < 1 %%\n",
                kQuery, count);
    benchSerial(device, count);
    benchRelay(device, count);
    benchHid(device, count);
    return 0;
}
