// Connecting end to end: the window reads the sample profile, builds all three modes and reads every
// editor from the simulated tracker over the serial line (a typed pseudo-terminal path), the TCP relay
// and USB HID; a reconnect starts from the file again; unusable profiles start nothing; a value stored
// in each mode is read back after a reconnect.

#include "e2efixture.h"
#include "profile/qtcompat.h"

#include "app/serialports.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QSet>
#include <QTabWidget>
#include <QTcpServer>

using e2e::editorText;
using e2e::hidType;
using e2e::relayType;
using e2e::samplePath;
using e2e::serialType;
using e2e::setEditorText;
using e2e::shownFor;
using e2e::WizardDriver;

namespace
{

// Serial string under which the simulated HID device is plugged in; startTracker converts the same
// string to a QString for chooseHid, so both sides name one device.
const std::wstring hidSerial = L"VT300-0042";
// The simulated tracker answers +TVER with these fields. connectReadsEveryEditorOnce splits them
// on commas to get the expected +TVER editor texts, so the expert +TVER,p1 line edit must show the
// first field, "3.2.0".
const QString versionFields = QStringLiteral("3.2.0,B3,2026-12-01");

// One field shown by an expert list of three options and a wizard list of two, in another order.
const char* twoListsProfile = R"(<?xml version="1.0" encoding="UTF-8"?>
<tracker_config_2>
  <wizard_mode>
    <page id="0" name="Mode">
      <parameter description="Mode" type="option" read="+MODE,p1" write="+MODE,p1" defaultvalue="1">
        <option id="1" value="1" text="On"/>
        <option id="0" value="0" text="Off"/>
      </parameter>
    </page>
  </wizard_mode>
  <expert_mode>
    <page id="0" name="All">
      <command command="+MODE" description="Mode" storedata="true">
        <parameter description="Mode" type="option" defaultvalue="1">
          <option id="0" value="0" text="Off"/>
          <option id="1" value="1" text="On"/>
          <option id="2" value="2" text="Auto"/>
        </parameter>
        <parameter description="Level" type="integer" minvalue="0" maxvalue="9" defaultvalue="3"/>
      </command>
    </page>
  </expert_mode>
</tracker_config_2>
)";

} // namespace

// Each test function builds its own device, transport and window. It does so through startTracker,
// or by hand in listedPortIsChosen. cleanup tears all of it down, so a function that returns early
// after a failed check leaves nothing behind for the next row.
class TestE2eConnect : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void connectReadsEveryEditorOnce_data();
    void connectReadsEveryEditorOnce();
    void reconnectReadsTheProfileAfresh();
    void unusableProfileStartsNothing_data();
    void unusableProfileStartsNothing();
    void valuesStoredInEachModeAreReadBack();
    void failedConnectCleansUp_data();
    void failedConnectCleansUp();
    void silentTrackerCanAlwaysBeLeft();
    void listedPortIsChosen_data();
    void listedPortIsChosen();
    void relayRefusalIsOneBoxAndADisconnect_data();
    void relayRefusalIsOneBoxAndADisconnect();
    void editorsOfOneFieldFollowByValue();

private:
    void startTracker(int type, const QString& profilePath);
    void connectWindow();
    void disconnectWindow();
    void waitUntilIdle();
    QPushButton* button(const char* name) const { return e2e::button(*window, name); }
    // Reads the whole log panel, so the contains() checks match any line logged since the window
    // was made.
    QString logText() const
    {
        window->eventLog().flush(); // the panel takes its lines once per turn of the event loop
        return window->findChild<QPlainTextEdit*>("pteLog")->toPlainText();
    }
    // The command names the profile has the window read: commands of the simple and wizard pages and
    // the expert commands with parameters, all unless never read, and every stand-alone read spec.
    QSet<QString> expectedReads() const;

    // Member of the test object, so the same directory serves every test function and data row;
    // files written into it stay unless a test removes them.
    QTemporaryDir tmp;
    // Transport of the current test. connectWindow, waitUntilIdle and disconnectWindow pass it on
    // to choose which link to wait on, so it must be set (by startTracker or by hand) before they
    // run.
    int type = relayType;
    // One device per test, served by whichever of serial, relay or hid startTracker created;
    // cleanup resets all three regardless.
    std::unique_ptr<trackersim::TrackerDevice> device;
    std::unique_ptr<trackersim::SerialServer> serial;
    std::unique_ptr<trackersim::TcpServer> relay;
    std::unique_ptr<trackersim::SimHidApi> hid;
    std::unique_ptr<MainWindow> window;
    // Replaces message boxes and file dialogs for one test function: made in init and dropped last
    // in cleanup.
    std::unique_ptr<velmora::ScopedDialogHooks> hooks;
    // Every message box the window asked for since init, in order; tests count it to check that a
    // failure gives exactly one box.
    QList<velmora::MessageRequest> boxes;
};

