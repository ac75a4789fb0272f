// The window's command slots on a hand-built profile, without a link: what the read and set buttons send,
// answers and table rows into the editors, the error box's choices, the progress bar, and the save of
// parameters without a write spec. Sent commands are caught at the window's send signal.

#include "app/mainwindow.h"

#include "app/dialogs.h"
#include "profile/trackerconfigreader.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

// Gives the tests direct access to the window's profile, queue lists and slots, in the order the
// running program uses them.
class MainWindowProbe
{
public:
    explicit MainWindowProbe(MainWindow& w) : window(w) {}
    void useProfile(const QString& path)
    {
        TrackerConfigReader reader(path);
        // QVERIFY2 returns from this void function on failure, so a bad profile leaves the window
        // without one.
        QVERIFY2(!reader.hasError && reader.config, qPrintable(reader.errorText));
        // The window takes over the released profile. discard() drops it again through the
        // disconnect path.
        window.currentProfile = reader.takeConfig().release();
        // Both mode slots are called in turn. The tests then find editors of both the simple page
        // (P_SIMP_…) and the expert page (C_EXP_…).
        window.on_bSimpleMode_clicked();
        window.on_bExpertMode_clicked();
        // Work queued while the pages were built is cleared from both lists together, so each test
        // starts with an empty queue whose lists are in step.
        window.pendingCommands.clear();
        window.pendingTimeouts.clear();
    }
    TrackerConfig* profile() const { return window.currentProfile; }
    // References, so tests can push entries and time-outs straight onto the window's queue.
    QStringList& queue() { return window.pendingCommands; }
    QStringList& timeouts() { return window.pendingTimeouts; }
    // A save run as the wizard starts it.
    void startSaveRun()
    {
        // The two texts return as the end-of-run boxes in errorBoxChoices: the first on success,
        // the second as the heading of a failure report.
        window.beginRun(QString::fromUtf8("Сохранение параметров завершено"),
                        QString::fromUtf8("Сохранение параметров не выполнено полностью."), true);
    }
    void answer(const QString& line) { window.RecieveString(line); }
    void rows(const QStringList& rows) { window.RecieveTableRows(rows); }
    // What a link's CommandReady does: the ledger hears it first, then the driver.
    void commandReady()
    {
        // The ledger must hear CommandReady before the driver sends the next command.
        window.onLinkCommandReady();
        window.on_rsCommandReady();
    }
    // Drops the pages, editors and profile the way a disconnect does.
    void discard()
    {
        // Skipped when the profile is already gone, as after a NOT_CONNECTED answer.
        if (window.currentProfile)
            window.OnDisconnectResult();
    }
    void save() { window.on_bSaveState_clicked(); }
    // Finds the profile parameter behind an editor by the editor's name, or nullptr if no editor
    // has that name.
    ConfigParameter* parameter(const QString& editorName) const
    {
        for (EditorEntry* e : window.editorEntries)
            if (e->name == editorName)
                return e->parameter;
        return nullptr;
    }

private:
    MainWindow& window;
};

namespace
{

// The simple page's integer Count is read from field 3 of +ABCD. It is written to +ABCD field 3
// and +EFGH field 1 with time-out 700. The other two simple parameters have write specs "" and
// "false", which give no command. +ABCD on the expert page has four fields, the third read-only
// and the fourth defaulting to "untouched". +MSTR uses the Admin password, +RSET has no fields,
// and +TABL is a table.
const char* profileText = R"(<?xml version="1.0" encoding="UTF-8"?>
<tracker_config_2>
  <simple_mode>
    <page id="0" name="Simple">
      <parameter description="Count" type="integer" minvalue="0" maxvalue="100" read="+ABCD,p3" write="+ABCD,p3;+EFGH,p1" writetimeout="700"/>
      <parameter description="No spec" type="string" read="none" write=""/>
      <parameter description="Word spec" type="string" read="none" write="false"/>
    </page>
  </simple_mode>
  <expert_mode>
    <page id="0" name="Expert">
      <command description="First" command="+ABCD" readtimeout="1200" writetimeout="900">
        <parameter description="Text" type="string"/>
        <parameter description="Choice" type="option" defaultvalue="1">
          <option id="1" value="1" text="one"/>
          <option id="2" value="2" text="two"/>
        </parameter>
        <parameter description="Count" type="integer" minvalue="0" maxvalue="100" readonly="true"/>
        <parameter description="Note" type="string" defaultvalue="untouched"/>
      </command>
      <command description="Admin" command="+MSTR" passwordmode="Admin" readtimeout="300">
        <parameter description="Secret" type="string"/>
      </command>
      <command description="Reset" command="+RSET"/>
      <command description="Zones" command="+TABL" pollprocessor="table" table_headers="A,B,C" table_width="50,60"/>
    </page>
  </expert_mode>
</tracker_config_2>
)";

} // namespace

