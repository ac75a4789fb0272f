// Parameter files end to end: the file the window writes from its expert editors, the values it refuses,
// a failed write, loading with and without sending, and a round trip from one simulated tracker to another.
#include "e2efixture.h"

#include "profile/trackerconfigreader.h"

#include <QFile>
#include <QPlainTextEdit>

#include <csignal>
#include <sys/resource.h>

using e2e::hidType;
using e2e::relayType;
using e2e::samplePath;

namespace
{

// Two commands of the expert mode; the middle parameter's storedata is put in by the test.
const char* twoCommandProfile = R"(<?xml version="1.0" encoding="UTF-8"?>
<tracker_config_2>
  <expert_mode>
    <page id="0" name="Main">
      <command description="First" command="+ABCD" storedata="true">
        <parameter description="Text" type="string" maxlen="32"/>
        <parameter description="Choice" type="option" defaultvalue="1" %1>
          <option id="1" value="1" text="one"/>
          <option id="2" value="2" text="two"/>
        </parameter>
        <parameter description="Number" type="integer" minvalue="0" maxvalue="100"/>
      </command>
      <command description="Second" command="+EFGH" storedata="true">
        <parameter description="Count" type="integer" minvalue="0" maxvalue="100"/>
      </command>
    </page>
  </expert_mode>
</tracker_config_2>
)";

const char* emptyExpertProfile = R"(<?xml version="1.0" encoding="UTF-8"?>
<tracker_config_2>
  <expert_mode>
    <page id="0" name="Main"/>
  </expert_mode>
</tracker_config_2>
)";

// The sample profile, owned by the caller.
std::unique_ptr<TrackerConfig> readSample()
{
    // Builds a fresh reader on the sample profile for each call and takes its config over, so the
    // caller owns the result; every caller checks it with QVERIFY before use.
    return TrackerConfigReader(samplePath()).takeConfig();
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as "<missing>" rather than as empty bytes, so a missing
    // file never matches an expected empty file such as the one the empty expert profile gives.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // True only when the file opens and every byte is written. WriteOnly truncates, so old
    // contents never survive under the new ones.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The stored parameters of the profile's expert commands that a tracker can be read and written for.
struct StoredField {
    // The command as the profile spells it, with its leading "+", e.g. "+ABCD".
    QString command;
    // 1-based index among all the command's parameters, including ones that are not stored, so
    // positions of one command can have gaps; setField uses the same count and fields() uses it
    // minus one.
    int position;
    // Points into the config passed to storedFields and is valid only while that config lives.
    const ConfigParameter* parameter;
};
// Walks pages and items in profile order, so the fields of one command come out next to each other
// in rising position; answerNoLeavesTheTrackerUntouched relies on that grouping.
QList<StoredField> storedFields(const TrackerConfig& config)
{
    QList<StoredField> fields;
    for (const ConfigPage* page : config.expert->pages) {
        for (const ConfigItem* item : page->items) {
            if (item->kind != ConfigItem::CommandKind)
                continue;
            const auto* command = static_cast<const ConfigCommand*>(item);
            // Commands never polled, or polled as a table, are left out whole, whatever their
            // parameters say.
            if (command->polldata == QLatin1String("false") || command->pollprocessor == QLatin1String("table"))
                continue;
            for (int k = 0; k < command->parameters.size(); ++k) {
                const ConfigParameter* p = command->parameters.at(k);
                // Attributes compare against the literal "true", so a parameter with no storedata
                // attribute, or with "false", is not listed.
                if (p->storedata == QLatin1String("true") && p->readonly != QLatin1String("true"))
                    fields.append({command->command, k + 1, p});
            }
        }
    }
    return fields;
}

// A value the editor of the parameter can show: variant 0 and 1 differ for every parameter.
QString stateValue(const ConfigParameter& p, int variant)
{
    // Options take the first value for variant 0 and the last for variant 1.
    if (p.type == QLatin1String("option") && !p.options.isEmpty())
        return variant == 0 ? p.options.first()->value : p.options.last()->value;
    if (p.type == QLatin1String("integer")) {
        const int lo = p.minvalue.isEmpty() ? 0 : p.minvalue.toInt();
        const int hi = p.maxvalue.isEmpty() ? 100 : p.maxvalue.toInt();
        // Thirds of the range: with 0..100, variant 0 gives 0 + 100*1/3 = 33 and variant 1 gives 0
        // + 100*2/3 = 66; a missing bound counts as 0 or 100.
        return QString::number(lo + (hi - lo) * (variant + 1) / 3);
    }
    const int maxLength = p.maxlen.isEmpty() ? 16 : p.maxlen.toInt();
    // Any other type gets a word cut to maxlen, but never below one character: maxlen 1 gives "a"
    // and "b", and no maxlen allows 16.
    return QString::fromLatin1(variant == 0 ? "alpha" : "bravo").left(qMax(1, maxLength));
}

} // namespace

