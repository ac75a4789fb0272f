// velmora-cli batch over a fleet of simulated trackers behind one relay port, each answering after 20 ms:
// "set TINT.1=V --store" for every tracker (a read, the write, its read-back, the store), with 1, 4 and 16
// jobs. The single-job run gives the single-tracker rate; the ideal for N jobs is N times that rate (the
// trackers' latency is the whole cost, so separate connections should overlap it completely).
//
// Prints per job count: seconds, trackers per second, the ideal, and measured / ideal (1.00 = ideal).
//
// Usage: bench_batch [trackers]   (default 200)

#include "tools/cli/cli.h"
#include "tools/trackersim/devicemodel.h"
#include "tools/trackersim/fleet.h"
#include "tools/trackersim/tcpserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    const int trackers = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 200;
    const int latencyMs = 20;
    const QString profile = QCoreApplication::applicationDirPath() + QStringLiteral("/cmdprofile.xml");

    trackersim::DeviceModel model;
    QString error;
    if (!trackersim::loadDeviceModel(profile, &model, &error)) {
        std::fprintf(stderr, "simulator model: %s\n", qPrintable(error));
        return 1;
    }
    trackersim::Fleet fleet(model);
    QStringList ids;
    for (int i = 0; i < trackers; ++i) {
        const QString id = QString::number(860100000 + i);
        fleet.add(id).setLatencyMs(latencyMs);
        ids.append(id);
    }
    trackersim::TrackerDevice unused(model);
    trackersim::TcpServer relay(unused);
    relay.setPort(0);
    relay.setCredentials(QStringLiteral("0"), QStringLiteral("860274"));
    relay.setFleet(&fleet);
    if (!relay.start(&error)) {
        std::fprintf(stderr, "relay: %s\n", qPrintable(error));
        return 1;
    }

    QTemporaryDir tmp;
    const QString idsFile = tmp.filePath(QStringLiteral("ids.txt"));
    QFile out(idsFile);
    if (!out.open(QIODevice::WriteOnly))
        return 1;
    out.write((ids.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    out.close();
    const QString settings = tmp.filePath(QStringLiteral("empty.ini"));
    QFile(settings).open(QIODevice::WriteOnly);

    std::printf("batch of %d trackers at %d ms latency, \"set TINT.1=V --store\" (ideal = jobs x the 1-job rate)\n",
                trackers, latencyMs);
    std::printf("%6s %10s %12s %12s %10s\n", "jobs", "seconds", "trackers/s", "ideal/s", "of ideal");
    double singleRate = 0;
    int value = 60;
    for (const int jobs : {1, 4, 16}) {
        const QString report = tmp.filePath(QStringLiteral("report-%1.csv").arg(jobs));
        const QStringList arguments{"batch",
                                    "--relay",
                                    QStringLiteral("127.0.0.1:%1").arg(relay.port()),
                                    "--socket-password",
                                    "860274",
                                    "--ids",
                                    idsFile,
                                    "--jobs",
                                    QString::number(jobs),
                                    "--report",
                                    report,
                                    "--profile",
                                    profile,
                                    "--settings",
                                    settings,
                                    "set",
                                    QStringLiteral("TINT.1=%1").arg(value++),
                                    "--store"};
        QString outText;
        QString errText;
        QTextStream outStream(&outText);
        QTextStream errStream(&errText);
        QElapsedTimer timer;
        timer.start();
        const int code = cli::run(arguments, {outStream, errStream, false}, QProcessEnvironment());
        const double seconds = timer.nsecsElapsed() / 1e9;
        if (code != 0) {
            std::fprintf(stderr, "batch with %d jobs ended with %d:\n%s\n", jobs, code,
                         qPrintable(errText.right(2000)));
            return 1;
        }
        const double rate = trackers / seconds;
        if (jobs == 1)
            singleRate = rate;
        const double ideal = singleRate * jobs;
        std::printf("%6d %10.2f %12.1f %12.1f %10.2f\n", jobs, seconds, rate, ideal, rate / ideal);
        std::fflush(stdout);
    }
    relay.stop();
    return 0;
}
