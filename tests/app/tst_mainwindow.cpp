// The main window's start-up: by-name slot binding, initial state, settings file, language,
// window geometry, the event log through the window and the about dialog.

#include "app/dialogs.h"
#include "app/mainwindow.h"
#include "forms/aboutform.h"
#include "link/hidseam.h"
#include "modalhelper.h"
#include "profile/qtcompat.h"

#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMetaMethod>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QVBoxLayout>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>

namespace
{

// Filled only while messagesDuring has captureMessages installed, and cleared at the start of each
// capture.
QStringList capturedMessages;
// The handler that was active before initTestCase installed quietMessages. Every message that
// quietMessages does not drop is passed on to it, so test-framework output keeps working.
QtMessageHandler testHandler = nullptr;
// The logging filter that was in place before enableDefaultDebug was installed. It is restored
// right after the window is built.
QLoggingCategory::CategoryFilter defaultFilter = nullptr;

// Stores only the text, whatever the type and context. While a capture runs, no message reaches
// the console or the test handler.
void captureMessages(QtMsgType, const QMessageLogContext&, const QString& message)
{
    capturedMessages << message;
}

// Slots connected by hand to generated widgets, and two that no widget ever had: their
// by-name warnings are expected on every start and only checked by the binding test.
const QStringList kUnboundSlots{"on_get_button_clicked()", "on_set_button_clicked()", "on_bToParams_clicked()",
                                "on_pushButton_clicked()"};

// Drops only the connectSlotsByName warning for a listed slot. section(" for ", 1) takes
// everything after the first " for ", for example "on_pushButton_clicked()". Warnings for any
// other slot still pass on to the test handler.
void quietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QStringLiteral("QMetaObject::connectSlotsByName: No matching signal for ")) &&
        kUnboundSlots.contains(message.section(QStringLiteral(" for "), 1)))
        return;
    testHandler(type, context, message);
}

// Qt calls this for every existing category when the filter is installed and for categories
// created later. It applies the previous filter first, then turns debug messages on for the
// "default" category only, leaving all other categories as they were.
void enableDefaultDebug(QLoggingCategory* category)
{
    if (defaultFilter) // null during installFilter's own first pass
        defaultFilter(category);
    if (qstrcmp(category->categoryName(), "default") == 0)
        category->setEnabled(QtDebugMsg, true);
}

// Messages the program writes while the function runs.
template <typename F> QStringList messagesDuring(F&& f)
{
    capturedMessages.clear();
    // Saves the handler it replaces and restores it afterwards, so after initTestCase,
    // quietMessages is active again once f returns.
    QtMessageHandler previous = qInstallMessageHandler(captureMessages);
    f();
    qInstallMessageHandler(previous);
    return capturedMessages;
}

// Looks a widget up by name anywhere in the window. A missing name stops the whole run through
// qFatal, so no test line ever goes on to use a null widget.
template <typename T> T* child(QWidget& window, const char* name)
{
    T* w = window.findChild<T*>(QString::fromLatin1(name));
    if (!w)
        qFatal("no widget %s", name);
    return w;
}

// Writes to the file in the current directory, which init() points at a fresh temporary directory.
// QSettings writes its pending values to disk when file goes out of scope, so a window created
// afterwards reads them.
void writeSettings(const QList<QPair<QString, QVariant>>& values)
{
    QSettings file(QStringLiteral("./velmora_config.ini"), QSettings::IniFormat);
    velmora::qtcompat::setIniUtf8(file);
    for (const auto& v : values)
        file.setValue(v.first, v.second);
}

// Uses the same file and setIniUtf8 call as writeSettings, so values read back match what was
// written. A missing key gives an empty string.
QString readSetting(const QString& key)
{
    QSettings file(QStringLiteral("./velmora_config.ini"), QSettings::IniFormat);
    velmora::qtcompat::setIniUtf8(file);
    return file.value(key).toString();
}

// Two trackers and one other HID device attached; nothing can be opened.
class TwoTrackers : public velmora::HidApi
{
public:
    // Ignores the vendor and product ids it is asked for and returns all three records, in the
    // order SN-A, the other device, SN-B. Any filtering by device type is left to the code that
    // calls it.
    std::vector<velmora::HidDeviceRecord> enumerate(unsigned short, unsigned short) override
    {
        auto record = [](unsigned short vid, unsigned short pid, const wchar_t* serial) {
            velmora::HidDeviceRecord r;
            r.vendorId = vid;
            r.productId = pid;
            r.hasSerialNumber = true;
            r.serialNumber = serial;
            return r;
        };
        return {record(0x0483, 0x5711, L"SN-A"), record(0x046d, 0xc077, L"MOUSE"), record(0x0483, 0x5711, L"SN-B")};
    }
    // No device can be opened, and reads and writes return -1, so nothing ever reaches a real
    // device.
    velmora::HidDevice* open(unsigned short, unsigned short, const wchar_t*) override { return nullptr; }
    int write(velmora::HidDevice*, const unsigned char*, size_t) override { return -1; }
    int readTimeout(velmora::HidDevice*, unsigned char*, size_t, int) override { return -1; }
    void close(velmora::HidDevice*) override {}
};

} // namespace

