// What only the HID link does: listing trackers, opening the chosen one, the report layout, the
// device log file, and lending the open device to another user.

#include "simlinks.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace
{
// Builds a report as the link writes it: byte 0 is the type, then up to 63 payload bytes, then
// zeros. A 20-byte command fills bytes 1 to 20 and leaves bytes 21 to 63 zero. A 63-byte command
// fills the report with no trailing zero.
QByteArray report(unsigned char type, const QByteArray& payload)
{
    QByteArray r(64, '\0');
    r[0] = char(type);
    r.replace(1, qMin(payload.size(), 63), payload.left(63));
    return r;
}

QString logPath()
{
    // The file is removed before and after deviceLogGoesToFile, so entries from an earlier run
    // cannot satisfy its match.
    return QCoreApplication::applicationDirPath() + "/hid_exchanger.log";
}
} // namespace

class HidLinkTest : public QObject
{
    Q_OBJECT
private slots:
    void listTrackers_data();
    void listTrackers();
    void connectOpensChosenTracker_data();
    void connectOpensChosenTracker();
    void commandReport_data();
    void commandReport();
    void lineFillingWholeReport();
    void deviceLogGoesToFile();
    void commandWithoutWorkerIsDropped();
    void stoppedWorkerLendsDevice();
};

void HidLinkTest::listTrackers_data()
{
    QTest::addColumn<QStringList>("trackers");
    // With foreign set, three unrelated devices are enumerated too and must never be listed. ZZ9
    // before AA1 checks the order is the enumeration order, not sorted.
    QTest::addColumn<bool>("foreign");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("none") << QStringList() << false << QStringList();
    QTest::newRow("only foreign devices") << QStringList() << true << QStringList();
    QTest::newRow("one") << QStringList{"T1"} << false << QStringList{"T1"};
    QTest::newRow("two in enumeration order") << QStringList{"ZZ9", "AA1"} << false << QStringList{"ZZ9", "AA1"};
    QTest::newRow("two among foreign devices") << QStringList{"ZZ9", "AA1"} << true << QStringList{"ZZ9", "AA1"};
}

void HidLinkTest::listTrackers()
{
    QFETCH(QStringList, trackers);
    QFETCH(bool, foreign);
    QFETCH(QStringList, listed);

    trackersim::TrackerDevice device;
    trackersim::SimHidApi api;
    auto addForeign = [&] {
        // The three records differ in one respect each: a different vendor, a different product,
        // and no serial number.
        velmora::HidDeviceRecord otherVendor;
        otherVendor.vendorId = 0x046d;
        otherVendor.productId = 0x5711;
        otherVendor.hasSerialNumber = true;
        otherVendor.serialNumber = L"MOUSE";
        velmora::HidDeviceRecord otherProduct = otherVendor;
        otherProduct.vendorId = 0x0483;
        otherProduct.productId = 0x5740;
        otherProduct.serialNumber = L"STLINK";
        velmora::HidDeviceRecord noSerial = otherProduct;
        noSerial.productId = 0x5711;
        noSerial.hasSerialNumber = false;
        noSerial.serialNumber.clear();
        api.addForeignDevice(otherVendor);
        api.addForeignDevice(otherProduct);
        api.addForeignDevice(noSerial);
    };
    if (foreign)
        addForeign();
    for (const QString& serial : trackers)
        api.addTracker(device, serial.toStdWString());
    velmora::setHidApi(&api);
    tcHIDExchanger link;
    // The list starts non-empty to show ListTrackers appends to it instead of replacing it.
    QStringList list{"kept"};
    link.ListTrackers(list);
    velmora::setHidApi(nullptr);
    QCOMPARE(list, QStringList{"kept"} + listed);
}

void HidLinkTest::connectOpensChosenTracker_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("opened");
    QTest::newRow("first") << "A" << true;
    QTest::newRow("second") << "B" << true;
    QTest::newRow("unknown") << "C" << false;
}

// Only the chosen tracker gets a handle. An unknown serial gives Connect:0 and opens nothing, yet
// the after-store pause is still taken. After Disconnect no handle is left open.
void HidLinkTest::connectOpensChosenTracker()
{
    QFETCH(QString, chosen);
    QFETCH(bool, opened);
    trackersim::TrackerDevice deviceA;
    trackersim::TrackerDevice deviceB;
    trackersim::SimHidApi api;
    trackersim::HidTracker& a = api.addTracker(deviceA, L"A");
    trackersim::HidTracker& b = api.addTracker(deviceB, L"B");
    velmora::setHidApi(&api);
    {
        LinkRecorder rec;
        tcHIDExchanger link;
        rec.attach(&link);
        link.SetDevice(chosen, 400);
        link.Connect();
        QCOMPARE(rec.events(), QStringList{opened ? "Connect:1" : "Connect:0"});
        QCOMPARE(link.IsConnected(), opened);
        QCOMPARE(link.AfterStoreDelay(), 400);
        QCOMPARE(a.openHandles(), chosen == "A" ? 1 : 0);
        QCOMPARE(b.openHandles(), chosen == "B" ? 1 : 0);
        link.Disconnect();
        QCOMPARE(a.openHandles() + b.openHandles(), 0);
    }
    velmora::setHidApi(nullptr);
}

void HidLinkTest::commandReport_data()
{
    // The command is the 13-character prefix plus size - 13 'w' characters, so its length is
    // exactly size bytes.
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("sent");
    QTest::newRow("short command ends with a zero") << 20 << true;
    QTest::newRow("63 bytes fill the report") << 63 << true;
    QTest::newRow("64 bytes are refused") << 64 << false;
}