class TestCommandSlots : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void answersFillEditorsByPosition_data();
    void answersFillEditorsByPosition();
    void notConnectedAnswerDisconnects();
    void readButtonSendsTheQuery();
    void setButtonSendsTheElementAndQueuesItsRead();
    void setButtonUsesTheElementsOwnPassword();
    void setButtonQueuesBehindARunningSequence();
    void setButtonWithoutParametersSendsThePasswordAlone();
    void setButtonRefusesAValueWithAComma();
    void tableRowsFillTheirTable();
    void errorBoxChoices_data();
    void errorBoxChoices();
    void refusedLastCommandEndsTheRunAfterTheBox_data();
    void refusedLastCommandEndsTheRunAfterTheBox();
    void progressBarGrowsWithTheRun();
    void saveSkipsParametersWithoutWriteSpec();
    void answersReachTheLogAsOneShortLine();

private:
    QPushButton* button(const QString& name, const QString& caption) const;
    QString devicePassword() const { return window->findChild<QLineEdit*>("lePasswordDevice")->text(); }

    // One folder serves the whole suite. init() rewrites the profile before each test, and the log
    // file there keeps growing from test to test.
    QTemporaryDir tmp;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainWindowProbe> probe;
    std::unique_ptr<QSignalSpy> sent;
    std::unique_ptr<velmora::ScopedDialogHooks> hooks;
    // Every box requested through the hooks, in order.
    QList<velmora::MessageRequest> boxes;
    // The button the hook returns for every box.
    QMessageBox::StandardButton answer = QMessageBox::Ignore;
    std::function<void(const velmora::MessageRequest&)> whileShown; // runs while a box is shown
};

void TestCommandSlots::init()
{
    QVERIFY(tmp.isValid());
    boxes.clear();
    whileShown = nullptr;
    answer = QMessageBox::Ignore;
    // Each box is recorded, any whileShown action runs as if during the box, and the preset answer
    // is returned. File dialogs always return an empty path.
    hooks = std::make_unique<velmora::ScopedDialogHooks>(
        [this](QWidget*, const velmora::MessageRequest& r) {
            boxes << r;
            if (whileShown)
                whileShown(r);
            return answer;
        },
        [](QWidget*, const velmora::FileRequest&) { return QString(); });
    window = std::make_unique<MainWindow>();
    window->eventLog().setFilePath(tmp.filePath("main.log"));
    window->findChild<QComboBox*>("cbConType")->setCurrentIndex(2);
    // No link here: what the window sends stops at its signal.
    QObject::disconnect(window.get(), &MainWindow::SocketSendCommand, nullptr, nullptr);
    // Each record holds the text sent as argument 0 and the time-out in milliseconds as argument
    // 1.
    sent = std::make_unique<QSignalSpy>(window.get(), &MainWindow::SocketSendCommand);
    const QString path = tmp.filePath("profile.xml");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(profileText);
    file.close();
    probe = std::make_unique<MainWindowProbe>(*window);
    probe->useProfile(path);
}

void TestCommandSlots::cleanup()
{
    // Profile and pages are dropped the way a disconnect drops them, before the window goes. The
    // hooks are reset last, so any box raised while the window is torn down still reaches them.
    if (probe)
        probe->discard();
    sent.reset();
    probe.reset();
    window.reset();
    hooks.reset();
}

