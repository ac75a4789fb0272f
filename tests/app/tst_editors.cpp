// The generated editors and mode pages in the real window, on a small profile of our own, against the
// simulated tracker behind a relay: the pages are built by the connect step and filled by the tracker's
// answers; the window is reached by its widgets alone.

#include "trackerwindow.h"

#include "hostilepictures.h"

#include <QDir>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QPointer>
#include <QScrollArea>
#include <QTabWidget>

namespace
{

// Runs each test against a TrackerWindow rig that loads profileText, keeps solid-colour pictures
// beside it and lets a simulated device answer through a relay that can hold answers back. Tests
// either connect fully, so the editors are filled before the checks, or connect with answers held,
// so the built pages and the window's queue can be inspected before any editor gets a value.
// Editors are found by object name: mode tag, page, item and, for commands, field index. For
// example, C_EXP_0_1_0 is field 0 of item 1 (+OUTP) on expert page 0, and P_SIMP_0_6 is item 6
// (Free text) on the simple page. The same field is then compared across modes.
const char* profileText = R"(<?xml version="1.0" encoding="UTF-8"?>
<tracker_config_2>
  <wizard_mode>
    <page id="0" name="Server">
      <picture name="tcp.png"><condition field="+SRVA,p1" from="0" to="0"/></picture>
      <picture name="udp.png">
        <condition field="+SRVA,p1" from="1" to="1"/>
        <condition field="+SRVA,p3" from="1" to="100"/>
      </picture>
      <picture name="fallback.png"><condition field="default" from="" to=""/></picture>
      <parameter description="Protocol" type="option" read="+SRVA,p1" write="+SRVA,p1" defaultvalue="0">
        <option id="0" value="0" text="TCP"/>
        <option id="1" value="1" text="UDP"/>
      </parameter>
      <parameter description="Port" type="integer" read="+SRVA,p3" minvalue="0" maxvalue="65535" defaultvalue="50"/>
    </page>
    <page id="1" name="Interval">
      <parameter description="Interval" type="integer" read="+EFGH,p1" minvalue="0" maxvalue="999" defaultvalue="5"/>
    </page>
    <page id="2" name="Notes">
      <picture name="notes.png"/>
      <parameter description="Note" type="string" read="none"/>
    </page>
  </wizard_mode>
  <simple_mode>
    <page id="0" name="Main">
      <command command="+ABCD" description="Abcd" readtimeout="700">
        <parameter description="First" type="string"/>
        <parameter description="Second" type="string"/>
        <parameter description="Third" type="integer" minvalue="0" maxvalue="99"/>
      </command>
      <parameter description="Interval" type="integer" read="+EFGH,p1" readtimeout="300" minvalue="0" maxvalue="999"/>
      <parameter type="splitter" description="Heading"/>
      <parameter type="splitter"/>
      <command command="+OUTP" description="Output" polldata="false">
        <parameter description="State" type="string"/>
      </command>
      <parameter description="Protocol" type="option" read="+SRVA,p1" write="+SRVA,p1" defaultvalue="0">
        <option id="0" value="0" text="TCP"/>
        <option id="1" value="1" text="UDP"/>
      </parameter>
      <parameter description="Free text" type="string" read="none" defaultvalue="a"/>
    </page>
  </simple_mode>
  <expert_mode>
    <page id="0" name="All">
      <command command="+ABCD" description="Abcd">
        <parameter description="First" type="string"/>
        <parameter description="Second" type="string"/>
        <parameter description="Third" type="integer" minvalue="0" maxvalue="99"/>
      </command>
      <command command="+OUTP" description="Output" polldata="false">
        <parameter description="State" type="string"/>
      </command>
      <command command="+RSET" description="Reset"/>
      <command command="+NOEX" description="Read only" exportdata="false">
        <parameter description="Value" type="string"/>
      </command>
      <command command="+BARE" description="Neither" polldata="false" exportdata="false">
        <parameter description="Value" type="string"/>
      </command>
      <command command="+GEOF" description="Zones" pollprocessor="table" table_headers="A,B,C" table_width="50,60">
        <parameter description="Zone" type="string"/>
      </command>
      <parameter description="Interval" type="integer" read="+EFGH,p1" minvalue="0" maxvalue="999"/>
      <parameter description="Other free text" type="string" read="none" defaultvalue="b"/>
    </page>
  </expert_mode>
</tracker_config_2>
)";

