// The firmware page end to end: the window connects to the simulated tracker over USB HID, the user picks
// an image and loads it, the boot loader of the simulated device rebuilds it, and the window reports the
// result and ends the connection. Refusals (no file, a too short image, no USB HID connection) send nothing.
#include "tst_e2e_saving_fixture.h"

#include "firmware/fwloader.h"

#include "tools/trackersim/bootloader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QTabWidget>

#include <condition_variable>
#include <mutex>

using e2e::hidType;
using e2e::relayType;
using e2e::samplePath;

namespace
{

const int firmwarePage = 6;
const QString okBox = QString::fromUtf8("Прошивка устройства прошла успешно!");
const QString failBox = QString::fromUtf8("Ошибка обновления прошивки");
const QString missingBox = QString::fromUtf8("Файл прошивки отсутствует.");

// A firmware image of our own: a recognisable header with the firmware type at byte 4, then noise.
QByteArray makeImage(int size, unsigned char firmwareType = 3)
{
    QByteArray image(size, '\0');
    uint32_t x = 0x9E3779B9u ^ uint32_t(size);
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        image[i] = char(x);
    }
    if (size > 4)
        image[4] = char(firmwareType);
    return image;
}

struct Box {
    QMessageBox::Icon icon;
    QString text;
    bool linkConnected; // the HID link still had the tracker open when the box came up
    bool workerRunning; // the HID link's worker was reading meanwhile
    int page;           // twMain page behind the box
};

} // namespace

class TestE2eFirmware : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void uploadThroughTheWindow_data();
    void uploadThroughTheWindow();
    void failedUploadEndsTheConnection_data();
    void failedUploadEndsTheConnection();
    void unusableFileChangesNothing_data();
    void unusableFileChangesNothing();
    void relayConnectionIsRefused();
    void inputDuringTheUploadIsIgnored();
    void resetAndDoneRowsLeadBackToTheParameters();
    void fileDialogStartsFromTheLastImage();
    void imageTooLargeForTheFlashIsRefusedUnread_data();
    void imageTooLargeForTheFlashIsRefusedUnread();
    void linkReportsDuringTheUploadNeverReachTheWindow_data();
    void linkReportsDuringTheUploadNeverReachTheWindow();
    void refusedStopKeepsTheQueuedReads();

private:
    void connectTo(int type);
    void enterFirmwarePage();
    QString writeFile(const QString& name, const QByteArray& bytes);
    // The tracker still connected over its link, with the window on the firmware page.
    void verifyStillConnected(int type);
    QList<QByteArray> bootReports() const;
    template <typename T> T* widget(const char* name) const
    {
        T* w = window->findChild<T*>(QLatin1String(name));
        if (!w)
            qFatal("no widget %s", name);
        return w;
    }

    QTemporaryDir tmp;
    std::unique_ptr<trackersim::TrackerDevice> device;
    std::unique_ptr<trackersim::SimHidApi> hid;
    trackersim::HidTracker* tracker = nullptr;
    std::unique_ptr<trackersim::TcpServer> relay;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<velmora::ScopedDialogHooks> hooks;
    QList<Box> boxes;
    QList<velmora::FileRequest> fileRequests;
    QString nextFile; // what the file dialog answers; empty = cancelled
};

void TestE2eFirmware::init()
{
    QVERIFY(tmp.isValid());
    boxes.clear();
    fileRequests.clear();
    nextFile.clear();
    hooks = std::make_unique<velmora::ScopedDialogHooks>(
        [this](QWidget*, const velmora::MessageRequest& r) {
            Box box{r.icon, r.text, false, false, -1};
            if (window) {
                box.linkConnected = e2e::windowHidLink(*window)->IsConnected();
                box.workerRunning = e2e::windowHidLink(*window)->isRunning();
                box.page = widget<QTabWidget>("twMain")->currentIndex();
            }
            boxes << box;
            return QMessageBox::Ok;
        },
        [this](QWidget*, const velmora::FileRequest& r) {
            fileRequests << r;
            return nextFile;
        });
}

void TestE2eFirmware::cleanup()
{
    if (tracker)
        tracker->holdReads(false); // a failed check must not leave the link's worker hanging
    if (window)
        e2e::disconnectIfConnected(*window);
    window.reset();
    if (relay)
        relay->stop();
    relay.reset();
    velmora::setHidApi(nullptr);
    tracker = nullptr;
    hid.reset();
    e2e::expectNoRefusedFrames(device.get());
    device.reset();
    hooks.reset();
}

