// The firmware page without a tracker: which rows each step shows, the file dialog, and the loads the page
// refuses before anything reaches a device.
#include "app/mainwindow.h"

#include "app/dialogs.h"
#include "link/hidseam.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>

namespace
{

// Index of the firmware tab in twMain; each test compares the current index against it after
// entering the page and again after its action, so any page change shows up as a mismatch.
const int firmwarePage = 6;

// No device attached; counts every call that would reach one.
class NoHidDevices final : public velmora::HidApi
{
public:
    // No record is ever enumerated, so no tracker can be found. open, write and readTimeout each
    // count the call in deviceCalls and then fail, so a test can prove that a refused load reached
    // no device.
    std::vector<velmora::HidDeviceRecord> enumerate(unsigned short, unsigned short) override { return {}; }
    velmora::HidDevice* open(unsigned short, unsigned short, const wchar_t*) override
    {
        ++deviceCalls;
        return nullptr;
    }
    int write(velmora::HidDevice*, const unsigned char*, size_t) override
    {
        ++deviceCalls;
        return -1;
    }
    int readTimeout(velmora::HidDevice*, unsigned char*, size_t, int) override
    {
        ++deviceCalls;
        return -1;
    }
    void close(velmora::HidDevice*) override {}

    // Reset to zero in init, so each data row counts only its own calls.
    std::atomic<int> deviceCalls{0};
};

// Stored as an int in the data table and cast back by the switch in rowsFollowTheFileField, which
// runs it after the page is entered.
enum Action { Enter, Type, Clear, Choose, Cancel };

} // namespace

class TestFirmwarePage : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void rowsFollowTheFileField_data();
    void rowsFollowTheFileField();
    void loadIsRefusedWithoutATracker_data();
    void loadIsRefusedWithoutATracker();

private:
    // Finds a child of the window by object name and stops the whole run with qFatal when it is
    // absent, so a renamed widget fails loudly instead of being dereferenced as null.
    template <typename T> T* widget(const char* name) const
    {
        T* w = window->findChild<T*>(QLatin1String(name));
        if (!w)
            qFatal("no widget %s", name);
        return w;
    }
    void enterPage() { widget<QPushButton>("bFirmware")->click(); }

    // Holds the event log and the paths the file dialog hook hands out; init checks that it was
    // created.
    QTemporaryDir tmp;
    NoHidDevices hid;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<velmora::ScopedDialogHooks> hooks;
    // Text of every message box the hook answered; a refused load must leave exactly one entry,
    // and a file-field change must leave none.
    QStringList boxes;
    QList<velmora::FileRequest> fileRequests;
    // The file dialog hook returns this; left empty, it makes the dialog act as cancelled.
    QString nextFile;
};

// The HID seam and both dialog hooks are installed before MainWindow is constructed, so the window
// only ever sees the counting API and the recording hooks; the log file goes into the temporary
// directory.
void TestFirmwarePage::init()
{
    QVERIFY(tmp.isValid());
    boxes.clear();
    fileRequests.clear();
    nextFile.clear();
    hid.deviceCalls = 0;
    velmora::setHidApi(&hid);
    hooks = std::make_unique<velmora::ScopedDialogHooks>(
        [this](QWidget*, const velmora::MessageRequest& r) {
            boxes << r.text;
            return QMessageBox::Ok;
        },
        [this](QWidget*, const velmora::FileRequest& r) {
            fileRequests << r;
            return nextFile;
        });
    window = std::make_unique<MainWindow>();
    window->eventLog().setFilePath(tmp.filePath(QStringLiteral("main.log")));
    window->show();
}

// Undoes init in reverse order: the window goes before the hooks and the HID seam it was built
// with.
void TestFirmwarePage::cleanup()
{
    window.reset();
    hooks.reset();
    velmora::setHidApi(nullptr);
}

// Eight rows cover entering, typing, clearing, choosing and cancelling, each with an empty field
// or a field already holding a path.
void TestFirmwarePage::rowsFollowTheFileField_data()
{
    QTest::addColumn<QString>("before"); // the field's text when the page is entered
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("after"); // the field's text afterwards
    QTest::addColumn<bool>("loadRow");  // the load row is shown

    QTest::newRow("entered with an empty field") << QString() << int(Enter) << QString() << false;
    QTest::newRow("entered with a path") << QStringLiteral("old.bin") << int(Enter) << QStringLiteral("old.bin")
                                         << true;
    QTest::newRow("path typed") << QString() << int(Type) << QStringLiteral("fw.bin") << true;
    QTest::newRow("path cleared") << QStringLiteral("old.bin") << int(Clear) << QString() << false;
    QTest::newRow("file chosen") << QString() << int(Choose) << QStringLiteral("chosen.bin") << true;
    QTest::newRow("file chosen over a path")
        << QStringLiteral("old.bin") << int(Choose) << QStringLiteral("chosen.bin") << true;
    QTest::newRow("dialog cancelled, empty field") << QString() << int(Cancel) << QString() << false;
    QTest::newRow("dialog cancelled, path kept")
        << QStringLiteral("old.bin") << int(Cancel) << QStringLiteral("old.bin") << true;
}