// An 8x8 picture of one colour, so a check can tell which file a label shows from its top-left
// pixel alone.
QImage solidImage(Qt::GlobalColor color)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

} // namespace

// Each slot starts with a fresh rig from init and ends with cleanup. The private helpers turn
// lookups by object name into the editors and wizard pieces the checks need.
class TestEditors : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // One row per expert command. The rows check the rule that Get appears only for a command with
    // parameters whose polldata is not false, and Set only where exportdata is not false.
    void commandElementButtons_data();
    void commandElementButtons();
    void tableCommandGetsItsTable();
    void simplePageRowsAndReads();
    void expertQueuesOnlyReadCommandsWithParameters();
    void answersFillEveryModeAndEditorsFollowEachOther();
    void unreadableFieldsFollowOnlyTheirOwnField();
    void secondClickSwitchesWithoutRebuilding();
    void wizardNavigationAndCaption();
    void wizardPictureFollowsValues();
    void oversizePictureIsRefusedWithALogLine_data();
    void oversizePictureIsRefusedWithALogLine();
    void disconnectLeavesNothingOfTheProfile();

private:
    // What the connect step asks the tracker: the version, the commands the pages read whole, then the
    // fields of stand-alone parameters (reads of one command merged), then the sensor reports off.
    QStringList connectReads() const
    {
        // The order follows the profile: +ABCD, +NOEX and +GEOF are the read commands with
        // parameters, and +EFGH and +SRVA hold the stand-alone fields. +OUTP, +RSET and +BARE
        // never appear.
        return {"AT+TVER=?",
                "AT+ABCD=?",
                "AT+NOEX=?",
                "AT+GEOF=?",
                "AT+EFGH=?",
                "AT+SRVA=?",
                "AT+SDAD=" + rig.devicePassword() + ",,0,,,,,,"};
    }
    // Tests that call this read editor values right after it, so they rely on these reads having
    // been answered during the connect.
    void connectWindow() { rig.connectWindow(connectReads()); }
    // Connects with every answer held back: the pages are built, no editor is filled yet.
    void connectWithAnswersHeld();
    QWidget* editor(const QString& name) const { return rig.find(name); }
    // Null until a connect has built the wizard, and null again once a disconnect has destroyed
    // it.
    SimpleForm* wizard() const { return rig.window->findChild<SimpleForm*>(); }
    // The picture label of a wizard step: the one label beside the step's form.
    QLabel* picture(int step) const;

    // Holds the window, the simulated device, the relay between them and the temporary folder for
    // the profile and its pictures, all restarted by init for each test.
    apptest::TrackerWindow rig;
};

void TestEditors::init()
{
    QByteArray profile(profileText);
    rig.start(profile);
    // QVERIFY only returns from the function it is in, so a failure recorded inside rig.start has
    // to be caught here before the pictures are written.
    if (QTest::currentTestFailed())
        return;
    // Each colour ties a picture to a check: red for the TCP condition, green for UDP, blue for
    // the default picture, and yellow for the notes picture, which has no condition.
    QVERIFY(solidImage(Qt::red).save(rig.tmp.filePath("tcp.png")));
    QVERIFY(solidImage(Qt::green).save(rig.tmp.filePath("udp.png")));
    QVERIFY(solidImage(Qt::blue).save(rig.tmp.filePath("fallback.png")));
    // A missing folder makes rmdir simply fail, so this is harmless on a normal run. The folder
    // must be gone before a file can be saved under its name.
    QDir(rig.tmp.path()).rmdir("notes.png"); // what the oversize test put there instead of the picture
    QVERIFY(solidImage(Qt::yellow).save(rig.tmp.filePath("notes.png")));
}

void TestEditors::cleanup()
{
    // QTest runs cleanup after every test and every data row, failed ones included, so each init
    // starts from a stopped rig.
    rig.stop();
}

void TestEditors::connectWithAnswersHeld()
{
    rig.relay->holdAnswers(QString());
    // Cleared first so the comparison below sees only what this connect sends.
    rig.clearCommands();
    e2e::clickConnect(*rig.window);
    // While the version answer is held, the device gets nothing more; later entries stay in the
    // window's queue, where tests inspect them until stopHolding lets answers through.
    QTRY_COMPARE_WITH_TIMEOUT(rig.device->receivedCommands(), QStringList{"AT+TVER=?"}, 20000);
}

