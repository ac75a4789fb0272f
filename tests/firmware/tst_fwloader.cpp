// The firmware loader against the simulated boot loader: segmenting, CRC, acknowledgements and retries,
// the start and finish exchanges, and the texts the firmware page shows afterwards.
#include "firmware/hidfwloader.h"
#include "tools/trackersim/bootloader.h"
#include "tools/trackersim/simhid.h"
#include "tools/trackersim/trackerdevice.h"

#include <QProgressBar>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

using trackersim::BootLoader;

namespace {

// An image in a heap block of exactly its size, so a read past its end is caught by ASan.
struct Image {
    // Fills the block with a xorshift sequence (shifts 13, 17, 5) seeded from a constant xored
    // with n, so each size gets its own repeatable bytes. For n of 0 one byte is allocated, so the
    // pointer is never null while size stays 0.
    explicit Image(unsigned n) : size(n), bytes(new unsigned char[n ? n : 1])
    {
        uint32_t x = 0x2545F491u ^ n;
        for (unsigned i = 0; i < n; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            bytes[i] = static_cast<unsigned char>(x);
        }
    }
    // Copies exactly size bytes, for comparison with what the boot loader stored.
    std::vector<unsigned char> vector() const { return {bytes.get(), bytes.get() + size}; }
    unsigned size;
    std::unique_ptr<unsigned char[]> bytes;
};

// Reports a whole image takes: per segment one header and a continuation per started 60 bytes past 51.
int dataReportsFor(unsigned size)
{
    // Segments are 471 bytes; a header report carries 51 of them and each continuation 60. For 472
    // bytes: 1 + (420 + 59) / 60 = 8 for the full segment plus 1 for the one-byte segment, giving
    // 9.
    int reports = 0;
    for (unsigned offset = 0; offset < size; offset += 471) {
        const int length = int(std::min(size - offset, 471u));
        reports += 1 + (std::max(length - 51, 0) + 59) / 60;
    }
    return reports;
}

// Records the length of every report the loader writes.
class RecordingLoader : public t_hid_fw_loader {
public:
    using t_hid_fw_loader::t_hid_fw_loader;
    // Keeps the length of each report before passing it on, so a test can require that every
    // report is 64 bytes.
    int write(const unsigned char* buffer, int length, int timeout) override
    {
        writeLengths.push_back(length);
        return t_hid_fw_loader::write(buffer, length, timeout);
    }
    std::vector<int> writeLengths;
};

// A simulated tracker on USB with its boot loader, the device the HID link would have open, and the
// loader's log.
struct Rig {
    // tracker and hid are declared before the references usb and boot, so both exist when the
    // constructor's initializer binds those references.
    trackersim::TrackerDevice tracker;
    trackersim::SimHidApi hid;
    trackersim::HidTracker& usb;
    BootLoader& boot;
    velmora::HidDevice* device = nullptr;
    QStringList log;

    // Installs the simulated API as the HID seam and opens the device itself, the way the HID link
    // would. The destructor closes that handle and removes the seam.
    Rig() : usb(hid.addTracker(tracker, L"BOOT0001")), boot(usb.bootLoader())
    {
        velmora::setHidApi(&hid);
        device = velmora::hidApi().open(0x0483, 0x5711, L"BOOT0001");
    }
    ~Rig()
    {
        velmora::hidApi().close(device);
        velmora::setHidApi(nullptr);
    }
    // Every loader gets a 1000 ms write time-out and a log sink that appends to log; bar is
    // optional.
    std::unique_ptr<RecordingLoader> loader(QProgressBar* bar = nullptr)
    {
        auto l = std::make_unique<RecordingLoader>(device, bar);
        l->write_timeout = 1000;
        l->set_log_sink([this](const QString& text) { log << text; });
        return l;
    }
};

} // namespace

