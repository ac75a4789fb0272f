// Parameter engine speed against the simulated tracker (TCP relay, no latency).
//
// 1. Bare round trip: read commands sent straight through a relay link, one after the other, without a
//    window (the baseline of this run).
// 2. For generated profiles of 50, 200 and 1,000 commands: from the link's connection until the answer to
//    the last read (the last editor filled), divided by the number of commands read, next to the bare
//    round trip (target at 200 and 1,000 commands: at most 1.15x); and the same from the Connect click,
//    which also reads the profile, builds every page and opens the TCP connection (item 3 measures the
//    pages alone).
// 3. Building the simple, wizard and expert pages of the 1,000-command profile (target: under 2 s): the
//    Connect click less reading the profile alone.
// 4. The 200-command profile with the simulator answering 20 ms late: per read against (latency + bare
//    round trip) (target: at most 1.05x).
// Peak resident memory is printed at the end.
//
// Usage: bench_engine [parameters-per-command]   (default 5)

#include "app/mainwindow.h"
#include "benchwait.h"

#include "app/dialogs.h"
#include "link/tcsocketexchanger.h"
#include "profile/trackerconfigreader.h"
#include "tools/profilegen/profilegen.h"
#include "tools/trackersim/devicemodel.h"
#include "tools/trackersim/tcpserver.h"
#include "tools/trackersim/trackerdevice.h"

#include "tests/common/windowaccess.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QVector>

#include <cstdio>
#include <memory>

namespace
{

const int kRelayType = 2; // index of the TCP relay in the connection type list
const QString relayId = QStringLiteral("100200300");
const QString relayPassword = QStringLiteral("860274");

long peakKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM"))
            return line.mid(line.indexOf(':') + 1).trimmed().split(' ').first().toLong();
    return 0;
}

struct Tracker {
    std::unique_ptr<trackersim::TrackerDevice> device;
    std::unique_ptr<trackersim::TcpServer> relay;

    bool start(const QString& profilePath)
    {
        trackersim::DeviceModel model;
        QString error;
        if (!trackersim::loadDeviceModel(profilePath, &model, &error)) {
            std::fprintf(stderr, "simulator model: %s\n", qPrintable(error));
            return false;
        }
        device = std::make_unique<trackersim::TrackerDevice>(model);
        relay = std::make_unique<trackersim::TcpServer>(*device);
        relay->setPort(0);
        relay->setCredentials(relayId, relayPassword);
        relay->setQuietMs(1); // relay frames carry no terminator: keep the relay's own wait out of the figures
        if (!relay->start(&error)) {
            std::fprintf(stderr, "relay: %s\n", qPrintable(error));
            return false;
        }
        return true;
    }
    ~Tracker()
    {
        if (relay)
            relay->stop();
    }
};

// Microseconds per read command sent straight through a relay link.
double bareRoundTripUs(const QString& profilePath, const QString& command, int count)
{
    Tracker tracker;
    if (!tracker.start(profilePath))
        return -1;
    tcSocketExchanger link;
    bool connected = false;
    int ready = 0;
    QObject::connect(&link, &tcBaseExchanger::ConnectResult, [&](bool ok) { connected = ok; });
    QObject::connect(&link, &tcBaseExchanger::CommandReady, [&]() { ++ready; });
    link.SetServer(QStringLiteral("127.0.0.1"), QString::number(tracker.relay->port()), relayId, relayPassword);
    link.Connect();
    if (!waitFor([&]() { return connected; }, 10000))
        return -1;
    const QString text = QStringLiteral("AT") + command + QStringLiteral("=?");
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        link.SendCommand(text, 1000);
        if (!waitFor([&]() { return ready > i; }, 10000))
            return -1;
    }
    const double us = timer.nsecsElapsed() / 1000.0 / count;
    link.Disconnect();
    return us;
}

