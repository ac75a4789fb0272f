// The behaviour the three links share, each run against the tracker simulator over its own wire.

#include "simlinks.h"

#include <QLoggingCategory>
#include <QtTest>

#include <mutex>

namespace
{
// Developer traces of the links, captured from any thread.
std::mutex traceMutex;
QStringList traces;
QtMessageHandler previousHandler = nullptr;

void captureTrace(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (context.category && qstrcmp(context.category, "velmora.link") == 0) {
        std::lock_guard<std::mutex> lock(traceMutex);
        traces.append(text);
        return;
    }
    previousHandler(type, context, text);
}

QStringList takeTraces()
{
    std::lock_guard<std::mutex> lock(traceMutex);
    QStringList out = traces;
    traces.clear();
    return out;
}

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
    void linkPulledDuringCommand_data() { addLinkKinds(); }
    void linkPulledDuringCommand();
    void sensorBlocksBetweenCommandAndAnswer_data() { addLinkKinds(false, true, true); }
    void sensorBlocksBetweenCommandAndAnswer();
    void disconnectSendsClosingCommand_data() { addLinkKinds(true, false, true); }
    void disconnectSendsClosingCommand();
};

static QLoggingCategory::CategoryFilter previousFilter = nullptr;

static void enableLinkTraces(QLoggingCategory* category)
{
    previousFilter(category);
    if (qstrcmp(category->categoryName(), "velmora.link") == 0)
        category->setEnabled(QtDebugMsg, true);
}

void LinksTest::initTestCase()
{
    previousFilter = QLoggingCategory::installFilter(enableLinkTraces);
    previousHandler = qInstallMessageHandler(captureTrace);
}

void LinksTest::cleanupTestCase()
{
    qInstallMessageHandler(previousHandler);
}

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
    const QString second = kind == LinkKind::Hid ? "Sensor:ff00" + QString(122, '0') : "Sensor:ff00";
    const QString first = kind == LinkKind::Hid ? "Sensor:0a1b2c" + QString(120, '0') : "Sensor:0a1b2c";
    QCOMPARE(sim.outcome(kOutcome), (QStringList{first, second, "Recieve:+RESP:TVER,9", "Rows:", "Ready"}));
}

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

QTEST_GUILESS_MAIN(LinksTest)
#include "tst_links.moc"
