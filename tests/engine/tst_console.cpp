// The command console and the sensor recording without a window: typed lines made into commands, typed
// commands through the session's queue to the simulated tracker and their answers in the transcript,
// the history between runs, and the CSV recorder's file (also after its program was killed).
#include "engine/commandconsole.h"
#include "engine/consolecommand.h"
#include "engine/sensorrecording.h"
#include "engine/session.h"
#include "link/commandmask.h"
#include "profile/trackerconfigreader.h"
#include "tools/trackersim/devicemodel.h"
#include "tools/trackersim/serialserver.h"
#include "tools/trackersim/trackerdevice.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace
{

// Shared limit for every QTRY wait, for waitIdle and for starting and ending the child process.
const int waitMs = 60000;

// The same command profile serves as the simulated tracker's model, as the session's profile and
// as the source of completions, so the device and the session agree on commands.
QString samplePath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/cmdprofile.xml");
}

// Password callback handed to consolecommand::compose: "+PSWD" gets "MASTER" and every other name
// "7395", so "PSWD=NEW" becomes "AT+PSWD=MASTER,NEW,".
QString passwordOf(const QString& name)
{
    return name == QLatin1String("+PSWD") ? QStringLiteral("MASTER") : QStringLiteral("7395");
}

// Collects the texts of the transcript lines of one kind, in transcript order.
QStringList shown(const CommandConsole& console, ConsoleLine::Kind kind)
{
    QStringList texts;
    for (const ConsoleLine& line : console.transcript())
        if (line.kind == kind)
            texts << line.text;
    return texts;
}

// Returns an empty list while the file cannot be opened, so a QTRY size check on a file not yet
// created keeps waiting instead of failing.
QList<QByteArray> fileLines(const QString& path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    // Splitting on '\n' leaves the '\r' of CRLF lines in place, which is why the expected lines
    // end in "\r".
    QList<QByteArray> lines = in.readAll().split('\n');
    // A final newline leaves an empty last piece; dropping it makes the count equal the number of
    // written lines.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The simulated tracker on a pseudo-terminal, with a session connected to it and a console on the session.
struct ConsoleRig {
    explicit ConsoleRig(const QString& historyPath) : console(historyPath)
    {
        trackersim::DeviceModel model;
        QString error;
        // QVERIFY in a constructor only returns from the constructor, so each test checks
        // QTest::currentTestFailed() before using the rig.
        QVERIFY2(trackersim::loadDeviceModel(samplePath(), &model, &error), qPrintable(error));
        device = std::make_unique<trackersim::TrackerDevice>(model);
        serial = std::make_unique<trackersim::SerialServer>(*device);
        QVERIFY2(serial->start(&error), qPrintable(error));
        console.attach(session);
        LinkSettings settings;
        settings.portName = serial->portName();
        // Connects over the pseudo-terminal that the serial server opened, with the same profile
        // the device was built from.
        QVERIFY(session.connectTracker(samplePath(), LinkKind::Serial, settings));
        waitIdle();
    }
    ~ConsoleRig()
    {
        session.disconnectTracker();
        serial->stop();
    }
    // All four conditions must hold at once, so the next send starts from a connected session with
    // no run, no pending link work and no console command in flight.
    void waitIdle()
    {
        QTRY_VERIFY_WITH_TIMEOUT(session.state() == SessionState::Connected && session.runner().isIdle() &&
                                     session.links().isReady() && !console.busy(),
                                 waitMs);
    }

    // Members are destroyed in reverse order: the console goes before the session it is attached
    // to, and the serial server before the device it serves.
    std::unique_ptr<trackersim::TrackerDevice> device;
    std::unique_ptr<trackersim::SerialServer> serial;
    ParameterSession session;
    CommandConsole console;
};

} // namespace