void TestE2eConnect::init()
{
    QVERIFY(tmp.isValid());
    // boxes outlives a single test function, so it is emptied here before the hooks start
    // appending to it.
    boxes.clear();
    // The message hook records the request and answers Ok, so no modal box stops the event loop.
    // The file hook answers every file dialog with an empty name.
    hooks = std::make_unique<velmora::ScopedDialogHooks>(
        [this](QWidget*, const velmora::MessageRequest& r) {
            boxes << r;
            return QMessageBox::Ok;
        },
        [](QWidget*, const velmora::FileRequest&) { return QString(); });
}

void TestE2eConnect::cleanup()
{
    // The visible Disconnect button is taken as the sign a session is open. disconnectWindow then
    // waits for both the profile and the link to go.
    if (window && button("bDisconnect")->isVisible())
        disconnectWindow();
    // The window goes first, while the simulated servers still run; only then are the transports
    // stopped and freed.
    window.reset();
    if (serial)
        serial->stop();
    if (relay)
        relay->stop();
    // The process-wide HID API is unset before hid, which startTracker may have plugged in, is
    // freed.
    velmora::setHidApi(nullptr);
    serial.reset();
    relay.reset();
    hid.reset();
    // Checked after every transport is gone, so frames sent during teardown count too; only then
    // is the device dropped.
    e2e::expectNoRefusedFrames(device.get());
    device.reset();
    hooks.reset();
}

void TestE2eConnect::startTracker(int transport, const QString& profilePath)
{
    // Stored so the later helpers wait on this transport's link.
    type = transport;
    e2e::newDevice(device, profilePath);
    // A failed QVERIFY inside a helper returns only from that helper, so the test stops here
    // explicitly.
    if (QTest::currentTestFailed())
        return;
    // Set before any connection, so the window's first +TVER query already gets these fields.
    device->setVersionFields(versionFields);

    e2e::newWindow(window, tmp);
    window->show();
    e2e::takePasswordsOf(*device, *window);
    e2e::chooseProfile(*window, profilePath);

    // Serial and HID are matched explicitly; any other value, relayType included, falls to the TCP
    // relay.
    if (type == serialType) {
        e2e::serveOverSerial(serial, *device, *window);
    } else if (type == hidType) {
        e2e::plugInHid(hid, *device, hidSerial);
        e2e::chooseHid(*window, QString::fromStdWString(hidSerial));
    } else {
        e2e::serveOverRelay(relay, *device, *window);
    }
}

void TestE2eConnect::connectWindow()
{
    e2e::connectAndWaitUntilIdle(*window, type);
}

void TestE2eConnect::waitUntilIdle()
{
    e2e::waitUntilIdle(*window, type);
}

void TestE2eConnect::disconnectWindow()
{
    button("bDisconnect")->click();
    // Waits up to 20 s each: first for the profile to be dropped, then for the link of the current
    // type to stop running.
    QTRY_VERIFY_WITH_TIMEOUT(e2e::windowProfile(*window) == nullptr, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!e2e::windowLink(*window, type)->isRunning(), 20000);
}

QSet<QString> TestE2eConnect::expectedReads() const
{
    const TrackerConfig& profile = *e2e::windowProfile(*window);
    // +TVER is always expected because every connection queries the version first, whether or not
    // the profile lists it.
    QSet<QString> names{QStringLiteral("+TVER")};
    const auto collect = [&](const ConfigMode* mode, bool expert) {
        // A profile may lack a mode; that mode then adds nothing.
        if (!mode)
            return;
        for (const ConfigPage* page : mode->pages) {
            for (const ConfigItem* item : page->items) {
                if (item->kind == ConfigItem::CommandKind) {
                    const auto* command = static_cast<const ConfigCommand*>(item);
                    // A command is expected unless its polldata is "false". In expert mode it must
                    // also have parameters, so expert commands without parameters are never
                    // expected.
                    if (command->polldata != QLatin1String("false") && (!expert || !command->parameters.isEmpty()))
                        names.insert(command->command);
                    continue;
                }
                // Every item that is not a command is treated as a parameter; the cast relies on
                // kind telling the two apart.
                const auto* parameter = static_cast<const ConfigParameter*>(item);
                // Splitters and "none" specs are skipped. A spec such as "+MODE,p1" is cut at its
                // first comma, giving "+MODE".
                if (parameter->type != QLatin1String("splitter") && parameter->read != QLatin1String("none"))
                    names.insert(parameter->read.section(QLatin1Char(','), 0, 0));
            }
        }
    };
    // Simple and wizard pages are collected with expert false, so their commands count even
    // without parameters.
    collect(profile.simple, false);
    collect(profile.wizard, false);
    collect(profile.expert, true);
    return names;
}

