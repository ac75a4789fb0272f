// velmora-cli against the simulated tracker over serial, USB HID (the simulated device through the HID
// seam: the tool runs in this process) and the relay: every command, its output, its exit code, and what
// reached the tracker.
#include "clirun.h"
#include "tests/engine/simtracker.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(LinkKind)

using namespace sessiontest;

// The exit code, with what the tool printed when it is another.
#define EXPECT_EXIT(run, code)                                                                                         \
    QVERIFY2((run).exitCode == (code),                                                                                 \
             qPrintable(QStringLiteral("exit %1: %2%3").arg((run).exitCode).arg((run).err, (run).out)))

namespace
{

// A firmware image of our own: a recognisable header with the firmware type at byte 4, then noise.
QByteArray makeImage(int size, unsigned char firmwareType)
{
    QByteArray image(size, '\0');
    uint32_t x = 0x9E3779B9u ^ uint32_t(size);
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        image[i] = char(x);
    }
    image[4] = char(firmwareType);
    return image;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QJsonObject json(const QString& text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// The value of one name in a JSON output's "values".
QString jsonValue(const QJsonObject& output, const QString& name)
{
    for (const QJsonValue& v : output.value(QStringLiteral("values")).toArray()) {
        if (v.toObject().value(QStringLiteral("name")).toString() == name)
            return v.toObject().value(QStringLiteral("value")).toString();
    }
    return QStringLiteral("<missing>");
}

} // namespace

class TestCli : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp;
    QString settingsFile; // empty: no password of a settings file in the working directory counts

    // The link options of a simulated tracker, the sample profile and the empty settings file.
    QStringList link(const SimulatedTracker& t) const
    {
        QStringList args{"--profile", samplePath(), "--settings", settingsFile};
        switch (t.kind) {
        case LinkKind::Serial:
            return args << "--serial" << t.settings.portName;
        case LinkKind::Hid:
            return args << "--hid" << t.settings.hidSerialNumber;
        case LinkKind::Relay:
            return args << "--relay" << QStringLiteral("127.0.0.1:") + t.settings.relayPort << "--tracker-id"
                        << t.settings.trackerId << "--socket-password" << t.settings.socketPassword;
        }
        return args;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        settingsFile = tmp.filePath(QStringLiteral("empty.ini"));
        QVERIFY(writeFile(settingsFile, QByteArray()));
        QVERIFY2(QFileInfo(samplePath()).isFile(), qPrintable(samplePath()));
    }
    void cleanup() { velmora::setHidApi(nullptr); }