// Drives a real MainWindow against simulated trackers over a TCP relay or simulated USB HID, with
// every dialog answered by hooks; init and cleanup give each slot a fresh window, device and
// transport.
class TestE2eParamFiles : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void writesTheExpertEditors_data();
    void writesTheExpertEditors();
    void refusesValueWithSeparator();
    void failedWriteKeepsTheOldFile();
    void loadsIntoEditorsWhenAnsweredNo_data();
    void loadsIntoEditorsWhenAnsweredNo();
    void roundTripBetweenTwoTrackers_data();
    void roundTripBetweenTwoTrackers();
    void answerNoLeavesTheTrackerUntouched();
    void unstoredFieldKeepsItsEditor();
    void importSendsOnlyStoredExpertCommands();

private:
    // Creates the window through the fixture inside tmp.
    void newWindow();
    // Writes the profile text to tmp and returns its path, or an empty string when the write
    // fails.
    QString writeProfile(const QByteArray& text);
    // A simulated tracker answering as this profile describes, the window connected to it and on the
    // parameter-file page.
    void connectWithProfile(const QByteArray& profile);
    // A simulated tracker for the sample profile in state `variant`, and the window connected to it.
    void connectToTracker(int variant, int type = relayType);
    // Waits on whichever transport the last connect used, as kept in activeType.
    void waitUntilIdle();
    void disconnectWindow();
    QString logText() const;
    // The tracker's black box at order 0, 4321 records, overwrite 0, read into the editors.
    void readBlackBox();

    // Lives as long as the test object, so files from earlier slots stay in it; each test
    // overwrites the names it reuses.
    QTemporaryDir tmp;
    // Destroyed in cleanup before the relay stops and before the HID API is unset.
    std::unique_ptr<MainWindow> window;
    // The tracker under test and the one cleanup checks for refused frames;
    // roundTripBetweenTwoTrackers moves tracker A out of it.
    std::unique_ptr<trackersim::TrackerDevice> device;
    std::unique_ptr<trackersim::TcpServer> relay;
    std::unique_ptr<trackersim::SimHidApi> hid;
    // Set by both connect helpers so that waitUntilIdle watches the same transport.
    int activeType = relayType;
    // Replaces message boxes and file dialogs while it exists; cleanup drops it last.
    std::unique_ptr<velmora::ScopedDialogHooks> hooks;
    QString chosenFile; // what the file dialogs answer
    // Returned by a message box only when that box offers the button; otherwise the hook answers
    // Ok.
    QMessageBox::StandardButton answer = QMessageBox::No;
    QList<velmora::MessageRequest> boxes;    // every message box shown
    QList<velmora::FileRequest> fileDialogs; // every file dialog shown
};

void TestE2eParamFiles::init()
{
    // tmp is created with the object, so this checks it once per slot.
    QVERIFY(tmp.isValid());
    boxes.clear();
    fileDialogs.clear();
    // Reset so a Yes left by an earlier slot can never send a file to this slot's tracker.
    answer = QMessageBox::No;
    hooks = std::make_unique<velmora::ScopedDialogHooks>(
        [this](QWidget*, const velmora::MessageRequest& r) {
            boxes << r;
            // e.g. with answer Yes, a Critical box offering only Ok still gets Ok, while the
            // Yes/No load question gets Yes.
            return r.buttons.testFlag(answer) ? answer : QMessageBox::Ok;
        },
        [this](QWidget*, const velmora::FileRequest& r) {
            fileDialogs << r;
            // Every file dialog, open or save, gets chosenFile. init does not clear it, so each
            // test sets it before clicking.
            return chosenFile;
        });
}