void TestE2eConnect::connectReadsEveryEditorOnce_data()
{
    QTest::addColumn<int>("transport");
    QTest::newRow("serial line, typed port") << serialType;
    QTest::newRow("TCP relay") << relayType;
    QTest::newRow("USB HID") << hidType;
}

void TestE2eConnect::connectReadsEveryEditorOnce()
{
    QFETCH(int, transport);
    startTracker(transport, samplePath());
    // startTracker may have failed a check without stopping this function, so the test returns
    // here.
    if (QTest::currentTestFailed())
        return;
    connectWindow();
    const TrackerConfig* profile = e2e::windowProfile(*window);
    QVERIFY(profile);
    // boxes.value(0) yields a default request when the list is empty, so the failure message can
    // be built in either case.
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.value(0).text));

    // The version query goes first, and every command is read exactly once.
    QStringList reads;
    // Only AT+ commands count as reads or writes; other traffic to the device is ignored.
    for (const QString& c : device->receivedCommands())
        if (c.startsWith(QLatin1String("AT+")))
            reads << c;
    // The version query must be the first AT+ command the tracker received.
    QCOMPARE(reads.value(0), QStringLiteral("AT+TVER=?"));
    QStringList readNames;
    // Only queries end in "=?". mid(2, 5) cuts the five-character name after "AT": "AT+TVER=?"
    // gives "+TVER".
    for (const QString& c : reads)
        if (c.endsWith(QLatin1String("=?")))
            readNames << c.mid(2, 5);
    // The list and its set have the same size only if no command was queried twice.
    QCOMPARE(readNames.size(), QSet<QString>(readNames.begin(), readNames.end()).size());
    const QSet<QString> expected = expectedReads();
    QCOMPARE(QSet<QString>(readNames.begin(), readNames.end()), expected);
    // Expert commands marked polldata="false" must not appear among the queries at all.
    for (const ConfigPage* page : profile->expert->pages)
        for (const ConfigItem* item : page->items)
            if (item->kind == ConfigItem::CommandKind &&
                static_cast<const ConfigCommand*>(item)->polldata == QLatin1String("false"))
                QVERIFY(!readNames.contains(static_cast<const ConfigCommand*>(item)->command));

    // Every editor of every mode shows the tracker's value and can be used.
    QSet<QString> modes;
    for (QWidget* editor : e2e::editors(*window)) {
        const QString name = editor->objectName();
        const QString readSpec = editor->property("readSpec").toString();
        // The mode is the first two underscore-separated parts of the object name: "P_SIMP_0_0"
        // gives "P_SIMP".
        modes.insert(name.section(QLatin1Char('_'), 0, 1));
        // Editors with read spec "none" take nothing from the tracker, so only their enabled state
        // is checked.
        if (readSpec == QLatin1String("none")) {
            QVERIFY2(editor->isEnabled(), qPrintable(name));
            continue;
        }
        const ConfigParameter* parameter = e2e::parameterOf(*window, editor);
        QVERIFY2(parameter, qPrintable(name));
        // For "+TINT,p1", left(5) gives "+TINT" and mid(7) gives "1", so position is 1.
        const QString command = readSpec.left(5);
        const int position = readSpec.mid(7).toInt();
        const QStringList fields =
            command == QLatin1String("+TVER") ? versionFields.split(QLatin1Char(',')) : device->fields(command);
        // Positions are 1-based; value() gives an empty string when the tracker sent fewer fields.
        const QString field = fields.value(position - 1);
        // Every read editor must be usable unless its parameter is marked readonly "true".
        QVERIFY2(editor->isEnabled() || parameter->readonly == QLatin1String("true"), qPrintable(name));
        // shownFor turns the raw field into what this kind of editor displays.
        QVERIFY2(editorText(editor) == shownFor(editor, field),
                 qPrintable(name + ": " + editorText(editor) + " != " + field));
        // The window's stored value under the editor's fieldKey must be the raw field, not the
        // displayed text.
        QCOMPARE(e2e::trackerValue(*window, editor->property("fieldKey").toString()), field);
    }
    QVERIFY(modes.contains("P_SIMP") && modes.contains("C_EXP") && modes.contains("P_WIZ"));
    QCOMPARE(qobject_cast<QLineEdit*>(e2e::editor(*window, "C_EXP", "+TVER,p1"))->text(), QStringLiteral("3.2.0"));
}