class TestConsole : public QObject
{
    Q_OBJECT
private slots:
    void typedLineBecomesCommand_data();
    void typedLineBecomesCommand();
    void completionsListProfileCommands();
    void typedCommandReachesTrackerAndAnswerIsShown();
    void typedCommandDuringRunWaitsItsTurn();
    void withoutConnectionNothingIsSent();
    void historySurvivesRestart();
    void recordingHasHeaderAndOneRowPerReport();
    void recordingSurvivesKilledProgram();
    void historyKeepsRecentNumbers();
    void plotPointsKeepEachColumnsExtremes();
};

// An empty expected command means compose must refuse the line and set an error; accepted writes
// always end in a comma after the last field.
void TestConsole::typedLineBecomesCommand_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("command"); // empty: refused
    QTest::newRow("bare name reads") << "TZON"
                                     << "AT+TZON=?";
    QTest::newRow("name with plus and ?") << "+tzon?"
                                          << "AT+TZON=?";
    QTest::newRow("name and fields write") << "+TZON,4"
                                           << "AT+TZON=7395,4,";
    // The blank after the name acts like the comma: "TZON 4,5" gets the password and both fields,
    // giving "AT+TZON=7395,4,5,".
    QTest::newRow("blank before fields") << "TZON 4,5"
                                         << "AT+TZON=7395,4,5,";
    QTest::newRow("admin command's password") << "PSWD=NEW"
                                              << "AT+PSWD=MASTER,NEW,";
    QTest::newRow("full command as typed") << "at+tzon=1234,4,"
                                           << "AT+TZON=1234,4,";
    // Four stars in the password position are replaced by the password callback's value, but stars
    // in any value position, as in the next two rows, are refused.
    QTest::newRow("masked password filled in") << "AT+TZON=****,4,"
                                               << "AT+TZON=7395,4,";
    QTest::newRow("masked value refused") << "AT+PSWD=****,****,"
                                          << "";
    QTest::newRow("masked value in fields refused") << "PSWD ****"
                                                    << "";
    QTest::newRow("short name refused") << "+TZ"
                                        << "";
    QTest::newRow("control character refused") << QString("TZON 4\x01") << "";
    QTest::newRow("full command with bad name refused") << "AT+T,ON=?"
                                                        << "";
}

void TestConsole::typedLineBecomesCommand()
{
    QFETCH(QString, typed);
    QFETCH(QString, command);
    const consolecommand::Typed t = consolecommand::compose(typed, passwordOf);
    QCOMPARE(t.text, command);
    // The error is set exactly when no command text came out.
    QCOMPARE(t.error.isEmpty(), !command.isEmpty());
}

// Every name must appear once; "+GEOF" carries its description from the profile.
void TestConsole::completionsListProfileCommands()
{
    TrackerConfigReader reader(samplePath());
    QVERIFY(!reader.hasError);
    std::unique_ptr<TrackerConfig> profile = reader.takeConfig();
    const QVector<consolecommand::Completion> list = consolecommand::completions(profile.get());
    QStringList names;
    for (const consolecommand::Completion& c : list) {
        QVERIFY2(!names.contains(c.name), qPrintable(c.name));
        names << c.name;
        if (c.name == QLatin1String("+GEOF"))
            QCOMPARE(c.description, QStringLiteral("Геозоны"));
    }
    QVERIFY(names.contains(QStringLiteral("+GEOF")));
    QVERIFY(names.contains(QStringLiteral("+TZON")));
    QVERIFY(names.contains(QStringLiteral("+TVER")));
}

