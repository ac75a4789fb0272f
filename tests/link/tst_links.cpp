// The behaviour the three links share, each run against the tracker simulator over its own wire.

#include "simlinks.h"

#include <QLoggingCategory>
#include <QtTest>

#include <mutex>

namespace
{
// Developer traces of the links, captured from any thread.
std::mutex traceMutex;
// Links trace from their worker threads, so every access goes through traceMutex.
QStringList traces;
QtMessageHandler previousHandler = nullptr;

// Only messages of the velmora.link category are captured. Everything else goes to the handler
// that was installed before, so normal test output is unchanged.
void captureTrace(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (context.category && qstrcmp(context.category, "velmora.link") == 0) {
        std::lock_guard<std::mutex> lock(traceMutex);
        traces.append(text);
        return;
    }
    previousHandler(type, context, text);
}

// Returns the traces gathered so far and empties the store. A first call discards traces from
// setup, and a later call collects only what the command produced.
QStringList takeTraces()
{
    std::lock_guard<std::mutex> lock(traceMutex);
    QStringList out = traces;
    traces.clear();
    return out;
}

// Prefixes of the events that make up a command's result, passed to outcome().
const QStringList kOutcome = {"Recieve:", "Rows:", "Ready", "Error:", "Sensor:"};
} // namespace

class LinksTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void readRoundTrip_data() { addLinkKinds(); }
    void readRoundTrip();
    void writePausesAfterItsAnswer_data() { addLinkKinds(); }
    void writePausesAfterItsAnswer();
    void rowsArriveInOrderBeforeAnswer_data() { addLinkKinds(); }
    void rowsArriveInOrderBeforeAnswer();
    void answerForAnotherCommandIgnored_data() { addLinkKinds(); }
    void answerForAnotherCommandIgnored();
    void droppedAnswerIsRetriedTwice_data() { addLinkKinds(true, false, true); }
    void droppedAnswerIsRetriedTwice();
    void droppedAnswerKeepsRelayBusyUntilDisconnect();
    void abandonedCommandFreesTheLink_data() { addLinkKinds(); }
    void abandonedCommandFreesTheLink();
    void linkPulledDuringCommand_data() { addLinkKinds(); }
    void linkPulledDuringCommand();
    void sensorBlocksBetweenCommandAndAnswer_data() { addLinkKinds(false, true, true); }
    void sensorBlocksBetweenCommandAndAnswer();
    void disconnectSendsClosingCommand_data() { addLinkKinds(true, false, true); }
    void disconnectSendsClosingCommand();
    void rowFloodIsBoundedPerCommand_data() { addLinkKinds(); }
    void rowFloodIsBoundedPerCommand();
    void retryStartsWithoutRows_data() { addLinkKinds(true, false, true); }
    void retryStartsWithoutRows();
    void commandThatTimedOutIsNoLongerCurrent_data() { addLinkKinds(true, false, true); }
    void commandThatTimedOutIsNoLongerCurrent();
    void refusalIsReported_data();
    void refusalIsReported();
    void lostLinkIsOneErrorNamingTheCommand_data() { addLinkKinds(); }
    void lostLinkIsOneErrorNamingTheCommand();
    void relayLineLengthIsBounded_data();
    void relayLineLengthIsBounded();
    void relayEndlessLineIsDiscardedAsItArrives();
};

// Kept so enableLinkTraces can apply the earlier filter's decisions first and then only add debug
// output for velmora.link.
static QLoggingCategory::CategoryFilter previousFilter = nullptr;

static void enableLinkTraces(QLoggingCategory* category)
{
    previousFilter(category);
    if (qstrcmp(category->categoryName(), "velmora.link") == 0)
        category->setEnabled(QtDebugMsg, true);
}

void LinksTest::initTestCase()
{
    // Qt runs an installed filter on existing categories as well, so velmora.link debug output is
    // enabled before any link is built.
    previousFilter = QLoggingCategory::installFilter(enableLinkTraces);
    previousHandler = qInstallMessageHandler(captureTrace);
}