// The start page filled in as a user does for this profile and the tracker behind the local relay.
void pointAtRelay(MainWindow& window, const QString& profilePath, Tracker& tracker)
{
    window.findChild<QLineEdit*>(QStringLiteral("leXMLFileName"))->setText(profilePath);
    window.findChild<QComboBox*>(QStringLiteral("cbConType"))->setCurrentIndex(kRelayType);
    window.findChild<QLineEdit*>(QStringLiteral("leAdres"))->setText(QStringLiteral("127.0.0.1"));
    window.findChild<QLineEdit*>(QStringLiteral("lePort"))->setText(QString::number(tracker.relay->port()));
    window.findChild<QLineEdit*>(QStringLiteral("leTrackerId"))->setText(relayId);
    window.findChild<QLineEdit*>(QStringLiteral("leSocketPassword"))->setText(relayPassword);
    tracker.device->setPassword(window.findChild<QLineEdit*>(QStringLiteral("lePasswordDevice"))->text());
}

struct ConnectRun {
    double totalMs = -1;   // from the Connect click to the answer to the last read
    double readingMs = -1; // from the link's ConnectResult to the answer to the last read
    int reads = 0;
    int editors = 0;
};

// Connect click to drained queue; reads = read commands the tracker answered.
ConnectRun connectAndRead(const QString& profilePath, const QString& logPath, int latencyMs = 0)
{
    ConnectRun run;
    Tracker tracker;
    if (!tracker.start(profilePath))
        return run;
    tracker.device->setLatencyMs(latencyMs);
    MainWindow window;
    window.eventLog().setFilePath(logPath);
    window.show();
    pointAtRelay(window, profilePath, tracker);
    QApplication::processEvents();

    auto* disconnectButton = window.findChild<QPushButton*>(QStringLiteral("bDisconnect"));
    QElapsedTimer timer;
    qint64 connectedNs = -1;
    QVector<qint64> doneNs; // one per command the link is done with, in sending order
    QObject::connect(e2e::windowLink(window, kRelayType), &tcBaseExchanger::ConnectResult, &window,
                     [&](bool ok) { connectedNs = ok ? timer.nsecsElapsed() : -1; });
    QObject::connect(e2e::windowLink(window, kRelayType), &tcBaseExchanger::CommandReady, &window,
                     [&]() { doneNs << timer.nsecsElapsed(); });
    timer.start();
    window.findChild<QPushButton*>(QStringLiteral("bConnect"))->click();
    if (!waitFor([&]() { return !disconnectButton->isHidden() && e2e::windowIdle(window, kRelayType); }, 600000))
        return run;
    // The window sends more than reads once they are done (the relay's sensor request): the figure ends
    // with the answer to the last read.
    const QStringList received = tracker.device->receivedCommands();
    int lastRead = -1;
    for (int i = 0; i < received.size(); ++i) {
        if (received.at(i).endsWith(QLatin1String("=?"))) {
            ++run.reads;
            lastRead = i;
        }
    }
    if (lastRead < 0 || lastRead >= doneNs.size() || connectedNs < 0)
        return run;
    run.totalMs = doneNs.at(lastRead) / 1.0e6;
    run.readingMs = run.totalMs - connectedNs / 1.0e6;
    run.editors = e2e::editors(window).size();
    disconnectButton->click();
    waitFor([&]() { return !window.findChild<QPushButton*>(QStringLiteral("bConnect"))->isHidden(); }, 20000);
    return run;
}