void TestE2eFirmware::connectTo(int type)
{
    e2e::newDevice(device, samplePath());
    if (QTest::currentTestFailed())
        return;
    tracker = e2e::plugInHid(hid, *device, L"SIM0001");

    e2e::newWindow(window, tmp);
    window->show();
    e2e::chooseProfile(*window, samplePath());
    if (type == hidType)
        e2e::chooseHid(*window, QStringLiteral("SIM0001"));
    else
        e2e::serveOverRelay(relay, *device, *window);
    if (QTest::currentTestFailed())
        return;
    e2e::clickConnect(*window);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(boxes.isEmpty());
}

void TestE2eFirmware::enterFirmwarePage()
{
    auto* firmware = widget<QPushButton>("bFirmware");
    QVERIFY(firmware->isVisible());
    firmware->click();
    QCOMPARE(widget<QTabWidget>("twMain")->currentIndex(), firmwarePage);
}

QString TestE2eFirmware::writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = tmp.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestE2eFirmware::verifyStillConnected(int type)
{
    QVERIFY(e2e::windowProfile(*window));
    QVERIFY(widget<QPushButton>("bDisconnect")->isVisible());
    QCOMPARE(widget<QTabWidget>("twMain")->currentIndex(), firmwarePage);
    tcBaseExchanger* link = e2e::windowLink(*window, type);
    QVERIFY(link->IsConnected());
    if (type == hidType)
        QVERIFY(link->isRunning()); // the worker still reads the tracker's answers
    QVERIFY(widget<QLabel>("IFWResult")->isHidden());
}

QList<QByteArray> TestE2eFirmware::bootReports() const
{
    QList<QByteArray> reports;
    for (const QByteArray& r : tracker->writtenReports())
        if (!r.isEmpty() && (r.at(0) == 7 || r.at(0) == 8))
            reports << r;
    return reports;
}

void TestE2eFirmware::uploadThroughTheWindow_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("type byte only") << 5;
    QTest::newRow("one full segment") << 471;
    QTest::newRow("a full segment and one byte") << 472;
    QTest::newRow("several segments") << 5000;
}

void TestE2eFirmware::uploadThroughTheWindow()
{
    QFETCH(int, size);
    connectTo(hidType);
    enterFirmwarePage();
    const QByteArray image = makeImage(size, 0x2A);
    nextFile = writeFile(QStringLiteral("image.bin"), image);

    widget<QPushButton>("bFwSelectFile")->click();
    QCOMPARE(fileRequests.size(), 1);
    QCOMPARE(fileRequests.at(0).mode, velmora::FileRequest::Open);
    QCOMPARE(fileRequests.at(0).caption, QStringLiteral("OpenFile"));
    QCOMPARE(fileRequests.at(0).dir, QString()); // nothing chosen before: no profile name under "*.bin"
    QCOMPARE(fileRequests.at(0).filter, QStringLiteral("bin files (*.bin)"));
    QCOMPARE(widget<QLineEdit>("leFwFileName")->text(), nextFile);
    QVERIFY(widget<QPushButton>("bFwLoadToTrack")->isVisible());

    widget<QPushButton>("bFwLoadToTrack")->click();

    // One box, shown before the connection ends and while the link's worker kept off the device.
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.at(0).text, okBox);
    QCOMPARE(boxes.at(0).icon, QMessageBox::Information);
    QVERIFY(boxes.at(0).linkConnected);
    QVERIFY(!boxes.at(0).workerRunning);
    QCOMPARE(boxes.at(0).page, firmwarePage);
    QCOMPARE(widget<QLabel>("IFWResult")->text(), QStringLiteral("FW load ok. Rebooting target..."));
    QVERIFY(!widget<QLabel>("IFWResult")->isHidden());
    QCOMPARE(widget<QProgressBar>("pbFwWork")->maximum(), size);

    // The boot loader holds exactly the file.
    const std::vector<unsigned char> received = tracker->bootLoader().image();
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(received.data()), int(received.size())), image);
    QCOMPARE(tracker->bootLoader().firmwareType(), 0x2A);
    QVERIFY(tracker->bootLoader().finished());

    // Then the window is disconnected and back on its first tab.
    QCOMPARE(widget<QTabWidget>("twMain")->currentIndex(), 0);
    QVERIFY(widget<QPushButton>("bConnect")->isVisible());
    QVERIFY(!widget<QPushButton>("bDisconnect")->isVisible());
    QVERIFY(!widget<QPushButton>("bFirmware")->isVisible());
    QVERIFY(!e2e::windowHidLink(*window)->IsConnected());
    QVERIFY(!e2e::windowProfile(*window));
    QTRY_COMPARE_WITH_TIMEOUT(tracker->openHandles(), 0, 10000);
    QVERIFY(widget<QLabel>("lFW4")->isHidden());
    QVERIFY(widget<QPushButton>("bFwToParams")->isHidden());
    QCOMPARE(boxes.size(), 1);
}

