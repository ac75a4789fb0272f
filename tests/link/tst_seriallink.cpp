// What only the serial link does: opening the port, the handshake, line assembly from the byte
// stream, the frame size limit and a vanished peer.

#include "simlinks.h"

#include <QTemporaryDir>
#include <QtTest>

class SerialLinkTest : public QObject
{
    Q_OBJECT
private slots:
    // Builds no SimLink: the path inside a fresh temporary directory names a file that cannot
    // exist, so opening the port fails with DeviceNotFoundError.
    void portThatDoesNotExist();
    void silentDeviceFailsHandshakeAndFreesPort();
    void linesFromTheByteStream_data();
    void linesFromTheByteStream();
    void lineSplitOverTwoReads();
    void commandSizeLimit_data();
    void commandSizeLimit();
    void vanishedPeerIsReportedOnce();
};

void SerialLinkTest::portThatDoesNotExist()
{
    QTemporaryDir dir;
    const QString name = dir.path() + "/ttyNone";
    LinkRecorder rec;
    tcSerialExchanger link;
    rec.attach(&link);
    link.SetPortSettings(name, 115200);
    link.Connect();
    // A failed open ends Connect at once with a single message that carries the QSerialPort error
    // code, then Connect:0, with no handshake messages in between.
    QCOMPARE(rec.events(),
             (QStringList{
                 QString("Message:Can't open %1, error code %2").arg(name).arg(int(QSerialPort::DeviceNotFoundError)),
                 "Connect:0"}));
    QVERIFY(!link.IsConnected());
}

void SerialLinkTest::silentDeviceFailsHandshakeAndFreesPort()
{
    SimLink sim(LinkKind::Serial);
    // The simulated device swallows its first two answers to the handshake command "5184072", so
    // the link gets no reply to its first send or to the one repeat that receivedCommands shows.
    sim.device.injectFault(trackersim::Fault::DropAnswer, 2, "5184072");
    QVERIFY(sim.serialServer->start());
    tcSerialExchanger& link = *sim.serialLink;
    link.SetPortSettings(sim.serialServer->portName(), 115200);
    link.Connect();

    // Expected order on handshake failure: port opened, initialisation started, close prepared,
    // close reported with no pending command, initialisation error, then Connect:0.
    QCOMPARE(sim.rec.events(),
             (QStringList{"Message:" + sim.serialServer->portName() + " open OK", "Message:Start initialisation.",
                          "Message:Prepare close connection.", "Message:Connection closed. Unprocessed cmd: ",
                          "Message:Initialisation error.", "Connect:0"}));
    QCOMPARE(sim.device.receivedCommands(), (QStringList{"5184072", "5184072"}));
    QVERIFY(!link.IsConnected());

    // The port was closed again, so the next attempt can open it.
    QVERIFY(sim.connect());
    QVERIFY(link.IsReady());
}

void SerialLinkTest::linesFromTheByteStream_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("outcome");
    // A recognised answer gives Recieve, then an empty Rows entry when no "#NN" lines came before
    // it, then Ready.
    const QStringList done = {"Recieve:+RESP:TVER,1", "Rows:", "Ready"};
    QTest::newRow("CRLF") << QByteArray("+RESP:TVER,1\r\n") << done;
    QTest::newRow("LF") << QByteArray("+RESP:TVER,1\n") << done;
    QTest::newRow("CR") << QByteArray("+RESP:TVER,1\r") << done;
    // Empty lines made of any mix of CR and LF are skipped and do not end the pending command.
    QTest::newRow("empty lines before") << QByteArray("\r\n\r\n\n\r+RESP:TVER,1\r\n") << done;
    // An answer with a different "+RESP:" name does not match the pending AT+TVER and is passed
    // over.
    QTest::newRow("other answer first") << QByteArray("+RESP:GPSI,0\r\n+RESP:TVER,1\r\n") << done;
    // 11 is the length of "+RESP:TVER,", so 11 + 1012 gives a line of exactly 1023 bytes before
    // its terminator.
    const QByteArray longest = "+RESP:TVER," + QByteArray(1023 - 11, 'x');
    QTest::newRow("1023 bytes is a line") << longest + "\r\n"
                                          << QStringList{"Recieve:" + QString::fromLatin1(longest), "Rows:", "Ready"};
    // A 1024-byte line is dropped and its error quotes only its start followed by "..."; line
    // assembly picks up again at the next terminator, so the short answer after it still completes
    // the command.
    QTest::newRow("1024 bytes is dropped")
        << "+RESP:TVER," + QByteArray(1024 - 11, 'y') + "\r\n+RESP:TVER,1\r\n"
        << QStringList{"Error:Received line longer than 1023 bytes dropped: +RESP:TVER,yyyyyyyyyyyyyyyyyyyyy...",
                       "Recieve:+RESP:TVER,1", "Rows:", "Ready"};
}