void TestE2eParamFiles::cleanup()
{
    // Disconnects while the device still exists so the window can end its session.
    if (window && device)
        disconnectWindow();
    window.reset();
    if (relay)
        relay->stop();
    relay.reset();
    // Unset before hid is destroyed so the window code is never left pointing at a freed HID API.
    velmora::setHidApi(nullptr);
    hid.reset();
    // Checked after all transports are gone; only the tracker still held in device is checked, and
    // tracker A of the round trip is not.
    e2e::expectNoRefusedFrames(device.get());
    device.reset();
    hooks.reset();
}

void TestE2eParamFiles::newWindow()
{
    e2e::newWindow(window, tmp);
}

QString TestE2eParamFiles::writeProfile(const QByteArray& text)
{
    // The same name each time, so a second profile replaces the first.
    const QString path = tmp.filePath(QStringLiteral("profile.xml"));
    if (!writeFile(path, text))
        return QString();
    return path;
}

void TestE2eParamFiles::connectWithProfile(const QByteArray& profile)
{
    const QString path = writeProfile(profile);
    // QVERIFY only leaves this helper, so the caller checks QTest::currentTestFailed.
    QVERIFY(!path.isEmpty());
    e2e::newDevice(device, path);
    // Fixture helpers report failures the same way; each check stops the chain before a later step
    // uses a missing object.
    if (QTest::currentTestFailed())
        return;
    newWindow();
    window->show();
    e2e::serveOverRelay(relay, *device, *window);
    if (QTest::currentTestFailed())
        return;
    e2e::takePasswordsOf(*device, *window);
    e2e::chooseProfile(*window, path);
    activeType = relayType;
    e2e::connectAndWaitUntilIdle(*window, relayType);
    if (QTest::currentTestFailed())
        return;
    // Opens the parameter-file page, where the save and load buttons act.
    window->findChild<QPushButton*>(QStringLiteral("bParams"))->click();
}

QString TestE2eParamFiles::logText() const
{
    window->eventLog().flush(); // the panel takes its lines once per turn of the event loop
    // The first plain text edit found is taken as the log panel.
    return window->findChild<QPlainTextEdit*>()->toPlainText();
}

void TestE2eParamFiles::writesTheExpertEditors_data()
{
    QTest::addColumn<QByteArray>("profile");
    QTest::addColumn<QByteArray>("file");

    // An empty argument leaves the middle parameter with no storedata attribute at all; the second
    // row sets it to "false".
    const QByteArray stored = QString::fromLatin1(twoCommandProfile).arg(QString()).toUtf8();
    const QByteArray middleNotStored =
        QString::fromLatin1(twoCommandProfile).arg(QStringLiteral("storedata=\"false\"")).toUtf8();
    // Expected bytes: "+RESP:" and the command without "+", each value followed by a comma, CR LF
    // between lines and none at the end; the "false" row leaves the choice field empty between its
    // commas.
    QTest::newRow("two commands") << stored << QByteArray("+RESP:ABCD,x,2,7,\r\n+RESP:EFGH,0,");
    QTest::newRow("parameter not stored") << middleNotStored << QByteArray("+RESP:ABCD,x,,7,\r\n+RESP:EFGH,0,");
    // No commands means no editors, and the saved file must exist and be empty.
    QTest::newRow("expert mode without editors") << QByteArray(emptyExpertProfile) << QByteArray();
}

