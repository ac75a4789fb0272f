// The bytes each link puts on its wire, captured by the tracker simulator and compared byte for byte
// with the frame layouts: serial CR + command + CR, relay "IPSW:" frames with nothing between them, HID
// one 64-byte report of type 6 per command.

#include "simlinks.h"

#include <QtTest>

class LinkWireTest : public QObject
{
    Q_OBJECT
private slots:
    void framesAreExactlyTheLayouts_data() { addLinkKinds(); }
    void framesAreExactlyTheLayouts();
};

namespace
{

// A zero-filled 64-byte report: type 6, the text, a zero byte when the text is shorter than 63 bytes.
QByteArray commandReport(const QByteArray& text)
{
    QByteArray report(64, '\0');
    report[0] = 6;
    report.replace(1, text.size(), text);
    return report;
}

} // namespace

void LinkWireTest::framesAreExactlyTheLayouts()
{
    QFETCH(LinkKind, kind);
    SimLink sim(kind);
    QVERIFY(sim.connect());
    QTRY_VERIFY(sim.link().IsReady());
    sim.link().SetDevicePassword("7395");

    const QByteArray longest = "AT+ABCD=7395," + QByteArray(48, 'v') + ",b"; // fills a report's payload
    QCOMPARE(longest.size(), 63);
    const QList<QByteArray> commands{"AT+ABCD=?", "AT+ABCD=7395,x,y,", longest};
    for (int i = 0; i < commands.size(); ++i) {
        sim.link().SendCommand(QString::fromLatin1(commands.at(i)), 1000);
        QVERIFY(sim.rec.waitFor("Ready", i + 1));
    }
    sim.link().Disconnect();
    QVERIFY(sim.link().wait(20000));

    QByteArray expected;
    switch (kind) {
    case LinkKind::Serial:
        expected = "\r5184072\r";
        for (const QByteArray& c : commands)
            expected += "\r" + c + "\r";
        expected += "\rAT+TEXT=7395,\r"; // the closing command
        QTRY_COMPARE(sim.serialServer->receivedBytes(), expected);
        break;
    case LinkKind::Relay:
        for (const QByteArray& c : commands)
            expected += "IPSW:100200300:7395:" + c;
        QTRY_COMPARE(sim.tcpServer->receivedBytes(), expected);
        break;
    case LinkKind::Hid: {
        QList<QByteArray> reports;
        for (const QByteArray& c : commands)
            reports << commandReport(c);
        reports << commandReport("AT+TEXT=7395,");
        QCOMPARE(reports.last().size(), 64);
        QCOMPARE(reports.at(2).right(1), QByteArray("b")); // no room for the zero byte
        QTRY_COMPARE(sim.tracker->writtenReports(), reports);
        break;
    }
    }
    QCOMPARE(sim.device.refusedFrames(), 0);
}

QTEST_GUILESS_MAIN(LinkWireTest)
#include "tst_linkwire.moc"
