// velmora-trackersim: a simulated tracker on a pseudo-terminal and/or a TCP relay port, for trying the
// configurator without hardware. Runs until SIGINT / SIGTERM.

#include "tools/trackersim/devicemodel.h"
#include "tools/trackersim/fleet.h"
#include "tools/trackersim/serialserver.h"
#include "tools/trackersim/tcpserver.h"
#include "tools/trackersim/trackerdevice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <memory>
#include <pthread.h>

using namespace trackersim;

namespace
{

// Flushes after each line so the paths and counts reach a reader of a piped stdout at once; C
// stdio fully buffers stdout when it is not a terminal.
void print(const QString& text)
{
    std::fprintf(stdout, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stdout);
}

// Writes the message to stderr under the program name and returns 1, so main can end with `return
// fail(...)` and exit with status 1.
int fail(const QString& text)
{
    std::fprintf(stderr, "velmora-trackersim: %s\n", text.toLocal8Bit().constData());
    return 1;
}

} // namespace

// Builds the device model and one TrackerDevice from the options, plus an optional Fleet for the
// relay. It then starts the requested servers and sleeps in sigwait until a stop signal. Any bad
// option or failed start ends with status 1 before anything is served.
int main(int argc, char** argv)
{
    // The servers run in threads of their own; the main thread only waits for a signal to end.
    sigset_t stopSignals;
    // The mask is set before QCoreApplication and the servers create threads, because new threads
    // inherit it. That way SIGINT, SIGTERM and SIGHUP stay pending until the sigwait at the end,
    // instead of ending the process or landing on a server thread.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Ignored so that writing to a socket or pseudo-terminal whose peer has gone returns an error
    // to the server instead of killing the process.
    std::signal(SIGPIPE, SIG_IGN);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora-trackersim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simulated GPS tracker for the Velmora configurator."));
    parser.addHelpOption();
    const QCommandLineOption profile(QStringLiteral("profile"), QStringLiteral("Command profile (default: sample)."),
                                     QStringLiteral("FILE"), defaultProfilePath());
    const QCommandLineOption serial(QStringLiteral("serial"), QStringLiteral("Serve on a pseudo-terminal."));
    const QCommandLineOption serialLink(QStringLiteral("serial-link"),
                                        QStringLiteral("Make PATH a symbolic link to the pseudo-terminal."),
                                        QStringLiteral("PATH"));
    const QCommandLineOption noHandshake(QStringLiteral("no-handshake"),
                                         QStringLiteral("Serial: answer commands without the initialisation code."));
    const QCommandLineOption tcp(QStringLiteral("tcp"), QStringLiteral("Serve the relay on 127.0.0.1:PORT."),
                                 QStringLiteral("PORT"));
    const QCommandLineOption trackerId(QStringLiteral("tracker-id"), QStringLiteral("Relay tracker id."),
                                       QStringLiteral("ID"), QStringLiteral("100200300"));
    const QCommandLineOption socketPassword(QStringLiteral("socket-password"), QStringLiteral("Relay password."),
                                            QStringLiteral("PASSWORD"), QStringLiteral("7395"));
    const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("Device password."),
                                      QStringLiteral("PASSWORD"), QStringLiteral("7395"));
    const QCommandLineOption masterPassword(QStringLiteral("master-password"), QStringLiteral("Master password."),
                                            QStringLiteral("PASSWORD"), QStringLiteral("7395"));
    const QCommandLineOption latency(QStringLiteral("latency"), QStringLiteral("Delay of every answer."),
                                     QStringLiteral("MS"), QStringLiteral("0"));
    const QCommandLineOption state(QStringLiteral("state"),
                                   QStringLiteral("Store file: loaded at start, written on AT+SAVE."),
                                   QStringLiteral("FILE"));
    const QCommandLineOption sensorInterval(QStringLiteral("sensor-interval"),
                                            QStringLiteral("Time between sensor blocks."), QStringLiteral("MS"),
                                            QStringLiteral("1000"));
    const QCommandLineOption fault(QStringLiteral("fault"),
                                   QStringLiteral("Fault for the next command containing MATCH (may repeat): "
                                                  "drop|delay|garbage|other|split|close|rowsonly[:COUNT[:MATCH]]."),
                                   QStringLiteral("FAULT"));
    const QCommandLineOption faultDelay(QStringLiteral("fault-delay"), QStringLiteral("Delay of the delay fault."),
                                        QStringLiteral("MS"), QStringLiteral("5000"));
    const QCommandLineOption keepField(QStringLiteral("keep-field"),
                                       QStringLiteral("A field that writes silently leave unchanged (may repeat): "
                                                      "+ABCD,pN."),
                                       QStringLiteral("FIELD"));
    const QCommandLineOption verbose(QStringLiteral("verbose"),
                                     QStringLiteral("Print every command received (passwords masked)."));
    const QCommandLineOption fleetRange(QStringLiteral("fleet"),
                                        QStringLiteral("Relay: serve every tracker number FIRST-LAST, each with its "
                                                       "own store (instead of --tracker-id)."),
                                        QStringLiteral("FIRST-LAST"));
    const QCommandLineOption fleetFile(QStringLiteral("fleet-file"),
                                       QStringLiteral("Relay: serve the trackers listed in FILE, one number per "
                                                      "line, optionally followed by its own latency in ms."),
                                       QStringLiteral("FILE"));
    parser.addOptions({profile, serial, serialLink, noHandshake, tcp, trackerId, socketPassword, password,
                       masterPassword, latency, state, sensorInterval, fault, faultDelay, keepField, verbose,
                       fleetRange, fleetFile});
    parser.process(app);

    // At least one transport is required. The fleet options alone are not enough, since they only
    // feed the relay.
    if (!parser.isSet(serial) && !parser.isSet(tcp))
        return fail(QStringLiteral("nothing to serve: give --serial and/or --tcp PORT"));

    DeviceModel model;
    QString error;
    // Loaded first because the single device and every fleet member are built from this model.
    if (!loadDeviceModel(parser.value(profile), &model, &error))
        return fail(error);
    QVector<FleetEntry> fleetEntries;
    // --fleet and --fleet-file both parse into the same fleetEntries list. A parse error or an
    // unreadable file ends the program before anything is served.
    if (parser.isSet(fleetRange) && !parseFleetRange(parser.value(fleetRange), &fleetEntries, &error))
        return fail(error);
    if (parser.isSet(fleetFile)) {
        QFile list(parser.value(fleetFile));
        if (!list.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read %1: %2").arg(list.fileName(), list.errorString()));
        if (!parseFleetList(QString::fromUtf8(list.readAll()), &fleetEntries, &error))
            return fail(error);
    }
    // A fleet is served only through the TCP relay, so without --tcp its entries would never be
    // used.
    if (!fleetEntries.isEmpty() && !parser.isSet(tcp))
        return fail(QStringLiteral("--fleet and --fleet-file need --tcp PORT"));
    TrackerDevice device(model);
    device.setPassword(parser.value(password));
    device.setMasterPassword(parser.value(masterPassword));
    // QString::toInt gives 0 for text that is not a number, so a malformed --latency,
    // --sensor-interval or --fault-delay silently becomes 0 instead of failing.
    device.setLatencyMs(parser.value(latency).toInt());
    device.setSensorIntervalMs(parser.value(sensorInterval).toInt());
    device.setFaultDelayMs(parser.value(faultDelay).toInt());
    // Each value splits at colons. "delay:2:AT+GET" gives the delay fault for 2 commands matching
    // "AT+GET", and "drop" alone gives a count of 1 and an empty match. "garbage:1:A:B" rejoins
    // the rest as the match "A:B", so the match may itself contain colons.
    for (const QString& f : parser.values(fault)) {
        const QStringList parts = f.split(QLatin1Char(':'));
        const std::optional<Fault> kind = faultFromName(parts.value(0));
        if (!kind)
            return fail(QStringLiteral("unknown fault: %1").arg(parts.value(0)));
        device.injectFault(*kind, parts.size() > 1 ? parts.at(1).toInt() : 1, parts.mid(2).join(QLatin1Char(':')));
    }
    for (const QString& f : parser.values(keepField)) {
        // The ",p" must start at index 5, so the field is exactly "+" plus four characters.
        // "+ABCD,p3" keeps field "+ABCD" at position 3, while "+AB,p3" and "+ABCD,p0" are both
        // refused.
        const int comma = f.indexOf(QLatin1String(",p"));
        bool ok = false;
        const int position = comma == 5 ? f.mid(comma + 2).toInt(&ok) : 0;
        if (!ok || position < 1 || !f.startsWith(QLatin1Char('+')))
            return fail(QStringLiteral("bad field: %1 (expected +ABCD,pN)").arg(f));
        device.keepFieldSilently(f.left(5), position);
    }
    // The state file is set before loadState, so the same path is read now and written on AT+SAVE.
    // Only the single device gets it; fleet members are given no state file.
    if (parser.isSet(state)) {
        device.setStateFile(parser.value(state));
        if (!device.loadState(&error))
            return fail(error);
    }
    // Verbose lines of the single device start with "< ". The fleet members below also add their
    // tracker id, so lines from different trackers can be told apart.
    if (parser.isSet(verbose))
        device.setCommandObserver([](const QString& masked) { print(QStringLiteral("< ") + masked); });
    // Every tracker of a fleet gets the same passwords and timing; the faults and the state file stay
    // with the single tracker.
    Fleet fleet(model);
    for (const FleetEntry& entry : qAsConst(fleetEntries)) {
        TrackerDevice& member = fleet.add(entry.id);
        member.setPassword(parser.value(password));
        member.setMasterPassword(parser.value(masterPassword));
        // A latency from the fleet list (entry.latencyMs >= 0) wins over --latency. An entry
        // without one keeps -1 and falls back to the common value.
        member.setLatencyMs(entry.latencyMs >= 0 ? entry.latencyMs : parser.value(latency).toInt());
        member.setSensorIntervalMs(parser.value(sensorInterval).toInt());
        member.setFaultDelayMs(parser.value(faultDelay).toInt());
        if (parser.isSet(verbose)) {
            member.setCommandObserver(
                [id = entry.id](const QString& masked) { print(QStringLiteral("< %1 %2").arg(id, masked)); });
        }
    }
    // Printed before the servers start, so the output shows at once whether the profile gave the
    // expected numbers of commands and sensor layouts.
    print(QStringLiteral("profile %1: %2 commands, %3 sensor layouts")
              .arg(parser.value(profile))
              .arg(model.commands.size())
              .arg(model.sensorLayouts.size()));

    std::unique_ptr<SerialServer> serialServer;
    std::unique_ptr<TcpServer> tcpServer;
    if (parser.isSet(serial)) {
        // The serial server always serves the single device, even when a fleet is configured. The
        // handshake is required unless --no-handshake is given.
        serialServer = std::make_unique<SerialServer>(device);
        if (parser.isSet(serialLink))
            serialServer->setLinkPath(parser.value(serialLink));
        serialServer->setRequireHandshake(!parser.isSet(noHandshake));
        if (!serialServer->start(&error))
            return fail(error);
        print(QStringLiteral("serial %1").arg(serialServer->slavePath()));
        if (parser.isSet(serialLink))
            print(QStringLiteral("serial link %1").arg(parser.value(serialLink)));
    }
    if (parser.isSet(tcp)) {
        bool ok = false;
        // toUInt fails on text and negatives, and anything above 65535 is refused, so the quint16
        // cast below cannot truncate.
        const uint port = parser.value(tcp).toUInt(&ok);
        if (!ok || port > 65535)
            return fail(QStringLiteral("bad port: %1").arg(parser.value(tcp)));
        tcpServer = std::make_unique<TcpServer>(device);
        tcpServer->setPort(quint16(port));
        // The single-tracker credentials are set even when a fleet is given. The relay gets the
        // fleet before start(), and the port printed is the one the server reports after starting.
        tcpServer->setCredentials(parser.value(trackerId), parser.value(socketPassword));
        if (fleet.size() > 0) {
            tcpServer->setFleet(&fleet);
            print(QStringLiteral("fleet %1 trackers").arg(fleet.size()));
        }
        if (!tcpServer->start(&error))
            return fail(error);
        print(QStringLiteral("tcp 127.0.0.1:%1").arg(tcpServer->port()));
    }

    int received = 0;
    // Blocks until one of the masked signals arrives. received holds its number, but every stop
    // signal is treated the same: the serial server is stopped before the relay.
    sigwait(&stopSignals, &received);
    if (serialServer)
        serialServer->stop();
    if (tcpServer)
        tcpServer->stop();
    // Input that was no frame of its wire, so a client's framing fault shows even without --verbose.
    if (device.refusedFrames() > 0)
        print(QStringLiteral("refused frames: %1").arg(device.refusedFrames()));
    return 0;
}