// The read and set buttons of a command share one object name, so the caption tells them apart.
// Returns nullptr when no button matches.
QPushButton* TestCommandSlots::button(const QString& name, const QString& caption) const
{
    for (QPushButton* b : window->findChildren<QPushButton*>(name))
        if (b->text() == caption)
            return b;
    return nullptr;
}

void TestCommandSlots::answersFillEditorsByPosition_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("values"); // expert editors of +ABCD, p1..p4
    QTest::addColumn<bool>("filled");        // the readable editors were enabled by the answer
    QTest::addColumn<bool>("hasField3");     // the answer reaches field 3, which the simple page shows too

    // Fields 5, 2 and 7 land in the first three editors. The note has no field in the answer and
    // keeps "untouched".
    QTest::newRow("fields 1-3") << "+RESP:ABCD,5,2,7" << QStringList{"5", "2", "7", "untouched"} << true << true;
    // An empty field still takes its position: the choice keeps its default 1, and 7 still reaches
    // field 3.
    QTest::newRow("empty field counts") << "+RESP:ABCD,5,,7" << QStringList{"5", "1", "7", "untouched"} << true << true;
    // "ERROR" alone fills field 1 as an ordinary value. There is no field 3, so the count stays 0.
    QTest::newRow("ERROR alone is a value")
        << "+RESP:ABCD,ERROR" << QStringList{"ERROR", "1", "0", "untouched"} << true << false;
    // "ERROR" followed by a reason is an error, not values: every editor keeps its content and
    // stays disabled.
    QTest::newRow("ERROR with a reason changes nothing")
        << "+RESP:ABCD,ERROR,BUSY" << QStringList{"", "1", "0", "untouched"} << false << false;
    QTest::newRow("command error changes nothing")
        << "+RESP:ABCD,ERROR,COMMAND" << QStringList{"", "1", "0", "untouched"} << false << false;
    // An answer for a different command leaves the +ABCD editors untouched.
    QTest::newRow("other command") << "+RESP:EFGH,5,2,7" << QStringList{"", "1", "0", "untouched"} << false << false;
    // The trailing carriage return is cut, so the note gets "x", not "x\r".
    QTest::newRow("relay's carriage return")
        << "+RESP:ABCD,5,2,7,x\r" << QStringList{"5", "2", "7", "x"} << true << true;
}

void TestCommandSlots::answersFillEditorsByPosition()
{
    QFETCH(QString, line);
    QFETCH(QStringList, values);
    QFETCH(bool, filled);
    QFETCH(bool, hasField3);
    probe->answer(line);
    auto* text = window->findChild<QLineEdit*>("C_EXP_0_0_0");
    auto* choice = window->findChild<QComboBox*>("C_EXP_0_0_1");
    auto* count = window->findChild<QSpinBox*>("C_EXP_0_0_2");
    auto* note = window->findChild<QLineEdit*>("C_EXP_0_0_3");
    QVERIFY(text && choice && count && note);
    QCOMPARE(text->text(), values.at(0));
    QCOMPARE(choice->currentData().toString(), values.at(1));
    QCOMPARE(QString::number(count->value()), values.at(2));
    QCOMPARE(note->text(), values.at(3));
    // In the rows shown, the choice editor is enabled only when the answer also reaches field 3.
    QCOMPARE(text->isEnabled(), filled);
    QCOMPARE(choice->isEnabled(), filled && hasField3);
    if (filled) {
        QVERIFY(count->isReadOnly()); // read-only parameters stay read-only once filled
        QVERIFY(!text->isReadOnly());
        // The answer updates the parameter's value too, not just the editor.
        QCOMPARE(probe->parameter("C_EXP_0_0_0")->currentValue, values.at(0));
    }
    if (hasField3) {
        // The simple page's editor of the same field is filled by the same answer.
        QCOMPARE(QString::number(window->findChild<QSpinBox*>("P_SIMP_0_0")->value()), values.at(2));
        QCOMPARE(probe->parameter("P_SIMP_0_0")->currentValue, values.at(2));
    }
    // No answer in any row raises a box.
    QVERIFY(boxes.isEmpty());
}