void TestE2eParamFiles::writesTheExpertEditors()
{
    QFETCH(QByteArray, profile);
    QFETCH(QByteArray, file);
    connectWithProfile(profile);
    if (QTest::currentTestFailed())
        return;
    // The editors exist only for the two-command profiles; for the empty expert profile the save
    // runs with nothing set.
    if (auto* text = window->findChild<QLineEdit*>(QStringLiteral("C_EXP_0_0_0"))) {
        text->setText(QStringLiteral("x"));
        auto* choice = window->findChild<QComboBox*>(QStringLiteral("C_EXP_0_0_1"));
        choice->setCurrentIndex(choice->findData(QStringLiteral("2")));
        window->findChild<QSpinBox*>(QStringLiteral("C_EXP_0_0_2"))->setValue(7);
        // Set explicitly so the second command's field reads "0" in the expected file.
        window->findChild<QSpinBox*>(QStringLiteral("C_EXP_0_1_0"))->setValue(0);
    }

    chosenFile = tmp.filePath(QStringLiteral("out.prms"));
    // The old contents must be fully replaced, not appended to or left in place when nothing is
    // written.
    writeFile(chosenFile, "old contents that must go away");
    window->findChild<QPushButton*>(QStringLiteral("bSaveParamsData"))->click();
    QCOMPARE(readAll(chosenFile), file);

    QCOMPARE(fileDialogs.size(), 1);
    QCOMPARE(fileDialogs.first().mode, velmora::FileRequest::Save);
    QCOMPARE(fileDialogs.first().caption, QString::fromUtf8("Сохранить файл"));
    QCOMPARE(fileDialogs.first().filter, QString::fromUtf8("Файлы параметров (*.prms);; Все файлы (*.*)"));
    // The save dialog gets no starting directory.
    QVERIFY(fileDialogs.first().dir.isEmpty());
    QVERIFY(logText().contains(QString::fromUtf8("Файл: out.prms сохранен.")));
    // A successful save shows no message box at all.
    QVERIFY(boxes.isEmpty());
}

void TestE2eParamFiles::refusesValueWithSeparator()
{
    connectWithProfile(QString::fromLatin1(twoCommandProfile).arg(QString()).toUtf8());
    if (QTest::currentTestFailed())
        return;
    // A comma in a value would split it into two fields when the file is read back, so the save is
    // refused.
    window->findChild<QLineEdit*>(QStringLiteral("C_EXP_0_0_0"))->setText(QStringLiteral("a,b"));
    chosenFile = tmp.filePath(QStringLiteral("kept.prms"));
    QVERIFY(writeFile(chosenFile, "+RESP:ABCD,old,1,1,"));

    window->findChild<QPushButton*>(QStringLiteral("bSaveParamsData"))->click();
    // The refused save leaves the existing file byte for byte.
    QCOMPARE(readAll(chosenFile), QByteArray("+RESP:ABCD,old,1,1,"));
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().icon, QMessageBox::Critical);
    // The error names both the parameter's description and its command.
    QVERIFY2(boxes.first().text.contains(QStringLiteral("Text")) && boxes.first().text.contains("+ABCD"),
             qPrintable(boxes.first().text));
    QVERIFY(logText().contains(QStringLiteral("+ABCD")));
    // The success line that writesTheExpertEditors checks for must not be logged.
    QVERIFY(!logText().contains(QString::fromUtf8("сохранен.")));

    // The same with ":" in the value, and nothing is created where no file was.
    window->findChild<QLineEdit*>(QStringLiteral("C_EXP_0_0_0"))->setText(QStringLiteral("12:30"));
    chosenFile = tmp.filePath(QStringLiteral("new.prms"));
    window->findChild<QPushButton*>(QStringLiteral("bSaveParamsData"))->click();
    // A refused save also creates no file where none existed.
    QVERIFY(!QFile::exists(chosenFile));
    QCOMPARE(boxes.size(), 2);
}

void TestE2eParamFiles::failedWriteKeepsTheOldFile()
{
    connectWithProfile(QString::fromLatin1(twoCommandProfile).arg(QString()).toUtf8());
    if (QTest::currentTestFailed())
        return;
    // Long enough that the new file passes the 16-byte limit set below.
    window->findChild<QLineEdit*>(QStringLiteral("C_EXP_0_0_0"))->setText(QStringLiteral("a long value"));
    chosenFile = tmp.filePath(QStringLiteral("kept.prms"));
    QVERIFY(writeFile(chosenFile, "+RESP:ABCD,old,"));

    // Files may not grow past 16 bytes while saving: the write fails the way a full disk makes it fail.
    struct rlimit old;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 16;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The click must finish the whole save, since the limit is lifted right after it and the
    // result is checked at once.
    window->findChild<QPushButton*>(QStringLiteral("bSaveParamsData"))->click();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    // Nothing is read back until the limit and the handler are restored.
    QCOMPARE(readAll(chosenFile), QByteArray("+RESP:ABCD,old,"));
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().icon, QMessageBox::Critical);
    QVERIFY2(boxes.first().text.contains(QStringLiteral("kept.prms")), qPrintable(boxes.first().text));
    QVERIFY(logText().contains(QString::fromUtf8("Файл: kept.prms не сохранен")));
    // Hidden files are listed too, so a leftover temporary file beside the target would show up
    // here.
    const QStringList left = QDir(tmp.path()).entryList({QStringLiteral("kept.prms*")}, QDir::Files | QDir::Hidden);
    QCOMPARE(left, QStringList{QStringLiteral("kept.prms")});
}