void TestConsole::typedCommandReachesTrackerAndAnswerIsShown()
{
    QTemporaryDir tmp;
    ConsoleRig rig(tmp.filePath(QStringLiteral("history.txt")));
    // The rig's constructor may have failed a check; the test then stops here.
    if (QTest::currentTestFailed())
        return;
    rig.device->setField(QStringLiteral("+TZON"), 1, QStringLiteral("6"));
    // Clears the reads made while connecting, so only the typed command is counted.
    rig.device->clearReceivedCommands();
    // A bare name is sent as a read: "TZON" reaches the tracker as "AT+TZON=?".
    QCOMPARE(rig.console.send(QStringLiteral("TZON")), CommandConsole::SendResult::Sent);
    QTRY_VERIFY_WITH_TIMEOUT(!shown(rig.console, ConsoleLine::Answer).isEmpty(), waitMs);
    QCOMPARE(rig.device->receivedCommands(), QStringList{QStringLiteral("AT+TZON=?")});
    QCOMPARE(shown(rig.console, ConsoleLine::Answer), QStringList{QStringLiteral("+RESP:TZON,6")});
    rig.waitIdle();

    // A write: the tracker takes the value, the transcript shows the password masked.
    QCOMPARE(rig.console.send(QStringLiteral("+TZON,9")), CommandConsole::SendResult::Sent);
    // The write is confirmed by the tracker's stored field, not by the transcript.
    QTRY_COMPARE_WITH_TIMEOUT(rig.device->fields(QStringLiteral("+TZON")).value(0), QStringLiteral("9"), waitMs);
    rig.waitIdle();
    // The tracker receives the real password while the transcript keeps only its masked form.
    QVERIFY(rig.device->receivedCommands().contains(QStringLiteral("AT+TZON=7395,9,")));
    QCOMPARE(shown(rig.console, ConsoleLine::Command).last(), QStringLiteral("AT+TZON=****,9,"));

    // Table rows of a table command.
    rig.device->setTableRows(QStringLiteral("+GEOF"), {{"1", "55.75", "37.61", "300"}});
    rig.console.send(QStringLiteral("GEOF"));
    QTRY_VERIFY_WITH_TIMEOUT(!shown(rig.console, ConsoleLine::TableRow).isEmpty(), waitMs);
    // Checked with contains, since the table row's text may carry more than the raw answer.
    QVERIFY(shown(rig.console, ConsoleLine::TableRow).first().contains(QLatin1String("+RESP:GEOF,1,55.75,37.61,300")));
    rig.waitIdle();

    // The saved transcript has every line, no password.
    const QString saved = tmp.filePath(QStringLiteral("transcript.txt"));
    // In the saved file, commands are prefixed "> " and answers "< "; the real password must
    // appear nowhere.
    QVERIFY(rig.console.saveTranscript(saved));
    QFile in(saved);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QByteArray text = in.readAll();
    QVERIFY(text.contains("> AT+TZON=****,9,"));
    QVERIFY(text.contains("< +RESP:TZON,6"));
    QVERIFY(!text.contains("7395"));
}

void TestConsole::typedCommandDuringRunWaitsItsTurn()
{
    QTemporaryDir tmp;
    ConsoleRig rig(tmp.filePath(QStringLiteral("history.txt")));
    if (QTest::currentTestFailed())
        return;
    rig.device->clearReceivedCommands();
    // Starts a run of reads, so the runner is busy when the console command is typed.
    rig.session.readAll();
    QVERIFY(!rig.session.runner().isIdle());
    QSignalSpy lines(&rig.console, &CommandConsole::lineAdded);
    // While a run is going the command is queued: send returns Waiting and adds exactly one Note
    // line at once.
    QCOMPARE(rig.console.send(QStringLiteral("+TVER")), CommandConsole::SendResult::Waiting);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first().first().value<ConsoleLine>().kind, ConsoleLine::Note);
    QTRY_VERIFY_WITH_TIMEOUT(!shown(rig.console, ConsoleLine::Answer).isEmpty(), waitMs);
    rig.waitIdle();
    // The run's own reads went first; the typed read came after the last of them.
    const QStringList received = rig.device->receivedCommands();
    // The typed read is the last one the tracker received, after more than two reads of the run.
    QCOMPARE(received.last(), QStringLiteral("AT+TVER=?"));
    QVERIFY(received.size() > 2);
    QVERIFY(shown(rig.console, ConsoleLine::Answer).first().startsWith(QLatin1String("+RESP:TVER,")));
}

