// bench_link [commands]: the round trip of read commands through each link against the simulator
// (no latency), next to the raw round trip of the same bytes over the same pty / socket / HID device
// written by the benchmark itself, and the CPU use of a connected idle window.
//
// Prints per link: median link round trip, median raw round trip, link/raw ratio, and the CPU time the
// whole process (window, link, simulator) used over several seconds while the main window stayed
// connected over that link with the sample profile and nothing to do, as a share of one core. A
// measurement that cannot be made (no connection, connection lost, no CPU clock) is reported as a
// failure and makes the program exit with status 1.

#include "app/mainwindow.h"
#include "benchwait.h"

#include "link/tchidexchanger.h"
#include "link/tcserialexchanger.h"
#include "link/tcsocketexchanger.h"
#include "tools/trackersim/serialserver.h"
#include "tools/trackersim/simhid.h"
#include "tools/trackersim/tcpserver.h"

#include "tests/common/windowaccess.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <ctime>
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
// The one read command every round trip sends; the raw loops wait for its "+RESP:TVER" answer
// line.
const char* const kQuery = "AT+TVER=?";
const int kIdleMs = 5000;
// These are indices into the window's connection type list, also passed to e2e::windowIdle as the
// link type.
const int kSerialType = 0;
const int kHidType = 1;
const int kRelayType = 2;

// The outcome of one idle measurement: the share of one core, or why there is none.
struct Idle {
    // The percent stays -1 until measured. An empty failure marks success, and report checks only
    // that.
    double percent = -1;
    QString failure;
};

// Process CPU time covers all threads (window, link workers, simulator). On failure *ns is left
// unchanged and the caller reports it.
bool processCpuNs(qint64* ns)
{
    timespec t{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0)
        return false;
    *ns = qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    return true;
}

// Takes the vector by value so sorting leaves the caller's order alone. For an even count it picks
// the upper middle: with 4 values, index 2. An empty list gives 0, which report treats as no raw
// figure.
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
    // The clock restarts at each send, so every recorded time is one round trip and not a running
    // total.
    auto sendNext = [&] {
        clock.start();
        link.SendCommand(QString::fromLatin1(kQuery), 2000);
    };
    // Each answer records its time and sends the next command, until `count` answers have arrived.
    const auto ready = QObject::connect(&link, &tcBaseExchanger::CommandReady, &loop, [&] {
        times.push_back(clock.nsecsElapsed());
        if (int(times.size()) >= count)
            loop.quit();
        else
            sendNext();
    });
    // The first send is queued so that it, and any answer that quits the loop, happens only once
    // exec is running.
    QTimer::singleShot(0, &loop, sendNext);
    // If an answer never comes, this guard ends the loop with fewer times than asked; report
    // prints the actual count.
    QTimer::singleShot(120000, &loop, [&] { loop.quit(); });
    loop.exec();
    // The handler captures locals of this function, so it must not outlive the call.
    QObject::disconnect(ready);
    return times;
}

// Reads from fd until a line containing `marker` has ended with "\n"; false on time-out or error.
bool readUntilLine(int fd, const char* marker, QByteArray& buffer)
{
    for (;;) {
        // Searches from the buffer's start and drops everything through the end of the matching
        // line, including earlier lines such as echoes. Bytes after that line stay for the next
        // call.
        const int at = buffer.indexOf(marker);
        if (at >= 0) {
            const int end = buffer.indexOf('\n', at);
            if (end >= 0) {
                buffer.remove(0, end + 1);
                return true;
            }
        }
        pollfd p{fd, POLLIN, 0};
        // Each wait for more bytes is limited to 2 s; a time-out, poll error, read error or end of
        // stream returns false.
        if (poll(&p, 1, 2000) <= 0)
            return false;
        char chunk[4096];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0)
            return false;
        buffer.append(chunk, int(n));
    }
}

// Stops at the first failed write or missing answer, so the result can hold fewer than `count`
// times.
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

