// Comparing parameter files with the tracker and with each other, verifying what a run wrote, and the
// backups before every change: the comparison and the backup folder alone, then the session against the
// simulated tracker over the serial link. Runs under QCoreApplication; no widget is linked.
#include "engine/backups.h"
#include "engine/paramcompare.h"
#include "engine/profilefields.h"
#include "engine/session.h"
#include "profile/trackerconfig.h"
#include "profile/trackerconfigreader.h"
#include "tests/engine/simtracker.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Lets QVariant hold RunOutcome, so lastOutcome can unpack it from a spy argument with
// value<RunOutcome>().
Q_DECLARE_METATYPE(RunOutcome)

using namespace sessiontest;

namespace
{

// prepareProfile runs only when the reader returned a config and reported no error, so a failed
// read hands back null or an unprepared config.
std::unique_ptr<TrackerConfig> sampleProfile()
{
    TrackerConfigReader reader(samplePath());
    std::unique_ptr<TrackerConfig> config = reader.takeConfig();
    if (config && !reader.hasError)
        profilefields::prepareProfile(*config, 10);
    return config;
}

// Keys are kept in the order the comparison reports them, so the tests also check order.
QStringList keysOf(const QVector<paramcompare::Difference>& differences)
{
    QStringList keys;
    for (const paramcompare::Difference& d : differences)
        keys.append(d.key);
    return keys;
}

QStringList keysOf(const QVector<paramcompare::UnlistedField>& fields)
{
    QStringList keys;
    for (const paramcompare::UnlistedField& f : fields)
        keys.append(f.key);
    return keys;
}

// Returns true only when the file opened and every UTF-8 byte was written.
bool writeText(const QString& path, const QString& text)
{
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(text.toUtf8()) == text.toUtf8().size();
}

// Reads the first argument of the spy's last emission. Callers must wait for at least one emission
// first, because last() needs a non-empty list.
RunOutcome lastOutcome(const QSignalSpy& ended)
{
    return ended.last().first().value<RunOutcome>();
}

} // namespace