void TestE2eParamFiles::loadsIntoEditorsWhenAnsweredNo_data()
{
    QTest::addColumn<QByteArray>("file");
    // Rows cover CR LF, LF with a trailing newline, and junk or blank lines, which loading skips.
    QTest::newRow("CR LF") << QByteArray("+RESP:ABCD,y,2,42,\r\n+RESP:EFGH,9,");
    QTest::newRow("LF") << QByteArray("+RESP:ABCD,y,2,42,\n+RESP:EFGH,9,\n");
    QTest::newRow("other lines ignored") << QByteArray("junk\r\n+RESP:ABCD,y,2,42,\r\n\r\n+RESP:EFGH,9,");
}

void TestE2eParamFiles::loadsIntoEditorsWhenAnsweredNo()
{
    QFETCH(QByteArray, file);
    connectWithProfile(QString::fromLatin1(twoCommandProfile).arg(QString()).toUtf8());
    if (QTest::currentTestFailed())
        return;
    chosenFile = tmp.filePath(QStringLiteral("in.prms"));
    QVERIFY(writeFile(chosenFile, file));
    answer = QMessageBox::No;
    // A snapshot of the window's queue, compared at the end to prove that answering No sends
    // nothing.
    const QStringList queued = e2e::queuedEntries(*window);

    window->findChild<QPushButton*>(QStringLiteral("bLoadParamsData"))->click();
    QCOMPARE(window->findChild<QLineEdit*>(QStringLiteral("C_EXP_0_0_0"))->text(), QStringLiteral("y"));
    QCOMPARE(window->findChild<QComboBox*>(QStringLiteral("C_EXP_0_0_1"))->currentData().toString(),
             QStringLiteral("2"));
    QCOMPARE(window->findChild<QSpinBox*>(QStringLiteral("C_EXP_0_0_2"))->value(), 42);
    QCOMPARE(window->findChild<QSpinBox*>(QStringLiteral("C_EXP_0_1_0"))->value(), 9);
    // Loading fills the editors but adds no items to the window's profile.
    QCOMPARE(e2e::windowProfile(*window)->expert->pages.first()->items.size(), 2);
    const auto* first =
        static_cast<const ConfigCommand*>(e2e::windowProfile(*window)->expert->pages.first()->items.first());
    // The third parameter's entry in the window's tracker-value record reads 42 after the load.
    QCOMPARE(e2e::trackerValue(*window, first->parameters.at(2)->read), QStringLiteral("42"));

    QCOMPARE(fileDialogs.size(), 1);
    QCOMPARE(fileDialogs.first().mode, velmora::FileRequest::Open);
    QCOMPARE(fileDialogs.first().caption, QString::fromUtf8("Открыть файл"));
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().text, QString::fromUtf8("Файл: in.prms."));
    QCOMPARE(boxes.first().informativeText, QString::fromUtf8("Сохранить настройки в трекер?"));
    QCOMPARE(boxes.first().buttons, QMessageBox::Yes | QMessageBox::No);
    // Yes is the default button; the hook answers No because answer is No.
    QCOMPARE(boxes.first().defaultButton, QMessageBox::Yes);
    QVERIFY(logText().contains(QString::fromUtf8("Файл: in.prms загружен.")));
    QCOMPARE(e2e::queuedEntries(*window), queued); // nothing for the tracker
}