QLabel* TestEditors::picture(int step) const
{
    // The step index is the wizard's tab index. Any missing link in the chain yields null, so a
    // caller's QVERIFY fails instead of crashing.
    QWidget* page = wizard() ? wizard()->tabWidget()->widget(step) : nullptr;
    auto* scroll = page ? page->findChild<QScrollArea*>() : nullptr;
    if (!scroll || !scroll->widget())
        return nullptr;
    // Only direct children are taken, so labels inside the form's rows are not counted. Anything
    // other than exactly one label yields null.
    const QList<QLabel*> labels = scroll->widget()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    return labels.size() == 1 ? labels.first() : nullptr;
}

void TestEditors::commandElementButtons_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<bool>("hasGet");
    QTest::addColumn<bool>("hasSet");
    QTest::addColumn<bool>("usableAtOnce");
    QTest::addColumn<QString>("command");
    // usableAtOnce holds exactly for the rows without Get, whose editors read "none". +RSET has no
    // editors, so only its buttons and the commands sent are checked for it.
    QTest::newRow("read and written") << "C_EXP_0_0" << true << true << false << "+ABCD";
    QTest::newRow("never read") << "C_EXP_0_1" << false << true << true << "+OUTP";
    QTest::newRow("without parameters") << "C_EXP_0_2" << false << true << true << "+RSET";
    QTest::newRow("never written") << "C_EXP_0_3" << true << false << false << "+NOEX";
    QTest::newRow("neither") << "C_EXP_0_4" << false << false << true << "+BARE";
}

void TestEditors::commandElementButtons()
{
    QFETCH(QString, element);
    QFETCH(bool, hasGet);
    QFETCH(bool, hasSet);
    QFETCH(bool, usableAtOnce);
    QFETCH(QString, command);
    // Answers are held so the enabled state is seen before any editor could have been filled.
    connectWithAnswersHeld();

    QCOMPARE(rig.readButton(element) != nullptr, hasGet);
    QCOMPARE(rig.setButton(element) != nullptr, hasSet);
    // The Set button's accessible description must begin with the command's "+" prefix.
    if (hasSet)
        QCOMPARE(rig.setButton(element)->accessibleDescription().left(1), QString("+"));
    // Before any answer: readable editors wait for it, the others are usable at once.
    for (QWidget* w : rig.editorsNamed(element + "_")) {
        QVERIFY2(w->isEnabled() == usableAtOnce, qPrintable(w->objectName()));
        QCOMPARE(w->property("readSpec").toString() == "none", usableAtOnce);
    }
    // The tracker is asked for the element's command only when its editors are read.
    rig.relay->stopHolding();
    // Once the connect reads have arrived, every command the device received is available for the
    // check that follows.
    rig.expectCommands(connectReads());
    // mid(1) drops the "+", so "+NOEX" becomes "AT+NOEX=?", the same form connectReads uses.
    QCOMPARE(rig.device->receivedCommands().contains("AT+" + command.mid(1) + "=?"), !usableAtOnce);
}

void TestEditors::tableCommandGetsItsTable()
{
    connectWindow();
    QList<QTableWidget*> tables;
    // Only tables named after a command are counted, which keeps other tables in the window out of
    // the tally.
    for (QTableWidget* t : rig.window->findChildren<QTableWidget*>())
        if (t->objectName().startsWith('+'))
            tables << t;
    QCOMPARE(tables.size(), 1);
    QTableWidget* table = tables.first();
    QCOMPARE(table->objectName(), QString("+GEOF"));
    // There are three columns from the three table_headers, though table_width lists only two
    // widths. The second width, 60, lands on column 1.
    QCOMPARE(table->columnCount(), 3);
    QCOMPARE(table->columnWidth(1), 60);
    // The table sits directly in a group box titled with the command's description.
    auto* box = qobject_cast<QGroupBox*>(table->parentWidget());
    QVERIFY(box);
    QCOMPARE(box->title(), QString("Zones"));
}