class TestFwLoader : public QObject {
    Q_OBJECT
private slots:
    void crcMatchesCheckValue();
    void imageArrivesByteExact_data();
    void imageArrivesByteExact();
    void emptyImageGoesStraightToFinish();
    void imageWithoutTypeByteIsRefused_data();
    void imageWithoutTypeByteIsRefused();
    void notReadyStatusStopsBeforeData();
    void loaderStateReplyIsLogged_data();
    void loaderStateReplyIsLogged();
    void missingInfoReplyFails();
    void spoiledAcknowledgementIsRetried_data();
    void spoiledAcknowledgementIsRetried();
    void tenFailedAttemptsEndTheUpload_data();
    void tenFailedAttemptsEndTheUpload();
    void finishStatusOtherThanAcceptedFails();
    void strayReportsDoNotDisturbTheExchange_data();
    void strayReportsDoNotDisturbTheExchange();
    void deviceFailureEndsQuickly();
    void longLogTextIsCut();
    void imageIsReadableWhileUploading();
};

void TestFwLoader::crcMatchesCheckValue()
{
    const QByteArray digits("123456789");
    const auto* p = reinterpret_cast<const unsigned char*>(digits.constData());
    QCOMPARE(fw_crc16(p, 9), uint16_t(0x29B1));
    QCOMPARE(BootLoader::crc16(p, 9), uint16_t(0x29B1));
    // With no bytes, the result is the initial value 0xFFFF.
    QCOMPARE(fw_crc16(p, 0), uint16_t(0xFFFF));
    // The simulator's CRC is written separately; both must agree on a full segment of any bytes.
    Image segment(471);
    // A full 471-byte segment of pseudo-random bytes guards against the two implementations
    // agreeing only on short ASCII input.
    QCOMPARE(fw_crc16(segment.bytes.get(), 471), BootLoader::crc16(segment.bytes.get(), 471));
}

void TestFwLoader::imageArrivesByteExact_data()
{
    QTest::addColumn<unsigned>("size");
    QTest::addColumn<bool>("withBar");
    QTest::newRow("5 bytes, type byte only") << 5u << false;
    QTest::newRow("51 bytes, header only") << 51u << false;
    QTest::newRow("52 bytes, one continuation") << 52u << true;
    QTest::newRow("471 bytes, one full segment") << 471u << false;
    QTest::newRow("472 bytes, 1-byte second segment") << 472u << true;
    QTest::newRow("100000 bytes") << 100000u << true;
}

// Bar check for 100000 bytes: 99999 / 471 = 212, and 212 * 471 = 99852 is the offset of the last
// segment, which the bar value must equal.
void TestFwLoader::imageArrivesByteExact()
{
    QFETCH(unsigned, size);
    QFETCH(bool, withBar);
    Rig rig;
    QProgressBar bar;
    Image image(size);
    auto loader = rig.loader(withBar ? &bar : nullptr);

    QCOMPARE(loader->upload(image.bytes.get(), size), 0);

    QCOMPARE(loader->get_last_message(), QString("FW load ok. Rebooting target..."));
    QVERIFY(rig.boot.errors().empty());
    QCOMPARE(rig.boot.image(), image.vector());
    QVERIFY(rig.boot.finished());
    // The boot loader's firmware type must equal the image's fifth byte, which is why images
    // shorter than 5 bytes are refused.
    QCOMPARE(rig.boot.firmwareType(), int(image.bytes[4]));
    const QString id = QString::fromStdString(rig.boot.identifier());
    QCOMPARE(id, QString::fromLatin1(t_fw_loader::start_identifier()));
    QVERIFY2(QRegularExpression("^[0-9]{11}$").match(id).hasMatch(), qPrintable(id));
    QCOMPARE(rig.boot.dataReports(), dataReportsFor(size));
    // Besides data reports, exactly two control reports go out: the start exchange and the finish
    // exchange.
    QCOMPARE(rig.boot.controlReports(), 2); // start and finish
    for (int length : loader->writeLengths)
        QCOMPARE(length, 64);
    // Upload neither opens nor closes the handle, so only the Rig's handle remains open.
    QCOMPARE(rig.usb.openHandles(), 1); // the device stays open: it is the HID link's
    QVERIFY(rig.log.contains("FW_OK. Ready to transfer data.\n"));
    QVERIFY(rig.log.contains("Transfer status: 15\n"));
    if (withBar) {
        QCOMPARE(bar.maximum(), int(size));
        QCOMPARE(bar.value(), int((size - 1) / 471 * 471)); // the last acknowledged segment's offset
    }
}