void TestE2eFirmware::failedUploadEndsTheConnection_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("result");
    QTest::newRow("finish refused") << 0 << QStringLiteral("FW load error. Exiting...");
    QTest::newRow("every acknowledgement bad") << 1 << QStringLiteral("FW load error. Exiting...");
    QTest::newRow("loader state at start") << 2 << QStringLiteral("Loader state: WRONG_STEP\n");
}

void TestE2eFirmware::failedUploadEndsTheConnection()
{
    QFETCH(int, fault);
    QFETCH(QString, result);
    connectTo(hidType);
    trackersim::BootLoader& loader = tracker->bootLoader();
    if (fault == 0)
        loader.setFinishStatus(0x16);
    else if (fault == 1)
        loader.setAckFault(trackersim::BootLoader::AckFault::BadStatus, -1);
    else
        loader.setStartLoaderState(trackersim::BootLoader::WrongStep);
    enterFirmwarePage();
    widget<QLineEdit>("leFwFileName")->setText(writeFile(QStringLiteral("image.bin"), makeImage(1000)));

    widget<QPushButton>("bFwLoadToTrack")->click();

    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.at(0).text, failBox);
    QCOMPARE(boxes.at(0).icon, QMessageBox::Critical);
    QVERIFY(boxes.at(0).linkConnected);
    QCOMPARE(widget<QLabel>("IFWResult")->text(), result);
    QCOMPARE(widget<QTabWidget>("twMain")->currentIndex(), 0);
    QVERIFY(widget<QPushButton>("bConnect")->isVisible());
    QVERIFY(!e2e::windowHidLink(*window)->IsConnected());
    QVERIFY(!e2e::windowProfile(*window));
}

void TestE2eFirmware::unusableFileChangesNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size"); // -1: no such file; -2: a folder
    QTest::addColumn<QString>("message");
    const QString tooShort = QString::fromUtf8("Файл прошивки слишком короткий");
    QTest::newRow("no such file") << QStringLiteral("absent.bin") << -1 << missingBox;
    QTest::newRow("a folder") << QStringLiteral("folder.bin") << -2 << missingBox;
    QTest::newRow("empty path") << QString() << -1 << missingBox;
    QTest::newRow("empty image") << QStringLiteral("empty.bin") << 0 << tooShort;
    QTest::newRow("no type byte") << QStringLiteral("four.bin") << 4 << tooShort;
}

void TestE2eFirmware::unusableFileChangesNothing()
{
    QFETCH(QString, name);
    QFETCH(int, size);
    QFETCH(QString, message);
    connectTo(hidType);
    enterFirmwarePage();
    QString path = name.isEmpty() ? QString() : tmp.filePath(name);
    if (size >= 0)
        writeFile(name, makeImage(size));
    else if (size == -2)
        QVERIFY(QDir(tmp.path()).mkdir(name));
    widget<QLineEdit>("leFwFileName")->setText(path);
    tracker->clearWrittenReports();

    widget<QPushButton>("bFwLoadToTrack")->click();

    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.at(0).text.startsWith(message), qPrintable(boxes.at(0).text));
    QCOMPARE(boxes.at(0).icon, QMessageBox::Critical);
    verifyStillConnected(hidType);
    QVERIFY(bootReports().isEmpty());
    QVERIFY(!tracker->bootLoader().started());
    QCOMPARE(widget<QLineEdit>("leFwFileName")->text(), path);
}

