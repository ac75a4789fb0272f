// The HID link through the production seam and the real hidapi-hidraw library, against a tracker
// emulated with umockdev (/dev/hidraw0 with its sysfs attributes and report descriptor). The device
// side answers with the simulator's command interpreter. Needs umockdev's preload library: the binary
// restarts itself under umockdev-wrapper, and skips when that is not possible.

// GLib first: its headers use the word "signals", which Qt defines as a keyword.
#include <umockdev.h>

#include "link/tchidexchanger.h"
#include "linkrecorder.h"
#include "tools/trackersim/trackerdevice.h"

#include <QtTest>

#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
// The tracker's report descriptor: a vendor page with numbered reports of 63 data bytes each, so every
// report on the wire is 64 bytes with its number (the type) first. Input: 5 device log, 6 text line,
// 7 boot loader reply, 9 sensor block; output: 6 command, 7 and 8 boot loader.
const unsigned char kDescriptor[] = {
    0x06, 0x00, 0xFF,                   // usage page (vendor defined 0xFF00)
    0x09, 0x01,                         // usage 1
    0xA1, 0x01,                         // collection (application)
    0x15, 0x00,                         //   logical minimum 0
    0x26, 0xFF, 0x00,                   //   logical maximum 255
    0x75, 0x08,                         //   report size 8 bits
    0x95, 0x3F,                         //   report count 63
    0x85, 0x05, 0x09, 0x01, 0x81, 0x02, // report 5: input
    0x85, 0x06, 0x09, 0x01, 0x81, 0x02, // report 6: input
    0x85, 0x07, 0x09, 0x01, 0x81, 0x02, // report 7: input
    0x85, 0x09, 0x09, 0x01, 0x81, 0x02, // report 9: input
    0x85, 0x06, 0x09, 0x01, 0x91, 0x02, // report 6: output
    0x85, 0x07, 0x09, 0x01, 0x91, 0x02, // report 7: output
    0x85, 0x08, 0x09, 0x01, 0x91, 0x02, // report 8: output
    0xC0,                               // end collection
};
const char* const kSysfs = "/sys/devices/virtual/sim/0003:0483:5711.0001";

gboolean onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer)
{
    const gulong request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    GError* error = nullptr;
    if (request == HIDIOCGRDESCSIZE) {
        UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(int), &error);
        const int size = sizeof kDescriptor;
        std::memcpy(d->data, &size, sizeof size);
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    }
    if (request == HIDIOCGRDESC) {
        UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(hidraw_report_descriptor), &error);
        auto* descriptor = reinterpret_cast<hidraw_report_descriptor*>(d->data);
        descriptor->size = sizeof kDescriptor;
        std::memcpy(descriptor->value, kDescriptor, sizeof kDescriptor);
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    }
    umockdev_ioctl_client_complete(client, -1, ENOTTY);
    return TRUE;
}

bool underWrapper()
{
    const char* preload = std::getenv("LD_PRELOAD");
    return preload && std::strstr(preload, "umockdev");
}
} // namespace

class HidUmockdevTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void listsTrackerThroughHidapi();
    void commandsRoundTripThroughHidapi();

private:
    // The device side: reads 64-byte reports from the emulated node, answers type-6 commands with the
    // interpreter's lines, one type-6 report each (after a sensor report for sensor requests).
    void serve();

    UMockdevTestbed* testbed = nullptr;
    UMockdevIoctlBase* ioctlHandler = nullptr;
    int deviceFd = -1;
    trackersim::TrackerDevice tracker;
    std::thread server;
    std::atomic<bool> stopServer{false};
    std::atomic<int> refusedReports{0};
};

void HidUmockdevTest::initTestCase()
{
#if defined(__SANITIZE_THREAD__)
    QSKIP("umockdev's preload library is not built for the thread sanitizer");
#endif
    if (!underWrapper())
        QSKIP("needs umockdev-wrapper");
    testbed = umockdev_testbed_new();
    GError* error = nullptr;
    const char* description = "P: /devices/virtual/sim/0003:0483:5711.0001/hidraw/hidraw0\n"
                              "N: hidraw0\n"
                              "E: SUBSYSTEM=hidraw\n"
                              "E: DEVNAME=/dev/hidraw0\n"
                              "A: dev=241:0\n"
                              "L: device=../../../0003:0483:5711.0001\n"
                              "\n"
                              "P: /devices/virtual/sim/0003:0483:5711.0001\n"
                              "E: SUBSYSTEM=hid\n"
                              "E: HID_ID=0003:00000483:00005711\n"
                              "E: HID_NAME=Sim GPS Tracker\n"
                              "E: HID_UNIQ=SIM0001\n"
                              "E: DRIVER=hid-generic\n";
    QVERIFY2(umockdev_testbed_add_from_string(testbed, description, &error), error ? error->message : "");
    umockdev_testbed_set_attribute_binary(testbed, kSysfs, "report_descriptor", const_cast<guint8*>(kDescriptor),
                                          sizeof kDescriptor);
    ioctlHandler = umockdev_ioctl_base_new();
    g_signal_connect(ioctlHandler, "handle-ioctl", G_CALLBACK(onIoctl), nullptr);
    QVERIFY2(umockdev_testbed_attach_ioctl(testbed, "/dev/hidraw0", ioctlHandler, &error), error ? error->message : "");
    tracker.setVersionFields("1.0.7");
}

