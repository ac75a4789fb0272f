// The HID link against a hostile device behind the seam: floods of rows, stale rows on a retry, a
// device pulled out, writes that stall, short sensor reports, forged and endless device logs.

#include "hostilehid.h"
#include "link/tchidexchanger.h"
#include "linkrecorder.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace
{
// The hostile device installed, a HID link connected to it with its worker running.
struct Rig {
    // The hostile API is installed as the HID seam before the link is built and connected, so
    // Connect and the worker reach the hostile device. Each rig writes its log into its own
    // temporary directory. The 200 passed to SetDevice is the after-store pause that
    // afterStorePauseSettingIsChecked expects to survive a refused value.
    Rig()
    {
        velmora::setHidApi(&api);
        link = std::make_unique<tcHIDExchanger>();
        rec.attach(link.get());
        link->SetHidLogFile(dir.filePath("hid_exchanger.log"));
        link->SetDevice("HOSTILE", 200);
        link->Connect();
        link->StartWorker();
    }
    ~Rig()
    {
        // The link is destroyed while the hostile API is still installed, so its worker and
        // teardown still talk to a live device. Only then is the seam cleared.
        link.reset();
        velmora::setHidApi(nullptr);
    }
    QString logText() const
    {
        // An unopenable file yields an empty string, so callers polling for an entry just see no
        // match until the link has written one.
        QFile file(link->HidLogFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    }

    // Members are constructed in this order: directory, device, recorder, link. Everything the
    // constructor body uses therefore exists before it runs.
    QTemporaryDir dir;
    HostileHid api;
    LinkRecorder rec;
    std::unique_ptr<tcHIDExchanger> link;
};

QByteArray line(const QByteArray& text)
{
    // Type 6 is the report type the link reads as a text line of the command link.
    return HostileHid::report(6, text);
}

// Matches the timestamp prefix that starts every device log entry. Backslashes are doubled for the
// C++ string, and the trailing space separates it from the text.
const QString kEntry = "\\[\\d\\d\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d\\] ";
} // namespace

class HidHostileTest : public QObject
{
    Q_OBJECT
private slots:
    void rowFloodTimesOutOnTime();
    void retryStartsWithoutRows();
    void lostDeviceIsOneError_data();
    void lostDeviceIsOneError();
    void stalledWriteHoldsNeitherCallerNorRetry();
    void sensorReportCarriesOnlyTheBytesRead_data();
    void sensorReportCarriesOnlyTheBytesRead();
    void deviceLogEntryIsOneLineAndPrivate();
    void deviceLogRotatesKeepingOneOldFile();
    void unwritableDeviceLogIsReportedOnce();
    void afterStorePauseSettingIsChecked();
};

// The device sends rows without pause and never a closing answer, so the 500 ms window must still
// expire each time. The result is two retries and a final time-out. No Rows event follows, so rows
// gathered before a time-out are not delivered.
void HidHostileTest::rowFloodTimesOutOnTime()
{
    Rig rig;
    rig.api.setFlood(line("01 +RESP:LIST,a"));
    rig.link->SendCommand("AT+LIST=?", 500);
    // Rows keep coming, and the answer is overdue all the same.
    QVERIFY(rig.rec.waitFor("Error:AT+LIST=? CMD responce timeout. Retry."));
    // A non-zero count proves the rows were really read, not left unread while the clock ran.
    QVERIFY(rig.api.floodReads() > 0);
    // Stopping the flood means whatever follows the third time-out is read from a quiet device.
    rig.api.setFlood(QByteArray());
    QVERIFY(rig.rec.waitFor("Ready"));
    QCOMPARE(
        rig.rec.only({"Error:AT+LIST=? CMD", "Rows:", "Ready"}),
        (QStringList{"Error:AT+LIST=? CMD responce timeout. Retry.", "Error:AT+LIST=? CMD responce timeout. Retry.",
                     "Error:AT+LIST=? CMD responce timeout.", "Ready"}));
}

// The first send gets two rows without the closing answer and times out. The retry gets the same
// rows plus the answer. The single Rows event holds two rows, not four, so rows from the failed
// attempt are dropped.
void HidHostileTest::retryStartsWithoutRows()
{
    Rig rig;
    rig.api.replyTo("AT+LIST=?", {{line("01 +RESP:LIST,a"), line("02 +RESP:LIST,b")},
                                  {line("01 +RESP:LIST,a"), line("02 +RESP:LIST,b"), line("+RESP:LIST,2")}});
    rig.link->SendCommand("AT+LIST=?", 0);
    QVERIFY(rig.rec.waitFor("Ready"));
    QCOMPARE(rig.rec.only({"Error:", "Rows:"}),
             (QStringList{"Error:AT+LIST=? CMD responce timeout. Retry.", "Rows:01 +RESP:LIST,a|02 +RESP:LIST,b"}));
}

void HidHostileTest::lostDeviceIsOneError_data()
{
    QTest::addColumn<bool>("readFails");
    QTest::addColumn<QString>("reason");
    QTest::newRow("read fails") << true << "the HID device could not be read";
    QTest::newRow("write fails") << false << "the HID device refused a write";
}

// In the read case the test waits until the command has been written before reads fail, so the
// loss hits while the answer is awaited. In the write case the write itself fails. Either way the
// outcome is one Error, one Lost and the closing message naming the masked command, one Disconnect
// and no Ready. The 5000 ms window keeps a time-out retry from firing first.
void HidHostileTest::lostDeviceIsOneError()
{
    QFETCH(bool, readFails);
    QFETCH(QString, reason);
    Rig rig;
    if (readFails) {
        rig.link->SendCommand("AT+ABCD=7395,1,", 5000);
        QTRY_COMPARE(rig.api.writtenCommands().size(), 1);
        rig.api.failReads(true);
    } else {
        rig.api.failWrites(true);
        rig.link->SendCommand("AT+ABCD=7395,1,", 5000);
    }
    QVERIFY(rig.rec.waitFor("Disconnect"));
    // The worker thread has ended, not only the connection.
    QVERIFY(rig.link->wait(20000));
    const QString command = "AT+ABCD=****,1,";
    QCOMPARE(rig.rec.only({"Error:", "Lost:", "Message:Connection closed.", "Disconnect", "Ready"}),
             (QStringList{"Error:Connection lost: " + reason + ". Command not completed: " + command, "Lost:" + command,
                          "Message:Connection closed. Unprocessed cmd: " + command, "Disconnect"}));
    QVERIFY(!rig.link->IsConnected());
}

void HidHostileTest::stalledWriteHoldsNeitherCallerNorRetry()
{
    Rig rig;
    // The write is held for 1500 ms against a 500 ms answer window.
    rig.api.setWriteStallMs(1500); // three times the time allowed for the answer
    rig.api.replyTo("AT+TVER=?", {{line("+RESP:TVER,1")}});
    rig.link->SendCommand("AT+TVER=?", 500);
    // Zero finished writes right after SendCommand shows the write runs on the worker, not in the
    // caller.
    QCOMPARE(rig.api.writesFinished(), 0); // the caller did not write
    QVERIFY(rig.rec.waitFor("Ready"));
    // The time allowed counts from the end of the write: no retry, no time-out.
    QCOMPARE(rig.api.writtenCommands(), QList<QByteArray>{"AT+TVER=?"});
    QCOMPARE(rig.rec.only({"Error:", "Recieve:", "Ready"}), (QStringList{"Recieve:+RESP:TVER,1", "Ready"}));
}

void HidHostileTest::sensorReportCarriesOnlyTheBytesRead_data()
{
    QTest::addColumn<int>("reportBytes");
    QTest::addColumn<QString>("event");
    // reportBytes is how many bytes the read returns. Six is the type byte plus five payload
    // bytes, giving exactly those five. Sixty-four is the whole report, so the 63 - 5 = 58 zero
    // bytes appear as 116 hex zeros. One byte is the type alone, and no Sensor event is sent.
    const QByteArray block = QByteArray::fromHex("0102030405");
    QTest::newRow("5 bytes read") << 6 << "Sensor:0102030405";
    QTest::newRow("whole report") << 64 << "Sensor:0102030405" + QString(116, '0');
    QTest::newRow("type byte only: dropped") << 1 << QString();
}

void HidHostileTest::sensorReportCarriesOnlyTheBytesRead()
{
    QFETCH(int, reportBytes);
    QFETCH(QString, event);
    Rig rig;
    rig.api.queue(HostileHid::report(9, QByteArray::fromHex("0102030405"), reportBytes));
    // The second report marks the end. Once its event arrives the first report has been handled,
    // so an absent event for it is proven, not just late.
    rig.api.queue(HostileHid::report(9, QByteArray::fromHex("ff"), 2)); // marks the end
    QVERIFY(rig.rec.waitFor("Sensor:ff"));
    QStringList expected;
    if (!event.isEmpty())
        expected << event;
    expected << "Sensor:ff";
    QCOMPARE(rig.rec.only({"Sensor:"}), expected);
}

void HidHostileTest::deviceLogEntryIsOneLineAndPrivate()
{
    Rig rig;
    // The text holds a carriage return, a line feed and a forged timestamp. The expected log has
    // them joined by spaces into one entry, so the forged stamp cannot begin an entry of its own.
    rig.api.queue(HostileHid::report(5, "GSM\r[01.01.26 00:00:00] forged\nentry"));
    rig.api.queue(HostileHid::report(5, "GPS fix"));
    QVERIFY(QTest::qWaitFor([&] { return rig.logText().contains("GPS fix"); }, 20000));
    const QRegularExpression entries("^" + kEntry + "GSM \\[01\\.01\\.26 00:00:00\\] forged entry\\r\\n" + kEntry +
                                     "GPS fix\\r\\n$");
    QVERIFY2(entries.match(rig.logText()).hasMatch(), qPrintable(rig.logText()));
    // The log must grant nothing to group or others.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(QFile::permissions(rig.link->HidLogFile()) & others, QFileDevice::Permissions());
}

void HidHostileTest::deviceLogRotatesKeepingOneOldFile()
{
    Rig rig;
    const QString path = rig.link->HidLogFile();
    // The current file stops 10 bytes short of the limit, but an entry needs at least the
    // 20-character stamp plus text and CRLF. For "next" that is 20 + 4 + 2 = 26 bytes, so the file
    // rotates before the first write.
    const QByteArray full(int(tcHIDExchanger::kMaxHidLogBytes) - 10, 'x');
    {
        // Both files are closed at the end of this block, so their bytes are on disk before the
        // link writes.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(full);
        QFile old(path + ".1");
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("older still");
    }
    rig.link->WriteHidLog("next");
    rig.link->WriteHidLog("and one more");
    // The rotated file replaces the older .1, and exactly two files remain in the directory
    // afterwards, so no third generation is kept.
    QCOMPARE(QFileInfo(path + ".1").size(), qint64(full.size()));
    const QRegularExpression entries("^" + kEntry + "next\\r\\n" + kEntry + "and one more\\r\\n$");
    QVERIFY2(entries.match(rig.logText()).hasMatch(), qPrintable(rig.logText()));
    QCOMPARE(QDir(rig.dir.path()).entryList(QDir::Files).size(), 2);
}

void HidHostileTest::unwritableDeviceLogIsReportedOnce()
{
    Rig rig;
    // The directory "missing" does not exist, so every write fails. Two writes must still give a
    // single Error.
    rig.link->SetHidLogFile(rig.dir.filePath("missing/hid_exchanger.log"));
    rig.link->WriteHidLog("first");
    rig.link->WriteHidLog("second");
    const QStringList errors = rig.rec.only({"Error:"});
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith("Error:Cannot write the HID device log " + rig.link->HidLogFile()),
             qPrintable(errors.first()));
}

void HidHostileTest::afterStorePauseSettingIsChecked()
{
    Rig rig;
    // 20000 ms is outside the allowed range of 0 to 5000, so it is refused with a message. The 200
    // ms from the rig is kept, while 1000 ms is accepted.
    rig.link->SetDevice("HOSTILE", 20000);
    QCOMPARE(rig.link->AfterStoreDelay(), 200);
    QCOMPARE(rig.rec.only({"Message:After-store"}),
             QStringList{"Message:After-store pause of 20000 ms refused (allowed 0 to 5000 ms), keeping 200 ms"});
    rig.link->SetDevice("HOSTILE", 1000);
    QCOMPARE(rig.link->AfterStoreDelay(), 1000);
}

QTEST_GUILESS_MAIN(HidHostileTest)
#include "tst_hidhostile.moc"