// Each test runs in its own temporary working directory, with the main window's geometry store
// cleared. Settings files, logs and geometry therefore cannot carry over from one test to the
// next.
class tst_MainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void everyNamedSlotFindsItsWidget();
    void startsDisconnectedWithTheLogCollapsed();
    void firstStartShowsTheDefaults();
    void firstStartLooksForTheRussianTranslation();
    void saveWritesTheFieldsAndResetRestoresThem();
    void settingsFileIsPrivate();
    void savedHidIdentifierIsSelectedAgain();
    void settingsNotWrittenAreReported_data();
    void settingsNotWrittenAreReported();
    void badValuesInTheSettingsFile_data();
    void badValuesInTheSettingsFile();
    void resetWithEnglishSwitchesTheTexts();
    void geometryIsRestoredAtTheNextStart();
    void linkTextsBecomeOneLogLine();
    void collapsingTheLogKeepsItsText();
    void collapsedLogLeavesTheRestToThePages();
    void aboutButtonShowsTheFileOfTheLanguage();
    void aboutDialogBuildsItsLines();
    void aboutDialogKeepsWhatPrecedesAnError();
    void aboutDialogWithoutFileIsEmpty();

private:
    // Builds a MainWindow and points its event log at the test's temporary directory.
    std::unique_ptr<MainWindow> makeWindow();

    // Recreated in init() for every test and made the current directory, so relative paths such as
    // "./velmora_config.ini" land inside it.
    std::unique_ptr<QTemporaryDir> dir;
    // The working directory at start, restored in cleanup() before the temporary directory is
    // deleted.
    QString startDir;
    // Files written where aboutform::aboutFilePath points, outside the temporary directory. They
    // are removed in cleanup().
    QStringList filesToRemove;
};

void tst_MainWindow::initTestCase()
{
    // Window geometry goes to the native store: keep it away from the user's own.
    QStandardPaths::setTestModeEnabled(true);
    // Installed once for the whole run and never uninstalled. messagesDuring switches away from it
    // only for the duration of one capture.
    testHandler = qInstallMessageHandler(quietMessages);
    startDir = QDir::currentPath();
}

void tst_MainWindow::init()
{
    dir.reset(new QTemporaryDir);
    QVERIFY(dir->isValid());
    // From here on, the settings file and any other relative path used by the window resolve
    // inside the temporary directory.
    QVERIFY(QDir::setCurrent(dir->path()));
    // Clears the same native store, under the same organization and application names, that
    // geometryIsRestoredAtTheNextStart reads. Each test therefore starts without any saved window
    // state.
    QSettings(QStringLiteral("Brennix2"), QStringLiteral("Unknown")).clear();
}

void tst_MainWindow::cleanup()
{
    // Leaves the temporary directory before deleting it, so the next test starts from the original
    // directory and not from a path that no longer exists.
    QDir::setCurrent(startDir);
    dir.reset();
    for (const QString& f : filesToRemove)
        QFile::remove(f);
    filesToRemove.clear();
}

std::unique_ptr<MainWindow> tst_MainWindow::makeWindow()
{
    std::unique_ptr<MainWindow> window(new MainWindow);
    // The log file sits inside the temporary directory and is deleted together with it.
    window->eventLog().setFilePath(dir->filePath(QStringLiteral("main.log")));
    return window;
}

void tst_MainWindow::everyNamedSlotFindsItsWidget()
{
    std::unique_ptr<MainWindow> window;
    // The capture covers the whole construction, where the by-name slot connection runs and
    // reports each slot it cannot bind.
    const QStringList messages = messagesDuring([&] { window = makeWindow(); });

    const QStringList& unbound = kUnboundSlots;
    QStringList unmatched;
    for (const QString& m : messages) {
        // The text after " for " is the unmatched slot's signature. Each warning adds one entry,
        // so a duplicate warning makes the comparison fail.
        if (m.contains(QStringLiteral("connectSlotsByName")))
            unmatched << m.section(QStringLiteral(" for "), 1);
    }
    unmatched.sort();
    QStringList expected = unbound;
    expected.sort();
    // Both lists are sorted, so the order of the warnings does not matter. An extra entry means an
    // on_ slot lost its widget, and a missing entry means one of the listed slots got bound.
    QCOMPARE(unmatched, expected);

    // And the other way round: each on_<object>_<signal> slot names an existing object and signal.
    const QStringList explicitOnes{"on_rsCommandReady()", "on_ReSendCommand(QString,int)"};
    // The window itself is added because by-name binding also matches slots against the window's
    // own objectName.
    QList<QObject*> objects = window->findChildren<QObject*>();
    objects << window.get();
    const QMetaObject* mo = window->metaObject();
    int checked = 0;
    // methodOffset skips methods inherited from QMainWindow and its bases, so only MainWindow's
    // own slots are examined.
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
        const QMetaMethod slot = mo->method(i);
        const QString signature = QString::fromLatin1(slot.methodSignature());
        if (slot.methodType() != QMetaMethod::Slot || !signature.startsWith(QStringLiteral("on_")) ||
            unbound.contains(signature) || explicitOnes.contains(signature))
            continue;
        bool found = false;
        for (QObject* o : objects) {
            // For a slot on_bConnect_clicked() and an object named bConnect, the prefix
            // "on_bConnect_" leaves "clicked()". That text is normalized and looked up as a signal
            // of bConnect.
            const QString prefix = QStringLiteral("on_") + o->objectName() + QLatin1Char('_');
            if (o->objectName().isEmpty() || !signature.startsWith(prefix))
                continue;
            const QByteArray signal = signature.mid(prefix.size()).toLatin1();
            if (o->metaObject()->indexOfSignal(QMetaObject::normalizedSignature(signal)) >= 0)
                found = true;
        }
        QVERIFY2(found, qPrintable(signature));
        ++checked;
    }
    // Guards against the loop passing without checking anything, for example if no on_ slot were
    // found at all.
    QVERIFY(checked > 0);
}