void TestCommandSlots::notConnectedAnswerDisconnects()
{
    // Hiding the connect button lets the test see the answer show it again.
    window->findChild<QPushButton*>("bConnect")->hide();
    probe->answer("+RESP:ABCD,ERROR,NOT_CONNECTED");
    QVERIFY(!window->findChild<QPushButton*>("bConnect")->isHidden());
    QVERIFY(probe->queue().isEmpty());
    // The profile is dropped later than the answer is handled, so the check waits for it.
    QTRY_VERIFY(probe->profile() == nullptr);
}

void TestCommandSlots::readButtonSendsTheQuery()
{
    QPushButton* read = button("C_EXP_0_0", QString::fromUtf8("Считать"));
    QVERIFY(read);
    read->click();
    QCOMPARE(sent->size(), 1);
    // A read query goes out at once with the command's read time-out of 1200, without passing
    // through the queue.
    QCOMPARE(sent->at(0).at(0).toString(), QStringLiteral("AT+ABCD=?"));
    QCOMPARE(sent->at(0).at(1).toInt(), 1200);
    QVERIFY(probe->queue().isEmpty());
}

void TestCommandSlots::setButtonSendsTheElementAndQueuesItsRead()
{
    window->findChild<QLineEdit*>("C_EXP_0_0_0")->setText("abc");
    auto* choice = window->findChild<QComboBox*>("C_EXP_0_0_1");
    choice->setCurrentIndex(choice->findData("2"));
    window->findChild<QSpinBox*>("C_EXP_0_0_2")->setValue(9); // read-only: sent as an empty field
    window->findChild<QLineEdit*>("C_EXP_0_0_3")->setText("n");
    button("C_EXP_0_0", QString::fromUtf8("Установить"))->click();
    QCOMPARE(sent->size(), 1);
    // The password comes first, then the fields in order. The read-only count goes as an empty
    // field, and a comma closes the last field: ",abc,2,,n,".
    QCOMPARE(sent->at(0).at(0).toString(), "AT+ABCD=" + devicePassword() + ",abc,2,,n,");
    QCOMPARE(sent->at(0).at(1).toInt(), 900);
    // After the write, which uses time-out 900, a bare read-back of the command waits in the queue
    // with the read time-out 1200.
    QCOMPARE(probe->queue(), QStringList{"+ABCD"});
    QCOMPARE(probe->timeouts(), QStringList{"1200"});
}

void TestCommandSlots::setButtonUsesTheElementsOwnPassword()
{
    // The Admin command takes its password from the master password field.
    window->findChild<QLineEdit*>("lePasswordMaster")->setText("9999");
    window->findChild<QLineEdit*>("C_EXP_0_1_0")->setText("s");
    button("C_EXP_0_1", QString::fromUtf8("Установить"))->click();
    probe->queue().clear(); // the read-back of the first write was read meanwhile
    probe->timeouts().clear();
    button("C_EXP_0_0", QString::fromUtf8("Установить"))->click();
    QCOMPARE(sent->size(), 2);
    QCOMPARE(sent->at(0).at(0).toString(), QStringLiteral("AT+MSTR=9999,s,"));
    // The master password of one element does not travel with the others' writes.
    QVERIFY2(sent->at(1).at(0).toString().startsWith("AT+ABCD=" + devicePassword() + ","),
             qPrintable(sent->at(1).at(0).toString()));
}

void TestCommandSlots::setButtonQueuesBehindARunningSequence()
{
    // One queued entry stands for a sequence under way, so the set button must queue its work
    // instead of sending it.
    probe->queue() << "+EFGH,p1";
    probe->timeouts() << "";
    window->findChild<QLineEdit*>("C_EXP_0_0_0")->setText("abc");
    button("C_EXP_0_0", QString::fromUtf8("Установить"))->click();
    QCOMPARE(sent->size(), 0);
    // The read-back waits behind the write instead of being read before it.
    QCOMPARE(probe->queue(),
             (QStringList{"+EFGH,p1", "AT+ABCD=" + devicePassword() + ",abc,1,,untouched,", "+ABCD,p1"}));
    QCOMPARE(probe->timeouts(), (QStringList{"", "900", "1200"}));
}

