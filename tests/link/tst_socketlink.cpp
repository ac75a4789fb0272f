// The relay link against a bare TCP server in the test: the frame bytes, line and sensor-line
// recognition, connection failures and resets, and the lack of retries.

#include "link/tcsocketexchanger.h"
#include "linkrecorder.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

namespace
{
// A connected link and the server's end of its connection.
struct Relay {
    // Records every signal of the link as a text event; attached in the constructor before any
    // call to the link.
    LinkRecorder rec;
    tcSocketExchanger link;
    QTcpServer server;
    // Null until connect() takes the accepted socket; the socket belongs to the server as its
    // child.
    QTcpSocket* peer = nullptr;

    // Listening on port 0 lets the system choose a free port; the id and password go into every
    // frame as "IPSW:id:password:command".
    explicit Relay(const QString& id = "100200300", const QString& password = "7395")
    {
        rec.attach(&link);
        server.listen(QHostAddress::LocalHost, 0);
        link.SetServer("127.0.0.1", QString::number(server.serverPort()), id, password);
    }
    bool connect()
    {
        link.Connect();
        // Fails after 20 s if the server never sees the connection; connect() returns true only if
        // the link also reports connected and ready.
        if (!QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 20000))
            return false;
        peer = server.nextPendingConnection();
        return link.IsConnected() && link.IsReady();
    }
    // Everything the server has received so far, once at least `n` bytes have come.
    QByteArray received(int n)
    {
        // readAll drains the socket, so the bytes are gathered across polls; the result may be
        // longer than n, or shorter if 20 s pass first.
        QByteArray got;
        const bool complete = QTest::qWaitFor(
            [&] {
                got += peer->readAll();
                return got.size() >= n;
            },
            20000);
        Q_UNUSED(complete); // the caller compares what came
        return got;
    }
};
} // namespace

class SocketLinkTest : public QObject
{
    Q_OBJECT
private slots:
    void frameOnTheWire_data();
    void frameOnTheWire();
    void serverLines_data();
    void serverLines();
    void failedConnectReportsDisconnectOnly();
    void lostAnswerKeepsLinkBusyUntilDisconnect();
    void resetDuringCommandDisconnectsOnce();
};

void SocketLinkTest::frameOnTheWire_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("shown");
    // Empty fields still keep both colons in the frame.
    QTest::newRow("empty id and password") << ""
                                           << ""
                                           << "AT+TVER=?" << QByteArray("IPSW:::AT+TVER=?") << "Send: AT+TVER=?";
    // The frame carries the configured password "s3cr" unmasked, while the log masks the command's
    // own first argument after "=", here 7395, as ****.
    QTest::newRow("write keeps its password on the wire")
        << "100200300"
        << "s3cr"
        << "AT+ABCD=7395,1," << QByteArray("IPSW:100200300:s3cr:AT+ABCD=7395,1,") << "Send: AT+ABCD=****,1,";
}

void SocketLinkTest::frameOnTheWire()
{
    QFETCH(QString, id);
    QFETCH(QString, password);
    QFETCH(QString, command);
    QFETCH(QByteArray, frame);
    QFETCH(QString, shown);

    Relay relay(id, password);
    QVERIFY(relay.connect());
    relay.link.SendCommand(command, 0);
    QCOMPARE(relay.received(frame.size()), frame);
    QCOMPARE(relay.rec.only({"Message:Send: "}), QStringList{"Message:" + shown});
    // No event anywhere, not only the Send message, may contain the unmasked argument.
    QVERIFY(!relay.rec.events().join('\n').contains("7395,1"));
}

void SocketLinkTest::serverLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("outcome");
    const QString end = "Recieve:+RESP:TVER,end";
    // A line of an even number of hex digits that ends in a bare LF is sensor data, reported in
    // lower case; an odd length or a CR before the LF makes it plain text, which is ignored.
    QTest::newRow("0A1B is sensor data") << QByteArray("0A1B\n") << QStringList{"Sensor:0a1b", end};
    QTest::newRow("0a1b is sensor data") << QByteArray("0a1b\n") << QStringList{"Sensor:0a1b", end};
    QTest::newRow("0A1 odd length is text") << QByteArray("0A1\n") << QStringList{end};
    QTest::newRow("0A1B with CRLF is text") << QByteArray("0A1B\r\n") << QStringList{end};
    QTest::newRow("bare LF is an empty sensor block") << QByteArray("\n") << QStringList{"Sensor:", end};
    QTest::newRow("answer for another command ignored") << QByteArray("+RESP:GPSI,1\n") << QStringList{end};
    // Unlike the serial link, the relay link keeps the CR as part of the answer text.
    QTest::newRow("CRLF answer keeps its CR")
        << QByteArray("+RESP:TVER,1\r\n") << QStringList{"Recieve:+RESP:TVER,1\r", "Rows:", "Ready"};
    QTest::newRow("rows and answer in one segment")
        << QByteArray("#00+RESP:TVER,a\n#01+RESP:TVER,b\n+RESP:TVER,c\n")
        << QStringList{"Recieve:+RESP:TVER,c", "Rows:#00+RESP:TVER,a|#01+RESP:TVER,b", "Ready"};
}