void tst_MainWindow::startsDisconnectedWithTheLogCollapsed()
{
    auto window = makeWindow();
    MainWindow& w = *window;
    // At start the status bar and twMain's tab bar are hidden, and the first page is shown.
    QVERIFY(child<QStatusBar>(w, "statusBar")->isHidden());
    QVERIFY(child<QTabWidget>(w, "twMain")->tabBar()->isHidden());
    QCOMPARE(child<QTabWidget>(w, "twMain")->currentIndex(), 0);
    // Every mode and action button that needs a connection starts hidden. QVERIFY2 prints the name
    // of the button that fails.
    for (const char* hidden : {"bSensorData", "bExpertMode", "bSimpleMode", "bWizardMode", "bSaveState", "bDisconnect",
                               "bParams", "bFirmware", "bLogHide"})
        QVERIFY2(child<QPushButton>(w, hidden)->isHidden(), hidden);
    QVERIFY(child<QFrame>(w, "frameLeft")->isHidden());
    QVERIFY(child<QWidget>(w, "pbSendCommands")->isHidden());
    QVERIFY(!child<QPushButton>(w, "bConnect")->isHidden());
    QVERIFY(!child<QPushButton>(w, "bLogShow")->isHidden());
    QVERIFY(!child<QLabel>(w, "lLastEvent")->isHidden());
    QVERIFY(child<QPlainTextEdit>(w, "pteLog")->isHidden());
    // While the log is collapsed, its frame is capped at 27 pixels. The form itself leaves this
    // frame uncapped.
    QCOMPARE(child<QFrame>(w, "frame")->maximumHeight(), 27);
}