// A refused command writes nothing and emits no Send message. It emits an Error naming the byte
// count with the password masked, and the Ready that ends it, and the link is ready again.
void HidLinkTest::commandReport()
{
    QFETCH(int, size);
    QFETCH(bool, sent);
    SimLink sim(LinkKind::Hid);
    QVERIFY(sim.connect());
    sim.tracker->clearWrittenReports();
    const QString command = "AT+ABCD=7395," + QString(size - 13, 'w');
    sim.link().SendCommand(command, 0);
    QVERIFY(sim.rec.waitFor("Ready"));
    if (sent) {
        QCOMPARE(sim.tracker->writtenReports(), QList<QByteArray>{report(6, command.toUtf8())});
        QCOMPARE(sim.rec.only({"Error:"}), QStringList());
    } else {
        QCOMPARE(sim.tracker->writtenReports(), QList<QByteArray>());
        QCOMPARE(sim.rec.only({"Error:", "Message:Send:", "Ready"}),
                 (QStringList{"Error:Command of 64 bytes does not fit one report (63 bytes), not sent: "
                              "AT+ABCD=****," +
                                  QString(size - 13, 'w'),
                              "Ready"}));
        QVERIFY(sim.link().IsReady());
    }
}

// The simulator drops the real answer, and the test feeds a line of 11 + 52 = 63 bytes with no
// zero after it. The Recieve event must hold those 63 bytes exactly.
void HidLinkTest::lineFillingWholeReport()
{
    SimLink sim(LinkKind::Hid);
    QVERIFY(sim.connect());
    sim.device.injectFault(trackersim::Fault::DropAnswer, 1, "TVER");
    sim.link().SendCommand("AT+TVER=?", 5000);
    QVERIFY(sim.waitForCommands(1));
    const QByteArray line = "+RESP:TVER," + QByteArray(63 - 11, 'z');
    trackersim::HidTracker::Report raw{};
    const QByteArray bytes = report(6, line);
    std::memcpy(raw.data(), bytes.constData(), 64);
    sim.tracker->queueReport(raw);
    QVERIFY(sim.rec.waitFor("Ready"));
    QCOMPARE(sim.rec.only({"Recieve:"}), QStringList{"Recieve:" + QString::fromLatin1(line)});
}

void HidLinkTest::deviceLogGoesToFile()
{
    QFile::remove(logPath());
    SimLink sim(LinkKind::Hid);
    QVERIFY(sim.connect());
    // Device log reports go to the file. The anchored match below allows exactly two entries, so
    // the empty text adds none.
    sim.tracker->sendDeviceLog("GSM ready");
    sim.tracker->sendDeviceLog(""); // an empty text writes nothing
    sim.tracker->sendDeviceLog("GPS fix");
    QString text;
    QVERIFY(QTest::qWaitFor(
        [&] {
            QFile file(logPath());
            if (file.open(QIODevice::ReadOnly))
                text = QString::fromLatin1(file.readAll());
            return text.contains("GPS fix");
        },
        20000));
    const QRegularExpression entries("^\\[\\d\\d\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d\\] GSM ready\\r\\n"
                                     "\\[\\d\\d\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d\\] GPS fix\\r\\n$");
    QVERIFY2(entries.match(text).hasMatch(), qPrintable(text));
    // The log lines are not lines of the command link.
    QCOMPARE(sim.rec.only({"Recieve:", "Sensor:"}), QStringList());
    QFile::remove(logPath());
}

// Without StartWorker the link is connected but SendCommand writes no report and emits nothing
// beyond Connect:1.
void HidLinkTest::commandWithoutWorkerIsDropped()
{
    SimLink sim(LinkKind::Hid);
    sim.hidLink->SetDevice("SIM0001", 400);
    sim.link().Connect();
    sim.tracker->clearWrittenReports();
    sim.link().SendCommand("AT+TVER=?", 0);
    QCOMPARE(sim.tracker->writtenReports(), QList<QByteArray>());
    QCOMPARE(sim.rec.events(), QStringList{"Connect:1"});
}

void HidLinkTest::stoppedWorkerLendsDevice()
{
    SimLink sim(LinkKind::Hid);
    QVERIFY(sim.connect());
    // A stopped worker leaves the device open and the link connected, so device() can be handed to
    // another user.
    QVERIFY(sim.link().StopWorker(20000));
    velmora::HidDevice* device = sim.hidLink->device();
    QVERIFY(device);
    QVERIFY(sim.link().IsConnected());

    // The borrower has the device to itself: what the tracker sends is not read by the link.
    sim.tracker->clearWrittenReports();
    const QByteArray query = report(6, "AT+TVER=?");
    // The borrower writes a full 64-byte command report through the seam itself and reads the
    // answer with its own timeout.
    QCOMPARE(velmora::hidApi().write(device, reinterpret_cast<const unsigned char*>(query.constData()), 64), 64);
    unsigned char answer[64] = {};
    QVERIFY(velmora::hidApi().readTimeout(device, answer, 64, 20000) > 0);
    // answer + 1 skips the type byte. The comparison stops at the first zero, which the report
    // layout puts after the text.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(answer + 1)), QByteArray("+RESP:TVER,1.2.3"));
    QCOMPARE(sim.rec.only({"Recieve:"}), QStringList());

    // Given back, the link serves commands again; Disconnect closes the device.
    sim.link().StartWorker();
    sim.link().SendCommand("AT+TVER=?", 0);
    QVERIFY(sim.rec.waitFor("Ready"));
    sim.link().Disconnect();
    // Disconnect after the worker restarted releases the device and closes every handle.
    QVERIFY(!sim.hidLink->device());
    QCOMPARE(sim.tracker->openHandles(), 0);
}

QTEST_GUILESS_MAIN(HidLinkTest)
#include "tst_hidlink.moc"