void TestFwLoader::emptyImageGoesStraightToFinish()
{
    Rig rig;
    auto loader = rig.loader();
    // Performs the start exchange by hand on report type 7, then calls transfer directly with zero
    // bytes. The finish status 0x15 comes back, the same value that upload logs as "Transfer
    // status: 15".
    unsigned char start[63] = {4, 1};
    QVERIFY(loader->send_packet(7, start, 63, 1000) > 0);
    unsigned char reply[64] = {};
    QVERIFY(loader->receive_packet(7, reply, 63, 1250) > 0);
    QCOMPARE(int(reply[1]), 1);

    // A real one-byte object, so the pointer is valid although no byte is read.
    const unsigned char none = 0;
    QCOMPARE(loader->transfer(&none, 0), 0x15);
    QCOMPARE(rig.boot.dataReports(), 0);
    QVERIFY(rig.boot.finished());
    QVERIFY(rig.boot.image().empty());
}

void TestFwLoader::imageWithoutTypeByteIsRefused_data()
{
    QTest::addColumn<unsigned>("size");
    QTest::newRow("empty") << 0u;
    QTest::newRow("4 bytes") << 4u;
}

void TestFwLoader::imageWithoutTypeByteIsRefused()
{
    QFETCH(unsigned, size);
    Rig rig;
    Image image(size);
    auto loader = rig.loader();

    // Sizes 0 and 4 both return 1 with a "too short" message, before any report is written.
    QCOMPARE(loader->upload(image.bytes.get(), size), 1);
    QVERIFY(rig.usb.writtenReports().isEmpty());
    QVERIFY2(loader->get_last_message().contains("too short"), qPrintable(loader->get_last_message()));
}

void TestFwLoader::notReadyStatusStopsBeforeData()
{
    Rig rig;
    // Info status 2 makes the loader stop before any data. The log shows all twelve serial bytes
    // as upper-case hex, and the last message shows the version as 3.258 with the date.
    rig.boot.setInfoStatus(2);
    rig.boot.setIdentity({0x00, 0x01, 0xAB, 0xCD, 0xEF, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0xFF}, 3, 258,
                         "Jan 02 2026");
    Image image(1000);
    auto loader = rig.loader();

    QCOMPARE(loader->upload(image.bytes.get(), image.size), 1);
    QCOMPARE(rig.boot.dataReports(), 0);
    QVERIFY(!rig.boot.finished());
    QVERIFY(rig.log.contains("Got FW_INFO_REPLY: fw_status: 2; serial: 0001ABCDEF102030405060FF; \n"));
    QCOMPARE(loader->get_last_message(), QString("version:3.258; date: Jan 02 2026\n"));
}

void TestFwLoader::loaderStateReplyIsLogged_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("1") << 1 << "Loader state: WRONG_PACKET_TYPE\n";
    QTest::newRow("2") << 2 << "Loader state: WRONG_STATUS\n";
    QTest::newRow("3") << 3 << "Loader state: WRONG_STEP\n";
    QTest::newRow("4") << 4 << "Loader state: USB_LOADER_SEGMENT_SIZE_EXCEED\n";
    QTest::newRow("5") << 5 << "Loader state: USB_LOADER_OFFSET_EXCEED\n";
    QTest::newRow("unknown") << 9 << "Unkonwd loader state: 9\n";
}

void TestFwLoader::loaderStateReplyIsLogged()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    Rig rig;
    // Start loader states 1 to 5 are logged by name and any other code, such as 9, by number; each
    // ends the upload with 1 before any data.
    rig.boot.setStartLoaderState(static_cast<unsigned char>(code));
    Image image(600);
    auto loader = rig.loader();

    QCOMPARE(loader->upload(image.bytes.get(), image.size), 1);
    QVERIFY(rig.log.contains("GOT 63 bytes reply, hid_type: 7, packet_type: 2\n"));
    QCOMPARE(loader->get_last_message(), text);
    QCOMPARE(rig.boot.dataReports(), 0);
}