void tst_MainWindow::firstStartShowsTheDefaults()
{
    auto window = makeWindow();
    MainWindow& w = *window;
    QCOMPARE(child<QComboBox>(w, "cbConType")->currentText(), QStringLiteral("COM-порт"));
    QComboBox* speed = child<QComboBox>(w, "cbPortSpeed");
    // Both the text and the item data of the selected speed are checked, since the data holds the
    // rate as a number.
    QCOMPARE(speed->currentText(), QStringLiteral("115200"));
    QCOMPARE(speed->currentData().toInt(), 115200);
    QCOMPARE(speed->count(), 5);
    // The five offered rates, in order, each with matching text and integer data.
    const QList<int> rates{9600, 38400, 57600, 115200, 460800};
    for (int i = 0; i < rates.size(); ++i) {
        QCOMPARE(speed->itemText(i), QString::number(rates.at(i)));
        QCOMPARE(speed->itemData(i).toInt(), rates.at(i));
    }
    QCOMPARE(child<QLineEdit>(w, "leAdres")->text(), QStringLiteral("localhost"));
    QCOMPARE(child<QLineEdit>(w, "lePort")->text(), QStringLiteral("9999"));
    QCOMPARE(child<QLineEdit>(w, "lePasswordDevice")->text(), QStringLiteral("7395"));
    QCOMPARE(child<QLineEdit>(w, "lePasswordMaster")->text(), QStringLiteral("7395"));
    QCOMPARE(child<QLineEdit>(w, "leXMLFileName")->text(), QStringLiteral("cmdprofile.xml"));
    QCOMPARE(child<QComboBox>(w, "cbModeSelect")->currentText(), QStringLiteral("Экспертный"));
    QCOMPARE(child<QLineEdit>(w, "leSocketPassword")->text(), QStringLiteral("860274"));
    QCOMPARE(child<QLineEdit>(w, "leTrackerId")->text(), QStringLiteral("70000"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Конфигуратор ВЕЛМОРА"));
    // Reading does not create the file; only a save does.
    QVERIFY(!QFile::exists(QStringLiteral("velmora_config.ini")));
}

void tst_MainWindow::firstStartLooksForTheRussianTranslation()
{
    // The traces go to the debug channel, which the test environment silences.
    defaultFilter = QLoggingCategory::installFilter(enableDefaultDebug);
    // Debug messages are switched on only while the window is being built. The previous filter is
    // put back on the next line so that later tests run quietly again.
    std::unique_ptr<MainWindow> window;
    const QStringList messages = messagesDuring([&] { window = makeWindow(); });
    QLoggingCategory::installFilter(defaultFilter);
    // The translation is looked for in the "languages" folder next to the test executable. Only
    // that directory and the file name are checked, not the whole path.
    const QString expectedDir = QCoreApplication::applicationDirPath() + QStringLiteral("/languages/");
    const QStringList load = messages.filter(QStringLiteral("Load language \""));
    // Exactly one load attempt is expected while the window is built.
    QCOMPARE(load.size(), 1);
    QVERIFY2(load.first().contains(expectedDir) && load.first().contains(QStringLiteral("Quorvane_ru.qm")),
             qPrintable(load.first()));
}

void tst_MainWindow::saveWritesTheFieldsAndResetRestoresThem()
{
    auto window = makeWindow();
    MainWindow& w = *window;
    QComboBox* port = child<QComboBox>(w, "cbPortName");
    // The added entry has a long display text and a short item data. The saved value then shows
    // which of the two is written: the display text.
    port->addItem(QStringLiteral("ttyTEST0 Test port Maker"), QStringLiteral("ttyTEST0"));
    port->setCurrentIndex(port->count() - 1);
    child<QComboBox>(w, "cbPortSpeed")->setCurrentText(QStringLiteral("9600"));
    // Index 2 is the third connection type. The index, not the text, is what gets saved, as the
    // "2" read back below shows.
    child<QComboBox>(w, "cbConType")->setCurrentIndex(2);
    child<QLineEdit>(w, "leAdres")->setText(QStringLiteral("relay.example"));
    child<QLineEdit>(w, "lePort")->setText(QStringLiteral("4000"));
    child<QLineEdit>(w, "lePasswordDevice")->setText(QStringLiteral("1111"));
    child<QLineEdit>(w, "lePasswordMaster")->setText(QStringLiteral("2222"));
    child<QLineEdit>(w, "leXMLFileName")->setText(QStringLiteral("профиль.xml"));
    child<QComboBox>(w, "cbModeSelect")->setCurrentIndex(0);
    child<QLineEdit>(w, "leSocketPassword")->setText(QStringLiteral("3333"));
    child<QLineEdit>(w, "leTrackerId")->setText(QStringLiteral("42"));
    // The click saves synchronously, so the file can be read back straight away.
    child<QPushButton>(w, "bSettingsSave")->click();

    QCOMPARE(readSetting("Base/ConnType"), QStringLiteral("2"));
    QCOMPARE(readSetting("COM/PortName"), QStringLiteral("ttyTEST0 Test port Maker"));
    QCOMPARE(readSetting("COM/PortNameLong"), readSetting("COM/PortName"));
    QCOMPARE(readSetting("COM/PortSpeed"), QStringLiteral("9600"));
    QCOMPARE(readSetting("Socket/SocAdres"), QStringLiteral("relay.example"));
    QCOMPARE(readSetting("Socket/SocPort"), QStringLiteral("4000"));
    QCOMPARE(readSetting("PASSW/PasswordDevice"), QStringLiteral("1111"));
    QCOMPARE(readSetting("PASSW/PasswordMaster"), QStringLiteral("2222"));
    QCOMPARE(readSetting("XML/XMLFileName"), QStringLiteral("профиль.xml"));
    // The mode is stored as the combo box index: index 0 gives "0".
    QCOMPARE(readSetting("XML/Mode"), QStringLiteral("0"));
    QCOMPARE(readSetting("Socket/SocPasw"), QStringLiteral("3333"));
    QCOMPARE(readSetting("Socket/SocTrack"), QStringLiteral("42"));
    // Keys no widget edits are written back with their values.
    QCOMPARE(readSetting("Base/StoreDelay"), QStringLiteral("10"));
    QCOMPARE(readSetting("Base/AfterStoreDelay"), QStringLiteral("400"));
    QCOMPARE(readSetting("Base/Lang"), QStringLiteral("ru"));
    // QTRY_VERIFY polls, because the last-event label is refreshed some time after the message is
    // logged, not at the moment of logging.
    QTRY_VERIFY(child<QLabel>(w, "lLastEvent")->text().endsWith(QStringLiteral("] Message: Настройки сохранены.")));

    // Edits after the save are discarded by "Сброс": the file's values come back, not the defaults.
    child<QLineEdit>(w, "leAdres")->setText(QStringLiteral("changed"));
    child<QLineEdit>(w, "lePasswordDevice")->setText(QStringLiteral("9999"));
    child<QComboBox>(w, "cbModeSelect")->setCurrentIndex(1);
    child<QComboBox>(w, "cbPortSpeed")->setCurrentText(QStringLiteral("460800"));
    // Reset reads the file again, so the edits made after the save are replaced by the saved
    // values, including the speed and the mode.
    child<QPushButton>(w, "bSettingsReset")->click();
    QCOMPARE(child<QLineEdit>(w, "leAdres")->text(), QStringLiteral("relay.example"));
    QCOMPARE(child<QLineEdit>(w, "lePasswordDevice")->text(), QStringLiteral("1111"));
    QCOMPARE(child<QComboBox>(w, "cbModeSelect")->currentIndex(), 0);
    QCOMPARE(child<QComboBox>(w, "cbPortSpeed")->currentText(), QStringLiteral("9600"));
    QCOMPARE(child<QComboBox>(w, "cbConType")->currentIndex(), 2);

    // The same file read by a new window.
    window.reset();
    window = makeWindow();
    QCOMPARE(child<QLineEdit>(*window, "leXMLFileName")->text(), QStringLiteral("профиль.xml"));
    QCOMPARE(child<QComboBox>(*window, "cbPortSpeed")->currentText(), QStringLiteral("9600"));
}

void tst_MainWindow::settingsFileIsPrivate()
{
    auto window = makeWindow();
    child<QPushButton>(*window, "bSettingsSave")->click();
    const QFile::Permissions others =
        QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner;
    // Only the owner bits and the group and other bits are compared. Exactly owner read and write
    // must be set, with no access for group or others.
    QCOMPARE(QFile::permissions(QStringLiteral("velmora_config.ini")) & (others | owner), owner);
    // A file that already existed with wider rights is narrowed on the next save.
    QVERIFY(QFile::setPermissions(QStringLiteral("velmora_config.ini"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup));
    // A second save must remove the group and other read rights that were just added.
    child<QPushButton>(*window, "bSettingsSave")->click();
    QCOMPARE(QFile::permissions(QStringLiteral("velmora_config.ini")) & (others | owner), owner);
}

void tst_MainWindow::settingsNotWrittenAreReported_data()
{
    QTest::addColumn<bool>("fullDisk"); // else the settings path cannot be written at all
    QTest::newRow("path taken by a directory") << false;
    QTest::newRow("disk full") << true;
}

void tst_MainWindow::settingsNotWrittenAreReported()
{
    QFETCH(bool, fullDisk);
    QList<velmora::MessageRequest> boxes;
    // The hook receives each message-box request in place of a modal box and answers Ok. It
    // records the request so the test can check its icon and text.
    velmora::ScopedDialogHooks hooks([&boxes](QWidget*, const velmora::MessageRequest& r) {
        boxes << r;
        return QMessageBox::Ok;
    });
    auto window = makeWindow();
    // A directory at the settings file's path makes the file impossible to write.
    if (!fullDisk)
        QVERIFY(QDir().mkdir(QStringLiteral("velmora_config.ini")));

    struct rlimit old;
    // The current file-size limit is saved so it can be restored right after the click.
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default, exceeding the file-size limit raises SIGXFSZ, which ends the process. With the
    // signal ignored, the write fails with an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    if (fullDisk) {
        // Files may not grow past 16 bytes while saving: the write fails as on a full disk.
        struct rlimit small = old;
        small.rlim_cur = 16;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    child<QPushButton>(*window, "bSettingsSave")->click();
    // The limit and the signal handler are restored before the log is flushed, so the log file is
    // not cut short by the 16-byte limit.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    // The flush puts the logged lines into pteLog, so its text can be searched.
    window->eventLog().flush();
    const QString log = child<QPlainTextEdit>(*window, "pteLog")->toPlainText();
    QVERIFY2(!log.contains(QStringLiteral("Настройки сохранены.")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("Настройки не сохранены")), qPrintable(log));
    // Exactly one critical box is expected, and its text must name the full path of the file that
    // could not be written.
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().icon, QMessageBox::Critical);
    QVERIFY2(boxes.first().text.contains(QDir(dir->path()).filePath(QStringLiteral("velmora_config.ini"))),
             qPrintable(boxes.first().text));
    QVERIFY2(boxes.first().text.contains(QStringLiteral("недоступен для записи")), qPrintable(boxes.first().text));
}

void tst_MainWindow::savedHidIdentifierIsSelectedAgain()
{
    TwoTrackers trackers;
    struct Installed {
        // The fake API is installed for the lifetime of installed. The destructor resets it to
        // null, even when a QVERIFY returns from the test early.
        explicit Installed(velmora::HidApi* api) { velmora::setHidApi(api); }
        ~Installed() { velmora::setHidApi(nullptr); }
    } installed(&trackers);
    // The saved serial is the second tracker's, so selecting it again cannot happen merely because
    // it comes first.
    writeSettings({{"HID/HidSerial", "SN-B"}});
    auto window = makeWindow();
    QComboBox* ids = child<QComboBox>(*window, "cbHidIds");
    // The record with a different vendor and product id is left out, leaving the two trackers in
    // enumeration order.
    QCOMPARE(ids->count(), 2);
    QCOMPARE(ids->itemText(0), QStringLiteral("SN-A"));
    QCOMPARE(ids->currentText(), QStringLiteral("SN-B"));

    // Selecting the first tracker and saving must replace the saved serial.
    ids->setCurrentIndex(0);
    child<QPushButton>(*window, "bSettingsSave")->click();
    QCOMPARE(readSetting("HID/HidSerial"), QStringLiteral("SN-A"));
}

void tst_MainWindow::badValuesInTheSettingsFile_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("shown");
    QTest::newRow("type not a number") << "Base/ConnType"
                                       << "socket"
                                       << "cbConType"
                                       << "COM-порт";
    // An unreadable mode falls back to index 0 ("Простой"), even though a first start without a
    // file shows "Экспертный".
    QTest::newRow("mode not a number") << "XML/Mode"
                                       << "expert"
                                       << "cbModeSelect"
                                       << "Простой";
    // A speed that is not one of the five offered rates falls back to 115200, just like a value
    // that is not a number.
    QTest::newRow("speed not offered") << "COM/PortSpeed"
                                       << "12345"
                                       << "cbPortSpeed"
                                       << "115200";
    QTest::newRow("speed not a number") << "COM/PortSpeed"
                                        << "fast"
                                        << "cbPortSpeed"
                                        << "115200";
    QTest::newRow("speed offered") << "COM/PortSpeed"
                                   << "57600"
                                   << "cbPortSpeed"
                                   << "57600";
    QTest::newRow("type HID") << "Base/ConnType"
                              << "1"
                              << "cbConType"
                              << "HID-устройство";
    // A connection type outside 0..2, or a negative one, falls back to index 0, "COM-порт".
    QTest::newRow("type out of range") << "Base/ConnType"
                                       << "7"
                                       << "cbConType"
                                       << "COM-порт";
    QTest::newRow("type negative") << "Base/ConnType"
                                   << "-1"
                                   << "cbConType"
                                   << "COM-порт";
    QTest::newRow("mode out of range") << "XML/Mode"
                                       << "5"
                                       << "cbModeSelect"
                                       << "Простой";
}

void tst_MainWindow::badValuesInTheSettingsFile()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, widget);
    QFETCH(QString, shown);
    // Only the one key is written. Every other key takes its default.
    writeSettings({{key, value}});
    auto window = makeWindow();
    QCOMPARE(child<QComboBox>(*window, qPrintable(widget))->currentText(), shown);
}