    void everyCommandOverEachLink_data()
    {
        QTest::addColumn<LinkKind>("kind");
        QTest::newRow("serial") << LinkKind::Serial;
        QTest::newRow("hid") << LinkKind::Hid;
        QTest::newRow("relay") << LinkKind::Relay;
    }
    void everyCommandOverEachLink()
    {
        QFETCH(LinkKind, kind);
        trackersim::SimHidApi hid;
        SimulatedTracker t(kind, hid, L"TRK-CLI");
        QVERIFY2(t.loaded && t.started, qPrintable(t.error));
        t.device->setField(QStringLiteral("+IMEI"), 1, QStringLiteral("356938035643809"));
        t.device->setField(QStringLiteral("+TINT"), 1, QStringLiteral("40"));
        const QStringList l = link(t);
        const QString files = tmp.filePath(QTest::currentDataTag());
        QVERIFY(QDir().mkpath(files));

        // info
        CliRun r = runCli(l + QStringList{"info"});
        EXPECT_EXIT(r, 0);
        QVERIFY2(r.out.contains(QStringLiteral("TVER.1=1.0.3")), qPrintable(r.out));
        QVERIFY(r.out.contains(QStringLiteral("identity=356938035643809")));

        // get, by command field and by description, as JSON
        r = runCli(l + QStringList{"get", "TINT.1", "Смещение от UTC", "--json"});
        EXPECT_EXIT(r, 0);
        QJsonObject o = json(r.out);
        QCOMPARE(jsonValue(o, "TINT.1"), QStringLiteral("40"));
        QCOMPARE(jsonValue(o, "TZON.1"), QStringLiteral("3"));
        QCOMPARE(o.value("result").toString(), QStringLiteral("ok"));

        // set with store and read-back; a description of the simple mode names the same field
        t.device->clearReceivedCommands();
        r = runCli(l + QStringList{"set", "TINT.1=45", "Интервал на стоянке=900", "--store", "--verify"});
        EXPECT_EXIT(r, 0);
        QCOMPARE(t.device->fields("+TINT").mid(0, 2), (QStringList{"45", "900"}));
        QCOMPARE(t.device->saveCount(), 1);
        QVERIFY2(r.out.contains(QStringLiteral("TINT.1: 40 -> 45")), qPrintable(r.out));
        QVERIFY(r.out.contains(QStringLiteral("verified")));
        for (const QString& command : t.device->receivedCommands()) // one write of the command, no other
            QVERIFY2(!command.startsWith(QLatin1String("AT+TZON=7")), qPrintable(command));

        // read: JSON, and a parameter file
        r = runCli(l + QStringList{"read", "--json"});
        EXPECT_EXIT(r, 0);
        QCOMPARE(jsonValue(json(r.out), "TINT.2"), QStringLiteral("900"));
        QCOMPARE(jsonValue(json(r.out), "APNS.1"), QStringLiteral("internet"));
        const QString prms = files + QStringLiteral("/saved.prms");
        r = runCli(l + QStringList{"read", "--prms", prms});
        EXPECT_EXIT(r, 0);
        QVERIFY(QFileInfo(prms).isFile());

        // store alone
        r = runCli(l + QStringList{"store"});
        EXPECT_EXIT(r, 0);
        QCOMPARE(t.device->saveCount(), 2);

        // diff: exactly the field changed behind the file's back
        t.device->setField(QStringLiteral("+TINT"), 1, QStringLiteral("50"));
        r = runCli(l + QStringList{"diff", prms, "--json"});
        EXPECT_EXIT(r, 0);
        const QJsonArray differences = json(r.out).value("differences").toArray();
        QCOMPARE(differences.size(), 1);
        QCOMPARE(differences.first().toObject().value("name").toString(), QStringLiteral("TINT.1"));
        QCOMPARE(differences.first().toObject().value("tracker").toString(), QStringLiteral("50"));
        QCOMPARE(differences.first().toObject().value("file").toString(), QStringLiteral("45"));

        // apply with store: only the differing field is written, then stored and read back; a backup first
        t.device->clearReceivedCommands();
        const QString backups = files + QStringLiteral("/auto");
        r = runCli(l + QStringList{"apply", prms, "--store", "--verify", "--backup-dir", backups});
        EXPECT_EXIT(r, 0);
        QCOMPARE(t.device->fields("+TINT").value(0), QStringLiteral("45"));
        QCOMPARE(t.device->saveCount(), 3);
        QVERIFY2(r.out.contains(QStringLiteral("TINT.1: 50 -> 45")), qPrintable(r.out));
        QVERIFY(r.out.contains(QStringLiteral("verified")));
        QStringList writes;
        for (const QString& command : t.device->receivedCommands()) {
            // Writes only: no read, no serial handshake, no closing command of the link.
            if (command.startsWith(QLatin1String("AT+")) && !command.contains(QLatin1String("=?")) &&
                !command.startsWith(QLatin1String("AT+TEXT=")))
                writes.append(command.left(8));
        }
        QCOMPARE(writes, (QStringList{"AT+TINT=", "AT+SAVE="}));
        QCOMPARE(QDir(backups + QStringLiteral("/backups/356938035643809")).entryList(QDir::Files).size(), 1);

        // apply without store: the file as the window imports it, nothing stored
        r = runCli(l + QStringList{"apply", prms});
        EXPECT_EXIT(r, 0);
        QCOMPARE(t.device->saveCount(), 3);

        // backup
        const QString dir = files + QStringLiteral("/backup");
        r = runCli(l + QStringList{"backup", dir, "--json"});
        EXPECT_EXIT(r, 0);
        const QString backupFile = json(r.out).value("file").toString();
        QVERIFY2(QFileInfo(backupFile).isFile(), qPrintable(r.out));
        QVERIFY(backupFile.startsWith(dir + QStringLiteral("/backups/356938035643809/")));

        // sensors: decoded reports over USB HID and the relay; the serial line carries none
        t.device->setSensorIntervalMs(20);
        const QString csv = files + QStringLiteral("/sensors.csv");
        r = runCli(l + QStringList{"sensors", "--count", "3", "--csv", csv, "--answer-timeout", "3000"});
        if (kind == LinkKind::Serial) {
            EXPECT_EXIT(r, 3);
            QVERIFY(r.err.contains(QStringLiteral("no sensor report")));
        } else {
            EXPECT_EXIT(r, 0);
            QFile in(csv);
            QVERIFY(in.open(QIODevice::ReadOnly));
            const QStringList rows = QString::fromUtf8(in.readAll()).split('\n', Qt::SkipEmptyParts);
            QVERIFY(rows.size() > 3);
            QCOMPARE(rows.first(), QStringLiteral("report,field,value"));
            QVERIFY(rows.last().startsWith(QLatin1String("3,")));
            QStringList sdad = t.device->receivedCommands().filter(QStringLiteral("AT+SDAD="));
            QVERIFY(!sdad.isEmpty() && sdad.last().contains(QLatin1String(",,0,"))); // the reports stopped again
        }

        // flash: USB HID only
        const QString image = files + QStringLiteral("/image.bin");
        const QByteArray bytes = makeImage(1500, 0x2A);
        QVERIFY(writeFile(image, bytes));
        r = runCli(l + QStringList{"flash", image});
        if (kind != LinkKind::Hid) {
            EXPECT_EXIT(r, 2);
            return;
        }
        EXPECT_EXIT(r, 0);
        trackersim::HidTracker* tracker = hid.tracker(L"TRK-CLI");
        const std::vector<unsigned char> received = tracker->bootLoader().image();
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(received.data()), int(received.size())), bytes);
        QCOMPARE(tracker->bootLoader().firmwareType(), 0x2A);
    }

    // Refusals, bad values, lost links and mismatches end with their own exit codes, and a bad value
    // never reaches the tracker.
    void failuresHaveTheirExitCodes_data() { everyCommandOverEachLink_data(); }
    void failuresHaveTheirExitCodes()
    {
        QFETCH(LinkKind, kind);
        trackersim::SimHidApi hid;
        SimulatedTracker t(kind, hid, L"TRK-FAIL");
        QVERIFY2(t.loaded && t.started, qPrintable(t.error));
        const QStringList l = link(t);

        // usage: values outside the profile's limits, unknown and ambiguous names, read-only fields
        const QStringList bad{"TINT.1=4", "TINT.1=abc", "SRVA.1=9", "NOPE.1=1", "Протокол=0", "TVER.1=2", "APNS.1=a,b"};
        for (const QString& assignment : bad) {
            t.device->clearReceivedCommands();
            const CliRun r = runCli(l + QStringList{"set", assignment, "--store"});
            QVERIFY2(r.exitCode == 2, qPrintable(assignment + ": " + r.err));
            QVERIFY2(t.device->receivedCommands().isEmpty(), qPrintable(assignment));
        }

        // refused: the tracker does not take the device password
        t.device->setPassword(QStringLiteral("1111"));
        t.device->setMasterPassword(QStringLiteral("2222"));
        CliRun r = runCli(l + QStringList{"set", "TINT.1=46", "--store", "--json"});
        EXPECT_EXIT(r, 1);
        QCOMPARE(json(r.out).value("result").toString(), QStringLiteral("refused"));
        QVERIFY(!json(r.out).contains("changed"));
        QVERIFY2(r.err.contains(QStringLiteral("AT+TINT=****")), qPrintable(r.err));
        QCOMPARE(t.device->saveCount(), 0);

        // the password from the environment, and an option stronger than the environment
        QProcessEnvironment env;
        env.insert(QStringLiteral("VELMORA_PASSWORD"), QStringLiteral("1111"));
        r = runCli(l + QStringList{"set", "TINT.1=47", "--store"}, env);
        EXPECT_EXIT(r, 0);
        r = runCli(l + QStringList{"set", "TINT.1=48", "--password", "9999"}, env);
        EXPECT_EXIT(r, 1);
        // and from a settings file
        const QString ini = tmp.filePath(QStringLiteral("passwords.ini"));
        QVERIFY(writeFile(ini, "[PASSW]\nPasswordDevice=1111\nPasswordMaster=2222\n"));
        r = runCli(l + QStringList{"set", "TINT.1=49", "--store", "--settings", ini, "--verbose"});
        EXPECT_EXIT(r, 0);
        QCOMPARE(t.device->fields("+TINT").value(0), QStringLiteral("49"));
        // the verbose log shows the commands, never a password
        QVERIFY2(r.err.contains(QStringLiteral("Send: AT+TINT=****,49,")), qPrintable(r.err));
        QVERIFY(!r.err.contains(QStringLiteral("1111")) && !r.out.contains(QStringLiteral("1111")));
        t.device->setPassword(QStringLiteral("7395"));
        t.device->setMasterPassword(QStringLiteral("7395"));

        // mismatch: the tracker answers the write but keeps its old value
        t.device->keepFieldSilently(QStringLiteral("+TINT"), 2);
        const QString prms = tmp.filePath(QStringLiteral("mismatch-%1.prms").arg(QTest::currentDataTag()));
        QVERIFY(writeFile(prms, "+RESP:TINT,49,1200,15,"));
        r = runCli(l + QStringList{"apply", prms, "--store", "--verify", "--json"});
        EXPECT_EXIT(r, 4);
        const QJsonArray mismatches = json(r.out).value("mismatches").toArray();
        QCOMPARE(mismatches.size(), 1);
        QCOMPARE(mismatches.first().toObject().value("name").toString(), QStringLiteral("TINT.2"));
        QCOMPARE(mismatches.first().toObject().value("written").toString(), QStringLiteral("1200"));
        r = runCli(l + QStringList{"set", "TINT.2=1300", "--store", "--verify"});
        EXPECT_EXIT(r, 4);
        QVERIFY2(r.out.contains(QStringLiteral("TINT.2: written 1300, read back")), qPrintable(r.out));
        t.device->clearKeptFields();

        // link failure: the tracker goes silent
        t.device->injectFault(trackersim::Fault::DropAnswer, 1000);
        r = runCli(l + QStringList{"get", "TINT.1", "--answer-timeout", "1500"});
        EXPECT_EXIT(r, 3);
        t.device->clearFaults();
    }

    void linkAndUsageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("no link") << QStringList{"info"} << 2;
        QTest::newRow("two links") << QStringList{"--serial", "/dev/null", "--hid", "info"} << 2;
        QTest::newRow("unknown command") << QStringList{"--serial", "/dev/null", "frobnicate"} << 2;
        QTest::newRow("unknown option") << QStringList{"--serial", "/dev/null", "--secret=7395", "info"} << 2;
        QTest::newRow("relay without id")
            << QStringList{"--relay", "127.0.0.1:1", "--socket-password", "x", "info"} << 2;
        QTest::newRow("missing file") << QStringList{"--serial", "/dev/null", "apply", "/nonexistent.prms"} << 2;
        QTest::newRow("flash over serial") << QStringList{"--serial", "/dev/null", "flash", "/dev/null"} << 2;
        QTest::newRow("no such port") << QStringList{"--serial", "/nonexistent/tty", "info"} << 3;
        QTest::newRow("no relay") << QStringList{"--relay",           "127.0.0.1:1", "--tracker-id", "1",
                                                 "--socket-password", "x",           "info"}
                                  << 3;
        QTest::newRow("help") << QStringList{"--help"} << 0;
    }
    void linkAndUsageErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        const CliRun r = runCli(QStringList{"--profile", samplePath(), "--settings", settingsFile} + arguments);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY(!r.err.contains(QStringLiteral("7395"))); // an unknown option's value is never echoed
    }

    void helpDocumentsTheExitCodes()
    {
        const CliRun r = runCli({"--help"});
        for (const char* line : {"0  done", "1  refused", "2  usage", "3  link failure", "4  verification mismatch"})
            QVERIFY2(r.out.contains(QLatin1String(line)), line);
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