void TestE2eParamFiles::connectToTracker(int variant, int type)
{
    e2e::newDevice(device, samplePath());
    if (QTest::currentTestFailed())
        return;
    // Every stored field of the sample is set to the variant's value, so trackers 0 and 1 differ
    // field by field.
    const std::unique_ptr<TrackerConfig> sample = readSample();
    QVERIFY(sample);
    for (const StoredField& f : storedFields(*sample))
        QVERIFY(device->setField(f.command, f.position, stateValue(*f.parameter, variant)));

    // A window already present is reused, so the second tracker of a round trip meets the window
    // that saved the first.
    if (!window)
        newWindow();
    window->show();
    if (type == hidType) {
        // One device list for the whole test: the second tracker joins the first.
        e2e::plugInHid(hid, *device, variant == 0 ? L"SIMA" : L"SIMB");
        e2e::chooseHid(*window, variant == 0 ? QStringLiteral("SIMA") : QStringLiteral("SIMB"));
    } else {
        e2e::serveOverRelay(relay, *device, *window);
    }
    if (QTest::currentTestFailed())
        return;
    e2e::takePasswordsOf(*device, *window);
    e2e::chooseProfile(*window, samplePath());
    // Recorded before connecting so that later waits use this transport.
    activeType = type;
    e2e::connectAndWaitUntilIdle(*window, type);
}

void TestE2eParamFiles::waitUntilIdle()
{
    e2e::waitUntilIdle(*window, activeType);
}

void TestE2eParamFiles::disconnectWindow()
{
    e2e::disconnectIfConnected(*window);
}

void TestE2eParamFiles::roundTripBetweenTwoTrackers_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("USB HID") << hidType;
    QTest::newRow("TCP relay") << relayType;
}

void TestE2eParamFiles::roundTripBetweenTwoTrackers()
{
    QFETCH(int, type);
    connectToTracker(0, type);
    if (QTest::currentTestFailed())
        return;
    // Moved out so the next connectToTracker can refill device while tracker A's values stay for
    // comparison.
    std::unique_ptr<trackersim::TrackerDevice> trackerA = std::move(device);
    chosenFile = tmp.filePath(QStringLiteral("trackerA.prms"));
    window->findChild<QPushButton*>(QStringLiteral("bParams"))->click();
    window->findChild<QPushButton*>(QStringLiteral("bSaveParamsData"))->click();
    QVERIFY(QFile::exists(chosenFile));

    // The relay is stopped after the disconnect; with HID the device list stays and the second
    // tracker joins it.
    disconnectWindow();
    if (relay)
        relay->stop();
    connectToTracker(1, type);
    if (QTest::currentTestFailed())
        return;
    const std::unique_ptr<TrackerConfig> sample = readSample();
    QVERIFY(sample);
    const QList<StoredField> fields = storedFields(*sample);
    QVERIFY(!fields.isEmpty());
    // More than half of the fields must differ before the import, or a matching result would prove
    // little: e.g. with 10 fields at least 6 must differ. A missing field reads as an empty
    // string.
    int differing = 0;
    for (const StoredField& f : fields)
        differing +=
            device->fields(f.command).value(f.position - 1) != trackerA->fields(f.command).value(f.position - 1);
    QVERIFY(differing > fields.size() / 2);

    answer = QMessageBox::Yes;
    boxes.clear();
    window->findChild<QPushButton*>(QStringLiteral("bParams"))->click();
    window->findChild<QPushButton*>(QStringLiteral("bLoadParamsData"))->click();
    // The first box is the load question; a second one comes only when the import ends, after up
    // to 60 seconds of traffic.
    QTRY_VERIFY_WITH_TIMEOUT(boxes.size() > 1, 60000);
    QVERIFY2(boxes.last().text == QString::fromUtf8("Импорт параметров завершен"), qPrintable(boxes.last().text));
    for (const StoredField& f : fields)
        QVERIFY2(device->fields(f.command).value(f.position - 1) == trackerA->fields(f.command).value(f.position - 1),
                 qPrintable(QStringLiteral("%1 p%2").arg(f.command).arg(f.position)));
    // The import ends with the profile's finalize commands and never stores by itself.
    const QStringList received = device->receivedCommands();
    // The import ends with the profile's finalize commands and never stores by itself.
    QVERIFY(!received.filter(QStringLiteral("AT+NETR=")).isEmpty());
    QVERIFY(received.filter(QStringLiteral("AT+SAVE=")).isEmpty());
}