void LinksTest::cleanupTestCase()
{
    // The previous handler is restored, so output after the tests no longer goes to the capture
    // store.
    qInstallMessageHandler(previousHandler);
}

// Each command ends with its answer line, a Rows event (empty here, since TVER sends no rows) and
// Ready. QTRY_VERIFY allows readiness to come shortly after the connection.
void LinksTest::readRoundTrip()
{
    QFETCH(LinkKind, kind);
    SimLink sim(kind);
    QVERIFY(sim.connect());
    QVERIFY(sim.link().IsConnected());
    QTRY_VERIFY(sim.link().IsReady());

    sim.link().SendCommand("AT+TVER=?", 0);
    QVERIFY(sim.rec.waitFor("Ready"));
    QCOMPARE(sim.outcome(kOutcome), (QStringList{"Recieve:+RESP:TVER,1.2.3", "Rows:", "Ready"}));
    QVERIFY(sim.link().IsReady());
}

// The write with a password gets the after-store pause, and the read after it does not: exactly
// one AfterStoreDelay trace, naming the masked write. The tracker receives the real password, but
// no trace and no event contains it.
void LinksTest::writePausesAfterItsAnswer()
{
    QFETCH(LinkKind, kind);
    SimLink sim(kind);
    QVERIFY(sim.connect());
    takeTraces();

    sim.link().SendCommand("AT+ABCD=7395,5,", 0);
    QVERIFY(sim.rec.waitFor("Ready"));
    QCOMPARE(sim.outcome(kOutcome), (QStringList{"Recieve:+RESP:ABCD,5,2", "Rows:", "Ready"}));
    QCOMPARE(sim.device.fields("+ABCD"), (QStringList{"5", "2"}));
    QVERIFY(sim.device.receivedCommands().contains("AT+ABCD=7395,5,")); // the wire keeps the password
    QCOMPARE(sim.rec.only({"Message:Send: AT+ABCD"}), QStringList{"Message:Send: AT+ABCD=****,5,"});

    sim.link().SendCommand("AT+ABCD=?", 0);
    QVERIFY(sim.rec.waitFor("Ready", 2));
    const QStringList trace = takeTraces();
    QCOMPARE(trace.filter("AfterStoreDelay").size(), 1);
    QVERIFY2(trace.filter("AfterStoreDelay").first().contains("AT+ABCD=****,5,"), qPrintable(trace.join('\n')));
    QCOMPARE(trace.filter("7395").size(), 0);
    QCOMPARE(sim.rec.events().filter("7395").size(), 0);
}

// Rows are joined with '|' in the order the tracker sent them, ahead of Ready.
void LinksTest::rowsArriveInOrderBeforeAnswer()
{
    QFETCH(LinkKind, kind);
    SimLink sim(kind);
    QVERIFY(sim.connect());
    sim.link().SendCommand("AT+LIST=?", 0);
    QVERIFY(sim.rec.waitFor("Ready"));
    QCOMPARE(sim.outcome(kOutcome),
             (QStringList{"Recieve:+RESP:LIST,2", "Rows:#00+RESP:LIST,a,1|#01+RESP:LIST,b,2", "Ready"}));
}

// With the real answer dropped, an answer for ABCD arrives first and is ignored. Only the late
// TVER answer completes the command. The 3000 ms window leaves time for both lines.
void LinksTest::answerForAnotherCommandIgnored()
{
    QFETCH(LinkKind, kind);
    SimLink sim(kind);
    QVERIFY(sim.connect());
    sim.device.clearReceivedCommands();
    sim.device.injectFault(trackersim::Fault::DropAnswer, 1, "TVER");
    sim.link().SendCommand("AT+TVER=?", 3000);
    QVERIFY(sim.waitForCommands(1));
    sim.sendLine("+RESP:ABCD,9,9");
    sim.sendLine("+RESP:TVER,late");
    QVERIFY(sim.rec.waitFor("Ready"));
    QCOMPARE(sim.outcome(kOutcome), (QStringList{"Recieve:+RESP:TVER,late", "Rows:", "Ready"}));
}