void TestE2eConnect::reconnectReadsTheProfileAfresh()
{
    // The sample is copied into tmp so the test can rewrite it between the two sessions.
    QFile sample(samplePath());
    QVERIFY(sample.open(QIODevice::ReadOnly));
    const QByteArray original = sample.readAll();
    const QString path = tmp.filePath(QStringLiteral("profile.xml"));
    QFile copy(path);
    QVERIFY(copy.open(QIODevice::WriteOnly));
    copy.write(original);
    copy.close();

    startTracker(relayType, path);
    connectWindow();
    // Editor count, table count and the first simple tab's title of the first build, compared
    // after the reconnect.
    const int entries = e2e::editors(*window).size();
    const int tables = window->findChildren<QTableWidget*>().size();
    auto* simpleTabs = window->findChild<QTabWidget*>("twSimpleMode");
    const QString firstSimpleTab = simpleTabs->tabText(0);
    disconnectWindow();

    // The same file, changed while disconnected: a renamed page and one more parameter.
    QByteArray changed = original;
    // Rebuilds the exact opening tag of the first simple page, which assumes that page has id 0
    // and is named as its tab.
    const QByteArray page = QByteArray("<page id=\"0\" name=\"") + firstSimpleTab.toUtf8() + "\">";
    QVERIFY(changed.contains(page));
    // Renames the page and puts a string parameter with read "none" and default "n" as its first
    // item.
    changed.replace(page, "<page id=\"0\" name=\"Renamed\">\n"
                          "<parameter description=\"Note\" type=\"string\" read=\"none\" defaultvalue=\"n\"/>");
    // Truncate drops the old contents, since the changed text is not the same length.
    QVERIFY(copy.open(QIODevice::WriteOnly | QIODevice::Truncate));
    copy.write(changed);
    copy.close();

    connectWindow();
    const TrackerConfig* profile = e2e::windowProfile(*window);
    QVERIFY(profile);
    // QTRY because the first build's wizard dialog may still be going away.
    QTRY_COMPARE(window->findChildren<SimpleForm*>().size(), 1);
    // Exactly one editor more, the inserted Note parameter; the table count stays the same.
    QCOMPARE(e2e::editors(*window).size(), entries + 1);
    QCOMPARE(window->findChildren<QTableWidget*>().size(), tables);
    QCOMPARE(simpleTabs->tabText(0), QStringLiteral("Renamed"));
    QCOMPARE(simpleTabs->count(), profile->simple->pages.size());
    QCOMPARE(window->findChild<QTabWidget*>("twExpertMode")->count(), profile->expert->pages.size());
    QCOMPARE(window->findChild<SimpleForm*>()->tabWidget()->count(), profile->wizard->pages.size());
    // The inserted parameter is item 0 of page 0, never read, so it shows its default "n".
    QCOMPARE(qobject_cast<QLineEdit*>(e2e::editor(*window, "P_SIMP_0_0", "none"))->text(), QStringLiteral("n"));

    // Nothing of the first build is left: every generated editor is one of the new entries, and there is
    // one wizard dialog.
    QSet<QWidget*> current;
    for (QWidget* editor : e2e::editors(*window))
        current.insert(editor);
    int generated = 0;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        const QString name = w->objectName();
        // Generated editors are named "C_" with exactly four underscores, or start with "P_". Push
        // buttons are skipped because expert buttons carry their command's name.
        const bool editorName = (name.startsWith("C_") && name.count('_') == 4) || name.startsWith("P_");
        if (!editorName || qobject_cast<QPushButton*>(w))
            continue;
        ++generated;
        QVERIFY2(current.contains(w), qPrintable(name));
    }
    // Equal counts mean no editor-named widget of the first build is left alongside the new ones.
    QCOMPARE(generated, current.size());
    QCOMPARE(window->findChildren<QTableWidget*>().size(), tables);
}