void TestConsole::withoutConnectionNothingIsSent()
{
    QTemporaryDir tmp;
    ParameterSession session;
    CommandConsole console(tmp.filePath(QStringLiteral("history.txt")));
    console.attach(session);
    // Without a connection the command is not queued: one Note is shown and the console does not
    // become busy.
    QCOMPARE(console.send(QStringLiteral("TVER")), CommandConsole::SendResult::NotConnected);
    QCOMPARE(shown(console, ConsoleLine::Note).size(), 1);
    QVERIFY(!console.busy());
}

void TestConsole::historySurvivesRestart()
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("history.txt"));
    {
        CommandConsole console(path);
        // Commands are remembered even when nothing could be sent.
        console.send(QStringLiteral("TVER")); // not connected: still remembered
        console.send(QStringLiteral("AT+PSWD=7395,SECRET,"));
        // The password field is masked in history, and the identical line is stored only once.
        console.send(QStringLiteral("AT+PSWD=7395,SECRET,")); // a repeat is kept once
        console.send(QStringLiteral("+TZON,4"));
        // A secret value (the new password) is not kept, in either form.
        setSecretFields({{QStringLiteral("+PSWD"), {1}}});
        console.send(QStringLiteral("PSWD NEWPW"));
        console.send(QStringLiteral("at+pswd=7395,NEWPW,"));
        setSecretFields({});
    }
    // A new console on the same path reloads the history file written by the first one.
    CommandConsole again(path);
    QCOMPARE(again.history().entries(),
             (QStringList{"TVER", "AT+PSWD=****,SECRET,", "+TZON,4", "PSWD ****", "AT+PSWD=****,****,"}));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("NEWPW"));
    // older() walks back from the newest entry; newer() past the newest returns an empty string.
    QCOMPARE(again.history().older(), QStringLiteral("AT+PSWD=****,****,"));
    QCOMPARE(again.history().older(), QStringLiteral("PSWD ****"));
    QCOMPARE(again.history().older(), QStringLiteral("+TZON,4"));
    QCOMPARE(again.history().newer(), QStringLiteral("PSWD ****"));
    QCOMPARE(again.history().newer(), QStringLiteral("AT+PSWD=****,****,"));
    QCOMPARE(again.history().newer(), QString());
    // Walking back from the oldest stays at the oldest.
    for (int i = 0; i < 6; ++i)
        again.history().older();
    QCOMPARE(again.history().older(), QStringLiteral("TVER"));
    // The history file must not be readable by group or others.
    QCOMPARE(QFile(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());

    // The history keeps its newest entries only.
    ConsoleHistory bounded(tmp.filePath(QStringLiteral("bounded.txt")));
    // Adding maxEntries + 5 lines drops the five oldest, so the reread list starts at "TVER 5".
    for (int i = 0; i < ConsoleHistory::maxEntries + 5; ++i)
        bounded.add(QStringLiteral("TVER ") + QString::number(i));
    ConsoleHistory reread(bounded.path());
    reread.load();
    QCOMPARE(reread.entries().size(), ConsoleHistory::maxEntries);
    QCOMPARE(reread.entries().first(), QStringLiteral("TVER 5"));
}