// Three dropped answers give three sends, each with its Send message. The first two time-outs
// announce a retry and the third gives up, and Ready still follows so the link is free for the
// next command.
void LinksTest::droppedAnswerIsRetriedTwice()
{
    QFETCH(LinkKind, kind);
    SimLink sim(kind);
    QVERIFY(sim.connect());
    sim.device.clearReceivedCommands();
    sim.device.injectFault(trackersim::Fault::DropAnswer, 3, "TVER");
    sim.link().SendCommand("AT+TVER=?", 0);
    QVERIFY(sim.rec.waitFor("Ready"));
    QCOMPARE(sim.outcome(kOutcome), (QStringList{"Error:AT+TVER=? CMD responce timeout. Retry.",
                                                 "Error:AT+TVER=? CMD responce timeout. Retry.",
                                                 "Error:AT+TVER=? CMD responce timeout.", "Ready"}));
    QCOMPARE(sim.device.receivedCommands(), (QStringList{"AT+TVER=?", "AT+TVER=?", "AT+TVER=?"}));
    QCOMPARE(sim.rec.only({"Message:Send: "}).size(), 3);

    // The link goes on with the next command.
    sim.link().SendCommand("AT+ABCD=?", 0);
    QVERIFY(sim.rec.waitFor("Ready", 2));
    QCOMPARE(sim.outcome({"Recieve:"}), QStringList{"Recieve:+RESP:ABCD,1,2"});
}

// AbandonCommand returns false when no command is pending. With one pending it returns true, and
// the link is ready at once without waiting out the 3000 ms window. The late TVER answer must not
// complete the following ABCD command. Other commands may reach the tracker, so only the first and
// the presence of ABCD are checked.
void LinksTest::abandonedCommandFreesTheLink()
{
    QFETCH(LinkKind, kind);
    SimLink sim(kind);
    QVERIFY(sim.connect());
    QVERIFY(!sim.link().AbandonCommand()); // nothing under way
    sim.device.clearReceivedCommands();
    sim.device.injectFault(trackersim::Fault::DropAnswer, 3, "TVER");
    sim.link().SendCommand("AT+TVER=?", 3000);
    QVERIFY(sim.waitForCommands(1));
    QVERIFY(!sim.link().IsReady());

    QVERIFY(sim.link().AbandonCommand());
    QVERIFY(sim.link().IsReady());
    // An answer that still comes is not taken for the abandoned command, nor for the next one.
    sim.sendLine("+RESP:TVER,late");
    sim.link().SendCommand("AT+ABCD=?", 0);
    QVERIFY2(sim.rec.waitFor("Ready"), qPrintable(QStringLiteral("link events: %1; tracker received: %2")
                                                      .arg(sim.rec.events().join(QStringLiteral(" | ")),
                                                           sim.device.receivedCommands().join(QStringLiteral(" | ")))));
    QCOMPARE(sim.outcome(kOutcome), (QStringList{"Recieve:+RESP:ABCD,1,2", "Rows:", "Ready"}));
    QCOMPARE(sim.device.receivedCommands().first(), QStringLiteral("AT+TVER=?"));
    QVERIFY(sim.device.receivedCommands().contains(QStringLiteral("AT+ABCD=?")));
    QVERIFY(sim.link().IsReady());
}