void TestE2eConnect::unusableProfileStartsNothing_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<QString>("logged");
    QTest::addColumn<bool>("box");
    // Only the missing file also raises a box, a critical one carrying the same text as the log
    // line.
    QTest::newRow("missing file") << QByteArray() << QStringLiteral("Не найден XML-файл.") << true;
    QTest::newRow("malformed XML") << QByteArray(
                                          "<tracker_config_2>\n<simple_mode>\n  <page name=\"x\">\n</simple_mode>")
                                   << QStringLiteral("[4:") << false;
    // The name is six characters, one more than the five the reads are cut to; the log must name
    // it.
    QTest::newRow("command name of six characters")
        << QByteArray("<tracker_config_2><expert_mode><page name=\"x\">"
                      "<command command=\"+ABCDE\" description=\"d\"><parameter type=\"string\"/></command>"
                      "</page></expert_mode></tracker_config_2>")
        << QStringLiteral("+ABCDE") << false;
    // A write building two billion commas would end the program at the first save.
    QTest::newRow("field position of two billion")
        << QByteArray("<tracker_config_2>\n<simple_mode><page name=\"x\">\n"
                      "<parameter type=\"integer\" read=\"none\" write=\"+TZON,p2000000000\"/>\n"
                      "</page></simple_mode></tracker_config_2>")
        << QStringLiteral("Номер поля больше 255 в профиле: +TZON,p2000000000 (строка 3)") << false;
}

void TestE2eConnect::unusableProfileStartsNothing()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, logged);
    QFETCH(bool, box);
    // tmp persists across rows, so an earlier row's file is removed first; an empty content leaves
    // no file.
    const QString path = tmp.filePath(QStringLiteral("unusable.xml"));
    QFile::remove(path);
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // The tracker and relay run normally, so the checks below show that nothing reached them.
    startTracker(relayType, samplePath());
    // Overrides the profile path chosen by startTracker with the unusable one.
    window->findChild<QLineEdit*>("leXMLFileName")->setText(path);

    button("bConnect")->click();
    // No QTRY: the refusal must already be logged when click() returns.
    QVERIFY2(logText().contains(logged), qPrintable(logText()));
    if (box) {
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().text, logged);
        QCOMPARE(boxes.first().icon, QMessageBox::Critical);
    } else {
        QVERIFY(boxes.isEmpty());
    }
    QVERIFY(!e2e::windowProfile(*window));
    QVERIFY(e2e::editors(*window).isEmpty());
    QVERIFY(e2e::queuedEntries(*window).isEmpty());
    QVERIFY(button("bConnect")->isVisible());
    QVERIFY(!button("bDisconnect")->isVisible());
    for (int t : {serialType, hidType, relayType}) {
        QVERIFY(!e2e::windowLink(*window, t)->IsConnected());
        QVERIFY(!e2e::windowLink(*window, t)->isRunning());
    }
    // The relay never accepted a connection, and the device received no command.
    QCOMPARE(relay->connectionCount(), 0);
    QVERIFY(device->receivedCommands().isEmpty());
}