void TestE2eFirmware::relayConnectionIsRefused()
{
    connectTo(relayType);
    // Over the relay the firmware button is disabled and says why.
    auto* firmware = widget<QPushButton>("bFirmware");
    QVERIFY(firmware->isVisible());
    QVERIFY(!firmware->isEnabled());
    QVERIFY2(firmware->toolTip().contains(QStringLiteral("USB")), qPrintable(firmware->toolTip()));
    // The page itself still refuses the load, should it be reached all the same.
    QVERIFY(QMetaObject::invokeMethod(window.get(), "on_bFirmware_clicked"));
    QCOMPARE(widget<QTabWidget>("twMain")->currentIndex(), firmwarePage);
    widget<QLineEdit>("leFwFileName")->setText(writeFile(QStringLiteral("image.bin"), makeImage(600)));

    widget<QPushButton>("bFwLoadToTrack")->click();

    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.at(0).text.contains(QStringLiteral("USB HID")), qPrintable(boxes.at(0).text));
    QCOMPARE(boxes.at(0).icon, QMessageBox::Critical);
    verifyStillConnected(relayType);
    QVERIFY(bootReports().isEmpty());
    QVERIFY(!tracker->bootLoader().started());
}

void TestE2eFirmware::inputDuringTheUploadIsIgnored()
{
    // The upload lets the event loop turn for its progress: clicks and a close request arriving then must
    // neither end the connection under the loader nor start a second upload.
    connectTo(hidType);
    enterFirmwarePage();
    const QByteArray image = makeImage(3000);
    widget<QLineEdit>("leFwFileName")->setText(writeFile(QStringLiteral("image.bin"), image));
    int tries = 0;
    bool closed = true;
    auto* progress = widget<QProgressBar>("pbFwWork");
    connect(progress, &QProgressBar::valueChanged, this, [&](int value) {
        if (value == 0 || tries > 0)
            return;
        ++tries;
        QTest::mouseClick(widget<QPushButton>("bDisconnect"), Qt::LeftButton);
        QTest::mouseClick(widget<QPushButton>("bFwLoadToTrack"), Qt::LeftButton);
        QTest::keyClick(widget<QPushButton>("bDisconnect"), Qt::Key_Space);
        closed = window->close();
    });

    widget<QPushButton>("bFwLoadToTrack")->click();

    QCOMPARE(tries, 1);
    QVERIFY(!closed);
    QVERIFY(window->isVisible());
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.at(0).text, okBox);
    QVERIFY(boxes.at(0).linkConnected);
    const std::vector<unsigned char> received = tracker->bootLoader().image();
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(received.data()), int(received.size())), image);
    QCOMPARE(tracker->bootLoader().controlReports(), 2); // one start and one finish request
    QVERIFY(!e2e::windowHidLink(*window)->IsConnected());

    // Input reaches the window again afterwards.
    QTest::mouseClick(widget<QPushButton>("bConnect"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(widget<QPushButton>("bDisconnect")->isVisible(), 20000);
}

void TestE2eFirmware::resetAndDoneRowsLeadBackToTheParameters()
{
    // No step of the page shows these rows; their buttons still do what they say when pressed.
    connectTo(hidType);
    enterFirmwarePage();

    widget<QPushButton>("bFwResetTracker")->click();
    QVERIFY(!widget<QLabel>("lFW4")->isHidden());
    QVERIFY(!widget<QPushButton>("bFwToParams")->isHidden());
    QCOMPARE(widget<QTabWidget>("twMain")->currentIndex(), 0);
    QVERIFY(!e2e::windowHidLink(*window)->IsConnected());
    QVERIFY(widget<QPushButton>("bConnect")->isVisible());

    // "К параметрам" connects again with the same settings.
    widget<QPushButton>("bFwToParams")->click();
    QTRY_VERIFY_WITH_TIMEOUT(widget<QPushButton>("bDisconnect")->isVisible(), 20000);
    QVERIFY(e2e::windowHidLink(*window)->IsConnected());
    QVERIFY(e2e::windowProfile(*window));
    QVERIFY(boxes.isEmpty());
}

void TestE2eFirmware::fileDialogStartsFromTheLastImage()
{
    connectTo(hidType);
    enterFirmwarePage();
    nextFile = writeFile(QStringLiteral("first.bin"), makeImage(600));
    widget<QPushButton>("bFwSelectFile")->click();
    const QString first = nextFile;
    nextFile.clear(); // cancelled: the field and the next start stay
    widget<QPushButton>("bFwSelectFile")->click();
    nextFile = writeFile(QStringLiteral("second.bin"), makeImage(700));
    widget<QPushButton>("bFwSelectFile")->click();
    widget<QPushButton>("bFwSelectFile")->click();

    QCOMPARE(fileRequests.size(), 4);
    QCOMPARE(fileRequests.at(0).dir, QString());
    QCOMPARE(fileRequests.at(1).dir, first);
    QCOMPARE(fileRequests.at(2).dir, first);
    QCOMPARE(fileRequests.at(3).dir, nextFile);
    QCOMPARE(widget<QLineEdit>("leFwFileName")->text(), nextFile);
    QVERIFY(boxes.isEmpty());
}

void TestE2eFirmware::imageTooLargeForTheFlashIsRefusedUnread_data()
{
    QTest::addColumn<qint64>("size");
    QTest::newRow("one byte more than the flash") << qint64(t_fw_loader::MaxImageBytes) + 1;
    QTest::newRow("3 GB") << qint64(3) * 1024 * 1024 * 1024;
    // Cut to 32 bits this would be a 10-byte image.
    QTest::newRow("4 GB and 10 bytes") << qint64(4) * 1024 * 1024 * 1024 + 10;
}

void TestE2eFirmware::imageTooLargeForTheFlashIsRefusedUnread()
{
    QFETCH(qint64, size);
    connectTo(hidType);
    enterFirmwarePage();
    // A sparse file: its size costs no disk space, and reading it whole would take gigabytes of memory.
    const QString path = writeFile(QStringLiteral("huge.bin"), makeImage(600));
    QVERIFY(QFile::resize(path, size));
    QCOMPARE(QFileInfo(path).size(), size);
    widget<QLineEdit>("leFwFileName")->setText(path);
    tracker->clearWrittenReports();

    widget<QPushButton>("bFwLoadToTrack")->click();

    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.at(0).text.startsWith(
                 QString::fromUtf8("Файл прошивки слишком велик для флеш-памяти трекера: %1 байт").arg(size)),
             qPrintable(boxes.at(0).text));
    QCOMPARE(boxes.at(0).icon, QMessageBox::Critical);
    verifyStillConnected(hidType);
    QVERIFY(bootReports().isEmpty());
    QVERIFY(!tracker->bootLoader().started());
}

