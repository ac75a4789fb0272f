// The parameter session without a window, against the simulated tracker over each link: it reads every
// value, writes one command, stores, saves a parameter file, and sends that file to a second tracker,
// which then reads back what the first one held. Runs under QCoreApplication; no widget is linked.
#include "engine/session.h"
#include "tests/engine/simtracker.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(RunOutcome)
Q_DECLARE_METATYPE(LinkKind)
Q_DECLARE_METATYPE(QVector<commandtext::TableRow>)
Q_DECLARE_METATYPE(QVector<velmora::SensorLabelText>)

using namespace sessiontest;

class TestSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qRegisterMetaType<RunOutcome>();
        qRegisterMetaType<QVector<commandtext::TableRow>>();
        qRegisterMetaType<QVector<velmora::SensorLabelText>>();
        QVERIFY2(QFileInfo(samplePath()).isFile(), qPrintable(samplePath()));
    }
    void cleanup() { velmora::setHidApi(nullptr); }

    void readWriteStoreSaveAndImport_data()
    {
        QTest::addColumn<LinkKind>("kind");
        QTest::newRow("serial") << LinkKind::Serial;
        QTest::newRow("hid") << LinkKind::Hid;
        QTest::newRow("relay") << LinkKind::Relay;
    }
    void readWriteStoreSaveAndImport()
    {
        QFETCH(LinkKind, kind);
        QTemporaryDir tmp;
        trackersim::SimHidApi hid;
        const QString file = tmp.filePath(QStringLiteral("first.prms"));

        SimulatedTracker first(kind, hid, L"TRK-FIRST");
        QVERIFY2(first.loaded && first.started, qPrintable(first.error));
        first.device->setField(QStringLiteral("+APNS"), 1, QStringLiteral("apn.first"));
        first.device->setField(QStringLiteral("+TINT"), 1, QStringLiteral("45"));
        {
            ParameterSession session;
            QSignalSpy ended(&session, &ParameterSession::runEnded);
            QSignalSpy log(&session, &ParameterSession::logLine);
            QVERIFY(session.connectTracker(samplePath(), kind, first.settings));
            QTRY_VERIFY_WITH_TIMEOUT(idle(session), waitMs);
            // Read all: the tracker's values, the version query first.
            QCOMPARE(session.values().value("+APNS,p1"), QStringLiteral("apn.first"));
            QCOMPARE(session.values().value("+TINT,p1"), QStringLiteral("45"));
            QCOMPARE(session.values().origin("+TINT,p1"), ParameterValues::Origin::Read);
            QVERIFY(first.device->receivedCommands().contains(QStringLiteral("AT+TVER=?")));
            QVERIFY(session.values().writtenNotStored().isEmpty());

            // Write one command element.
            session.setValue(QStringLiteral("+APNS,p1"), QStringLiteral("apn.written"));
            QVERIFY(session.writeCommand(QStringLiteral("+APNS")));
            QTRY_VERIFY_WITH_TIMEOUT(idle(session), waitMs);
            QCOMPARE(first.device->fields("+APNS").value(0), QStringLiteral("apn.written"));
            QVERIFY(session.values().writtenNotStored().contains(QStringLiteral("+APNS,p1")));

            // Store.
            ended.clear();
            session.store();
            QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, waitMs);
            const RunOutcome stored = ended.first().first().value<RunOutcome>();
            QCOMPARE(stored.kind, RunOutcome::Save);
            QVERIFY(stored.succeeded());
            QCOMPARE(first.device->saveCount(), 1);
            QVERIFY(session.values().writtenNotStored().isEmpty());

            // Save the file; no line of the log shows a password.
            QString error;
            QVERIFY2(session.saveFile(file, &error), qPrintable(error));
            for (const QList<QVariant>& line : qAsConst(log))
                QVERIFY2(!line.first().toString().contains(QLatin1String("=7395")),
                         qPrintable(line.first().toString()));

            session.disconnectTracker();
            QCOMPARE(session.state(), SessionState::Disconnected);
            QVERIFY(!session.profile());
        }

        // A second tracker, still at its defaults, gets the file.
        SimulatedTracker second(kind, hid, L"TRK-SECOND");
        QVERIFY2(second.loaded && second.started, qPrintable(second.error));
        ParameterSession session;
        QSignalSpy ended(&session, &ParameterSession::runEnded);
        QVERIFY(session.connectTracker(samplePath(), kind, second.settings));
        QTRY_VERIFY_WITH_TIMEOUT(idle(session), waitMs);
        QCOMPARE(session.values().value("+APNS,p1"), QStringLiteral("internet"));

        const ParamFileLoad load = session.loadFile(file);
        QVERIFY(load.opened);
        QVERIFY(!load.sendable.isEmpty());
        QCOMPARE(load.skippedCommands, QStringList());
        QCOMPARE(session.values().value("+APNS,p1"), QStringLiteral("apn.written"));
        ended.clear();
        QCOMPARE(session.sendFile(load), load.sendable.size());
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, waitMs);
        const RunOutcome imported = ended.first().first().value<RunOutcome>();
        QCOMPARE(imported.kind, RunOutcome::Import);
        QVERIFY(imported.succeeded());
        QCOMPARE(second.device->fields("+APNS").value(0), QStringLiteral("apn.written"));
        QCOMPARE(second.device->fields("+TINT").value(0), QStringLiteral("45"));
        // The import writes but does not store.
        QCOMPARE(second.device->saveCount(), 0);
        QVERIFY(session.values().writtenNotStored().contains(QStringLiteral("+APNS,p1")));

        // Read back.
        second.device->clearReceivedCommands();
        session.readAll();
        QTRY_VERIFY_WITH_TIMEOUT(idle(session), waitMs);
        QVERIFY(second.device->receivedCommands().contains(QStringLiteral("AT+APNS=?")));
        QCOMPARE(session.values().value("+APNS,p1"), QStringLiteral("apn.written"));
        QCOMPARE(session.values().value("+TINT,p1"), QStringLiteral("45"));
        session.disconnectTracker();
    }

    // The link goes while the store command is under way: the session says which command was not
    // completed and which written values the tracker has not stored.
    void lostLinkReportsUnstoredWrites_data() { readWriteStoreSaveAndImport_data(); }
    void lostLinkReportsUnstoredWrites()
    {
        QFETCH(LinkKind, kind);
        trackersim::SimHidApi hid;
        SimulatedTracker tracker(kind, hid, L"TRK-LOST");
        QVERIFY2(tracker.loaded && tracker.started, qPrintable(tracker.error));
        ParameterSession session;
        QSignalSpy lost(&session, &ParameterSession::connectionLost);
        QSignalSpy ended(&session, &ParameterSession::runEnded);
        QVERIFY(session.connectTracker(samplePath(), kind, tracker.settings));
        QTRY_VERIFY_WITH_TIMEOUT(idle(session), waitMs);
        session.setValue(QStringLiteral("+APNS,p1"), QStringLiteral("apn.lost"));
        QVERIFY(session.writeCommand(QStringLiteral("+APNS")));
        QTRY_VERIFY_WITH_TIMEOUT(idle(session), waitMs);
        ended.clear();

        tracker.device->injectFault(trackersim::Fault::CloseLink, 1, QStringLiteral("AT+SAVE"));
        session.store();
        QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, waitMs);
        QCOMPARE(lost.first().at(0).toString(), QStringLiteral("AT+SAVE=****"));
        // "Установить" writes every field of the command.
        QCOMPARE(lost.first().at(1).toStringList(), (QStringList{"+APNS,p1", "+APNS,p2", "+APNS,p3"}));
        QCOMPARE(session.state(), SessionState::Disconnected);
        QCOMPARE(ended.count(), 0); // the run went with the link; it is not reported as finished
    }

    // The tracker refuses the store command (wrong device password): the user is asked, and after Ignore
    // the run ends at once and reports the refused command.
    void refusedStoreIsReportedAsFailure_data() { readWriteStoreSaveAndImport_data(); }
    void refusedStoreIsReportedAsFailure()
    {
        QFETCH(LinkKind, kind);
        trackersim::SimHidApi hid;
        SimulatedTracker tracker(kind, hid, L"TRK-REFUSE");
        QVERIFY2(tracker.loaded && tracker.started, qPrintable(tracker.error));
        tracker.device->setPassword(QStringLiteral("1111"));
        tracker.device->setMasterPassword(QStringLiteral("2222"));
        ParameterSession session;
        QSignalSpy ended(&session, &ParameterSession::runEnded);
        QSignalSpy refused(&session, &ParameterSession::commandRefused);
        QVERIFY(session.connectTracker(samplePath(), kind, tracker.settings));
        QTRY_VERIFY_WITH_TIMEOUT(idle(session) || refused.count() > 0, waitMs);
        QCOMPARE(refused.count(), 0); // reads need no password
        ended.clear();

        session.store();
        QTRY_COMPARE_WITH_TIMEOUT(refused.count(), 1, waitMs);
        QCOMPARE(refused.first().at(0).toString(), QStringLiteral("AT+SAVE=****"));
        QCOMPARE(ended.count(), 0);
        session.answerRefusal(CommandRunner::Decision::Ignore);
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, waitMs);
        const RunOutcome outcome = ended.first().first().value<RunOutcome>();
        QVERIFY(!outcome.succeeded());
        QCOMPARE(outcome.failures().size(), 1);
        QCOMPARE(outcome.failures().first().result, CommandOutcome::Ignored);
        QCOMPARE(outcome.failures().first().command, QStringLiteral("AT+SAVE=****"));
        QCOMPARE(tracker.device->saveCount(), 0);
        session.disconnectTracker();
    }

    // Table rows of a table command and the decoded sensor reports reach the session's client.
    void tableRowsAndSensorValues_data() { readWriteStoreSaveAndImport_data(); }
    void tableRowsAndSensorValues()
    {
        QFETCH(LinkKind, kind);
        trackersim::SimHidApi hid;
        SimulatedTracker tracker(kind, hid, L"TRK-SENSORS");
        QVERIFY2(tracker.loaded && tracker.started, qPrintable(tracker.error));
        tracker.device->setTableRows(QStringLiteral("+GEOF"),
                                     {{"1", "55.75", "37.61", "300"}, {"2", "59.93", "30.33", "500"}});
        tracker.device->setSensorIntervalMs(20); // many blocks while the test waits, not a pace it relies on
        ParameterSession session;
        QSignalSpy rows(&session, &ParameterSession::tableRows);
        QSignalSpy sensors(&session, &ParameterSession::sensorValues);
        QVERIFY(session.connectTracker(samplePath(), kind, tracker.settings));
        QTRY_VERIFY_WITH_TIMEOUT(idle(session), waitMs);
        QVERIFY(session.readCommand(QStringLiteral("+GEOF")));
        QTRY_VERIFY_WITH_TIMEOUT(!rows.isEmpty(), waitMs);
        const auto table = rows.last().first().value<QVector<commandtext::TableRow>>();
        QCOMPARE(table.size(), 2);
        QCOMPARE(table.at(1).key, QStringLiteral("+GEOF"));
        QCOMPARE(table.at(1).row, 1);
        QCOMPARE(table.at(1).cells, (QStringList{"2", "59.93", "30.33", "500"}));

        // Sensor reports come over USB HID and the relay; the serial line carries none.
        if (kind == LinkKind::Serial) {
            session.disconnectTracker();
            return;
        }
        session.requestSensors();
        QTRY_VERIFY_WITH_TIMEOUT(!sensors.isEmpty(), waitMs);
        const auto cells = sensors.last().first().value<QVector<velmora::SensorLabelText>>();
        QVERIFY(!cells.isEmpty());
        QVERIFY(!cells.first().field.isEmpty());
        const QString mode = kind == LinkKind::Relay ? QStringLiteral(",,5,") : QStringLiteral(",,3,");
        QVERIFY(tracker.device->receivedCommands().last().contains(mode));
        session.stopSensors();
        QTRY_VERIFY_WITH_TIMEOUT(idle(session), waitMs);
        session.disconnectTracker();
    }

    // Profile texts come in the settings' language when the profile ships a translation; the commands
    // and values stay the tracker's.
    void profileTextsInTheSettingsLanguage()
    {
        ParameterSession session;
        SessionSettings settings;
        settings.textLanguage = QStringLiteral("en");
        session.setSettings(settings);
        QVERIFY(session.loadProfile(samplePath()));
        const ConfigPage* first = session.profile()->expert->pages.first();
        QCOMPARE(first->name, QStringLiteral("Information"));
        const auto* version = static_cast<const ConfigCommand*>(first->items.first());
        QCOMPARE(version->description, QStringLiteral("Firmware version"));
        QCOMPARE(version->command, QStringLiteral("+TVER"));

        settings.textLanguage = QStringLiteral("ru"); // none shipped: as written
        session.setSettings(settings);
        QVERIFY(session.loadProfile(samplePath()));
        QCOMPARE(session.profile()->expert->pages.first()->name, QStringLiteral("Информация"));
    }

    // A field position far beyond any answer would make writes of gigabytes: such a profile is refused.
    void fieldPositionBeyondTheBoundIsRefused()
    {
        QFile sample(samplePath());
        QVERIFY(sample.open(QIODevice::ReadOnly));
        QString xml = QString::fromUtf8(sample.readAll());
        const int at = xml.indexOf(QLatin1String("write=\"+"));
        QVERIFY(at > 0);
        const int comma = xml.indexOf(QLatin1String(",p"), at);
        const int quote = xml.indexOf(QLatin1Char('"'), comma);
        QVERIFY(comma > at && quote > comma);
        const QString spec = xml.mid(at + 7, comma - at - 7) + QStringLiteral(",p2000000000");
        xml.replace(comma, quote - comma, QStringLiteral(",p2000000000"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.xml"));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(xml.toUtf8());
        out.close();

        ParameterSession session;
        QString error;
        QVERIFY(!session.loadProfile(path, &error));
        QVERIFY2(error.contains(spec), qPrintable(error));
        QVERIFY(!session.profile());
    }

    // A file may name any command: only expert commands with stored values go back to the tracker, and
    // an empty field of a line leaves its value as it was.
    void loadedFileSendsOnlyStoredExpertCommands()
    {
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("hostile.prms"));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("+RESP:FRST,\r\n+RESP:APNS,apn.file,,pw,\r\n+RESP:PSWD,HACKED,\r\n+RESP:FRST,1,\r\n+RESP:TVER,9,");
        out.close();

        ParameterSession session;
        QVERIFY(session.loadProfile(samplePath()));
        session.setValue(QStringLiteral("+APNS,p2"), QStringLiteral("user"));
        const ParamFileLoad load = session.loadFile(path);
        QVERIFY(load.opened);
        QCOMPARE(load.sendable, QStringList{"+RESP:APNS,apn.file,,pw,"});
        QCOMPARE(load.skippedCommands, (QStringList{"+FRST", "+PSWD", "+TVER"}));
        QCOMPARE(load.skippedLines, 4);
        QCOMPARE(session.values().value("+APNS,p1"), QStringLiteral("apn.file"));
        QCOMPARE(session.values().value("+APNS,p2"), QStringLiteral("user"));
        QCOMPARE(session.values().value("+APNS,p3"), QStringLiteral("pw"));
    }
};

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