void SocketLinkTest::serverLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, outcome);

    Relay relay;
    QVERIFY(relay.connect());
    relay.link.SendCommand("AT+TVER=?", 0);
    // Waits for the whole 29-byte frame, so the test's bytes arrive only once AT+TVER is pending.
    relay.received(int(qstrlen("IPSW:100200300:7395:AT+TVER=?")));
    relay.peer->write(bytes);
    // Cases that do not finish the command get a closing answer, so waitFor has a Ready to wait
    // for and everything sent before it has been handled.
    if (!outcome.contains("Ready"))
        relay.peer->write("+RESP:TVER,end\n");
    QVERIFY(relay.rec.waitFor("Ready"));
    // Cuts the list to the expected length, so the Rows and Ready that follow the closing answer
    // are not compared.
    QCOMPARE(relay.rec.only({"Sensor:", "Recieve:", "Rows:", "Ready"}).mid(0, outcome.size()), outcome);
    QVERIFY(relay.link.IsReady());
}

void SocketLinkTest::failedConnectReportsDisconnectOnly()
{
    // The probe server is destroyed at the end of this block, which frees its port, so nothing
    // listens there when the link connects.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    LinkRecorder rec;
    tcSocketExchanger link;
    rec.attach(&link);
    link.SetServer("127.0.0.1", QString::number(closedPort), "1", "2");
    link.Connect();
    QVERIFY(!link.IsConnected());
    // A failed connect reports only Disconnect, never a Connect event.
    QCOMPARE(rec.only({"Connect:", "Disconnect"}), QStringList{"Disconnect"});

    // A port text that is no number means port 0, which fails the same way.
    rec.clear();
    link.SetServer("127.0.0.1", "relay", "1", "2");
    link.Connect();
    QCOMPARE(rec.only({"Connect:", "Disconnect"}), QStringList{"Disconnect"});
}

void SocketLinkTest::lostAnswerKeepsLinkBusyUntilDisconnect()
{
    Relay relay;
    QVERIFY(relay.connect());
    relay.link.SendCommand("AT+TVER=?", 0);
    // Waits only until the frame begins to arrive.
    relay.received(1);
    // Unrelated traffic comes and goes; no time-out or retry ever fires on this link.
    relay.peer->write("+RESP:GPSI,1\n0A0B\n");
    QVERIFY(relay.rec.waitFor("Sensor:0a0b"));
    QVERIFY(!relay.link.IsReady());
    QCOMPARE(relay.rec.only({"Error:", "Ready"}), QStringList());

    relay.link.Disconnect();
    // Disconnect names the unanswered command in its close message.
    QCOMPARE(relay.rec.only({"Message:Connection closed.", "Disconnect"}),
             (QStringList{"Message:Connection closed. Unprocessed cmd: AT+TVER=?", "Disconnect"}));
    QVERIFY(!relay.link.IsReady());

    // Connecting again leaves the link ready, so the lost command no longer blocks it.
    QVERIFY(relay.connect());
    QVERIFY(relay.link.IsReady());
}

void SocketLinkTest::resetDuringCommandDisconnectsOnce()
{
    Relay relay;
    QVERIFY(relay.connect());
    relay.link.SendCommand("AT+ABCD=7395,1,", 0);
    relay.received(1);
    // Sends one row and half an answer, then resets the connection; flush comes first so these
    // bytes are written before the abort.
    relay.peer->write("#00+RESP:ABCD,row\n+RESP:AB");
    relay.peer->flush();
    relay.peer->abort();
    QVERIFY(relay.rec.waitFor("Disconnect"));
    // The half-received answer completes nothing: no Ready and no Connect:0, only one masked close
    // message and one Disconnect.
    QCOMPARE(relay.rec.only({"Message:Connection closed.", "Disconnect", "Connect:0", "Ready"}),
             (QStringList{"Message:Connection closed. Unprocessed cmd: AT+ABCD=****,1,", "Disconnect"}));
    QVERIFY(!relay.link.IsConnected());
}

QTEST_GUILESS_MAIN(SocketLinkTest)
#include "tst_socketlink.moc"