void TestFwLoader::missingInfoReplyFails()
{
    Rig rig;
    // With the first reply withheld, the start exchange fails with size -1 and the upload stops
    // before data.
    rig.boot.setSilence(1);
    Image image(100);
    auto loader = rig.loader();

    QCOMPARE(loader->upload(image.bytes.get(), image.size), 1);
    QCOMPARE(loader->get_last_message(), QString("GOT invalid reply. Size: -1, packet_type: 0"));
    QCOMPARE(rig.boot.dataReports(), 0);
}

void TestFwLoader::spoiledAcknowledgementIsRetried_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("retryText");
    QTest::newRow("wrong offset once")
        << int(BootLoader::AckFault::WrongOffset) << 1 << "Wrong reply status (6) or offset (471 instead of 0)\n";
    QTest::newRow("refused three times")
        << int(BootLoader::AckFault::BadStatus) << 3 << "Wrong reply status (2) or offset (0 instead of 0)\n";
    // Costs one reply time-out.
    QTest::newRow("lost acknowledgement")
        << int(BootLoader::AckFault::Silence) << 1 << "Wrong packet type reply. Retry with offset 0 (hid_type: 0, res:-1)\n";
}

void TestFwLoader::spoiledAcknowledgementIsRetried()
{
    QFETCH(int, fault);
    QFETCH(int, count);
    QFETCH(QString, retryText);
    Rig rig;
    rig.boot.setAckFault(BootLoader::AckFault(fault), count);
    Image image(1500);
    auto loader = rig.loader();

    QCOMPARE(loader->upload(image.bytes.get(), image.size), 0);
    QCOMPARE(rig.log.count(retryText), count);
    QCOMPARE(rig.boot.image(), image.vector());
    // Each retry resends the first segment, which as a full segment costs 8 reports.
    QCOMPARE(rig.boot.dataReports(), dataReportsFor(image.size) + count * 8);
}

void TestFwLoader::tenFailedAttemptsEndTheUpload_data()
{
    QTest::addColumn<int>("fault");
    QTest::newRow("wrong offset always") << int(BootLoader::AckFault::WrongOffset);
    QTest::newRow("refused always") << int(BootLoader::AckFault::BadStatus);
}

void TestFwLoader::tenFailedAttemptsEndTheUpload()
{
    QFETCH(int, fault);
    Rig rig;
    // A count of -1 spoils every acknowledgement, so the first segment is sent ten times (80
    // reports) before the upload gives up.
    rig.boot.setAckFault(BootLoader::AckFault(fault), -1);
    Image image(1000);
    auto loader = rig.loader();

    QCOMPARE(loader->upload(image.bytes.get(), image.size), 1);
    QVERIFY(rig.log.size() >= 2);
    // The retry-limit line and the final error line must be the last two log entries, in that
    // order.
    QCOMPARE(rig.log.at(rig.log.size() - 2), QString("FW_SEND failed due to RETRY_COUNT exceed\n"));
    QCOMPARE(rig.log.last(), QString("FW load error. Exiting..."));
    QCOMPARE(loader->get_last_message(), QString("FW load error. Exiting..."));
    QCOMPARE(rig.boot.dataReports(), 10 * 8); // the first segment, ten times
    QVERIFY(!rig.boot.finished());
}

void TestFwLoader::finishStatusOtherThanAcceptedFails()
{
    Rig rig;
    // Any finish status other than 0x15 fails; 0x16 is logged as "Transfer status: 16" just before
    // the error line.
    rig.boot.setFinishStatus(0x16);
    Image image(800);
    auto loader = rig.loader();

    QCOMPARE(loader->upload(image.bytes.get(), image.size), 1);
    QCOMPARE(rig.log.at(rig.log.size() - 2), QString("Transfer status: 16\n"));
    QCOMPARE(loader->get_last_message(), QString("FW load error. Exiting..."));
}

