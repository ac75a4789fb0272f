// bench_linkflood [MB] [rows]: memory of a link at a peer's mercy. Against the simulator, a command
// waits while the peer sends (1) one relay line of MB megabytes (default 300) without a line feed, then
// the answer, and (2) `rows` table rows (default 1,000,000) before the answer, over the relay and the
// serial link. Prints the resident size before, at its peak while the flood is read, and after the
// answer, next to the target: within 50 MB of the start. Exits with 1 when a figure misses it.

#include "link/tcserialexchanger.h"
#include "link/tcsocketexchanger.h"
#include "tools/trackersim/serialserver.h"
#include "tools/trackersim/tcpserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace
{
const long kTargetKb = 50 * 1024;
const int kFloodWaitMs = 120000;

long residentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

struct Figures {
    long beforeKb = 0;
    long peakKb = 0;
    long afterKb = 0;
    qint64 ms = 0;
    bool answered = false;
};

// Sends the command, lets `flood` start the peer's flood, and runs events until the command is ready,
// sampling the resident size every 20 ms.
template <typename Flood> Figures measure(tcBaseExchanger& link, const QString& command, Flood flood)
{
    Figures f;
    f.beforeKb = f.peakKb = residentKb();
    QEventLoop loop;
    const auto ready = QObject::connect(&link, &tcBaseExchanger::CommandReady, &loop, [&] {
        f.answered = true;
        loop.quit();
    });
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&] { f.peakKb = std::max(f.peakKb, residentKb()); });
    sample.start(20);
    QTimer::singleShot(kFloodWaitMs, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    link.SendCommand(command, kFloodWaitMs);
    flood();
    loop.exec();
    f.ms = clock.elapsed();
    QObject::disconnect(ready);
    f.afterKb = residentKb();
    f.peakKb = std::max(f.peakKb, f.afterKb);
    return f;
}

bool report(const char* what, const Figures& f)
{
    const long peak = f.peakKb - f.beforeKb;
    const long after = f.afterKb - f.beforeKb;
    const bool ok = f.answered && f.beforeKb > 0 && peak <= kTargetKb && after <= kTargetKb;
    std::printf("%-34s resident %6.1f MB before, peak %+6.1f MB, after %+6.1f MB, %6lld ms "
                "(target: within %ld MB)%s\n",
                what, f.beforeKb / 1024.0, peak / 1024.0, after / 1024.0, static_cast<long long>(f.ms),
                kTargetKb / 1024, ok ? "" : (f.answered ? "  MISSED" : "  NO ANSWER"));
    return ok;
}

// A block of table rows the way the tracker numbers them, 1000 rows long.
QByteArray rowBlock()
{
    QByteArray block;
    for (int i = 0; i < 1000; ++i)
        block += "#01+RESP:TVER,row,1\r\n";
    return block;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("velmora.link.debug=false"));
    const qint64 megabytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    const qint64 rows = argc > 2 ? std::max(1000, std::atoi(argv[2])) : 1000000;
    bool ok = true;

    trackersim::TrackerDevice device;
    {
        trackersim::TcpServer server(device);
        QString error;
        if (!server.start(&error)) {
            std::printf("relay simulator: %s\n", qPrintable(error));
            return 1;
        }
        tcSocketExchanger link;
        link.SetServer(QStringLiteral("127.0.0.1"), QString::number(server.port()), QStringLiteral("100200300"),
                       QStringLiteral("7395"));
        link.Connect();
        if (!link.IsConnected()) {
            std::printf("relay: no connection\n");
            return 1;
        }
        measure(link, QStringLiteral("AT+TVER=?"), [] {}); // warm-up round trip

        const QByteArray piece(1024 * 1024, 'A');
        device.injectFault(trackersim::Fault::DropAnswer, 1, QStringLiteral("TVER"));
        const Figures line = measure(link, QStringLiteral("AT+TVER=?"), [&] {
            server.sendRepeated(piece, megabytes);
            server.sendRaw("\n+RESP:TVER,done\r\n");
        });
        ok = report(qPrintable(QStringLiteral("relay, %1 MB line").arg(megabytes)), line) && ok;

        device.injectFault(trackersim::Fault::DropAnswer, 1, QStringLiteral("TVER"));
        const Figures table = measure(link, QStringLiteral("AT+TVER=?"), [&] {
            server.sendRepeated(rowBlock(), rows / 1000);
            server.sendRaw("+RESP:TVER,done\r\n");
        });
        ok = report(qPrintable(QStringLiteral("relay, %1 table rows").arg(rows)), table) && ok;
        link.Disconnect();
        server.stop();
    }
    {
        trackersim::SerialServer server(device);
        QString error;
        if (!server.start(&error)) {
            std::printf("serial simulator: %s\n", qPrintable(error));
            return 1;
        }
        tcSerialExchanger link;
        link.SetPortSettings(server.portName(), 115200);
        link.Connect();
        if (!link.IsConnected()) {
            std::printf("serial: no connection\n");
            return 1;
        }
        link.StartWorker();
        measure(link, QStringLiteral("AT+TVER=?"), [] {});
        device.injectFault(trackersim::Fault::DropAnswer, 1, QStringLiteral("TVER"));
        const Figures table = measure(link, QStringLiteral("AT+TVER=?"), [&] {
            server.sendRepeated(rowBlock(), rows / 1000);
            server.sendRaw("+RESP:TVER,done\r\n");
        });
        ok = report(qPrintable(QStringLiteral("serial, %1 table rows").arg(rows)), table) && ok;
        link.Disconnect();
        link.StopWorker(10000);
        server.stop();
    }
    return ok ? 0 : 1;
}