// Over the relay, a dropped answer gives no time-out, no retry, no Error and no Ready. A sensor
// block still arrives, so the link keeps reading. Only Disconnect ends the wait, naming the
// pending command, and a new connection is ready again.
void LinksTest::droppedAnswerKeepsRelayBusyUntilDisconnect()
{
    SimLink sim(LinkKind::Relay);
    QVERIFY(sim.connect());
    sim.device.clearReceivedCommands();
    sim.device.injectFault(trackersim::Fault::DropAnswer, 1, "TVER");
    sim.link().SendCommand("AT+TVER=?", 0);
    QVERIFY(sim.waitForCommands(1));
    sim.sendSensorBlock(QByteArray::fromHex("0102"));
    QVERIFY(sim.rec.waitFor("Sensor:0102"));
    QVERIFY(!sim.link().IsReady());
    QCOMPARE(sim.device.receivedCommands(), QStringList{"AT+TVER=?"});
    QCOMPARE(sim.outcome({"Error:", "Ready"}), QStringList());

    sim.link().Disconnect();
    QCOMPARE(sim.rec.only({"Message:Connection closed.", "Disconnect"}),
             (QStringList{"Message:Connection closed. Unprocessed cmd: AT+TVER=?", "Disconnect"}));
    QVERIFY(sim.connect());
    QVERIFY(sim.link().IsReady());
}

// When the tracker closes the link mid-command, the closing message names the command and
// Disconnect comes once, with no Ready or Recieve. The worker thread ends, and the closing command
// is not sent.
void LinksTest::linkPulledDuringCommand()
{
    QFETCH(LinkKind, kind);
    SimLink sim(kind);
    QVERIFY(sim.connect());
    sim.device.clearReceivedCommands();
    sim.device.injectFault(trackersim::Fault::CloseLink, 1, "LIST");
    sim.link().SendCommand("AT+LIST=?", 0);
    QVERIFY(sim.rec.waitFor("Disconnect"));
    QCOMPARE(sim.rec.only({"Message:Connection closed.", "Disconnect", "Ready", "Recieve:"}),
             (QStringList{"Message:Connection closed. Unprocessed cmd: AT+LIST=?", "Disconnect"}));
    QVERIFY(!sim.link().IsConnected());
    QVERIFY(!sim.link().IsReady());
    QVERIFY(sim.link().wait(20000)); // the worker has ended
    QCOMPARE(sim.rec.count("Disconnect"), 1);
    // Nothing reached the device after the command, the closing command included.
    QCOMPARE(sim.device.receivedCommands(), QStringList{"AT+LIST=?"});
}

void LinksTest::sensorBlocksBetweenCommandAndAnswer()
{
    QFETCH(LinkKind, kind);
    SimLink sim(kind);
    QVERIFY(sim.connect());
    sim.device.clearReceivedCommands();
    sim.device.injectFault(trackersim::Fault::DropAnswer, 1, "TVER");
    sim.link().SendCommand("AT+TVER=?", 3000);
    QVERIFY(sim.waitForCommands(1));
    sim.sendSensorBlock(QByteArray::fromHex("0a1b2c"));
    sim.sendSensorBlock(QByteArray::fromHex("ff00"));
    sim.sendLine("+RESP:TVER,9");
    QVERIFY(sim.rec.waitFor("Ready"));
    // HID sensor reports always carry 63 data bytes, so the rest are zero. Two data bytes leave 61
    // zero bytes (122 hex zeros), and three leave 60 (120). Other links deliver only the bytes
    // sent.
    const QString second = kind == LinkKind::Hid ? "Sensor:ff00" + QString(122, '0') : "Sensor:ff00";
    const QString first = kind == LinkKind::Hid ? "Sensor:0a1b2c" + QString(120, '0') : "Sensor:0a1b2c";
    QCOMPARE(sim.outcome(kOutcome), (QStringList{first, second, "Recieve:+RESP:TVER,9", "Rows:", "Ready"}));
}

// Disconnect sends the closing TEXT command carrying the password set just before it, and emits
// Disconnect once. No event shows the password.
void LinksTest::disconnectSendsClosingCommand()
{
    QFETCH(LinkKind, kind);
    SimLink sim(kind);
    QVERIFY(sim.connect());
    sim.device.clearReceivedCommands();
    sim.link().SetDevicePassword("7395");
    sim.link().Disconnect();
    QVERIFY(sim.waitForCommands(1));
    QCOMPARE(sim.device.receivedCommands(), QStringList{"AT+TEXT=7395,"});
    QCOMPARE(sim.rec.count("Disconnect"), 1);
    QVERIFY(sim.link().wait(20000));
    QVERIFY(!sim.link().IsConnected());
    QVERIFY(sim.rec.events().filter("7395").isEmpty());
}