void TestE2eParamFiles::answerNoLeavesTheTrackerUntouched()
{
    // A file from tracker A's state, written by hand in the window's format.
    const std::unique_ptr<TrackerConfig> sample = readSample();
    QVERIFY(sample);
    // Read before connecting: only the field list and the variant-0 values are needed, while the
    // tracker is variant 1.
    const QList<StoredField> fields = storedFields(*sample);
    connectToTracker(1);
    if (QTest::currentTestFailed())
        return;
    // A command whose stored fields are 1..m, so the line needs no empty fields.
    QString command;
    QStringList values;
    // Picks the first command whose stored positions run 1, 2, 3 with no gap. E.g.
    // (+A,2),(+B,1),(+B,2),(+C,1): +A fails at position 2 and is dropped; +B collects two values;
    // +C's arrival with values present ends the loop.
    for (const StoredField& f : fields) {
        if (f.command != command) {
            if (!values.isEmpty())
                break;
            command = f.command;
        }
        if (f.position != values.size() + 1) {
            values.clear();
            command.clear();
            continue;
        }
        values << stateValue(*f.parameter, 0);
    }
    QVERIFY(!values.isEmpty());
    chosenFile = tmp.filePath(QStringLiteral("fromA.prms"));
    // mid(1) drops the command's "+", as the window's own files do.
    QVERIFY(writeFile(chosenFile, ("+RESP:" + command.mid(1) + "," + values.join(',') + ",").toUtf8()));

    QMap<QString, QStringList> before;
    // The tracker's fields before the load, for every command that has a stored field.
    for (const StoredField& f : fields)
        before[f.command] = device->fields(f.command);
    device->clearReceivedCommands();
    answer = QMessageBox::No;
    window->findChild<QPushButton*>(QStringLiteral("bParams"))->click();
    window->findChild<QPushButton*>(QStringLiteral("bLoadParamsData"))->click();
    // Gives any traffic the load might have queued time to reach the tracker before the checks.
    waitUntilIdle();

    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QCOMPARE(device->fields(it.key()), it.value());
    // Only queries ("=?") and AT+SDAD= commands may reach the tracker when the answer is No.
    for (const QString& c : device->receivedCommands())
        QVERIFY2(c.contains(QLatin1String("=?")) || c.startsWith(QLatin1String("AT+SDAD=")), qPrintable(c));
    // The editors show the file.
    for (int k = 0; k < values.size(); ++k)
        QCOMPARE(e2e::expertValue(*window, QStringLiteral("%1,p%2").arg(command).arg(k + 1)), values.at(k));
}

void TestE2eParamFiles::readBlackBox()
{
    // Black box order 0, 4321 records, overwrite 0.
    QVERIFY(device->setField("+BBOX", 1, "0"));
    QVERIFY(device->setField("+BBOX", 2, "4321"));
    QVERIFY(device->setField("+BBOX", 3, "0"));
    QPushButton* read = nullptr;
    // Several buttons share this name; the one with this text is the read button.
    for (QPushButton* b : window->findChildren<QPushButton*>(QStringLiteral("C_EXP_2_3")))
        if (b->text() == QString::fromUtf8("Считать"))
            read = b;
    QVERIFY(read);
    // Expert mode is entered and allowed to settle before the read.
    window->findChild<QPushButton*>(QStringLiteral("bExpertMode"))->click();
    waitUntilIdle();
    read->click();
    // Waits up to 20 seconds for the read to fill the record count's editor.
    QTRY_COMPARE_WITH_TIMEOUT(e2e::expertValue(*window, QStringLiteral("+BBOX,p2")), QStringLiteral("4321"), 20000);
    waitUntilIdle();
}