void tst_MainWindow::resetWithEnglishSwitchesTheTexts()
{
    auto window = makeWindow();
    MainWindow& w = *window;
    w.MessageToLog(QStringLiteral("before"));
    // The flush updates the label, so the text stored next is the line of the last refresh.
    w.eventLog().flush(); // the label shows the lines of the last refresh
    const QString lastEvent = child<QLabel>(w, "lLastEvent")->text();
    // Texts the program wrote itself survive the change of language.
    child<QLabel>(w, "IFWResult")->setText(QStringLiteral("Прошивка загружена"));
    child<QTabWidget>(w, "twSimpleMode")->setTabText(0, QStringLiteral("Связь"));

    // The file is changed under the running window. Reset reads it again, picks up "en" and
    // switches the texts.
    writeSettings({{"Base/Lang", "en"}});
    child<QPushButton>(w, "bSettingsReset")->click();
    QCOMPARE(w.windowTitle(), QStringLiteral("VELMORA Configurator"));
    QCOMPARE(child<QPushButton>(w, "bConnect")->text(), QStringLiteral("Connect"));
    QCOMPARE(child<QComboBox>(w, "cbConType")->itemText(0), QStringLiteral("COM port"));
    QCOMPARE(child<QLabel>(w, "gLabel6")->text(), QStringLiteral("Device password"));
    // The last-event label keeps its text, as do the firmware result and the tab title that the
    // program set itself.
    QCOMPARE(child<QLabel>(w, "lLastEvent")->text(), lastEvent);
    QCOMPARE(child<QLabel>(w, "IFWResult")->text(), QStringLiteral("Прошивка загружена"));
    QCOMPARE(child<QTabWidget>(w, "twSimpleMode")->tabText(0), QStringLiteral("Связь"));
    w.MessageToLog(QString());
    child<QPushButton>(w, "bSettingsSave")->click();
    // Messages written after the switch come out in English.
    QTRY_VERIFY(child<QLabel>(w, "lLastEvent")->text().endsWith(QStringLiteral("Message: Settings saved.")));
    // Saving writes the language just read back from the file.
    QCOMPARE(readSetting("Base/Lang"), QStringLiteral("en"));

    writeSettings({{"Base/Lang", "ru"}});
    // Switching back to "ru" restores the Russian title and button texts.
    child<QPushButton>(w, "bSettingsReset")->click();
    QCOMPARE(w.windowTitle(), QStringLiteral("Конфигуратор ВЕЛМОРА"));
    QCOMPARE(child<QPushButton>(w, "bConnect")->text(), QStringLiteral("Подключить"));
}