void TestEditors::simplePageRowsAndReads()
{
    // Set before connecting, so the answer released at the end carries "one" in field 1.
    QVERIFY(rig.device->setFields("+ABCD", {"one", "two", "7"}));
    connectWithAnswersHeld();
    // Main tab 0 is chosen first, so index 1 afterwards shows that the mode button itself moved
    // the tabs.
    rig.find<QTabWidget>("twMain")->setCurrentIndex(0);
    rig.button("bSimpleMode")->click();
    auto* tabs = rig.find<QTabWidget>("twSimpleMode");
    QCOMPARE(tabs->count(), 1);
    QCOMPARE(tabs->tabText(0), QString("Main"));
    QCOMPARE(rig.find<QTabWidget>("twMain")->currentIndex(), 1);

    auto* form = tabs->widget(0)->findChild<QFormLayout*>();
    QVERIFY(form);
    // One row per item on the Main page: the +ABCD group, Interval, the titled splitter, the bare
    // splitter, +OUTP, Protocol and Free text.
    QCOMPARE(form->rowCount(), 7);
    // A command takes one spanning row holding its group box, and the Get button sits inside that
    // box.
    auto* element = qobject_cast<QGroupBox*>(form->itemAt(0, QFormLayout::SpanningRole)->widget());
    QVERIFY(element);
    QVERIFY(rig.readButton("C_SIMP_0_0") && element->isAncestorOf(rig.readButton("C_SIMP_0_0")));
    // A stand-alone parameter takes a caption label plus a field widget that contains its editor.
    auto* caption = qobject_cast<QLabel*>(form->itemAt(1, QFormLayout::LabelRole)->widget());
    QVERIFY(caption);
    QCOMPARE(caption->text(), QString("Interval"));
    QVERIFY(form->itemAt(1, QFormLayout::FieldRole)->widget()->isAncestorOf(editor("P_SIMP_0_1")));
    // A splitter with a description becomes a centred spanning label.
    auto* heading = qobject_cast<QLabel*>(form->itemAt(2, QFormLayout::SpanningRole)->widget());
    QVERIFY(heading);
    QCOMPARE(heading->text(), QString("Heading"));
    QVERIFY(heading->alignment() & Qt::AlignHCenter);
    // A splitter without a description becomes a sunken horizontal rule instead.
    auto* line = qobject_cast<QFrame*>(form->itemAt(3, QFormLayout::SpanningRole)->widget());
    QVERIFY(line);
    QCOMPARE(line->frameShape(), QFrame::HLine);
    QCOMPARE(line->frameShadow(), QFrame::Sunken);
    // Interval waits for its answer, while Free text, read as "none", is usable at once.
    QVERIFY(!editor("P_SIMP_0_1")->isEnabled());
    QVERIFY(editor("P_SIMP_0_6")->isEnabled());

    // Reads in item order, each with its read time-out, the simple page's first; the never-read command
    // is not queued, the unreadable parameter queues "none", which the driver drops.
    QCOMPARE(e2e::queuedEntries(*rig.window).mid(0, 4), QStringList({"+ABCD", "+EFGH,p1", "+SRVA,p1", "none"}));
    // The timeouts line up with the entries: 700 from the command's readtimeout, 300 from
    // Interval's, and 0 where the profile gives none.
    QCOMPARE(e2e::queuedTimeouts(*rig.window).mid(0, 4), QList<int>({700, 300, 0, 0}));
    QVERIFY(!e2e::queuedEntries(*rig.window).contains("+OUTP"));
    // A command's field editor carries the command plus its field number. Field index 0 becomes
    // p1.
    QCOMPARE(editor("C_SIMP_0_0_0")->property("readSpec").toString(), QString("+ABCD,p1"));
    rig.relay->stopHolding();
    rig.expectCommands(connectReads());
    QVERIFY(!rig.device->receivedCommands().contains("AT+OUTP=?"));
    // The first editor of the element shows field 1 of its command's answer.
    QCOMPARE(e2e::editorText(editor("C_SIMP_0_0_0")), QString("one"));
}