// Trace of "file chosen over a path": the field holds old.bin, the page is entered, nextFile
// becomes the temporary path of chosen.bin, and the button click records one request. The field
// then shows that full path, the load row is shown, and the progress bar is back at 0.
void TestFirmwarePage::rowsFollowTheFileField()
{
    QFETCH(QString, before);
    QFETCH(int, action);
    QFETCH(QString, after);
    QFETCH(bool, loadRow);

    auto* field = widget<QLineEdit>("leFwFileName");
    field->setText(before);
    enterPage();
    QCOMPARE(widget<QTabWidget>("twMain")->currentIndex(), firmwarePage);
    auto* progress = widget<QProgressBar>("pbFwWork");
    if (action == Type || action == Choose) {
        // Leftovers of an earlier step go when the load step is laid out.
        progress->setValue(progress->maximum());
        for (const char* name : {"lFW3", "bFwResetTracker", "lFW4", "bFwToParams", "IFWResult"})
            widget<QWidget>(name)->show();
    }

    switch (action) {
    case Type:
        QTest::keyClicks(field, after);
        break;
    case Clear:
        // Ctrl+A selects the whole text and Backspace erases it, so the field is emptied by
        // keystrokes rather than by setText.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Backspace);
        break;
    case Choose:
        nextFile = tmp.filePath(after);
        after = nextFile;
        // Choose falls through into Cancel, because both just click the select button; the only
        // difference is nextFile. When it is empty, the field keeps whatever it held before.
        Q_FALLTHROUGH();
    case Cancel:
        widget<QPushButton>("bFwSelectFile")->click();
        QCOMPARE(fileRequests.size(), 1);
        break;
    }

    QCOMPARE(field->text(), after);
    QCOMPARE(widget<QTabWidget>("twMain")->currentIndex(), firmwarePage);
    // The file row is expected in every case, the load row only when the field ends up non-empty,
    // and the rows of later steps never.
    for (const char* name : {"lFW1", "leFwFileName", "bFwSelectFile"})
        QVERIFY2(widget<QWidget>(name)->isVisible(), name);
    for (const char* name : {"lFW2", "pbFwWork", "bFwLoadToTrack"})
        QVERIFY2(widget<QWidget>(name)->isVisible() == loadRow, name);
    for (const char* name : {"lFW3", "bFwResetTracker", "lFW4", "bFwToParams", "IFWResult"})
        QVERIFY2(widget<QWidget>(name)->isHidden(), name);
    // Checked only when the load row shows; it matters for Type and Choose, where the bar was
    // filled before the action.
    if (loadRow)
        QCOMPARE(progress->value(), 0);
    QVERIFY(boxes.isEmpty());
}

void TestFirmwarePage::loadIsRefusedWithoutATracker_data()
{
    // connectionType is an index into cbConType. Without a file, the missing-file text is
    // expected; with an existing image, every connection type is expected to give a message
    // mentioning USB HID.
    QTest::addColumn<int>("connectionType");
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QString>("message");
    const QString missing = QString::fromUtf8("Файл прошивки отсутствует.");
    const QString noHid = QStringLiteral("USB HID");
    QTest::newRow("no file, serial chosen") << 0 << false << missing;
    QTest::newRow("image, serial chosen") << 0 << true << noHid;
    QTest::newRow("image, USB HID chosen but not connected") << 1 << true << noHid;
    QTest::newRow("image, relay chosen") << 2 << true << noHid;
}

void TestFirmwarePage::loadIsRefusedWithoutATracker()
{
    QFETCH(int, connectionType);
    QFETCH(bool, fileExists);
    QFETCH(QString, message);

    // Chosen before the page is entered, so the load runs under this connection type.
    widget<QComboBox>("cbConType")->setCurrentIndex(connectionType);
    const QString path = tmp.filePath(QStringLiteral("image.bin"));
    if (fileExists) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Writes 600 bytes so the image exists and is not empty; the byte value only fills the
        // file.
        QCOMPARE(f.write(QByteArray(600, '\x5A')), qint64(600));
    }
    widget<QLineEdit>("leFwFileName")->setText(path);
    enterPage();

    widget<QPushButton>("bFwLoadToTrack")->click();

    // Exactly one message, containing the expected text; the full message is printed when it does
    // not match.
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.at(0).contains(message), qPrintable(boxes.at(0)));
    // Proves the refusal happened before any open, write or read on the HID seam.
    QCOMPARE(hid.deviceCalls.load(), 0);
    // The page stays in its load step: no result, no progress, no page change.
    QCOMPARE(widget<QTabWidget>("twMain")->currentIndex(), firmwarePage);
    QVERIFY(widget<QLabel>("IFWResult")->isHidden());
    QCOMPARE(widget<QProgressBar>("pbFwWork")->value(), 0);
    QVERIFY(widget<QPushButton>("bFwLoadToTrack")->isVisible());
    QCOMPARE(widget<QLineEdit>("leFwFileName")->text(), path);
}

QTEST_MAIN(TestFirmwarePage)
#include "tst_firmwarepage.moc"