void TestFwLoader::strayReportsDoNotDisturbTheExchange_data()
{
    QTest::addColumn<int>("reportType");
    QTest::addColumn<QString>("logged");
    QTest::newRow("debug text") << 5 << "DBG: flash page erased\n";
    QTest::newRow("sensor data") << 9 << QString();
}

void TestFwLoader::strayReportsDoNotDisturbTheExchange()
{
    QFETCH(int, reportType);
    QFETCH(QString, logged);
    Rig rig;
    // For 2000 bytes there are 5 segments ((2000 + 470) / 471), so replies = 1 + 5 + 1 = 7, and
    // the debug text must appear 14 times. Type 9 stray reports are expected to log nothing and,
    // like the debug ones, must cause no retry.
    rig.boot.setInterleavedReports(2, "flash page erased", static_cast<unsigned char>(reportType));
    Image image(2000);
    auto loader = rig.loader();

    QCOMPARE(loader->upload(image.bytes.get(), image.size), 0);
    QCOMPARE(rig.boot.image(), image.vector());
    QCOMPARE(rig.boot.dataReports(), dataReportsFor(image.size)); // no retry
    const int replies = 1 + (int(image.size) + 470) / 471 + 1;
    if (!logged.isEmpty())
        QCOMPARE(rig.log.count(logged), 2 * replies);
    QVERIFY(!rig.log.join(QString()).contains("Retry"));
}

void TestFwLoader::deviceFailureEndsQuickly()
{
    // An unplugged device fails every read and write: no hanging in the poll loop, the device not closed.
    Rig rig;
    // After unplugging, every read and write fails, so the start exchange sees size -1 and the
    // upload returns 1 at once.
    rig.usb.unplug();
    Image image(100);
    auto loader = rig.loader();

    QCOMPARE(loader->upload(image.bytes.get(), image.size), 1);
    QCOMPARE(loader->get_last_message(), QString("GOT invalid reply. Size: -1, packet_type: 0"));
    QCOMPARE(rig.usb.openHandles(), 1);

    // A loader built without a device also refuses with 1.
    t_hid_fw_loader noDevice;
    QCOMPARE(noDevice.upload(image.bytes.get(), image.size), 1);
}

void TestFwLoader::longLogTextIsCut()
{
    // A debug report fills its 62 text bytes without a terminator; the log line stays bounded.
    Rig rig;
    // The stray debug text is 200 bytes long, but the logged line carries 61 of them.
    rig.boot.setInterleavedReports(1, std::string(200, 'x'));
    Image image(10);
    auto loader = rig.loader();
    QCOMPARE(loader->upload(image.bytes.get(), image.size), 0);
    const QString dbg = rig.log.filter("DBG: ").value(0);
    QCOMPARE(dbg, "DBG: " + QString(61, 'x') + "\n");

    // A 300-character message is cut to 126 characters in the last message.
    loader->log("%s", std::string(300, 'y').c_str());
    QCOMPARE(loader->get_last_message(), QString(126, 'y'));
}

void TestFwLoader::imageIsReadableWhileUploading()
{
    // The simulated device may be written from one thread while a test looks at what arrived.
    Rig rig;
    Image image(20000);
    // -2 means the upload is still running. While the upload thread writes, the main thread reads
    // the image size and data count; the size may only grow, or be 0.
    std::atomic<int> result{-2};
    std::thread uploader([&] {
        t_hid_fw_loader loader(rig.device);
        result = loader.upload(image.bytes.get(), image.size);
    });
    size_t seen = 0;
    while (result.load() == -2) {
        const size_t now = rig.boot.image().size();
        QVERIFY(now >= seen || now == 0);
        seen = now;
        rig.boot.dataReports();
        std::this_thread::yield();
    }
    uploader.join();
    QCOMPARE(result.load(), 0);
    QCOMPARE(rig.boot.image(), image.vector());
}

QTEST_MAIN(TestFwLoader)
#include "tst_fwloader.moc"