void TestEditors::expertQueuesOnlyReadCommandsWithParameters()
{
    connectWithAnswersHeld();
    // The expert page's reads close the connect step's queue, before the sensor reports are turned off.
    const QStringList queued = e2e::queuedEntries(*rig.window);
    // The queue must hold at least the five expert reads and the closing +SDAD entry before its
    // tail is taken.
    QVERIFY(queued.size() >= 6);
    // mid(size - 6, 5) takes the five entries just before the last one. With 10 entries queued,
    // that is indexes 4 to 8.
    QCOMPARE(queued.mid(queued.size() - 6, 5), QStringList({"+ABCD", "+NOEX", "+GEOF", "+EFGH,p1", "none"}));
    QCOMPARE(queued.last(), "AT+SDAD=" + rig.devicePassword() + ",,0,,,,,,");
    rig.relay->stopHolding();
    rig.expectCommands(connectReads());
    // The expert page's reads: its read commands with parameters and its readable parameter, in page
    // order; the never-read, parameterless and neither-way commands are not asked for.
    QStringList expertReads;
    // Arrival order is kept, so the comparison checks both which reads were asked and in what
    // order.
    for (const QString& c : rig.device->receivedCommands())
        if (QStringList{"AT+ABCD=?", "AT+NOEX=?", "AT+GEOF=?", "AT+EFGH=?", "AT+OUTP=?", "AT+RSET=?", "AT+BARE=?"}
                .contains(c))
            expertReads << c;
    QCOMPARE(expertReads, QStringList({"AT+ABCD=?", "AT+NOEX=?", "AT+GEOF=?", "AT+EFGH=?"}));
    rig.find<QTabWidget>("twMain")->setCurrentIndex(0);
    rig.button("bExpertMode")->click();
    // The expert mode button moves the main tabs to index 2.
    QCOMPARE(rig.find<QTabWidget>("twMain")->currentIndex(), 2);
}

void TestEditors::answersFillEveryModeAndEditorsFollowEachOther()
{
    QVERIFY(rig.device->setFields("+ABCD", {"one", "two", "7"}));
    QVERIFY(rig.device->setFields("+EFGH", {"11"}));
    // Protocol 0 is in field 1 and port 50 in field 3, with field 2 left empty.
    QVERIFY(rig.device->setFields("+SRVA", {"0", "", "50"}));
    connectWindow();
    auto* expertSecond = qobject_cast<QLineEdit*>(editor("C_EXP_0_0_1"));
    auto* simpleSecond = qobject_cast<QLineEdit*>(editor("C_SIMP_0_0_1"));
    auto* simpleFirst = qobject_cast<QLineEdit*>(editor("C_SIMP_0_0_0"));
    auto* expertThird = qobject_cast<QSpinBox*>(editor("C_EXP_0_0_2"));
    auto* simpleThird = qobject_cast<QSpinBox*>(editor("C_SIMP_0_0_2"));
    // A cast to the wrong editor type leaves a null, so a wrong widget kind fails here and not
    // inside the comparisons.
    QVERIFY(expertSecond && simpleSecond && simpleFirst && expertThird && simpleThird);
    QCOMPARE(simpleSecond->text(), QString("two"));
    QVERIFY(simpleSecond->isEnabled());
    QCOMPARE(simpleThird->value(), 7);

    // A setText from code is enough to carry the value across, while the other field of the same
    // command must keep its own text.
    expertSecond->setText("typed");
    QCOMPARE(simpleSecond->text(), QString("typed"));
    QCOMPARE(simpleFirst->text(), QString("one"));
    expertThird->setValue(42);
    QCOMPARE(simpleThird->value(), 42);

    // The same stand-alone field in all three modes.
    auto* wizardInterval = qobject_cast<QSpinBox*>(editor("P_WIZ_1_0"));
    auto* expertInterval = qobject_cast<QSpinBox*>(editor("P_EXP_0_6"));
    QVERIFY(wizardInterval && expertInterval);
    QCOMPARE(wizardInterval->value(), 11);
    wizardInterval->setValue(12);
    QCOMPARE(expertInterval->value(), 12);
    QCOMPARE(qobject_cast<QSpinBox*>(editor("P_SIMP_0_1"))->value(), 12);

    auto* simpleProtocol = qobject_cast<QComboBox*>(editor("P_SIMP_0_5"));
    auto* wizardProtocol = qobject_cast<QComboBox*>(editor("P_WIZ_0_0"));
    QVERIFY(simpleProtocol && wizardProtocol);
    // Index 1 is the UDP option, and the wizard's combo shows it through the option's value "1" as
    // its current data.
    simpleProtocol->setCurrentIndex(1);
    QCOMPARE(wizardProtocol->currentData().toString(), QString("1"));
}