// The 60000 ms window keeps a time-out from cutting the flood short. Of kMaxTableRows + 1000 rows,
// exactly kMaxTableRows reach the single Rows event, and one Error reports the rest dropped.
// mid(5) strips the "Rows:" prefix.
void LinksTest::rowFloodIsBoundedPerCommand()
{
    QFETCH(LinkKind, kind);
    SimLink sim(kind);
    QVERIFY(sim.connect());
    sim.device.clearReceivedCommands();
    sim.device.injectFault(trackersim::Fault::DropAnswer, 1, "LIST");
    sim.link().SendCommand("AT+LIST=?", 60000);
    QVERIFY(sim.waitForCommands(1));
    sim.sendLines("#01+RESP:LIST,a", tcBaseExchanger::kMaxTableRows + 1000);
    sim.sendLine("+RESP:LIST,2");
    QVERIFY(sim.rec.waitFor("Ready"));
    const QStringList rows = sim.outcome({"Rows:"});
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().mid(5).split('|').size(), tcBaseExchanger::kMaxTableRows);
    QCOMPARE(sim.rec.only({"Error:"}), QStringList{"Error:AT+LIST=?: more than 5000 table rows, the rest dropped"});
}

void LinksTest::retryStartsWithoutRows()
{
    QFETCH(LinkKind, kind);
    SimLink sim(kind);
    QVERIFY(sim.connect());
    // The first attempt gets rows without its answer and times out. Only the retry's rows appear,
    // once.
    sim.device.injectFault(trackersim::Fault::RowsOnly, 1, "LIST");
    sim.link().SendCommand("AT+LIST=?", 0);
    QVERIFY(sim.rec.waitFor("Ready"));
    QCOMPARE(sim.outcome({"Error:", "Rows:"}),
             (QStringList{"Error:AT+LIST=? CMD responce timeout. Retry.", "Rows:#00+RESP:LIST,a,1|#01+RESP:LIST,b,2"}));
}

// After the final time-out the command is no longer pending, so the closing message lists an empty
// command.
void LinksTest::commandThatTimedOutIsNoLongerCurrent()
{
    QFETCH(LinkKind, kind);
    SimLink sim(kind);
    QVERIFY(sim.connect());
    sim.device.injectFault(trackersim::Fault::DropAnswer, 3, "TVER");
    sim.link().SendCommand("AT+TVER=?", 0);
    QVERIFY(sim.rec.waitFor("Ready"));
    sim.link().Disconnect();
    QVERIFY(sim.rec.waitFor("Disconnect"));
    QCOMPARE(sim.rec.only({"Message:Connection closed."}), QStringList{"Message:Connection closed. Unprocessed cmd: "});
}

void LinksTest::refusalIsReported_data()
{
    addLinkKinds();
}

// A refusal gives a Refused event with the masked command and the tracker's reason. Only the
// COMMAND refusal also gives an Error; the wrong password does not, and both still end with Ready.
void LinksTest::refusalIsReported()
{
    QFETCH(LinkKind, kind);
    SimLink sim(kind);
    QVERIFY(sim.connect());
    sim.link().SendCommand("AT+SAVE=?", 0); // the tracker refuses to read a store command
    QVERIFY(sim.rec.waitFor("Ready"));
    sim.link().SendCommand("AT+SAVE=1111", 0); // wrong password: the window asks the user itself
    QVERIFY(sim.rec.waitFor("Ready", 2));
    QCOMPARE(sim.outcome({"Recieve:", "Refused:", "Error:", "Ready"}),
             (QStringList{"Recieve:+RESP:SAVE,ERROR,COMMAND", "Refused:AT+SAVE=?|COMMAND",
                          "Error:AT+SAVE=? refused by the tracker: COMMAND", "Ready",
                          "Recieve:+RESP:SAVE,ERROR,ERROR_PASSWORD", "Refused:AT+SAVE=****|ERROR_PASSWORD", "Ready"}));
}