void tst_MainWindow::geometryIsRestoredAtTheNextStart()
{
    {
        auto window = makeWindow();
        window->show();
        window->resize(800, 640);
        // QTRY_COMPARE polls, because once the window is shown the window system may apply the
        // resize later.
        QTRY_COMPARE(window->size(), QSize(800, 640));
        window->close();
    }
    QSettings store(QStringLiteral("Brennix2"), QStringLiteral("Unknown"));
    // Both the geometry and the window state must have been stored, under the same names that
    // init() clears.
    QVERIFY(!store.value(QStringLiteral("MainWindow/geometry")).toByteArray().isEmpty());
    QVERIFY(!store.value(QStringLiteral("MainWindow/windowState")).toByteArray().isEmpty());
    auto window = makeWindow();
    // The new window has the restored size right after construction, before it is shown.
    QCOMPARE(window->size(), QSize(800, 640));
}

void tst_MainWindow::linkTextsBecomeOneLogLine()
{
    auto window = makeWindow();
    MainWindow& w = *window;
    QLabel* last = child<QLabel>(w, "lLastEvent");
    // Each of \r and \n becomes one space, so "first line\r\nsecond line" is logged as "first line
    // second line", with two spaces. The line carries an [hh:mm:ss] timestamp and a "Message:"
    // prefix.
    w.MessageToLog(QStringLiteral("first line\r\nsecond line"));
    w.eventLog().flush(); // the label shows the lines of the last refresh
    QVERIFY2(last->text().contains(
                 QRegularExpression(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] Message: first line  second line$"))),
             qPrintable(last->text()));
    // A single \n becomes one space, giving "port lost".
    w.ErrorToLog(QStringLiteral("port\nlost"));
    QTRY_VERIFY(last->text().endsWith(QStringLiteral("] Error: port lost")));
    const QString before = last->text();
    // Empty texts add no line: the label stays the same, and the file below holds only two lines.
    w.ErrorToLog(QString());
    w.MessageToLog(QString());
    w.eventLog().flush();
    QCOMPARE(last->text(), before);

    QFile file(w.eventLog().filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Lines in the file end in \r\n, and empty pieces are skipped when splitting.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.at(0).endsWith(QStringLiteral("Message: first line  second line")));
    QVERIFY(lines.at(1).endsWith(QStringLiteral("Error: port lost")));
    // The panel's first block is the newer line, so the newest entry is shown at the top.
    QTRY_COMPARE(child<QPlainTextEdit>(w, "pteLog")->document()->firstBlock().text(), lines.at(1));
}

void tst_MainWindow::collapsingTheLogKeepsItsText()
{
    auto window = makeWindow();
    MainWindow& w = *window;
    w.MessageToLog(QStringLiteral("one"));
    w.MessageToLog(QStringLiteral("two"));
    QPlainTextEdit* panel = child<QPlainTextEdit>(w, "pteLog");
    // Polls until both lines have reached the panel, then keeps its text to compare after showing
    // and hiding.
    QTRY_COMPARE(panel->blockCount(), 2);
    const QString text = panel->toPlainText();

    // Showing the log hides the last-event label and the show button, and removes the 27-pixel cap
    // from the frame.
    child<QPushButton>(w, "bLogShow")->click();
    QVERIFY(!panel->isHidden());
    QVERIFY(child<QLabel>(w, "lLastEvent")->isHidden());
    QVERIFY(child<QPushButton>(w, "bLogShow")->isHidden());
    QVERIFY(!child<QPushButton>(w, "bLogHide")->isHidden());
    QCOMPARE(child<QFrame>(w, "frame")->maximumHeight(), QWIDGETSIZE_MAX);
    QCOMPARE(panel->toPlainText(), text);

    // Hiding brings the cap back. Neither step changes the panel's text.
    child<QPushButton>(w, "bLogHide")->click();
    QVERIFY(panel->isHidden());
    QCOMPARE(child<QFrame>(w, "frame")->maximumHeight(), 27);
    QCOMPARE(panel->toPlainText(), text);
}

void tst_MainWindow::collapsedLogLeavesTheRestToThePages()
{
    auto window = makeWindow();
    window->show();
    auto* splitter = child<QSplitter>(*window, "splitter");
    QFrame* pages = child<QFrame>(*window, "frame_2");
    QFrame* log = child<QFrame>(*window, "frame");
    // Waits until the window is exposed, so the splitter has real geometry to measure.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QTRY_COMPARE(log->height(), 27);
    // The page frame, the handle and the collapsed log together fill the splitter exactly, so the
    // space the log gives up goes to the pages.
    QCOMPARE(pages->height() + splitter->handleWidth() + log->height(), splitter->height());

    child<QPushButton>(*window, "bLogShow")->click();
    // Once shown, the log frame must grow beyond the collapsed 27 pixels before it is hidden
    // again.
    QTRY_VERIFY(log->height() > 27);
    child<QPushButton>(*window, "bLogHide")->click();
    QTRY_COMPARE(log->height(), 27);
    QTRY_COMPARE(pages->height() + splitter->handleWidth() + log->height(), splitter->height());
}

void tst_MainWindow::aboutButtonShowsTheFileOfTheLanguage()
{
    writeSettings({{"Base/Lang", "en"}});
    auto window = makeWindow();
    QStringList texts;
    QString dialogClass;
    // Answers the modal with Ok, after first recording its class and the texts of all its labels.
    ModalAnswerer answer(QMessageBox::Ok, [&](QWidget* modal) {
        dialogClass = QString::fromLatin1(modal->metaObject()->className());
        for (QLabel* l : modal->findChildren<QLabel*>())
            texts << l->text();
    });
    child<QPushButton>(*window, "bAbout")->click();
    QVERIFY(answer.answered());
    QCOMPARE(dialogClass, QStringLiteral("aboutform"));
    // With "en" saved, the dialog shows the English caption.
    QVERIFY2(texts.contains(QStringLiteral("VELMORA Configurator")), qPrintable(texts.join('|')));
}

void tst_MainWindow::aboutDialogBuildsItsLines()
{
    // The process id makes the language name unique, so runs in parallel do not share a file. The
    // file lives where aboutFilePath points, so it is queued for removal.
    const QString lang = QStringLiteral("zz%1").arg(QCoreApplication::applicationPid());
    const QString path = aboutform::aboutFilePath(lang);
    filesToRemove << path;
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The root element's name is not checked, and the unknown element adds no line. The reader
    // decodes the entities, and the anchor line escapes them again, as label 3 shows.
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<whatever>\n"
               "<logo>velmora_logo.png</logo>\n"
               "<caption>Заголовок</caption>\n"
               "<line style=\"bold\">Жирная</line>\n"
               "<line>Простая</line>\n"
               "<line style=\"anchor\" href=\"https://example.org/a?b=1&amp;c=2\">Ссылка &lt;b&gt;</line>\n"
               "<line style=\"italic\">Другой стиль</line>\n"
               "<unknown>ignored</unknown>\n"
               "</whatever>\n");
    file.close();

    aboutform about(nullptr, lang);
    auto* picture = about.findChild<QLabel*>(QStringLiteral("lPicture"));
    QVERIFY(picture && !picture->pixmap(Qt::ReturnByValue).isNull());
    // The logo is loaded and scaled to a width of 150 pixels.
    QCOMPARE(picture->pixmap(Qt::ReturnByValue).width(), 150);

    auto* lines = about.findChild<QVBoxLayout*>(QStringLiteral("verticalLayout_4"));
    QVERIFY(lines);
    // The caption plus four line elements give 5 labels.
    QCOMPARE(lines->count(), 5);
    auto label = [&](int i) { return qobject_cast<QLabel*>(lines->itemAt(i)->widget()); };

    QCOMPARE(label(0)->text(), QStringLiteral("Заголовок"));
    // The caption is shown at 12 points, bold and centered.
    QCOMPARE(label(0)->font().pointSize(), 12);
    QCOMPARE(int(label(0)->font().weight()), int(QFont::Bold));
    QCOMPARE(label(0)->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
    QCOMPARE(label(1)->text(), QStringLiteral("Жирная"));
    QCOMPARE(int(label(1)->font().weight()), int(QFont::Bold));
    QCOMPARE(label(2)->text(), QStringLiteral("Простая"));
    QVERIFY(int(label(2)->font().weight()) < int(QFont::Bold));
    // The decoded href "…a?b=1&c=2" and text "Ссылка <b>" are escaped again when the anchor is
    // built, so "<b>" appears as text, not as markup.
    QCOMPARE(label(3)->text(), QStringLiteral("<a href=\"https://example.org/a?b=1&amp;c=2\">Ссылка &lt;b&gt;</a>"));
    QVERIFY(label(3)->openExternalLinks());
    QCOMPARE(label(4)->text(), QStringLiteral("Другой стиль"));
    // An unknown style such as "italic" gives plain text with no link opening.
    QCOMPARE(label(4)->textFormat(), Qt::PlainText);
    QVERIFY(!label(4)->openExternalLinks());
    for (int i = 0; i < lines->count(); ++i) {
        // Each label has a fixed width of 300 pixels and wraps its words.
        QCOMPARE(label(i)->minimumWidth(), 300);
        QCOMPARE(label(i)->maximumWidth(), 300);
        QVERIFY(label(i)->wordWrap());
    }
}

void tst_MainWindow::aboutDialogKeepsWhatPrecedesAnError()
{
    const QString lang = QStringLiteral("zy%1").arg(QCoreApplication::applicationPid());
    const QString path = aboutform::aboutFilePath(lang);
    filesToRemove << path;
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The end tag </oops> does not match <line>, so reading stops there. The logo file named
    // before it does not exist.
    file.write("<about><logo>missing-picture.png</logo><caption>Kept</caption><line>broken</oops></about>");
    file.close();

    aboutform about(nullptr, lang);
    auto* picture = about.findChild<QLabel*>(QStringLiteral("lPicture"));
    // A logo that cannot be loaded leaves the picture label without a pixmap.
    QVERIFY(picture->pixmap(Qt::ReturnByValue).isNull());
    auto* lines = about.findChild<QVBoxLayout*>(QStringLiteral("verticalLayout_4"));
    // Only the caption before the error is required. Whether the broken line produces a label is
    // left open.
    QVERIFY(lines->count() >= 1);
    QCOMPARE(qobject_cast<QLabel*>(lines->itemAt(0)->widget())->text(), QStringLiteral("Kept"));
}

void tst_MainWindow::aboutDialogWithoutFileIsEmpty()
{
    aboutform about(nullptr, QStringLiteral("no-such-language"));
    // Without a file, the dialog has no lines and no picture.
    QCOMPARE(about.findChild<QVBoxLayout*>(QStringLiteral("verticalLayout_4"))->count(), 0);
    QVERIFY(about.findChild<QLabel*>(QStringLiteral("lPicture"))->pixmap(Qt::ReturnByValue).isNull());
}

// QTEST_MAIN creates the QApplication and runs the private slots in order, calling init() and
// cleanup() around each one.
QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