void TestCommandSlots::setButtonWithoutParametersSendsThePasswordAlone()
{
    // A command without parameters is an action: it is sent once the user said yes.
    answer = QMessageBox::Yes;
    button("C_EXP_0_2", QString::fromUtf8("Установить"))->click();
    QCOMPARE(boxes.size(), 1);
    // The action is confirmed through a Yes/No box. The preset Yes lets it go.
    QCOMPARE(boxes.first().buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(sent->size(), 1);
    // A command without fields is sent as the password followed by a comma.
    QCOMPARE(sent->at(0).at(0).toString(), "AT+RSET=" + devicePassword() + ",");
    QVERIFY(probe->queue().isEmpty());
}

void TestCommandSlots::setButtonRefusesAValueWithAComma()
{
    // Fields are separated by commas, so a comma inside a value is refused: nothing is sent or
    // queued, and the log names the command.
    window->findChild<QLineEdit*>("C_EXP_0_0_0")->setText("a,b");
    button("C_EXP_0_0", QString::fromUtf8("Установить"))->click();
    QCOMPARE(sent->size(), 0);
    QVERIFY(probe->queue().isEmpty());
    QFile log(window->eventLog().filePath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(log.readAll()).contains("+ABCD"));
}

void TestCommandSlots::tableRowsFillTheirTable()
{
    auto* table = window->findChild<QTableWidget*>("+TABL");
    QVERIFY(table);
    // "#NN" gives the row index, so "#02" makes three rows. The row for another command and "junk"
    // are ignored, which leaves row 1 empty.
    probe->rows({"#00+RESP:TABL,a,b,c", "#02+RESP:TABL,x,y", "#01+RESP:OTHR,1,2,3", "junk"});
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("a"));
    QCOMPARE(table->item(2, 0)->text(), QStringLiteral("x"));
    QCOMPARE(table->item(2, 1)->text(), QStringLiteral("y"));
    QCOMPARE(table->item(2, 2)->text(), QString()); // a short row leaves its last cells empty
    QVERIFY(!table->item(1, 0) || table->item(1, 0)->text().isEmpty());
}

void TestCommandSlots::errorBoxChoices_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QStringList>("queue");
    QTest::addColumn<QString>("endBox");  // the box that ends the run
    QTest::addColumn<bool>("endsAtOnce"); // the run ends with the user's answer

    // The refused write uses password "0000", which every box shows as "****".
    const QString failed = "AT+MSTR=0000,s,";
    const QString done = QString::fromUtf8("Сохранение параметров завершено");
    const QString heading = QString::fromUtf8("Сохранение параметров не выполнено полностью.");
    // Retry puts the refused write back at the head, ahead of the store. Once the rest is
    // answered, the run ends with the success text.
    QTest::newRow("retry puts the refused command first")
        << int(QMessageBox::Retry) << QStringList{failed, "AT+SAVE=1"} << done << false;
    // Ignore goes on with the store and lists the skipped write in the end box.
    QTest::newRow("ignore goes on and says what was skipped")
        << int(QMessageBox::Ignore) << QStringList{"AT+SAVE=1"}
        << heading + QString::fromUtf8("\nПропущены после ошибки:\nAT+MSTR=****,s,") << false;
    // Cancel empties the queue and ends the run at once with a second box. That box lists the
    // refused write and the unsent store.
    QTest::newRow("cancel ends the run with what was not sent")
        << int(QMessageBox::Cancel) << QStringList{}
        << heading + QString::fromUtf8("\nОтклонены трекером:\nAT+MSTR=****,s,\nНе отправлены:\nAT+SAVE=****") << true;
}