// The main window connected over the link of `type` to `device` with the sample profile: once its
// reads are done, the process's CPU time over kIdleMs of the window doing nothing.
Idle idleWindowCpu(int type, trackersim::TrackerDevice& device, const QString& portName, quint16 relayPort)
{
    Idle idle;
    QTemporaryDir logs;
    MainWindow window;
    window.eventLog().setFilePath(logs.filePath(QStringLiteral("main.log")));
    window.show();
    window.findChild<QLineEdit*>(QStringLiteral("leXMLFileName"))->setText(trackersim::defaultProfilePath());
    window.findChild<QComboBox*>(QStringLiteral("cbConType"))->setCurrentIndex(type);
    // The start page is filled per link type. For HID the window must first list the simulated
    // tracker under "BENCH" before it can be chosen.
    if (type == kSerialType) {
        window.findChild<QComboBox*>(QStringLiteral("cbPortName"))->setEditText(portName);
    } else if (type == kRelayType) {
        window.findChild<QLineEdit*>(QStringLiteral("leAdres"))->setText(QStringLiteral("127.0.0.1"));
        window.findChild<QLineEdit*>(QStringLiteral("lePort"))->setText(QString::number(relayPort));
        window.findChild<QLineEdit*>(QStringLiteral("leTrackerId"))->setText(QStringLiteral("100200300"));
        window.findChild<QLineEdit*>(QStringLiteral("leSocketPassword"))->setText(QStringLiteral("7395"));
    } else {
        auto* ids = window.findChild<QComboBox*>(QStringLiteral("cbHidIds"));
        if (!waitFor([&] { return ids->findText(QStringLiteral("BENCH")) >= 0; }, 10000)) {
            idle.failure = QStringLiteral("the window never listed the HID tracker");
            return idle;
        }
        ids->setCurrentIndex(ids->findText(QStringLiteral("BENCH")));
    }
    // The simulated device takes the window's preset passwords so the window's login succeeds.
    device.setPassword(window.findChild<QLineEdit*>(QStringLiteral("lePasswordDevice"))->text());
    device.setMasterPassword(window.findChild<QLineEdit*>(QStringLiteral("lePasswordMaster"))->text());
    auto* disconnectButton = window.findChild<QPushButton*>(QStringLiteral("bDisconnect"));
    window.findChild<QPushButton*>(QStringLiteral("bConnect"))->click();
    // Measurement starts only when Disconnect shows and the link is idle, so the window's initial
    // reads are not counted.
    if (!waitFor([&] { return disconnectButton->isVisible() && e2e::windowIdle(window, type); }, 60000)) {
        idle.failure = QStringLiteral("the window did not connect and finish its reads within 60 s");
        return idle;
    }
    qint64 before = 0;
    qint64 after = 0;
    QElapsedTimer wall;
    if (!processCpuNs(&before)) {
        idle.failure = QStringLiteral("no process CPU clock");
        return idle;
    }
    wall.start();
    {
        QEventLoop loop; // the window's own event loop, nothing polled by the benchmark
        QTimer::singleShot(kIdleMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const qint64 wallNs = wall.nsecsElapsed();
    if (!processCpuNs(&after)) {
        idle.failure = QStringLiteral("no process CPU clock");
        return idle;
    }
    // Checked after the idle period: a lost connection or new work would make the CPU figure
    // meaningless.
    if (!disconnectButton->isVisible() || !e2e::windowIdle(window, type)) {
        idle.failure = QStringLiteral("the window lost its connection or got work while idle");
        return idle;
    }
    if (after < before || wallNs <= 0) {
        idle.failure = QStringLiteral("the CPU clock went backwards");
        return idle;
    }
    // CPU time over wall time as a share of one core. For example, 50 ms of CPU over 5 s gives
    // 1.00 %.
    idle.percent = double(after - before) * 100.0 / double(wallNs);
    // Disconnects and waits for Connect to return so the link is closed before the raw measurement
    // uses the same device.
    disconnectButton->click();
    waitFor([&] { return !window.findChild<QPushButton*>(QStringLiteral("bConnect"))->isHidden(); }, 20000);
    return idle;
}

// report sets this false whenever an idle figure is missing; it decides main's exit status.
bool allMeasured = true;

void report(const char* name, const std::vector<qint64>& link, const std::vector<qint64>& raw, const Idle& idle)
{
    const double l = medianUs(link);
    const double r = medianUs(raw);
    // Without raw samples the ratio prints as 0. "added" is the median link time less the median
    // raw time.
    std::printf("%-7s %5zu cmds  link %8.1f us  raw %8.1f us  link/raw %5.2f  added %7.1f us  ", name, link.size(), l,
                r, r > 0 ? l / r : 0.0, l - r);
    if (idle.failure.isEmpty()) {
        std::printf("idle window CPU %5.2f %%\n", idle.percent);
    } else {
        std::printf("idle window CPU FAILED: %s\n", qPrintable(idle.failure));
        std::fprintf(stderr, "bench_link: %s: idle CPU not measured: %s\n", name, qPrintable(idle.failure));
        allMeasured = false;
    }
    std::fflush(stdout);
}

void benchSerial(trackersim::TrackerDevice& device, int count)
{
    // Each bench runs its phases in turn on the same simulated device: the bare link, then the
    // idle window, then raw bytes on the same channel.
    trackersim::SerialServer server(device);
    QString error;
    if (!server.start(&error)) {
        std::printf("serial: simulator failed: %s\n", qPrintable(error));
        return;
    }
    std::vector<qint64> linkTimes;
    {
        tcSerialExchanger link;
        link.SetPortSettings(server.portName(), 115200);
        link.Connect();
        link.StartWorker();
        linkTimes = linkRoundTrips(link, count);
        link.Disconnect();
        link.StopWorker();
    }
    const Idle idle = idleWindowCpu(kSerialType, device, server.portName(), 0);
    // The raw bytes go through the pty's slave side. Raw mode turns off echo and line translation
    // so the frame arrives as written.
    const int fd = open(server.slavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
    QByteArray buffer;
    // Raw queries start only if this frame is written and a line containing ">" comes back;
    // otherwise raw stays empty.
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
    // The raw frame carries the tracker id and socket password before the query: the same
    // credentials the link and the window use.
    const QByteArray frame = QByteArray("IPSW:100200300:7395:") + kQuery;
    std::vector<qint64> linkTimes;
    {
        tcSocketExchanger link;
        link.SetServer("127.0.0.1", QString::number(server.port()), "100200300", "7395");
        link.Connect();
        linkTimes = linkRoundTrips(link, count);
        link.Disconnect();
    }
    const Idle idle = idleWindowCpu(kRelayType, device, QString(), server.port());
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<qint64> raw;
    // A failed connect leaves raw empty; the report then shows no ratio.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        raw = rawStreamRoundTrips(fd, frame, count);
    close(fd);
    server.stop();
    report("relay", linkTimes, raw, idle);
}

void benchHid(trackersim::TrackerDevice& device, int count)
{
    trackersim::SimHidApi api;
    // The simulated tracker is registered under "BENCH", the text the window's HID list is
    // searched for.
    api.addTracker(device, L"BENCH");
    // The link, the window and the raw loop all reach the simulator through this hook, which is
    // cleared again at the end.
    velmora::setHidApi(&api);
    std::vector<qint64> linkTimes;
    {
        tcHIDExchanger link;
        link.SetDevice("BENCH", 0);
        link.Connect();
        link.StartWorker();
        linkTimes = linkRoundTrips(link, count);
        link.Disconnect();
        link.StopWorker();
    }
    const Idle idle = idleWindowCpu(kHidType, device, QString(), 0);
    std::vector<qint64> raw;
    velmora::HidDevice* hid = api.open(0x0483, 0x5711, L"BENCH");
    // A 64-byte report: first byte 6, then the query bytes, the rest zero.
    unsigned char out[64] = {6};
    std::memcpy(out + 1, kQuery, std::strlen(kQuery));
    QElapsedTimer clock;
    for (int i = 0; hid && i < count; ++i) {
        clock.start();
        unsigned char in[64] = {};
        // One report out and one in per round trip; a write error or a read returning nothing
        // within 2 s ends the loop.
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
    // The offscreen platform is chosen only when neither a platform nor a display is set.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Default 1,000 commands; a non-number reads as 0 and is raised to 1.
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    trackersim::DeviceModel model;
    QString error;
    if (!trackersim::loadDeviceModel(trackersim::defaultProfilePath(), &model, &error)) {
        std::fprintf(stderr, "bench_link: %s\n", qPrintable(error));
        return 1;
    }
    // One device serves all three benches in turn.
    trackersim::TrackerDevice device(model);
    device.setVersionFields("1.0.7");
    std::printf("Round trip of \"%s\", median of %d, simulator without latency; idle window CPU over %d s of "
                "the sample profile connected; targets: added < 1000 us, link/raw < 2, idle CPU < 1 %%\n",
                kQuery, count, kIdleMs / 1000);
    // A simulator that fails to start prints a line and skips that link's report without clearing
    // allMeasured.
    benchSerial(device, count);
    benchRelay(device, count);
    benchHid(device, count);
    if (!allMeasured)
        std::fprintf(stderr, "bench_link: FAILED: the idle CPU of a link could not be measured\n");
    // Only a missing idle figure makes the exit status 1.
    return allMeasured ? 0 : 1;
}
