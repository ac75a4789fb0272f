// The parameter session alone (no window) reading the sample profile over each link, against the same
// link's bare round trip measured in this run.
//
// 1. Session: readAll() of the sample profile, repeated, from the call until the runner is idle, divided
//    by the number of commands the simulated tracker received.
// 2. Bare round trip: the same commands sent straight through the link set's active link, each from the
//    CommandReady of the one before.
// Prints per link: bare us, session us per read, and their ratio (reference: bench_engine's target for the
// window over the relay is 1.15x).
//
// Usage: bench_session [rounds]   (default 20)

#include "benchwait.h"
#include "engine/linkset.h"
#include "engine/session.h"
#include "link/hidseam.h"
#include "tools/trackersim/devicemodel.h"
#include "tools/trackersim/serialserver.h"
#include "tools/trackersim/simhid.h"
#include "tools/trackersim/tcpserver.h"
#include "tools/trackersim/trackerdevice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace
{

const QString relayId = QStringLiteral("100200300");
const QString relayPassword = QStringLiteral("860274");

struct Tracker {
    std::unique_ptr<trackersim::TrackerDevice> device;
    std::unique_ptr<trackersim::SerialServer> serial;
    std::unique_ptr<trackersim::TcpServer> relay;
    std::unique_ptr<trackersim::SimHidApi> hid;
    LinkSettings settings;

    bool start(const QString& profilePath, LinkKind kind)
    {
        trackersim::DeviceModel model;
        QString error;
        if (!trackersim::loadDeviceModel(profilePath, &model, &error)) {
            std::fprintf(stderr, "simulator model: %s\n", qPrintable(error));
            return false;
        }
        device = std::make_unique<trackersim::TrackerDevice>(model);
        bool started = true;
        switch (kind) {
        case LinkKind::Serial:
            serial = std::make_unique<trackersim::SerialServer>(*device);
            started = serial->start(&error);
            settings.portName = started ? serial->portName() : QString();
            break;
        case LinkKind::Relay:
            relay = std::make_unique<trackersim::TcpServer>(*device);
            relay->setPort(0);
            relay->setCredentials(relayId, relayPassword);
            relay->setQuietMs(1); // relay frames carry no terminator: keep the relay's own wait out
            started = relay->start(&error);
            settings.relayHost = QStringLiteral("127.0.0.1");
            settings.relayPort = QString::number(relay->port());
            settings.trackerId = relayId;
            settings.socketPassword = relayPassword;
            break;
        case LinkKind::Hid:
            hid = std::make_unique<trackersim::SimHidApi>();
            hid->addTracker(*device, L"BENCH-1");
            velmora::setHidApi(hid.get());
            settings.hidSerialNumber = QStringLiteral("BENCH-1");
            break;
        }
        if (!started)
            std::fprintf(stderr, "simulator: %s\n", qPrintable(error));
        return started;
    }
    ~Tracker()
    {
        if (serial)
            serial->stop();
        if (relay)
            relay->stop();
        if (hid)
            velmora::setHidApi(nullptr);
    }
};

double bareRoundTripUs(const QString& profilePath, LinkKind kind, const QStringList& commands, int rounds)
{
    Tracker tracker;
    if (!tracker.start(profilePath, kind))
        return -1;
    double result = -1;
    {
        LinkSet links;
        bool connected = false;
        const int count = commands.size() * rounds;
        int sent = 0;
        int ready = 0;
        QObject::connect(&links, &LinkSet::connectResult, [&](bool ok) { connected = ok; });
        links.applySettings(tracker.settings);
        links.setActive(kind);
        links.connectActive();
        if (waitFor([&]() { return connected && links.isReady(); }, 10000) && count > 0) {
            // Each CommandReady sends the next command at once, as the runner does.
            QObject::connect(&links, &LinkSet::commandReady, [&]() {
                if (++ready < count)
                    links.send(commands.at(sent++ % commands.size()), 1000);
            });
            QElapsedTimer timer;
            timer.start();
            links.send(commands.at(sent++ % commands.size()), 1000);
            if (waitFor([&]() { return ready >= count; }, 60000))
                result = double(timer.nsecsElapsed()) / 1000.0 / count;
        }
        links.disconnectActive();
        links.stopAll();
    }
    return result;
}

// Microseconds per command of the session's readAll, and the number of commands per round.
double sessionReadUs(const QString& profilePath, LinkKind kind, int rounds, QStringList* sent)
{
    Tracker tracker;
    if (!tracker.start(profilePath, kind))
        return -1;
    ParameterSession session;
    const auto idle = [&session] {
        return session.state() == SessionState::Connected && session.runner().isIdle() && session.links().isReady();
    };
    if (!session.connectTracker(profilePath, kind, tracker.settings) || !waitFor(idle, 30000))
        return -1;
    tracker.device->clearReceivedCommands();
    QElapsedTimer timer;
    timer.start();
    for (int r = 0; r < rounds; ++r) {
        session.readAll();
        if (!waitFor(idle, 60000))
            return -1;
    }
    const qint64 ns = timer.nsecsElapsed();
    const QStringList received = tracker.device->receivedCommands();
    const int commands = received.size();
    session.disconnectTracker();
    if (commands == 0)
        return -1;
    *sent = received.mid(0, commands / rounds);
    return double(ns) / 1000.0 / commands;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    const int rounds = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 20;
    const QString profile = QCoreApplication::applicationDirPath() + QStringLiteral("/cmdprofile.xml");

    std::printf("Session readAll of the sample profile, %d rounds, simulator without latency; per read against the "
                "bare round trip of the same link (reference 1.15x)\n",
                rounds);
    int failures = 0;
    for (const auto& [kind, name] : {std::pair{LinkKind::Serial, "serial"}, std::pair{LinkKind::Hid, "hid"},
                                     std::pair{LinkKind::Relay, "relay"}}) {
        QStringList sent;
        const double session = sessionReadUs(profile, kind, rounds, &sent);
        const double bare = bareRoundTripUs(profile, kind, sent, rounds);
        const int perRound = sent.size();
        if (bare <= 0 || session <= 0) {
            std::printf("%-7s measurement failed (bare %.1f, session %.1f)\n", name, bare, session);
            ++failures;
            continue;
        }
        std::printf("%-7s bare %8.1f us  session %8.1f us/read (%d reads per round)  session/bare %5.2f\n", name, bare,
                    session, perRound, session / bare);
    }
    return failures == 0 ? 0 : 1;
}