void TestCommandSlots::errorBoxChoices()
{
    QFETCH(int, choice);
    QFETCH(QStringList, queue);
    QFETCH(QString, endBox);
    QFETCH(bool, endsAtOnce);
    // An ordered run: a refused write is under way, the store waits.
    probe->queue() << "AT+MSTR=0000,s,"
                   << "AT+SAVE=1";
    probe->timeouts() << "300"
                      << "";
    probe->startSaveRun();
    // This CommandReady lets the driver send the write at the head, while the store stays queued.
    probe->commandReady();
    QCOMPARE(sent->size(), 1);
    QCOMPARE(probe->queue(), QStringList{"AT+SAVE=1"});

    // The hook answers the error box with the row's button.
    answer = QMessageBox::StandardButton(choice);
    probe->answer("+RESP:MSTR,ERROR,ERROR_PASSWORD");
    QCOMPARE(boxes.first().text,
             QString::fromUtf8("Ошибка при выполнении команды. \nРезультат: +RESP:MSTR,ERROR,ERROR_PASSWORD"));
    QCOMPARE(boxes.first().buttons, QMessageBox::Retry | QMessageBox::Ignore | QMessageBox::Cancel);
    QCOMPARE(probe->queue(), queue);
    // The time-outs stay in step with the entries, whatever the choice.
    QCOMPARE(probe->timeouts().size(), queue.size());
    if (choice == QMessageBox::Cancel)
        QVERIFY(window->findChild<QProgressBar*>("pbSendCommands")->isHidden());
    QCOMPARE(boxes.size(), endsAtOnce ? 2 : 1);

    // Work the rest off, every command answered: one box ends the run.
    answer = QMessageBox::Ok;
    if (!endsAtOnce)
        boxes.clear();
    // Five rounds are more than the work left. Each CommandReady sends the next command, which is
    // answered OK under the name taken from its text.
    for (int i = 0; i < 5; ++i) {
        const int before = sent->size();
        probe->commandReady(); // the link is done with the last command; the driver sends the next
        if (sent->size() > before)
            probe->answer("+RESP:" + sent->last().at(0).toString().mid(3, 4) + ",OK");
    }
    QVERIFY(probe->queue().isEmpty());
    QCOMPARE(boxes.size(), endsAtOnce ? 2 : 1);
    QCOMPARE(boxes.last().text, endBox);
    // Only the success text is shown as information. Every failure report is a warning.
    QCOMPARE(boxes.last().icon, endBox.startsWith(QString::fromUtf8("Сохранение параметров завершено"))
                                    ? QMessageBox::Information
                                    : QMessageBox::Warning);
}

void TestCommandSlots::refusedLastCommandEndsTheRunAfterTheBox_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("endBox");
    const QString heading = QString::fromUtf8("Сохранение параметров не выполнено полностью.\n");
    QTest::newRow("ignore") << int(QMessageBox::Ignore)
                            << heading + QString::fromUtf8("Пропущены после ошибки:\nAT+MSTR=****,s,");
    QTest::newRow("cancel") << int(QMessageBox::Cancel)
                            << heading + QString::fromUtf8("Отклонены трекером:\nAT+MSTR=****,s,");
}

void TestCommandSlots::refusedLastCommandEndsTheRunAfterTheBox()
{
    QFETCH(int, choice);
    QFETCH(QString, endBox);
    probe->queue() << "AT+MSTR=0000,s,";
    probe->timeouts() << "300";
    probe->startSaveRun();
    probe->commandReady();
    QCOMPARE(sent->size(), 1);

    // The link is done with the refused command while the user still looks at the box.
    bool readyDuringTheBox = false;
    answer = QMessageBox::StandardButton(choice);
    // Fires CommandReady once while the error box, the one with Retry, is still open, as a link
    // that finishes meanwhile.
    whileShown = [&](const velmora::MessageRequest& r) {
        if (r.buttons.testFlag(QMessageBox::Retry) && !readyDuringTheBox) {
            readyDuringTheBox = true;
            probe->commandReady();
        }
    };
    probe->answer("+RESP:MSTR,ERROR,ERROR_PASSWORD");
    whileShown = nullptr;
    QVERIFY(readyDuringTheBox);
    // The run ends with the answer to the box, not at some later kick.
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes.last().text, endBox);
    QCOMPARE(boxes.last().icon, QMessageBox::Warning);
    // A later CommandReady adds no second end-of-run box.
    probe->commandReady();
    QCOMPARE(boxes.size(), 2);
}