void TestE2eParamFiles::unstoredFieldKeepsItsEditor()
{
    connectToTracker(0);
    if (QTest::currentTestFailed())
        return;
    readBlackBox();
    if (QTest::currentTestFailed())
        return;
    // The record count is not stored: a file written here leaves its field empty.
    chosenFile = tmp.filePath(QStringLiteral("blackbox.prms"));
    // The empty second field stands for the record count, which is not stored.
    QVERIFY(writeFile(chosenFile, "+RESP:BBOX,1,,1,"));
    answer = QMessageBox::No;
    window->findChild<QPushButton*>(QStringLiteral("bParams"))->click();
    window->findChild<QPushButton*>(QStringLiteral("bLoadParamsData"))->click();

    QCOMPARE(e2e::expertValue(*window, QStringLiteral("+BBOX,p1")), QStringLiteral("1"));
    // The empty field leaves the editor showing 4321 from the read, not an empty value.
    QCOMPARE(e2e::expertValue(*window, QStringLiteral("+BBOX,p2")), QStringLiteral("4321"));
    QCOMPARE(e2e::expertValue(*window, QStringLiteral("+BBOX,p3")), QStringLiteral("1"));
    for (QWidget* editor : e2e::editors(*window)) {
        // The tracker value kept for that editor is also still 4321.
        if (editor->property("readSpec").toString() == QLatin1String("+BBOX,p2"))
            QCOMPARE(e2e::trackerValue(*window, editor->property("fieldKey").toString()), QStringLiteral("4321"));
    }

    // Sent to the tracker, the empty field leaves its count alone.
    answer = QMessageBox::Yes;
    boxes.clear();
    // The window is still on the parameter-file page, so this second load needs no bParams click.
    window->findChild<QPushButton*>(QStringLiteral("bLoadParamsData"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(boxes.size() > 1, 60000);
    QCOMPARE(boxes.last().text, QString::fromUtf8("Импорт параметров завершен"));
    // Sent to the tracker, the empty field leaves its count at 4321.
    QCOMPARE(device->fields("+BBOX"), (QStringList{"1", "4321", "1"}));
}

void TestE2eParamFiles::importSendsOnlyStoredExpertCommands()
{
    connectToTracker(0);
    if (QTest::currentTestFailed())
        return;
    readBlackBox();
    if (QTest::currentTestFailed())
        return;
    // Read from the editor so the expected AT+BBOX line carries the same password the window
    // sends.
    const QString password = window->findChild<QLineEdit*>(QStringLiteral("lePasswordDevice"))->text();
    chosenFile = tmp.filePath(QStringLiteral("hostile.prms"));
    // Only +BBOX is a stored expert command here; the other three lines must be skipped.
    QVERIFY(writeFile(chosenFile, "+RESP:FRST,\r\n+RESP:BBOX,1,,1,\r\n+RESP:PSWD,HACKED,\r\n+RESP:FRST,"));
    device->clearReceivedCommands();
    answer = QMessageBox::Yes;
    boxes.clear();
    window->findChild<QPushButton*>(QStringLiteral("bParams"))->click();
    window->findChild<QPushButton*>(QStringLiteral("bLoadParamsData"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(boxes.size() > 1, 60000);
    QCOMPARE(boxes.last().text, QString::fromUtf8("Импорт параметров завершен"));

    // The question says what will be left out; the log names it too.
    QCOMPARE(boxes.first().text, QString::fromUtf8("Файл: hostile.prms."));
    // Three lines are counted as skipped, while each skipped command is named once.
    QCOMPARE(boxes.first().informativeText,
             QString::fromUtf8("Строк будет пропущено: 3 (команды +FRST, +PSWD).\nСохранить настройки в трекер?"));
    QVERIFY2(logText().contains(QStringLiteral("+FRST, +PSWD")), qPrintable(logText()));

    const QStringList received = device->receivedCommands();
    QVERIFY2(received.filter(QStringLiteral("AT+FRST")).isEmpty(), qPrintable(received.join(" | ")));
    QVERIFY2(received.filter(QStringLiteral("AT+PSWD")).isEmpty(), qPrintable(received.join(" | ")));
    // The exact line sent keeps the empty field as nothing between two commas.
    QVERIFY(received.contains("AT+BBOX=" + password + ",1,,1,"));
    // The count read earlier is left unchanged by the import.
    QCOMPARE(device->fields("+BBOX"), (QStringList{"1", "4321", "1"}));
}

// QTEST_MAIN supplies main. The moc include is needed because a Q_OBJECT class is declared in this
// .cpp file.
QTEST_MAIN(TestE2eParamFiles)
#include "tst_e2e_paramfiles.moc"
