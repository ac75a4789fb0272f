// velmora-cli batch against a fleet of simulated trackers behind one relay port: 50 trackers, one that
// refuses the device password and one that stays silent, eight at a time; then the same batch again with
// the same report, which reaches only the two that failed.
#include "clirun.h"
#include "tests/engine/simtracker.h"
#include "tools/cli/clibatch.h"
#include "tools/trackersim/fleet.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace sessiontest;

// Drives the batch command through runCli against trackers behind a real relay socket, and checks
// each tracker's state and the report file the runs leave behind.
class TestCliBatch : public QObject
{
    Q_OBJECT

private slots:
    // Both runs use the same report path: the first run writes a row per tracker, and the second
    // run reads it and reaches only the trackers whose row is not ok.
    void fiftyTrackersWithTwoFailuresAndAResume()
    {
        QTemporaryDir tmp;
        trackersim::DeviceModel model;
        QString error;
        // The fleet's trackers answer with the fields of the sample profile, where TINT.1 starts
        // at 30, as the expected "30 -> 77" shows.
        QVERIFY2(trackersim::loadDeviceModel(samplePath(), &model, &error), qPrintable(error));
        QVector<trackersim::FleetEntry> entries;
        // The range gives 50 entries, and each id goes both to the fleet and to the ids file, so
        // the report can be keyed by it.
        QVERIFY2(trackersim::parseFleetRange(QStringLiteral("860000001-860000050"), &entries, &error),
                 qPrintable(error));
        trackersim::Fleet fleet(model);
        QStringList ids;
        for (const trackersim::FleetEntry& e : qAsConst(entries)) {
            fleet.add(e.id);
            ids.append(e.id);
        }
        const QString refusing = QStringLiteral("860000017");
        const QString silent = QStringLiteral("860000033");
        // Passwords other than the ones the tool sends. The settings file is empty and runCli
        // passes no environment, so this tracker answers the write with ERROR_PASSWORD.
        fleet.find(refusing)->setPassword(QStringLiteral("1111"));
        fleet.find(refusing)->setMasterPassword(QStringLiteral("2222"));
        // The fault's duration outlasts both runs, so this tracker stays silent on the resume too,
        // and the tool gives up after the 2000 ms answer timeout.
        fleet.find(silent)->injectFault(trackersim::Fault::DropAnswer, 1000000);

        // The relay server needs a device of its own, but the checks below read only the fleet's
        // devices.
        trackersim::TrackerDevice unused(model);
        trackersim::TcpServer relay(unused);
        // Port 0 lets the system pick a free port, which relay.port() reads back when the
        // arguments are built.
        relay.setPort(0);
        // relayPassword is the value passed again as --socket-password below.
        relay.setCredentials(QStringLiteral("0"), relayPassword);
        relay.setFleet(&fleet);
        QVERIFY2(relay.start(&error), qPrintable(error));

        const QString idsFile = tmp.filePath(QStringLiteral("ids.txt"));
        QFile out(idsFile);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // The leading "#" line must not count as a tracker: the report still has exactly 50 rows.
        out.write(("# the fleet\n" + ids.join('\n') + "\n").toUtf8());
        out.close();
        const QString report = tmp.filePath(QStringLiteral("report.csv"));
        const QString settings = tmp.filePath(QStringLiteral("empty.ini"));
        // An empty settings file, so no password from a settings file in the working directory
        // reaches the trackers.
        QFile(settings).open(QIODevice::WriteOnly);
        // The batch's own options come first. "set TINT.1=77 --store" after them is the command
        // each tracker gets, and --jobs 8 runs eight trackers at a time.
        const QStringList batch{"batch",
                                "--relay",
                                QStringLiteral("127.0.0.1:%1").arg(relay.port()),
                                "--socket-password",
                                relayPassword,
                                "--ids",
                                idsFile,
                                "--jobs",
                                "8",
                                "--report",
                                report,
                                "--profile",
                                samplePath(),
                                "--settings",
                                settings,
                                "--answer-timeout",
                                "2000",
                                "set",
                                "TINT.1=77",
                                "--store"};

        CliRun r = runCli(batch);
        // The refusing tracker ends with 1 and the silent one with 3. Which of them fails first
        // decides the batch's code, so either is accepted.
        QVERIFY2(r.exitCode == 1 || r.exitCode == 3, qPrintable(r.err)); // the first failing tracker's code
        QHash<QString, cli::ReportRow> rows = cli::readReport(report);
        QCOMPARE(rows.size(), 50);
        int ok = 0;
        for (const cli::ReportRow& row : qAsConst(rows)) {
            if (row.result == QLatin1String("ok")) {
                ++ok;
                QCOMPARE(row.changed, QStringLiteral("TINT.1: 30 -> 77"));
            }
        }
        QCOMPARE(ok, 48);
        QCOMPARE(rows.value(refusing).result, QStringLiteral("refused"));
        QCOMPARE(rows.value(refusing).exitCode, 1);
        QVERIFY2(rows.value(refusing).message.contains(QLatin1String("ERROR_PASSWORD")),
                 qPrintable(rows.value(refusing).message));
        QCOMPARE(rows.value(silent).result, QStringLiteral("link failure"));
        QCOMPARE(rows.value(silent).exitCode, 3);
        QVERIFY2(rows.value(silent).message.contains(QLatin1String("no answer")),
                 qPrintable(rows.value(silent).message));
        // Failing trackers keep 30 and were never stored. Clearing every tracker's commands lets
        // the resume check see exactly who was reached.
        for (const QString& id : qAsConst(ids)) {
            trackersim::TrackerDevice* device = fleet.find(id);
            const bool failing = id == refusing || id == silent;
            QCOMPARE(device->fields("+TINT").value(0), failing ? QStringLiteral("30") : QStringLiteral("77"));
            QCOMPARE(device->saveCount(), failing ? 0 : 1);
            device->clearReceivedCommands();
        }
        // The report is one row per tracker, in the id file's order.
        QFile written(report);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(written.readAll()).split('\n', Qt::SkipEmptyParts);
        // One header line plus 50 tracker rows.
        QCOMPARE(lines.size(), 51);
        QCOMPARE(lines.first(), cli::reportHeader());
        QVERIFY(lines.at(1).startsWith(ids.first() + ','));
        written.close();

        // Resume: only the two failures are reached; the refusing one now takes the password.
        fleet.find(refusing)->setPassword(QStringLiteral("7395"));
        // The same arguments, so the first run's report is read back. --json only adds the summary
        // checked below.
        r = runCli(batch + QStringList{"--json"});
        // The refusing tracker now succeeds, but the silent one fails again with a link failure,
        // so the run ends with 3.
        QCOMPARE(r.exitCode, 3);
        for (const QString& id : qAsConst(ids)) {
            const bool failing = id == refusing || id == silent;
            // Failing trackers must have received commands and every other tracker none: the two
            // sides of the comparison differ exactly then.
            QVERIFY2(fleet.find(id)->receivedCommands().isEmpty() != failing, qPrintable(id));
        }
        rows = cli::readReport(report);
        QCOMPARE(rows.size(), 50);
        QCOMPARE(rows.value(refusing).result, QStringLiteral("ok"));
        QCOMPARE(rows.value(silent).result, QStringLiteral("link failure"));
        // The 48 trackers with an ok row were skipped.
        QVERIFY2(r.out.contains(QStringLiteral("\"skipped\": 48")), qPrintable(r.out));
        relay.stop();
    }

    // A wrong command line or id file reaches no tracker.
    void badBatchReachesNoTracker()
    {
        QTemporaryDir tmp;
        const QString idsFile = tmp.filePath(QStringLiteral("ids.txt"));
        QFile out(idsFile);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("1\n2\n");
        out.close();
        const QStringList base{"batch",
                               "--relay",
                               "127.0.0.1:1",
                               "--socket-password",
                               "x",
                               "--profile",
                               samplePath(),
                               "--report",
                               tmp.filePath(QStringLiteral("r.csv"))};
        QCOMPARE(runCli(base + QStringList{"--ids", idsFile, "set", "TINT.1=1"}).exitCode, 2); // below minimum
        // Flash needs USB HID, so it is refused over the relay.
        QCOMPARE(runCli(base + QStringList{"--ids", idsFile, "flash", "x.bin"}).exitCode, 2);
        QCOMPARE(runCli(base + QStringList{"--ids", tmp.filePath("none"), "info"}).exitCode, 2);
        // A refused batch leaves no report behind either.
        QVERIFY(!QFileInfo::exists(tmp.filePath(QStringLiteral("r.csv"))));
    }
};

QTEST_GUILESS_MAIN(TestCliBatch)
#include "tst_clibatch.moc"