void TestEditors::unreadableFieldsFollowOnlyTheirOwnField()
{
    connectWindow();
    auto* simpleOut = qobject_cast<QLineEdit*>(editor("C_SIMP_0_4_0"));
    auto* expertOut = qobject_cast<QLineEdit*>(editor("C_EXP_0_1_0"));
    auto* simpleFree = qobject_cast<QLineEdit*>(editor("P_SIMP_0_6"));
    auto* expertFree = qobject_cast<QLineEdit*>(editor("P_EXP_0_7"));
    auto* wizardNote = qobject_cast<QLineEdit*>(editor("P_WIZ_2_0"));
    QVERIFY(simpleOut && expertOut && simpleFree && expertFree && wizardNote);

    // Both show field 1 of "+OUTP", which is never read.
    expertOut->setText("on");
    // Both editors are bound to the same field, so the value crosses modes without any read.
    QCOMPARE(simpleOut->text(), QString("on"));
    // Three different parameters that merely share "none" as read spec.
    simpleFree->setText("mine");
    // The other mode's free text keeps its own default "b", and the wizard's Note, which has no
    // default, stays empty.
    QCOMPARE(expertFree->text(), QString("b"));
    QCOMPARE(wizardNote->text(), QString());
    // Editing a "none" parameter leaves the unread command field alone as well.
    QCOMPARE(expertOut->text(), QString("on"));
}

void TestEditors::secondClickSwitchesWithoutRebuilding()
{
    connectWindow();
    rig.button("bSimpleMode")->click();
    // The mode switch after the connect sends the closing +SDAD command once more, so it is
    // expected twice.
    rig.expectCommands(connectReads() << "AT+SDAD=" + rig.devicePassword() + ",,0,,,,,,");
    const QList<QWidget*> editors = rig.editorsNamed("C_SIMP_") + rig.editorsNamed("P_SIMP_");
    QVERIFY(!editors.isEmpty());
    // A QPointer turns null when its widget is deleted, so a rebuild on the second click would
    // show up in the loop below.
    QList<QPointer<QWidget>> kept;
    for (QWidget* w : editors)
        kept << w;
    rig.find<QTabWidget>("twMain")->setCurrentIndex(0);
    // Cleared so the last check sees only what the second click sends.
    rig.clearCommands();

    rig.button("bSimpleMode")->click();
    QCOMPARE((rig.editorsNamed("C_SIMP_") + rig.editorsNamed("P_SIMP_")).size(), editors.size());
    for (const QPointer<QWidget>& w : kept)
        QVERIFY(!w.isNull());
    QCOMPARE(rig.find<QTabWidget>("twSimpleMode")->count(), 1);
    QCOMPARE(rig.find<QTabWidget>("twMain")->currentIndex(), 1);
    // The second click sends only +SDAD again, with no page read, since the pages are not rebuilt.
    rig.expectCommands({"AT+SDAD=" + rig.devicePassword() + ",,0,,,,,,"});
}

void TestEditors::wizardNavigationAndCaption()
{
    connectWindow();
    SimpleForm* form = wizard();
    QVERIFY(form);
    QVERIFY(!form->isVisible()); // built at connect, shown only from its button
    QTabWidget* steps = form->tabWidget();
    QCOMPARE(steps->count(), 3);
    // With the tab bar hidden, steps change only through Back and Next.
    QVERIFY(steps->tabBar()->isHidden());
    for (int step = 0; step < 3; ++step)
        QVERIFY(picture(step));

    // Back is enabled everywhere except the first step, and Next everywhere except the last. The
    // caption label repeats the window title, which is a fixed prefix plus the page name.
    const auto check = [&](int step, bool back, bool next, const QString& name) {
        QCOMPARE(steps->currentIndex(), step);
        QCOMPARE(form->backButton()->isEnabled(), back);
        QCOMPARE(form->nextButton()->isEnabled(), next);
        QCOMPARE(form->windowTitle(), QString("Мастер настройки - ") + name);
        QCOMPARE(form->captionLabel()->text(), form->windowTitle());
    };
    check(0, false, true, "Server");
    form->nextButton()->click();
    check(1, true, true, "Interval");
    form->nextButton()->click();
    check(2, true, false, "Notes");
    form->backButton()->click();
    check(1, true, true, "Interval");
}