void TestE2eFirmware::linkReportsDuringTheUploadNeverReachTheWindow_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("beforeUpload"); // read by the link before the upload began, else during it
    const QString refused = QStringLiteral("refused");
    const QString lost = QStringLiteral("tracker lost");
    QTest::newRow("refused, read before the upload") << refused << true;
    QTest::newRow("refused, arriving during the upload") << refused << false;
    QTest::newRow("tracker lost, read before the upload") << lost << true;
    QTest::newRow("tracker lost, arriving during the upload") << lost << false;
}

void TestE2eFirmware::linkReportsDuringTheUploadNeverReachTheWindow()
{
    // The tracker answers the sensor switch-off of the firmware page 150 ms late with a refusal (which
    // would open the command-error box, whose clicks the upload swallows), or the answer is "the tracker
    // is not connected" (which would disconnect the window and close the device under the loader).
    QFETCH(QString, answer);
    QFETCH(bool, beforeUpload);
    connectTo(hidType);
    e2e::waitUntilIdle(*window, hidType);
    const bool refused = answer == QLatin1String("refused");
    if (refused) {
        device->setFaultDelayMs(150);
        device->injectFault(trackersim::Fault::DelayAnswer, 1, QStringLiteral("AT+SDAD="));
        device->setPassword(QStringLiteral("0000"));
        device->setMasterPassword(QStringLiteral("0000"));
    } else {
        device->injectFault(trackersim::Fault::DropAnswer, 1, QStringLiteral("AT+SDAD="));
    }
    const QByteArray lostLine = "+RESP:SDAD,ERROR,NOT_CONNECTED";

    // Whether the link has passed the answer on (its report to the window is then queued).
    std::mutex mutex;
    std::condition_variable answered;
    bool passedOn = false;
    const QMetaObject::Connection watch = connect(
        e2e::windowHidLink(*window), &tcBaseExchanger::Recieve, this,
        [&](const QString& line) {
            if (!line.startsWith(QLatin1String(refused ? "+RESP:SDAD,ERROR" : lostLine.constData())))
                return;
            std::lock_guard<std::mutex> lock(mutex);
            passedOn = true;
            answered.notify_all();
        },
        Qt::DirectConnection);

    const QByteArray image = makeImage(5000);
    widget<QLineEdit>("leFwFileName")->setText(writeFile(QStringLiteral("image.bin"), image));
    device->clearReceivedCommands();
    enterFirmwarePage();
    const auto switchOffSent = [&] {
        for (const QString& c : device->receivedCommands())
            if (c.startsWith(QLatin1String("AT+SDAD=")))
                return true;
        return false;
    };
    // Sent by the queue on a turn of the event loop; the answer is still 150 ms away (or dropped).
    QTRY_VERIFY_WITH_TIMEOUT(switchOffSent(), 20000);
    // The tracker dropped its own answer; the relay's word comes in its place.
    if (!refused && beforeUpload)
        tracker->sendLine(lostLine);
    if (beforeUpload) {
        // Wait without turning the event loop, so the window has not seen the answer yet.
        std::unique_lock<std::mutex> lock(mutex);
        QVERIFY(answered.wait_for(lock, std::chrono::seconds(20), [&] { return passedOn; }));
    }
    bool sentDuring = false;
    connect(widget<QProgressBar>("pbFwWork"), &QProgressBar::valueChanged, this, [&](int value) {
        if (value == 0 || sentDuring || refused || beforeUpload)
            return;
        sentDuring = true;
        tracker->sendLine(lostLine);
    });

    widget<QPushButton>("bFwLoadToTrack")->click();
    disconnect(watch);

    // The upload ran to its end on a device nobody closed, and its own box was the only one.
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.at(0).text, okBox);
    QVERIFY(boxes.at(0).linkConnected);
    QCOMPARE(boxes.at(0).page, firmwarePage);
    const std::vector<unsigned char> received = tracker->bootLoader().image();
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(received.data()), int(received.size())), image);
    QVERIFY(tracker->bootLoader().finished());
    // Then the window's own disconnect ended the connection.
    QVERIFY(!e2e::windowHidLink(*window)->IsConnected());
    QVERIFY(!e2e::windowProfile(*window));
    QCOMPARE(widget<QTabWidget>("twMain")->currentIndex(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(tracker->openHandles(), 0, 10000);
    QCOMPARE(boxes.size(), 1);
}

void TestE2eFirmware::refusedStopKeepsTheQueuedReads()
{
    connectTo(hidType);
    e2e::waitUntilIdle(*window, hidType);
    // The link's worker hangs in a device read: it cannot be stopped for the upload.
    tracker->holdReads(true);
    QTRY_COMPARE_WITH_TIMEOUT(tracker->heldReads(), 1, 10000);
    widget<QPushButton>("bExpertMode")->click();
    for (const char* element : {"C_EXP_0_0", "C_EXP_1_0", "C_EXP_1_1"}) {
        QPushButton* get = e2e::elementButton(window.get(), element, QString::fromUtf8("Считать"));
        QVERIFY2(get, element);
        get->click();
    }
    enterFirmwarePage();
    const QStringList queued = e2e::queuedEntries(*window);
    QVERIFY2(queued.size() >= 2, qPrintable(queued.join(' ')));
    widget<QLineEdit>("leFwFileName")->setText(writeFile(QStringLiteral("image.bin"), makeImage(600)));
    tracker->clearWrittenReports();

    widget<QPushButton>("bFwLoadToTrack")->click();

    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.at(0).text.startsWith(QString::fromUtf8("Не удалось остановить обмен")),
             qPrintable(boxes.at(0).text));
    // Nothing was thrown away: the reads go on once the device answers again.
    QCOMPARE(e2e::queuedEntries(*window), queued);
    QVERIFY(bootReports().isEmpty());
    tracker->holdReads(false);
    e2e::waitUntilIdle(*window, hidType);
    QVERIFY(e2e::windowHidLink(*window)->IsConnected());
}

QTEST_MAIN(TestE2eFirmware)
#include "tst_e2e_firmware.moc"