void TestE2eConnect::valuesStoredInEachModeAreReadBack()
{
    startTracker(serialType, samplePath());
    connectWindow();
    // Picks a value different from the current one: "45" gives "75", anything else gives "45".
    const auto other = [](const QString& now, const QString& a, const QString& b) { return now == a ? b : a; };

    // Simple mode: a stand-alone field, stored with "Сохранить".
    button("bSimpleMode")->click();
    waitUntilIdle();
    QWidget* interval = e2e::editor(*window, "P_SIMP", "+TINT,p1");
    QVERIFY(interval);
    const QString newInterval = other(editorText(interval), "45", "75");
    setEditorText(interval, newInterval);
    // Counted before the click, so exactly one more save must follow.
    const int saves = device->saveCount();
    button("bSaveState")->click();
    QTRY_COMPARE_WITH_TIMEOUT(device->saveCount(), saves + 1, 30000);
    QCOMPARE(device->fields("+TINT").value(0), newInterval);
    // Waits until the window is idle before switching mode.
    waitUntilIdle();

    // Expert mode: one command written with its own "Установить".
    button("bExpertMode")->click();
    waitUntilIdle();
    QWidget* heartbeat = e2e::editor(*window, "C_EXP", "+HBTE,p1");
    QVERIFY(heartbeat);
    const QString newHeartbeat = other(editorText(heartbeat), "120", "240");
    setEditorText(heartbeat, newHeartbeat);
    // The first four underscore-separated parts of the editor's name are the object name shared by
    // its command's buttons.
    const QString element = heartbeat->objectName().section(QLatin1Char('_'), 0, 3);
    QPushButton* set = nullptr;
    // Among those buttons the one labelled "Установить" is taken; if several match, the last one
    // found wins.
    for (QPushButton* b : window->findChildren<QPushButton*>(element))
        if (b->text() == QStringLiteral("Установить"))
            set = b;
    QVERIFY(set);
    set->click();
    QTRY_COMPARE_WITH_TIMEOUT(device->fields("+HBTE").value(0), newHeartbeat, 30000);
    waitUntilIdle();

    // Wizard: the last step's phone number, stored with the wizard's "Сохранить".
    QWidget* phone = e2e::editor(*window, "P_WIZ", "+SOSN,p1");
    QVERIFY(phone);
    const QString newPhone = other(editorText(phone), "+70001112233", "+70004445566");
    const int pageBefore = window->findChild<QTabWidget*>("twMain")->currentIndex();
    // The driver runs this on the wizard's form once it opens: it presses Next until it is
    // disabled, then types the phone and saves.
    WizardDriver driver([&](SimpleForm* form) {
        while (form->nextButton()->isEnabled())
            form->nextButton()->click();
        setEditorText(phone, newPhone);
        form->saveButton()->click();
    });
    button("bWizardMode")->click();
    QVERIFY(driver.done());
    // Running the wizard must leave the main tab where it was.
    QCOMPARE(window->findChild<QTabWidget*>("twMain")->currentIndex(), pageBefore);
    QTRY_COMPARE_WITH_TIMEOUT(device->fields("+SOSN").value(0), newPhone, 30000);
    waitUntilIdle();

    // A new session reads all three back.
    disconnectWindow();
    QTRY_VERIFY_WITH_TIMEOUT(e2e::editors(*window).isEmpty(), 20000); // the wizard dialog goes once its run ended
    connectWindow();
    QCOMPARE(editorText(e2e::editor(*window, "P_SIMP", "+TINT,p1")), newInterval);
    QCOMPARE(editorText(e2e::editor(*window, "C_EXP", "+HBTE,p1")), newHeartbeat);
    QCOMPARE(editorText(e2e::editor(*window, "P_WIZ", "+SOSN,p1")), newPhone);
    // The expert +TINT editor reads the same tracker field that simple mode stored, so it shows
    // the new interval too.
    QCOMPARE(editorText(e2e::editor(*window, "C_EXP", "+TINT,p1")), newInterval);
}

void TestE2eConnect::failedConnectCleansUp_data()
{
    QTest::addColumn<int>("transport");
    QTest::newRow("serial port missing") << int(serialType);
    QTest::newRow("relay unreachable") << int(relayType);
}

void TestE2eConnect::failedConnectCleansUp()
{
    QFETCH(int, transport);
    startTracker(transport, samplePath());
    if (transport == serialType) {
        // A typed port name under tmp that does not exist.
        window->findChild<QComboBox*>("cbPortName")->setEditText(tmp.filePath(QStringLiteral("no-such-port")));
    } else {
        // A port nobody listens on any more.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        window->findChild<QLineEdit*>("lePort")->setText(QString::number(closed.serverPort()));
    }
    button("bConnect")->click();

    // The failure may come from the link thread, so the test waits for it, up to 20 s.
    QTRY_COMPARE_WITH_TIMEOUT(boxes.size(), 1, 20000);
    QCOMPARE(boxes.first().text, QStringLiteral("Подключение не удалось."));
    QCOMPARE(boxes.first().icon, QMessageBox::Critical);
    QVERIFY(logText().contains(QStringLiteral("Подключение не удалось.")));
    QVERIFY(!e2e::windowProfile(*window));
    QTRY_VERIFY_WITH_TIMEOUT(e2e::editors(*window).isEmpty(), 20000); // the wizard dialog goes later
    QVERIFY(e2e::queuedEntries(*window).isEmpty());
    QVERIFY(!e2e::windowLink(*window, transport)->isRunning());
    QVERIFY(button("bConnect")->isVisible());
    QVERIFY(!button("bDisconnect")->isVisible());
    // No simple-mode tabs were built.
    QCOMPARE(window->findChild<QTabWidget*>("twSimpleMode")->count(), 0);
    // Still one box after all the waits above, so the failure was not reported twice.
    QCOMPARE(boxes.size(), 1);
}