class TestCompare : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qRegisterMetaType<RunOutcome>();
        // QVERIFY2 prints the sample path when the profile file is missing, before any test reads
        // it.
        QVERIFY2(QFileInfo(samplePath()).isFile(), qPrintable(samplePath()));
    }

    // --- two files, no tracker ---

    void compareFiles_data()
    {
        // Each row compares the second file's lines with the first and lists the keys
        // "<command>,p<n>" that differ and those that cannot be written.
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QStringList>("second");
        QTest::addColumn<QStringList>("differences");
        QTest::addColumn<QStringList>("unlisted");

        const QStringList base{"+RESP:APNS,internet,user,pw,", "+RESP:TINT,30,600,15,"};
        QTest::newRow("same") << base << base << QStringList() << QStringList();
        QTest::newRow("one field") << base << QStringList{"+RESP:APNS,internet,user,pw,", "+RESP:TINT,30,900,15,"}
                                   << QStringList{"+TINT,p2"} << QStringList();
        // An empty field was not stored: it changes nothing.
        QTest::newRow("empty field") << base << QStringList{"+RESP:APNS,,other,,"} << QStringList{"+APNS,p2"}
                                     << QStringList();
        // A field the first file lacks differs from nothing.
        QTest::newRow("new command") << base << QStringList{"+RESP:ROAM,1,"} << QStringList{"+ROAM,p1"}
                                     << QStringList();
        // Unknown commands, read-only fields and commands without stored values are listed apart.
        QTest::newRow("unlisted") << base << QStringList{"+RESP:ZZZZ,1,2,", "+RESP:IMEI,123,", "+RESP:TINT,31,"}
                                  << QStringList{"+TINT,p1"} << QStringList{"+ZZZZ,p1", "+ZZZZ,p2", "+IMEI,p1"};
        // The trailing "\r" is stripped, and "hello" and the empty line are not answers. Only the
        // stored 600 against 601 remains as a difference.
        QTest::newRow("line ends and junk")
            << base << QStringList{"+RESP:TINT,30,601,15,\r", "hello", ""} << QStringList{"+TINT,p2"} << QStringList();
    }
    void compareFiles()
    {
        QFETCH(QStringList, first);
        QFETCH(QStringList, second);
        QFETCH(QStringList, differences);
        QFETCH(QStringList, unlisted);
        const std::unique_ptr<TrackerConfig> profile = sampleProfile();
        QVERIFY(profile);
        // The catalog is built from the prepared profile and tells the comparison which fields it
        // knows, how to caption them and which can be written.
        const paramcompare::FieldCatalog catalog(profile.get());
        const paramcompare::Comparison c = paramcompare::compareFiles(catalog, first, second);
        QCOMPARE(keysOf(c.differences), differences);
        QCOMPARE(keysOf(c.unlisted), unlisted);
    }

    void differenceShowsCaptionsAndOptionTexts()
    {
        const std::unique_ptr<TrackerConfig> profile = sampleProfile();
        const paramcompare::FieldCatalog catalog(profile.get());
        const paramcompare::Comparison c =
            paramcompare::compareFiles(catalog, {"+RESP:SRVA,0,host,20300,"}, {"+RESP:SRVA,1,host,20301,"});
        // Only p1 (0 against 1) and p3 (20300 against 20301) differ; "host" is the same in both.
        QCOMPARE(c.differences.size(), 2);
        const paramcompare::Difference& protocol = c.differences.at(0);
        QCOMPARE(protocol.key, QStringLiteral("+SRVA,p1"));
        QCOMPARE(protocol.command, QStringLiteral("+SRVA"));
        QCOMPARE(protocol.caption, QStringLiteral("Протокол"));
        QCOMPARE(protocol.current, QStringLiteral("0"));
        QCOMPARE(protocol.file, QStringLiteral("1"));
        // A list shows its options' captions, a number its value.
        QVERIFY(protocol.currentShown != protocol.current);
        QVERIFY(protocol.fileShown != protocol.file);
        QVERIFY(!protocol.fileShown.isEmpty());
        QCOMPARE(c.differences.at(1).fileShown, QStringLiteral("20301"));

        // The chosen ones as lines: only their fields filled, one line per command.
        QCOMPARE(paramcompare::chosenLines(catalog, c, {"+SRVA,p3"}), QStringList{"+RESP:SRVA,,,20301,"});
        // Two chosen fields of one command share one line, with every other field left empty.
        QCOMPARE(paramcompare::chosenLines(catalog, c, {"+SRVA,p1", "+SRVA,p3"}), QStringList{"+RESP:SRVA,1,,20301,"});
        // A key that is not a difference produces no line at all.
        QCOMPARE(paramcompare::chosenLines(catalog, c, {"+ZZZZ,p1"}), QStringList());
    }

    // --- the backup folder ---

    void backupsKeepTheNewestTwenty()
    {
        QTemporaryDir tmp;
        const QDateTime start(QDate(2026, 12, 1), QTime(10, 0));
        // Twenty-five backups one second apart for one port. The newest is first (+24 s) and the
        // oldest kept is +5 s, so with keepPerTracker at 20, backups 0 to 4 are removed.
        for (int i = 0; i < 25; ++i) {
            QString error;
            const QString path =
                backups::writeBackup(tmp.path(), QStringLiteral("/dev/pts/7"), QStringLiteral("+RESP:TINT,%1,").arg(i),
                                     start.addSecs(i), &error);
            QVERIFY2(!path.isEmpty(), qPrintable(error));
            // The port's slashes become underscores in the folder name, so "/dev/pts/7" is stored
            // under "_dev_pts_7".
            QVERIFY(path.startsWith(tmp.path() + QStringLiteral("/backups/_dev_pts_7/")));
        }
        // Another identity gets its own folder and does not count against this tracker's limit, so
        // listAllBackups sees 20 + 1.
        backups::writeBackup(tmp.path(), QStringLiteral("other"), QStringLiteral("+RESP:TINT,1,"), start);
        const QVector<backups::BackupFile> files = backups::listBackups(tmp.path(), QStringLiteral("/dev/pts/7"));
        QCOMPARE(files.size(), backups::keepPerTracker);
        QCOMPARE(files.first().time, start.addSecs(24));
        QCOMPARE(files.last().time, start.addSecs(5));
        QStringList lines;
        QVERIFY(ParameterSession::readParamFile(files.first().path, &lines));
        QCOMPARE(lines, QStringList{"+RESP:TINT,24,"});
        QCOMPARE(backups::listAllBackups(tmp.path()).size(), backups::keepPerTracker + 1);
        // Two backups within the same millisecond both stay.
        backups::writeBackup(tmp.path(), QStringLiteral("same"), QStringLiteral("+RESP:TINT,1,"), start);
        backups::writeBackup(tmp.path(), QStringLiteral("same"), QStringLiteral("+RESP:TINT,2,"), start);
        QCOMPARE(backups::listBackups(tmp.path(), QStringLiteral("same")).size(), 2);
        QCOMPARE(backups::safeIdentity(QStringLiteral("..")), QStringLiteral("_.")); // no parent folder
        // An empty identity still yields a folder name.
        QCOMPARE(backups::safeIdentity(QString()), QStringLiteral("unknown"));
    }

    // --- against the simulated tracker ---

    void comparisonWritesOnlyTheChosenFields()
    {
        QTemporaryDir tmp;
        trackersim::SimHidApi hid;
        SimulatedTracker tracker(LinkKind::Serial, hid, L"TRK");
        QVERIFY2(tracker.loaded && tracker.started, qPrintable(tracker.error));
        ParameterSession session;
        QSignalSpy ended(&session, &ParameterSession::runEnded);
        QVERIFY(session.connectTracker(samplePath(), LinkKind::Serial, tracker.settings));
        QTRY_VERIFY_WITH_TIMEOUT(idle(session), waitMs);

        // The tracker: APN "internet", intervals 30/600/15. The file changes APN, the moving interval and
        // the protocol, keeps the stop interval, and carries lines that must never be written.
        const QStringList file{"+RESP:APNS,apn.file,,,", "+RESP:TINT,45,600,15,", "+RESP:SRVA,1,,,", "+RESP:ZZZZ,9,",
                               "+RESP:IMEI,111,"};
        // compareWithFile compares the file against the values the session read at connect and
        // returns at once. Empty file fields, and TINT p2 and p3 which equal the tracker's, are
        // not differences. ZZZZ and IMEI are unlisted.
        const paramcompare::Comparison c = session.compareWithFile(file);
        QCOMPARE(keysOf(c.differences), (QStringList{"+APNS,p1", "+TINT,p1", "+SRVA,p1"}));
        QCOMPARE(c.differences.at(1).current, QStringLiteral("30"));
        QCOMPARE(c.differences.at(1).file, QStringLiteral("45"));
        QCOMPARE(keysOf(c.unlisted), (QStringList{"+ZZZZ,p1", "+IMEI,p1"}));
        QCOMPARE(session.values().value("+APNS,p1"), QStringLiteral("internet")); // comparing changes nothing

        tracker.device->clearReceivedCommands();
        ended.clear();
        // writeChosen returns the count it queued. "+ZZZZ,p1" is not a difference, so it is
        // skipped. The APNS difference was not chosen.
        QCOMPARE(session.writeChosen(c, {"+TINT,p1", "+SRVA,p1", "+ZZZZ,p1"}), 2);
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, waitMs);
        const RunOutcome outcome = lastOutcome(ended);
        QCOMPARE(outcome.kind, RunOutcome::Compare);
        QVERIFY(outcome.succeeded());
        QCOMPARE(outcome.verification.state, StoreVerification::Verified);
        // checked is 2 because both written fields were read back after the store.
        QCOMPARE(outcome.verification.checked, 2);
        QCOMPARE(tracker.device->fields("+TINT"), (QStringList{"45", "600", "15"}));
        QCOMPARE(tracker.device->fields("+SRVA").value(0), QStringLiteral("1"));
        QCOMPARE(tracker.device->fields("+APNS").value(0), QStringLiteral("internet"));
        QCOMPARE(tracker.device->saveCount(), 1);
        const QStringList sent = tracker.device->receivedCommands();
        // Each write carries the chosen field's new value. The checks below make sure the unchosen
        // APNS, the unknown ZZZZ and the unwritable IMEI never reached the device.
        QVERIFY(sent.contains(QStringLiteral("AT+TINT=7395,45,")));
        QVERIFY(sent.contains(QStringLiteral("AT+SRVA=7395,1,")));
        QVERIFY(!sent.join('\n').contains(QLatin1String("ZZZZ")));
        QVERIFY(!sent.join('\n').contains(QLatin1String("AT+APNS=")));
        QVERIFY(!sent.join('\n').contains(QLatin1String("AT+IMEI=")));
        // Store, then the read-back.
        QVERIFY(sent.indexOf(QStringLiteral("AT+SAVE=7395")) < sent.lastIndexOf(QStringLiteral("AT+TINT=?")));
        // The read-back updates the session's values to what the tracker now holds.
        QCOMPARE(session.values().value("+TINT,p1"), QStringLiteral("45"));
        session.disconnectTracker();
    }

    void verificationCatchesASilentlyKeptField_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("comparison") << QStringLiteral("comparison");
        QTest::newRow("save") << QStringLiteral("save");
        QTest::newRow("import") << QStringLiteral("import");
    }
    void verificationCatchesASilentlyKeptField()
    {
        QFETCH(QString, how);
        QTemporaryDir tmp;
        trackersim::SimHidApi hid;
        SimulatedTracker tracker(LinkKind::Serial, hid, L"TRK");
        QVERIFY2(tracker.loaded && tracker.started, qPrintable(tracker.error));
        // The device answers writes to position 1 of +TINT without error but keeps its old value
        // of 30.
        tracker.device->keepFieldSilently(QStringLiteral("+TINT"), 1);
        ParameterSession session;
        QSignalSpy ended(&session, &ParameterSession::runEnded);
        QVERIFY(session.connectTracker(samplePath(), LinkKind::Serial, tracker.settings));
        QTRY_VERIFY_WITH_TIMEOUT(idle(session), waitMs);

        ended.clear();
        if (how == QLatin1String("comparison")) {
            const paramcompare::Comparison c = session.compareWithFile({"+RESP:TINT,45,700,,"});
            // Only TINT p1 (45 against 30) and p2 (700 against 600) differ, and both belong to one
            // command, so the count is 1.
            QCOMPARE(session.writeChosen(c, keysOf(c.differences)), 1);
        } else if (how == QLatin1String("save")) {
            // The simple page's moving interval and stop interval are stand-alone parameters.
            session.setValue(QStringLiteral("+TINT,p1"), QStringLiteral("45"));
            session.setValue(QStringLiteral("+TINT,p2"), QStringLiteral("700"));
            session.saveSimple();
        } else {
            const QString path = tmp.filePath(QStringLiteral("f.prms"));
            QVERIFY(writeText(path, QStringLiteral("+RESP:TINT,45,700,15,")));
            session.sendFile(session.loadFile(path));
        }
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, waitMs);
        const RunOutcome outcome = lastOutcome(ended);
        // The tracker answered every write without an error ...
        QVERIFY(outcome.succeeded());
        // ... but the read-back shows the moving interval it kept.
        QCOMPARE(outcome.verification.state, StoreVerification::Mismatched);
        QCOMPARE(outcome.verification.mismatches.size(), 1);
        const FieldMismatch& m = outcome.verification.mismatches.first();
        QCOMPARE(m.key, QStringLiteral("+TINT,p1"));
        QCOMPARE(m.caption, QStringLiteral("В движении")); // the expert mode's caption
        QCOMPARE(m.written, QStringLiteral("45"));
        QCOMPARE(m.readBack, QStringLiteral("30"));
        QVERIFY(m.answered);
        // fields() is zero-based, so value(1) is p2. It took 700, which proves that only the kept
        // field mismatched.
        QCOMPARE(tracker.device->fields("+TINT").value(1), QStringLiteral("700"));
        // The session now shows what the tracker holds.
        QCOMPARE(session.values().value("+TINT,p1"), QStringLiteral("30"));
        session.disconnectTracker();
    }

    void verificationCanBeTurnedOff()
    {
        trackersim::SimHidApi hid;
        SimulatedTracker tracker(LinkKind::Serial, hid, L"TRK");
        QVERIFY2(tracker.loaded && tracker.started, qPrintable(tracker.error));
        tracker.device->keepFieldSilently(QStringLiteral("+TINT"), 1);
        ParameterSession session;
        SessionSettings settings;
        // With verifyStore off, no read-back follows the store, so the outcome reports NotChecked.
        settings.verifyStore = false;
        session.setSettings(settings);
        QSignalSpy ended(&session, &ParameterSession::runEnded);
        QVERIFY(session.connectTracker(samplePath(), LinkKind::Serial, tracker.settings));
        QTRY_VERIFY_WITH_TIMEOUT(idle(session), waitMs);
        ended.clear();
        tracker.device->clearReceivedCommands();
        const paramcompare::Comparison c = session.compareWithFile({"+RESP:TINT,45,,,"});
        QCOMPARE(session.writeChosen(c, keysOf(c.differences)), 1);
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, waitMs);
        QCOMPARE(lastOutcome(ended).verification.state, StoreVerification::NotChecked);
        // The received list was cleared after connecting, so any "AT+TINT=?" found here would have
        // come from this run.
        QVERIFY(!tracker.device->receivedCommands().contains(QStringLiteral("AT+TINT=?")));
        session.disconnectTracker();
    }

    void backupBeforeImportRestoresThroughTheComparison()
    {
        QTemporaryDir tmp;
        trackersim::SimHidApi hid;
        SimulatedTracker tracker(LinkKind::Serial, hid, L"TRK");
        QVERIFY2(tracker.loaded && tracker.started, qPrintable(tracker.error));
        const QString imei = QStringLiteral("866001234567890");
        // Setting the IMEI before connecting makes it the tracker identity, so backups go into a
        // folder named after it.
        tracker.device->setField(QStringLiteral("+IMEI"), 1, imei);
        tracker.device->setField(QStringLiteral("+APNS"), 1, QStringLiteral("apn.before"));
        ParameterSession session;
        SessionSettings settings;
        settings.backupFolder = tmp.path();
        session.setSettings(settings);
        QSignalSpy ended(&session, &ParameterSession::runEnded);
        QSignalSpy backedUp(&session, &ParameterSession::backupWritten);
        QVERIFY(session.connectTracker(samplePath(), LinkKind::Serial, tracker.settings));
        QTRY_VERIFY_WITH_TIMEOUT(idle(session), waitMs);
        QCOMPARE(session.trackerIdentity(), imei);
        QVERIFY(session.trackerBackups().isEmpty());

        const QString path = tmp.filePath(QStringLiteral("import.prms"));
        QVERIFY(writeText(path, QStringLiteral("+RESP:APNS,apn.file,,,\r\n+RESP:TINT,45,,,")));
        const ParamFileLoad load = session.loadFile(path);
        tracker.device->clearReceivedCommands();
        ended.clear();
        session.sendFile(load);
        // The backup is written before anything leaves for the tracker, from the values as read (not the
        // file's values, which loading put into the session).
        QCOMPARE(backedUp.count(), 1);
        // The count is checked right after sendFile without waiting, so the backup is written
        // before sendFile returns.
        const QString backup = backedUp.first().first().toString();
        QCOMPARE(QFileInfo(backup).dir().dirName(), imei);
        QCOMPARE(QFileInfo(backup).dir().absolutePath(), QDir(tmp.path()).filePath("backups/" + imei));
        QStringList lines;
        QVERIFY(ParameterSession::readParamFile(backup, &lines));
        // The backup holds the value the tracker had when read, not the file's "apn.file".
        QVERIFY2(lines.contains(QStringLiteral("+RESP:APNS,apn.before,,,")), qPrintable(lines.join('|')));
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, waitMs);
        QCOMPARE(tracker.device->fields("+APNS").value(0), QStringLiteral("apn.file"));
        QCOMPARE(tracker.device->fields("+TINT").value(0), QStringLiteral("45"));

        // Restore: the backup listed, compared with the tracker, every difference written back.
        const QVector<backups::BackupFile> list = session.trackerBackups();
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().path, backup);
        const paramcompare::Comparison c = session.compareWithFile(lines);
        // TINT p2 and p3 are the same in the backup and on the tracker, so only APNS p1 and TINT
        // p1 differ.
        QCOMPARE(keysOf(c.differences), (QStringList{"+APNS,p1", "+TINT,p1"}));
        ended.clear();
        QCOMPARE(session.writeChosen(c, keysOf(c.differences)), 2);
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, waitMs);
        QCOMPARE(lastOutcome(ended).verification.state, StoreVerification::Verified);
        QCOMPARE(tracker.device->fields("+APNS").value(0), QStringLiteral("apn.before"));
        QCOMPARE(tracker.device->fields("+TINT").value(0), QStringLiteral("30"));
        // The restore, a change too, was backed up first.
        QCOMPARE(backedUp.count(), 2);
        QCOMPARE(session.trackerBackups().size(), 2);
        session.disconnectTracker();
    }

    void backupNamedByTheConnectionWithoutIdentity()
    {
        QTemporaryDir tmp;
        trackersim::SimHidApi hid;
        SimulatedTracker tracker(LinkKind::Serial, hid, L"TRK");
        QVERIFY2(tracker.loaded && tracker.started, qPrintable(tracker.error));
        ParameterSession session;
        SessionSettings settings;
        settings.backupFolder = tmp.path();
        session.setSettings(settings);
        QSignalSpy backedUp(&session, &ParameterSession::backupWritten);
        QVERIFY(session.connectTracker(samplePath(), LinkKind::Serial, tracker.settings));
        QTRY_VERIFY_WITH_TIMEOUT(idle(session), waitMs);
        // Without an IMEI the identity falls back to the port name, and the folder name goes
        // through safeIdentity.
        QCOMPARE(session.trackerIdentity(), tracker.settings.portName);
        // The store command alone changes no value and backs up nothing; a firmware upload backs up.
        session.store();
        QTRY_VERIFY_WITH_TIMEOUT(idle(session), waitMs);
        QCOMPARE(backedUp.count(), 0);
        session.setUploading(true);
        // setUploading(true) writes its backup before returning, as the count without a wait
        // shows.
        QCOMPARE(backedUp.count(), 1);
        QCOMPARE(QFileInfo(backedUp.first().first().toString()).dir().dirName(),
                 backups::safeIdentity(tracker.settings.portName));
        session.setUploading(false);
        session.disconnectTracker();
    }
};

QTEST_GUILESS_MAIN(TestCompare)
#include "tst_compare.moc"