// The pages are built by the Connect click, after the profile is read: the click's time less the time the
// same profile takes to read alone (measured just before). The window then connects to a tracker of the
// profile and leaves it again.
double buildPagesMs(const QString& profilePath, const QString& logPath, int* editors)
{
    QElapsedTimer timer;
    timer.start();
    {
        TrackerConfigReader reader(profilePath);
        if (reader.hasError || !reader.config)
            return -1;
    }
    const double readMs = timer.nsecsElapsed() / 1.0e6;
    Tracker tracker;
    if (!tracker.start(profilePath))
        return -1;
    MainWindow window;
    window.eventLog().setFilePath(logPath);
    window.show();
    pointAtRelay(window, profilePath, tracker);
    QApplication::processEvents();
    auto* disconnectButton = window.findChild<QPushButton*>(QStringLiteral("bDisconnect"));
    timer.restart();
    window.findChild<QPushButton*>(QStringLiteral("bConnect"))->click();
    QCoreApplication::processEvents(); // the layout work the new pages caused
    const double clickMs = timer.nsecsElapsed() / 1.0e6;
    *editors = e2e::editors(window).size();
    if (!waitFor([&]() { return !disconnectButton->isHidden() && e2e::windowIdle(window, kRelayType); }, 600000))
        return -1;
    disconnectButton->click();
    waitFor([&]() { return !window.findChild<QPushButton*>(QStringLiteral("bConnect"))->isHidden(); }, 20000);
    return clickMs - readMs;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    const int parameters = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5;
    QTemporaryDir tmp;
    velmora::ScopedDialogHooks hooks([](QWidget*, const velmora::MessageRequest&) { return QMessageBox::Ok; },
                                     [](QWidget*, const velmora::FileRequest&) { return QString(); });

    const QList<int> sizes{50, 200, 1000};
    QStringList paths;
    for (int commands : sizes) {
        const QString path = tmp.filePath(QStringLiteral("profile_%1.xml").arg(commands));
        if (!velmora::writeGeneratedProfile(path, commands, parameters)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        paths << path;
    }

    const double bareUs = bareRoundTripUs(paths.first(), velmora::generatedCommandName(0), 2000);
    if (bareUs < 0) {
        std::fprintf(stderr, "the bare round trip failed\n");
        return 1;
    }
    std::printf("bare relay round trip (baseline): %8.1f us/command\n", bareUs);

    for (int i = 0; i < sizes.size(); ++i) {
        const ConnectRun run = connectAndRead(paths.at(i), tmp.filePath(QStringLiteral("main.log")));
        if (run.totalMs < 0 || run.reads == 0) {
            std::fprintf(stderr, "connect run of %d commands failed\n", sizes.at(i));
            return 1;
        }
        const double perCommandUs = run.totalMs * 1000.0 / run.reads;
        const double readingUs = run.readingMs * 1000.0 / run.reads;
        std::printf("%5d commands, %5d editors, %5d reads: connection to last editor %7.1f us/read (%.2fx bare%s); "
                    "Connect click to last editor %8.1f ms = %7.1f us/read (%.2fx bare)\n",
                    sizes.at(i), run.editors, run.reads, readingUs, readingUs / bareUs,
                    sizes.at(i) >= 200 ? ", target <= 1.15x" : "", run.totalMs, perCommandUs, perCommandUs / bareUs);
    }

    const int latencyMs = 20;
    const ConnectRun slow = connectAndRead(paths.at(1), tmp.filePath(QStringLiteral("main.log")), latencyMs);
    if (slow.totalMs < 0 || slow.reads == 0) {
        std::fprintf(stderr, "connect run with latency failed\n");
        return 1;
    }
    const double slowUs = slow.readingMs * 1000.0 / slow.reads;
    const double expectedUs = latencyMs * 1000.0 + bareUs;
    std::printf("%5d commands, simulator latency %d ms: connection to last editor %7.1f us/read against latency + "
                "bare %7.1f us (%.3fx, target <= 1.05x)\n",
                sizes.at(1), latencyMs, slowUs, expectedUs, slowUs / expectedUs);

    int editors = 0;
    const double buildMs = buildPagesMs(paths.last(), tmp.filePath(QStringLiteral("main.log")), &editors);
    std::printf("build simple, wizard and expert pages, %d commands (%d editors): %8.1f ms  (target < 2000 ms)\n",
                sizes.last(), editors, buildMs);
    std::printf("peak resident memory: %ld kB\n", peakKb());
    std::fflush(stdout);
    std::fflush(stdout);
    return 0;
}