void SerialLinkTest::linesFromTheByteStream()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, outcome);
    SimLink sim(LinkKind::Serial);
    QVERIFY(sim.connect());
    // Clears the handshake traffic so that waitForCommands(1) counts only AT+TVER.
    sim.device.clearReceivedCommands();
    // The device stays silent on TVER, so the only answer is the raw bytes the test sends itself.
    sim.device.injectFault(trackersim::Fault::DropAnswer, 1, "TVER");
    sim.link().SendCommand("AT+TVER=?", 5000);
    // Waits until the command has reached the device, so the raw answer arrives while AT+TVER is
    // pending.
    QVERIFY(sim.waitForCommands(1));
    sim.serialServer->sendRaw(bytes);
    QVERIFY(sim.rec.waitFor("Ready"));
    QCOMPARE(sim.rec.only({"Error:", "Recieve:", "Rows:", "Ready"}), outcome);
}

void SerialLinkTest::lineSplitOverTwoReads()
{
    SimLink sim(LinkKind::Serial);
    QVERIFY(sim.connect());
    // The simulator delivers the LIST answer in two reads, so the link must keep the first part
    // until the rest of the line comes.
    sim.device.injectFault(trackersim::Fault::SplitLine, 1, "LIST");
    sim.link().SendCommand("AT+LIST=?", 5000);
    QVERIFY(sim.rec.waitFor("Ready"));
    // Row lines are collected in order and the recorder joins them with "|" in one Rows event.
    QCOMPARE(sim.rec.only({"Error:", "Recieve:", "Rows:", "Ready"}),
             (QStringList{"Recieve:+RESP:LIST,2", "Rows:#00+RESP:LIST,a,1|#01+RESP:LIST,b,2", "Ready"}));
}

void SerialLinkTest::commandSizeLimit_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("sent");
    QTest::newRow("1021 bytes fit the frame") << 1021 << true;
    QTest::newRow("1022 bytes are refused") << 1022 << false;
}

void SerialLinkTest::commandSizeLimit()
{
    QFETCH(int, size);
    QFETCH(bool, sent);
    SimLink sim(LinkKind::Serial);
    QVERIFY(sim.connect());
    sim.device.clearReceivedCommands();
    // 13 is the length of "AT+ABCD=7395,", so the command is exactly `size` bytes long: 13 + 1008
    // = 1021.
    const QString command = "AT+ABCD=7395," + QString(size - 13, 'v');
    sim.link().SendCommand(command, 0);
    QVERIFY(sim.rec.waitFor("Ready"));
    if (sent) {
        QCOMPARE(sim.device.receivedCommands(), QStringList{command});
        QCOMPARE(sim.rec.only({"Error:"}), QStringList());
    } else {
        // A refused command sends nothing and logs no "Send:" message; its password field is shown
        // as ****, and Ready still follows, so the link stays usable.
        QCOMPARE(sim.rec.only({"Error:", "Message:Send:", "Ready"}),
                 (QStringList{"Error:Command of 1022 bytes is longer than 1021 bytes, not sent: AT+ABCD=****," +
                                  QString(size - 13, 'v'),
                              "Ready"}));
        QCOMPARE(sim.device.receivedCommands(), QStringList());
        QVERIFY(sim.link().IsReady());
    }
}

void SerialLinkTest::vanishedPeerIsReportedOnce()
{
    SimLink sim(LinkKind::Serial);
    QVERIFY(sim.connect());
    // The server drops its end of the line without warning, as an unplugged device would.
    sim.serialServer->closeLink();
    QVERIFY(sim.rec.waitFor("Disconnect"));
    QVERIFY(sim.link().wait(20000));
    // Linux repeats the read error until the port is closed; the log gets one entry.
    QCOMPARE(sim.rec.only({"Error:"}).size(), 1);
    // Even when read errors repeat, exactly one Disconnect is reported.
    QCOMPARE(sim.rec.count("Disconnect"), 1);
    QVERIFY(!sim.link().IsConnected());
}

QTEST_GUILESS_MAIN(SerialLinkTest)
#include "tst_seriallink.moc"