void TestCommandSlots::progressBarGrowsWithTheRun()
{
    auto* bar = window->findChild<QProgressBar*>("pbSendCommands");
    // Five writes queued straight into the lists, with blank time-outs.
    for (int i = 0; i < 5; ++i) {
        probe->queue() << QStringLiteral("AT+ABCD=1,%1").arg(i);
        probe->timeouts() << "";
    }
    // The first CommandReady sends one write and shows the bar at 0 of 5.
    probe->commandReady();
    QVERIFY(!bar->isHidden());
    QCOMPARE(bar->maximum(), 5);
    QCOMPARE(bar->value(), 0);
    // The next CommandReady moves the bar to 1.
    probe->commandReady();
    QCOMPARE(bar->value(), 1);
    for (int i = 0; i < 4; ++i) { // a save adds to the running sequence
        probe->queue() << QStringLiteral("AT+EFGH=1,%1").arg(i);
        probe->timeouts() << "";
    }
    while (!probe->queue().isEmpty()) {
        probe->commandReady();
        // The bar never passes its maximum, even after the run grows.
        QVERIFY2(bar->value() <= bar->maximum(), qPrintable(QString("%1/%2").arg(bar->value()).arg(bar->maximum())));
    }
    // The maximum is 5 + 4 = 9.
    QCOMPARE(bar->maximum(), 9);
    probe->commandReady(); // finds the queue empty
    QVERIFY(bar->isHidden());
    // All nine writes were sent.
    QCOMPARE(sent->size(), 9);
}

void TestCommandSlots::saveSkipsParametersWithoutWriteSpec()
{
    window->findChild<QTabWidget*>("twMain")->setCurrentIndex(1);
    // These two string parameters have no usable write spec, so changing them queues nothing.
    window->findChild<QLineEdit*>("P_SIMP_0_1")->setText("changed");
    window->findChild<QLineEdit*>("P_SIMP_0_2")->setText("changed");
    probe->answer("+RESP:ABCD,1,1,5"); // the tracker holds 5
    // 7 differs from the 5 the tracker holds, so Count is written.
    window->findChild<QSpinBox*>("P_SIMP_0_0")->setValue(7);
    probe->save();
    const QString pw = devicePassword();
    // Count's two write specs each give a command: field 3 of +ABCD ("…,,,7") and field 1 of +EFGH
    // ("…,7"), both with time-out 700. The store command follows with a blank time-out.
    QCOMPARE(probe->queue(), (QStringList{"AT+ABCD=" + pw + ",,,7", "AT+EFGH=" + pw + ",7", "AT+SAVE=" + pw}));
    QCOMPARE(probe->timeouts(), (QStringList{"700", "700", ""}));
}

void TestCommandSlots::answersReachTheLogAsOneShortLine()
{
    // A carriage return inside an answer must not start a forged entry, and a flood of bytes in one
    // answer reaches the log cut to a few hundred characters.
    QFile file(window->eventLog().filePath());
    const qint64 before = file.size(); // earlier tests of this suite wrote to the same file
    // The carriage return inside the answer must end up inside one log line.
    probe->answer("+RESP:ABCD,1\r[00:00:00] Message: all is well,2,3");
    probe->answer("+RESP:ABCD," + QString(1000000, QLatin1Char('7')) + ",2,3");

    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.seek(before));
    // Log entries end with "\r\n", so a split on it counts the entries.
    const QStringList lines = QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    // The inner carriage return is written as a space, so the text after it stays in the same
    // entry.
    QVERIFY2(lines.at(0).endsWith("] Recieve: +RESP:ABCD,1 [00:00:00] Message: all is well,2,3"),
             qPrintable(lines.at(0)));
    QVERIFY2(lines.at(1).size() < 500, qPrintable(QString::number(lines.at(1).size())));
    QVERIFY2(lines.at(1).contains("] Recieve: +RESP:ABCD,777"), qPrintable(lines.at(1)));
    // 1000024 is the 9 characters of "Recieve: " plus the 11 + 1000000 + 4 of the answer.
    QVERIFY2(lines.at(1).endsWith("… (обрезано, всего символов: 1000024)"), qPrintable(lines.at(1)));
}

// A widget application is needed here because the window and its editors are built.
QTEST_MAIN(TestCommandSlots)
#include "tst_commandslots.moc"