void TestConsole::recordingHasHeaderAndOneRowPerReport()
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("rec.csv"));
    velmora::SensorRecorder recorder;
    // The header is "time" followed by the columns in the given order.
    QVERIFY(recorder.start(path, {"volt", "state", "name"}));
    const QDateTime t0 = QDateTime::fromString(QStringLiteral("2026-12-13T08:00:00.250Z"), Qt::ISODateWithMs);
    // Values are written as text; "on, idle" is quoted because of its comma, and the missing
    // "name" column leaves an empty last field.
    recorder.addReport(t0, {{"volt", "12 V", true, 12}, {"state", "on, idle", false, 0}});
    // Quotes inside a value are doubled and the value is quoted: say "hi" becomes "say ""hi""".
    recorder.addReport(t0.addSecs(1), {{"name", "say \"hi\"", false, 0}});
    // A report naming no recorded column adds no row, so rows() stays at 2.
    recorder.addReport(t0.addSecs(2), {{"other", "x", false, 0}}); // nothing recorded: no row
    QCOMPARE(recorder.rows(), 2);
    recorder.stop();
    QCOMPARE(fileLines(path),
             (QList<QByteArray>{"time,volt,state,name\r", "2026-12-13T08:00:00.250Z,12 V,\"on, idle\",\r",
                                "2026-12-13T08:00:01.250Z,,,\"say \"\"hi\"\"\"\r"}));
}

void TestConsole::recordingSurvivesKilledProgram()
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("killed.csv"));
    QProcess child;
    // The helper program records into the given path; with "3" it is expected to write the header
    // and three rows.
    child.start(QCoreApplication::applicationDirPath() + QStringLiteral("/tst_console_recorderchild"),
                {path, QStringLiteral("3")});
    QVERIFY(child.waitForStarted(waitMs));
    // The rows reach the file while the program still runs (the flush timer), not only at its end.
    QTRY_COMPARE_WITH_TIMEOUT(fileLines(path).size(), 4, waitMs);
    QCOMPARE(child.state(), QProcess::Running);
    child.kill();
    QVERIFY(child.waitForFinished(waitMs));
    const QList<QByteArray> lines = fileLines(path);
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(0), QByteArray("time,volt\r"));
    // After the kill, the header and the last row, ending in the value "3 V", are still in the
    // file.
    QVERIFY(lines.at(3).endsWith(",3 V\r"));
}

void TestConsole::historyKeepsRecentNumbers()
{
    // History window of 10000 ms; 31 reports at 0, 1000, … 30000 ms.
    velmora::SensorHistory history(10000);
    for (int i = 0; i <= 30; ++i)
        history.addReport(i * 1000, {{"volt", QString(), true, double(i)}, {"state", "on", false, 0}});
    const QVector<QPointF>& points = history.points(QStringLiteral("volt"));
    QVERIFY(!points.isEmpty());
    QCOMPARE(points.last(), QPointF(30000, 30));
    // Points older than the window go (in batches: at most a tenth of the window more is kept).
    QVERIFY(points.first().x() >= 30000 - 10000 - 1000);
    // Only entries flagged numeric are kept as points; "state" gets none.
    QVERIFY(history.points(QStringLiteral("state")).isEmpty());
}

void TestConsole::plotPointsKeepEachColumnsExtremes()
{
    QVector<QPointF> points;
    for (int i = 0; i < 1000; ++i)
        points.append(QPointF(i, i % 10 == 3 ? 100 + i : i % 10 == 7 ? -100 - i : 0));
    // Few enough points are drawn as they are.
    QCOMPARE(velmora::plotPoints(points.cbegin(), points.cbegin() + 20, 10), points.mid(0, 20));
    // Ten columns of a hundred points: each column's lowest and highest, in time order.
    const QVector<QPointF> thin = velmora::plotPoints(points.cbegin(), points.cend(), 10);
    QCOMPARE(thin.size(), 20);
    for (int column = 0; column < 10; ++column) {
        // In column 0 (points 0..99) the highest is i=93 at 193 and the lowest i=97 at -197; since
        // 93 comes before 97, the high point is first.
        QCOMPARE(thin.at(2 * column), QPointF(column * 100 + 93, 100 + column * 100 + 93));
        QCOMPARE(thin.at(2 * column + 1), QPointF(column * 100 + 97, -100 - (column * 100 + 97)));
    }
}

QTEST_GUILESS_MAIN(TestConsole)
#include "tst_console.moc"