void TestEditors::wizardPictureFollowsValues()
{
    // Pictures are chosen while connected, from the values the tracker sent and the user's edits.
    QVERIFY(rig.device->setFields("+SRVA", {"0", "", "60"}));
    connectWindow();
    SimpleForm* form = wizard();
    QVERIFY(form);
    QLabel* serverPicture = picture(0);
    QVERIFY(serverPicture);
    const auto shows = [](QLabel* label, Qt::GlobalColor color) {
        const QPixmap shown = label->pixmap(Qt::ReturnByValue);
        // A null pixmap counts as showing nothing. Otherwise the top-left pixel identifies the
        // solid picture.
        return !shown.isNull() && shown.toImage().pixelColor(0, 0) == QColor(color);
    };

    // Protocol 0 meets the TCP condition, so the red picture shows.
    QVERIFY(shows(serverPicture, Qt::red));
    // The simple page's Protocol shares +SRVA,p1 with the wizard, and UDP with port 60 meets both
    // UDP conditions, so the picture turns green.
    qobject_cast<QComboBox*>(editor("P_SIMP_0_5"))->setCurrentIndex(1);
    QVERIFY(shows(serverPicture, Qt::green));
    qobject_cast<QSpinBox*>(editor("P_WIZ_0_1"))->setValue(500); // port out of the UDP range
    // With protocol 1 and port 500, the TCP and UDP conditions both fail, so the default picture
    // shows.
    QVERIFY(shows(serverPicture, Qt::blue));

    form->nextButton()->click(); // a page without pictures keeps its label as it is
    QVERIFY(picture(1)->pixmap(Qt::ReturnByValue).isNull());
    form->nextButton()->click(); // a picture without conditions always holds
    QVERIFY(shows(picture(2), Qt::yellow));
}

void TestEditors::oversizePictureIsRefusedWithALogLine_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    // Each reason is the exact wording the window writes to the log for that kind of refusal.
    QTest::newRow("declares 30000x30000") << "huge" << QString("размер больше 4096x4096 точек");
    QTest::newRow("a folder") << "folder" << QString("это не обычный файл");
}

void TestEditors::oversizePictureIsRefusedWithALogLine()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString path = rig.tmp.filePath("notes.png");
    // Removes the yellow picture that init saved, so the file or folder below takes its name.
    QVERIFY(QFile::remove(path));
    if (kind == "folder") {
        QVERIFY(QDir(rig.tmp.path()).mkdir("notes.png"));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A PNG whose header declares 30000x30000.
        file.write(hostile::pngDeclaring(30000, 30000));
    }
    connectWindow();
    SimpleForm* form = wizard();
    QVERIFY(form);
    form->nextButton()->click();
    // Two Next clicks reach step 2, whose picture is then tried.
    form->nextButton()->click();

    QVERIFY(picture(2)->pixmap(Qt::ReturnByValue).isNull());
    QFile log(rig.window->eventLog().filePath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // The logged line names the full path of the picture, then the reason.
    const QString line = QString("Рисунок %1 не показан: %2").arg(path, reason);
    QVERIFY2(text.contains(line), qPrintable(text));
    // Every later edit on the page leaves it at that one line.
    qobject_cast<QLineEdit*>(editor("P_WIZ_2_0"))->setText("edited");
    // The file is read again from its start, so the count covers every line written so far.
    log.seek(0);
    QCOMPARE(QString::fromUtf8(log.readAll()).count(line), 1);
}

void TestEditors::disconnectLeavesNothingOfTheProfile()
{
    connectWindow();
    QVERIFY(!rig.editorsNamed("C_EXP_").isEmpty());
    QPointer<SimpleForm> form = wizard();
    QVERIFY(form);
    rig.disconnect();

    // QTRY_VERIFY keeps processing events until the form is gone, so a deletion left to the event
    // loop still counts.
    QTRY_VERIFY(form.isNull());
    QVERIFY(!e2e::windowProfile(*rig.window));
    QVERIFY(e2e::queuedEntries(*rig.window).isEmpty());
    // Each mode's tab widget is emptied, not just hidden.
    for (const char* tabs : {"twSimpleMode", "twExpertMode", "twWizardMode"})
        QCOMPARE(rig.find<QTabWidget>(tabs)->count(), 0);
    for (QWidget* w : rig.window->findChildren<QWidget*>()) {
        const QString name = w->objectName();
        // No widget may keep a command, parameter or table name prefix after the disconnect.
        QVERIFY2(!name.startsWith("C_") && !name.startsWith("P_") && !name.startsWith("+"), qPrintable(name));
    }
    // The profile went with the connection: the next connect reads the file again, and asks only for its
    // own reads (nothing of the old queue is left).
    QFile file(rig.profilePath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The page name is changed on disk, so the next tab title shows whether the profile was read
    // again.
    file.write(QByteArray(profileText).replace("name=\"All\"", "name=\"Everything\""));
    file.close();
    connectWindow();
    QCOMPARE(rig.find<QTabWidget>("twExpertMode")->tabText(0), QString("Everything"));
}

QTEST_MAIN(TestEditors)
#include "tst_editors.moc"