void TestE2eConnect::silentTrackerCanAlwaysBeLeft()
{
    startTracker(relayType, samplePath());
    // From here the device drops its answers, so the first read never completes.
    device->injectFault(trackersim::Fault::DropAnswer, 1000);
    button("bConnect")->click();
    // The Disconnect button shows even though the tracker answers nothing.
    QTRY_VERIFY_WITH_TIMEOUT(button("bDisconnect")->isVisible(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(device->receivedCommands().contains(QStringLiteral("AT+TVER=?")), 20000);
    QVERIFY(!e2e::queuedEntries(*window).isEmpty());
    // Reads are queued and the link is not ready: the session hangs on the version query.
    QVERIFY(!e2e::windowLink(*window, relayType)->IsReady());

    // Disconnecting must work while reads are pending; the checks right after the click expect the
    // profile, queue and buttons to be reset at once.
    button("bDisconnect")->click();
    QVERIFY(!e2e::windowProfile(*window));
    QVERIFY(e2e::queuedEntries(*window).isEmpty());
    QVERIFY(button("bConnect")->isVisible());
    QCOMPARE(window->findChild<QTabWidget*>("twMain")->currentIndex(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(e2e::editors(*window).isEmpty(), 20000); // the wizard dialog goes later
    // The link thread stops later, so this check waits.
    QTRY_VERIFY_WITH_TIMEOUT(!e2e::windowLink(*window, relayType)->isRunning(), 20000);
}

void TestE2eConnect::listedPortIsChosen_data()
{
    QTest::addColumn<QString>("savedPort"); // "COM/PortName" of the settings file; empty: no file
    QTest::addColumn<bool>("trackerFirst"); // the tracker's port is listed first
    QTest::newRow("first start") << QString() << true;
    QTest::newRow("saved port no longer present") << QStringLiteral("ttyGONE9 Gone port Maker") << true;
    // The saved text equals the tracker's listing text, but the tracker is listed second.
    QTest::newRow("saved port listed second") << QStringLiteral("ttyTRK Simulated tracker Velmora") << false;
}

void TestE2eConnect::listedPortIsChosen()
{
    QFETCH(QString, savedPort);
    QFETCH(bool, trackerFirst);
    // The settings file is read from the working directory.
    const QString startDir = QDir::currentPath();
    // The settings file is read from the working directory, so the test runs inside tmp.
    QVERIFY(QDir::setCurrent(tmp.path()));
    // Back restores the directory and clears the port lister even when a check returns early.
    struct Back {
        QString dir;
        ~Back()
        {
            QDir::setCurrent(dir);
            velmora::setSerialPortLister({});
        }
    } back{startDir};
    // Removes a settings file left by an earlier row.
    QFile::remove(QStringLiteral("velmora_config.ini"));
    if (!savedPort.isEmpty()) {
        QSettings file(QStringLiteral("./velmora_config.ini"), QSettings::IniFormat);
        velmora::qtcompat::setIniUtf8(file);
        file.setValue("COM/PortName", savedPort);
    }

    // startTracker is not used here, so the transport is set by hand.
    type = serialType;
    e2e::newDevice(device, samplePath());
    if (QTest::currentTestFailed())
        return;
    e2e::startSerial(serial, *device);
    if (QTest::currentTestFailed())
        return;
    // The tracker's port as the serial-port enumeration would list it, next to one that cannot be opened.
    const velmora::SerialPortEntry tracker{QStringLiteral("ttyTRK Simulated tracker Velmora"), serial->portName()};
    // A listed port whose path does not exist, so it cannot be opened.
    const velmora::SerialPortEntry other{QStringLiteral("ttyS7 Other port Maker"), tmp.filePath("no-such-port")};
    // The window's port list comes from this lister, in the order the row asks for.
    velmora::setSerialPortLister([=] {
        return trackerFirst ? QList<velmora::SerialPortEntry>{tracker, other}
                            : QList<velmora::SerialPortEntry>{other, tracker};
    });

    e2e::newWindow(window, tmp);
    window->show();
    e2e::takePasswordsOf(*device, *window);
    e2e::chooseProfile(*window, samplePath());
    auto* ports = window->findChild<QComboBox*>("cbPortName");
    QCOMPARE(ports->count(), 2);
    // In every row the tracker's port is chosen: first when no saved name matches, and by the
    // saved name when it is listed second.
    QCOMPARE(ports->currentText(), tracker.text);
    QCOMPARE(ports->currentIndex(), trackerFirst ? 0 : 1);
    // Typing a name stays possible.
    QVERIFY(ports->isEditable());

    connectWindow();
    QVERIFY(boxes.isEmpty());
    QVERIFY(device->receivedCommands().contains(QStringLiteral("AT+TVER=?")));
}

void TestE2eConnect::relayRefusalIsOneBoxAndADisconnect_data()
{
    QTest::addColumn<QString>("field"); // the start-page field that holds a wrong value
    QTest::addColumn<QString>("cause");
    // "999" replaces one valid start-page value, so the relay refuses the login.
    QTest::newRow("wrong socket password") << "leSocketPassword" << QStringLiteral("неверный пароль сервера");
    QTest::newRow("tracker not on the relay") << "leTrackerId" << QStringLiteral("трекер не подключён к серверу");
}

void TestE2eConnect::relayRefusalIsOneBoxAndADisconnect()
{
    QFETCH(QString, field);
    QFETCH(QString, cause);
    startTracker(relayType, samplePath());
    if (QTest::currentTestFailed())
        return;
    window->findChild<QLineEdit*>(field)->setText(QStringLiteral("999"));
    button("bConnect")->click();

    QTRY_VERIFY_WITH_TIMEOUT(e2e::windowProfile(*window) == nullptr, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.size(), 1, 20000);
    QCOMPARE(boxes.first().icon, QMessageBox::Critical);
    // The box text is the fixed prefix, the cause and a full stop.
    QCOMPARE(boxes.first().text, QStringLiteral("Сервер отказал в подключении: ") + cause + QLatin1Char('.'));
    QVERIFY(logText().contains(cause));
    QVERIFY(button("bConnect")->isVisible());
    QVERIFY(!button("bDisconnect")->isVisible());
    QVERIFY(e2e::queuedEntries(*window).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!e2e::windowLink(*window, relayType)->IsConnected(), 20000);
    // Only the first command went out; the tracker itself saw nothing.
    QCOMPARE(relay->refusedCredentials(), 1);
    QVERIFY(device->receivedCommands().isEmpty());
    // Nothing more comes later.
    QCoreApplication::processEvents();
    QCOMPARE(boxes.size(), 1);
}

void TestE2eConnect::editorsOfOneFieldFollowByValue()
{
    const QString path = tmp.filePath(QStringLiteral("twolists.xml"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(twoListsProfile);
    file.close();
    startTracker(relayType, path);
    if (QTest::currentTestFailed())
        return;
    connectWindow();
    auto* expert = qobject_cast<QComboBox*>(e2e::editor(*window, "C_EXP", "+MODE,p1"));
    auto* wizard = qobject_cast<QComboBox*>(e2e::editor(*window, "P_WIZ", "+MODE,p1"));
    QVERIFY(expert && wizard);
    // After the connect both lists show the tracker's value "1".
    QCOMPARE(editorText(expert), QStringLiteral("1"));
    QCOMPARE(editorText(wizard), QStringLiteral("1"));

    // By value, not by position: "Off" is first in one list and second in the other.
    setEditorText(expert, "0");
    QCOMPARE(editorText(wizard), QStringLiteral("0"));
    // A value the wizard does not offer leaves it as it was, and the expert list keeps the choice.
    setEditorText(expert, "2");
    QCOMPARE(editorText(expert), QStringLiteral("2"));
    QCOMPARE(editorText(wizard), QStringLiteral("0"));
    // Index 1 is Off in the wizard list, so the wizard kept its earlier choice.
    QCOMPARE(wizard->currentIndex(), 1);

    // Cleared so that the Set write is the first command recorded.
    device->clearReceivedCommands();
    QPushButton* set = nullptr;
    for (QPushButton* b : window->findChildren<QPushButton*>(QStringLiteral("C_EXP_0_0")))
        if (b->text() == QString::fromUtf8("Установить"))
            set = b;
    QVERIFY(set);
    set->click();
    // The write sends Mode 2 together with the current Level 3, which the device stores as its
    // fields.
    QTRY_COMPARE_WITH_TIMEOUT(device->fields("+MODE"), (QStringList{"2", "3"}), 20000);
    waitUntilIdle();
    const QString password = window->findChild<QLineEdit*>("lePasswordDevice")->text();
    // The write carries the device password first and ends with a trailing comma.
    QCOMPARE(device->receivedCommands().value(0), "AT+MODE=" + password + ",2,3,");
    // The tracker's answer shows 2 where it can.
    QCOMPARE(editorText(expert), QStringLiteral("2"));
    QCOMPARE(editorText(wizard), QStringLiteral("0"));

    // And back from the wizard's list.
    setEditorText(wizard, "1");
    QCOMPARE(editorText(expert), QStringLiteral("1"));
}

QTEST_MAIN(TestE2eConnect)
#include "tst_e2e_connect.moc"