// The reason text differs per link, so only the prefix and the command named at the end are
// checked. Lost names the same command, ahead of Disconnect.
void LinksTest::lostLinkIsOneErrorNamingTheCommand()
{
    QFETCH(LinkKind, kind);
    SimLink sim(kind);
    QVERIFY(sim.connect());
    sim.device.injectFault(trackersim::Fault::CloseLink, 1, "LIST");
    sim.link().SendCommand("AT+LIST=?", 0);
    QVERIFY(sim.rec.waitFor("Disconnect"));
    const QStringList errors = sim.rec.only({"Error:"});
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith("Error:Connection lost: ") &&
                 errors.first().endsWith(". Command not completed: AT+LIST=?"),
             qPrintable(errors.first()));
    QCOMPARE(sim.rec.only({"Lost:", "Disconnect"}), (QStringList{"Lost:AT+LIST=?", "Disconnect"}));
}

void LinksTest::relayLineLengthIsBounded_data()
{
    QTest::addColumn<int>("length");
    QTest::newRow("1023 bytes: kept") << 1023;
    QTest::newRow("1024 bytes: dropped") << 1024;
}

void LinksTest::relayLineLengthIsBounded()
{
    QFETCH(int, length);
    SimLink sim(LinkKind::Relay);
    QVERIFY(sim.connect());
    sim.device.clearReceivedCommands();
    sim.device.injectFault(trackersim::Fault::DropAnswer, 1, "TVER");
    sim.link().SendCommand("AT+TVER=?", 0);
    QVERIFY(sim.waitForCommands(1));
    QByteArray answer = "+RESP:TVER,";
    // The answer is padded to exactly length bytes before the line feed, which is not counted.
    answer += QByteArray(length - answer.size(), 'x');
    sim.tcpServer->sendRaw(answer + "\n");
    if (length <= tcSocketExchanger::kMaxLineBytes) {
        QVERIFY(sim.rec.waitFor("Ready"));
        QCOMPARE(sim.outcome({"Recieve:", "Error:"}), QStringList{"Recieve:" + QString::fromLatin1(answer)});
        return;
    }
    // The Error quotes the first 32 bytes of the dropped line, "+RESP:TVER," plus 21 x, then
    // "...".
    QVERIFY(sim.rec.waitFor("Error:Received line longer than 1023 bytes dropped: +RESP:TVER,xxxxxxxxxxxxxxxxxxxxx..."));
    // After a dropped line the command is still pending, so a normal answer still completes it.
    sim.tcpServer->sendRaw("+RESP:TVER,ok\n");
    QVERIFY(sim.rec.waitFor("Ready"));
    QCOMPARE(sim.outcome({"Recieve:"}), QStringList{"Recieve:+RESP:TVER,ok"});
}

void LinksTest::relayEndlessLineIsDiscardedAsItArrives()
{
    SimLink sim(LinkKind::Relay);
    QVERIFY(sim.connect());
    sim.device.clearReceivedCommands();
    sim.device.injectFault(trackersim::Fault::DropAnswer, 1, "TVER");
    sim.link().SendCommand("AT+TVER=?", 0);
    QVERIFY(sim.waitForCommands(1));
    // 160 blocks of 64 KiB make 10 MiB with no line feed. The link must drop the line as it
    // arrives, emitting one Error quoting its first 32 bytes. The line feed then ends it, and the
    // next line answers the command.
    sim.tcpServer->sendRepeated(QByteArray(64 * 1024, 'A'), 160); // 10 MB without a line feed
    sim.tcpServer->sendRaw("\n+RESP:TVER,ok\n");
    QVERIFY(sim.rec.waitFor("Ready"));
    QCOMPARE(sim.outcome({"Recieve:", "Error:"}),
             (QStringList{"Error:Received line longer than 1023 bytes dropped: " + QString(32, 'A') + "...",
                          "Recieve:+RESP:TVER,ok"}));
}

QTEST_GUILESS_MAIN(LinksTest)
#include "tst_links.moc"