void HidUmockdevTest::cleanupTestCase()
{
    stopServer = true;
    if (server.joinable())
        server.join();
    if (ioctlHandler)
        g_object_unref(ioctlHandler);
    if (testbed)
        g_object_unref(testbed);
}

void HidUmockdevTest::serve()
{
    QByteArray input;
    while (!stopServer) {
        pollfd p{deviceFd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0)
            continue;
        char chunk[256];
        const ssize_t n = read(deviceFd, chunk, sizeof chunk);
        if (n <= 0)
            continue;
        input.append(chunk, int(n));
        // The node is a pseudo-terminal: report boundaries are not kept, so cut every 64 bytes.
        while (input.size() >= 64) {
            const QByteArray report = input.left(64);
            input.remove(0, 64);
            // Only a command report as the layout gives it is answered: type 6, the text, zeros after it.
            const int length = int(qstrnlen(report.constData() + 1, 63));
            if (report.at(0) != 6 || length == 0 || report.mid(1 + length).count('\0') != 63 - length) {
                ++refusedReports;
                continue;
            }
            const QString command = QString::fromUtf8(report.mid(1, length));
            for (const QByteArray& line : tracker.handle(command, trackersim::Transport::Hid).lines) {
                unsigned char answer[64] = {6};
                std::memcpy(answer + 1, line.constData(), size_t(qMin(line.size(), 63)));
                if (write(deviceFd, answer, sizeof answer) != ssize_t(sizeof answer))
                    return;
            }
        }
    }
}

void HidUmockdevTest::listsTrackerThroughHidapi()
{
    tcHIDExchanger link;
    QStringList trackers;
    link.ListTrackers(trackers);
    QCOMPARE(trackers, QStringList{"SIM0001"});
}

void HidUmockdevTest::commandsRoundTripThroughHidapi()
{
    LinkRecorder rec;
    tcHIDExchanger link;
    rec.attach(&link);
    link.SetDevice("SIM0001", 0);
    link.Connect();
    QCOMPARE(rec.events(), QStringList{"Connect:1"});
    deviceFd = umockdev_testbed_get_dev_fd(testbed, "/dev/hidraw0");
    QVERIFY(deviceFd >= 0);
    server = std::thread([this] { serve(); });
    link.StartWorker();

    link.SendCommand("AT+TVER=?", 0);
    QVERIFY(rec.waitFor("Ready"));
    link.SendCommand("AT+SAVE=7395", 0);
    QVERIFY(rec.waitFor("Ready", 2));
    QCOMPARE(rec.only({"Recieve:", "Ready", "Error:"}),
             (QStringList{"Recieve:+RESP:TVER,1.0.7", "Ready", "Recieve:+RESP:SAVE,OK", "Ready"}));
    QCOMPARE(tracker.saveCount(), 1);

    tracker.clearReceivedCommands();
    link.Disconnect();
    QVERIFY(QTest::qWaitFor([&] { return !tracker.receivedCommands().isEmpty(); }, 20000));
    QCOMPARE(tracker.receivedCommands(), QStringList{"AT+TEXT=7395,"});
    QVERIFY(!link.device());
    QCOMPARE(rec.count("Disconnect"), 1);
    QCOMPARE(refusedReports.load(), 0);
}

int main(int argc, char** argv)
{
    // Restart once under umockdev-wrapper, which preloads the library that emulates the device.
    if (!underWrapper() && !std::getenv("VELMORA_UMOCKDEV_RESTARTED")) {
        setenv("VELMORA_UMOCKDEV_RESTARTED", "1", 1);
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string options = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
        setenv("ASAN_OPTIONS", options.c_str(), 1);
        std::vector<char*> args{const_cast<char*>("umockdev-wrapper")};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("umockdev-wrapper", args.data());
        // No wrapper: run on and skip.
    }
    QCoreApplication app(argc, argv);
    HidUmockdevTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hidlink_umockdev.moc"
