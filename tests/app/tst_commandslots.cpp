// The window's command slots on a hand-built profile, against the simulated tracker behind a relay: what
// the read and set buttons send, answers and table rows into the editors, the error box's choices, the
// progress bar, and the save of parameters without a write spec. What the window sent is what the tracker
// received; answers are the tracker's own, from the values it holds.

#include "trackerwindow.h"

#include <QProgressBar>
#include <QTabWidget>

namespace
{

const char* profileText = R"(<?xml version="1.0" encoding="UTF-8"?>
<tracker_config_2>
  <wizard_mode>
    <page id="0" name="Wizard">
      <parameter description="Secret" type="string" read="+MSTR,p1" write="+MSTR,p1"/>
    </page>
  </wizard_mode>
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
    // What the connect step asks the tracker: the version, the reads of the three modes (those of one
    // command merged), and the sensor reports off.
    QStringList connectReads() const
    {
        return {"AT+TVER=?", "AT+ABCD=?", "AT+MSTR=?", "AT+SDAD=" + rig.devicePassword() + ",,0,,,,,,"};
    }
    void connectWindow() { rig.connectWindow(connectReads()); }
    // Opens the wizard, types the secret and saves: an ordered run of the secret's write and the store.
    void saveSecretThroughTheWizard();
    QProgressBar* progressBar() const { return rig.find<QProgressBar>("pbSendCommands"); }

    apptest::TrackerWindow rig;
};

void TestCommandSlots::init()
{
    rig.start(profileText);
}

void TestCommandSlots::cleanup()
{
    rig.stop();
}

void TestCommandSlots::saveSecretThroughTheWizard()
{
    e2e::WizardDriver driver([](SimpleForm* wizard) {
        auto* secret = wizard->findChild<QLineEdit*>("P_WIZ_0_0");
        QVERIFY(secret);
        secret->setText("s");
        wizard->saveButton()->click();
    });
    rig.button("bWizardMode")->click();
    QVERIFY(driver.done());
}

void TestCommandSlots::answersFillEditorsByPosition_data()
{
    QTest::addColumn<QString>("line");       // the tracker's answer, to a read typed into the console
    QTest::addColumn<QStringList>("values"); // expert editors of +ABCD, p1..p4
    QTest::addColumn<bool>("filled");        // the readable editors were enabled by the answer
    QTest::addColumn<bool>("hasField3");     // the answer reaches field 3, which the simple page shows too

    QTest::newRow("fields 1-3") << "+RESP:ABCD,5,2,7" << QStringList{"5", "2", "7", "untouched"} << true << true;
    QTest::newRow("empty field counts") << "+RESP:ABCD,5,,7" << QStringList{"5", "1", "7", "untouched"} << true << true;
    QTest::newRow("ERROR alone is a value")
        << "+RESP:ABCD,ERROR" << QStringList{"ERROR", "1", "0", "untouched"} << true << false;
    QTest::newRow("ERROR with a reason changes nothing")
        << "+RESP:ABCD,ERROR,BUSY" << QStringList{"", "1", "0", "untouched"} << false << false;
    QTest::newRow("command error changes nothing")
        << "+RESP:ABCD,ERROR,COMMAND" << QStringList{"", "1", "0", "untouched"} << false << false;
    QTest::newRow("other command") << "+RESP:EFGH,5,2,7" << QStringList{"", "1", "0", "untouched"} << false << false;
    // Every line over the relay ends in "\r\n", of which the link takes the line feed only.
    QTest::newRow("relay's carriage return")
        << "+RESP:ABCD,5,2,7,x\r" << QStringList{"5", "2", "7", "x"} << true << true;
}

void TestCommandSlots::answersFillEditorsByPosition()
{
    QFETCH(QString, line);
    QFETCH(QStringList, values);
    QFETCH(bool, filled);
    QFETCH(bool, hasField3);
    // The connect step's reads of +ABCD are refused with a reason, which fills nothing: the editors wait.
    rig.device->refuseCommands("BUSY", 1000, "AT+ABCD=?");
    connectWindow();
    rig.device->clearFaults();
    QVERIFY(!rig.find("C_EXP_0_0_0")->isEnabled());

    // The tracker holds the fields of the line; the user reads its command in the console.
    const QString name = line.mid(6, 4);
    QVERIFY(rig.device->setFields("+" + name, line.mid(11).remove('\r').split(',')));
    rig.clearCommands();
    rig.typeIntoConsole(name);
    rig.expectCommands({"AT+" + name + "=?"});

    auto* text = rig.find<QLineEdit>("C_EXP_0_0_0");
    auto* choice = rig.find<QComboBox>("C_EXP_0_0_1");
    auto* count = rig.find<QSpinBox>("C_EXP_0_0_2");
    auto* note = rig.find<QLineEdit>("C_EXP_0_0_3");
    QVERIFY(text && choice && count && note);
    QCOMPARE(text->text(), values.at(0));
    QCOMPARE(choice->currentData().toString(), values.at(1));
    QCOMPARE(QString::number(count->value()), values.at(2));
    QCOMPARE(note->text(), values.at(3));
    QCOMPARE(text->isEnabled(), filled);
    QCOMPARE(choice->isEnabled(), filled && hasField3);
    if (filled) {
        QVERIFY(count->isReadOnly()); // read-only parameters stay read-only once filled
        QVERIFY(!text->isReadOnly());
        // The answer's value is recorded as the tracker's.
        const QString key = text->property("fieldKey").toString();
        QCOMPARE(e2e::valueAsRead(*rig.window, key), values.at(0));
        QCOMPARE(e2e::trackerValue(*rig.window, key), values.at(0));
    }
    QVERIFY(rig.boxes.isEmpty());
    if (hasField3) {
        // The simple page's editor of the same field is filled by the same answer, and the value counts as
        // read: a save writes nothing of it, only the store goes out.
        auto* simpleCount = rig.find<QSpinBox>("P_SIMP_0_0");
        QCOMPARE(QString::number(simpleCount->value()), values.at(2));
        const QString key = simpleCount->property("fieldKey").toString();
        QCOMPARE(e2e::valueAsRead(*rig.window, key), values.at(2));
        QCOMPARE(e2e::trackerValue(*rig.window, key), values.at(2));
        rig.find<QTabWidget>("twMain")->setCurrentIndex(1);
        rig.clearCommands();
        rig.button("bSaveState")->click();
        rig.expectCommands({"AT+SAVE=" + rig.devicePassword()});
    }
}

void TestCommandSlots::notConnectedAnswerDisconnects()
{
    connectWindow();
    rig.device->refuseCommands("NOT_CONNECTED", 1, "AT+ABCD=?");
    rig.readButton("C_EXP_0_0")->click();
    QTRY_VERIFY_WITH_TIMEOUT(rig.button("bConnect")->isVisible(), 20000);
    QVERIFY(!rig.button("bDisconnect")->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(rig.editorsNamed("C_EXP_").isEmpty(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(e2e::windowProfile(*rig.window) == nullptr, 20000);
    // Nothing of the old connection's queue is left: the next one asks only for its own reads.
    QVERIFY(e2e::queuedEntries(*rig.window).isEmpty());
    connectWindow();
}

void TestCommandSlots::readButtonSendsTheQuery()
{
    connectWindow();
    QPushButton* read = rig.readButton("C_EXP_0_0");
    QVERIFY(read);
    rig.clearCommands();
    // Another element's read is under way, so the query waits in the queue with the answer time-out it
    // is handed to the link with: the command's read time-out.
    rig.relay->holdAnswers("AT+MSTR=");
    rig.readButton("C_EXP_0_1")->click();
    QTRY_COMPARE_WITH_TIMEOUT(rig.device->receivedCommands(), QStringList{"AT+MSTR=?"}, 20000);
    read->click();
    QCOMPARE(e2e::queuedEntries(*rig.window), QStringList{"+ABCD"});
    QCOMPARE(e2e::queuedTimeouts(*rig.window), QList<int>{1200});
    rig.relay->stopHolding();
    rig.expectCommands({"AT+MSTR=?", "AT+ABCD=?"});
    // The query was all the button queued.
    QTRY_VERIFY_WITH_TIMEOUT(rig.window->session().runner().isIdle(), 20000);
    QCOMPARE(rig.device->receivedCommands().size(), 2);
}

void TestCommandSlots::setButtonSendsTheElementAndQueuesItsRead()
{
    connectWindow();
    rig.find<QLineEdit>("C_EXP_0_0_0")->setText("abc");
    auto* choice = rig.find<QComboBox>("C_EXP_0_0_1");
    choice->setCurrentIndex(choice->findData("2"));
    rig.find<QSpinBox>("C_EXP_0_0_2")->setValue(9); // read-only: sent as an empty field
    rig.find<QLineEdit>("C_EXP_0_0_3")->setText("n");
    rig.clearCommands();
    rig.relay->holdAnswers("AT+ABCD=");
    rig.setButton("C_EXP_0_0")->click();
    const QString write = "AT+ABCD=" + rig.devicePassword() + ",abc,2,,n,";
    QTRY_COMPARE_WITH_TIMEOUT(rig.device->receivedCommands(), QStringList{write}, 20000);
    // The write goes with the command's write time-out; its read-back waits with the read time-out.
    QCOMPARE(e2e::lastCommandSent(*rig.window).text, write);
    QCOMPARE(e2e::lastCommandSent(*rig.window).timeoutMs, 900);
    QCOMPARE(e2e::queuedEntries(*rig.window), QStringList{"+ABCD"});
    QCOMPARE(e2e::queuedTimeouts(*rig.window), QList<int>{1200});
    rig.relay->stopHolding();
    // The write, then the read-back of the element.
    rig.expectCommands({write, "AT+ABCD=?"});
}

void TestCommandSlots::setButtonUsesTheElementsOwnPassword()
{
    connectWindow();
    rig.find<QLineEdit>("lePasswordMaster")->setText("9999");
    rig.device->setMasterPassword("9999");
    rig.find<QLineEdit>("C_EXP_0_1_0")->setText("s");
    rig.clearCommands();
    rig.setButton("C_EXP_0_1")->click();
    rig.expectCommands({"AT+MSTR=9999,s,", "AT+MSTR=?"});
    rig.setButton("C_EXP_0_0")->click();
    QTRY_COMPARE_WITH_TIMEOUT(rig.device->receivedCommands().size(), 4, 20000);
    // The master password of one element does not travel with the others' writes.
    const QString write = rig.device->receivedCommands().at(2);
    QVERIFY2(write.startsWith("AT+ABCD=" + rig.devicePassword() + ","), qPrintable(write));
    QCOMPARE(rig.device->receivedCommands().at(3), QStringLiteral("AT+ABCD=?"));
}

void TestCommandSlots::setButtonQueuesBehindARunningSequence()
{
    connectWindow();
    // A save runs, its first write still unanswered: the read of the second write's command waits behind.
    rig.relay->holdAnswers("AT+ABCD=");
    rig.find<QTabWidget>("twMain")->setCurrentIndex(1);
    rig.find<QSpinBox>("P_SIMP_0_0")->setValue(7);
    rig.clearCommands();
    rig.button("bSaveState")->click();
    const QString pw = rig.devicePassword();
    QTRY_COMPARE_WITH_TIMEOUT(rig.device->receivedCommands(), QStringList{"AT+ABCD=" + pw + ",,,7"}, 20000);

    rig.find<QLineEdit>("C_EXP_0_0_0")->setText("abc");
    rig.setButton("C_EXP_0_0")->click();
    QCOMPARE(e2e::queuedEntries(*rig.window), (QStringList{"AT+EFGH=" + pw + ",7", "AT+SAVE=" + pw,
                                                           "AT+ABCD=" + pw + ",abc,1,,untouched,", "+ABCD,p1"}));
    QCOMPARE(e2e::queuedTimeouts(*rig.window), (QList<int>{700, 0, 900, 1200}));
    rig.relay->stopHolding();
    // The element's write waits its turn, and its read-back waits behind the write instead of being read
    // before it.
    rig.expectCommands({"AT+ABCD=" + pw + ",,,7", "AT+EFGH=" + pw + ",7", "AT+SAVE=" + pw,
                        "AT+ABCD=" + pw + ",abc,1,,untouched,", "AT+ABCD=?"});
}

void TestCommandSlots::setButtonWithoutParametersSendsThePasswordAlone()
{
    connectWindow();
    // A command without parameters is an action: it is sent once the user said yes.
    rig.answer = [](const velmora::MessageRequest&) { return QMessageBox::Yes; };
    rig.clearCommands();
    rig.setButton("C_EXP_0_2")->click();
    QCOMPARE(rig.boxes.size(), 1);
    QCOMPARE(rig.boxes.first().buttons, QMessageBox::Yes | QMessageBox::No);
    // No read-back of its own: the action's answer has every page read again.
    rig.expectCommands(QStringList{"AT+RSET=" + rig.devicePassword() + ","} + connectReads().mid(0, 3));
}

void TestCommandSlots::setButtonRefusesAValueWithAComma()
{
    connectWindow();
    rig.find<QLineEdit>("C_EXP_0_0_0")->setText("a,b");
    rig.clearCommands();
    rig.setButton("C_EXP_0_0")->click();
    QVERIFY(e2e::queuedEntries(*rig.window).isEmpty());
    const QStringList said = rig.logLines();
    QVERIFY2(said.filter("+ABCD").size() == 1, qPrintable(said.join('\n')));
    // Nothing went out: a read sent afterwards is the first command the tracker sees.
    rig.readButton("C_EXP_0_0")->click();
    rig.expectCommands({"AT+ABCD=?"});
}

void TestCommandSlots::tableRowsFillTheirTable()
{
    connectWindow();
    auto* table = rig.find<QTableWidget>("+TABL");
    QVERIFY(table);
    // The rows come before the answer to a read of the table's command; one is another command's, one
    // is no row at all.
    QVERIFY(rig.device->setTableRows("+TABL", {}));
    rig.relay->holdAnswers("AT+TABL=");
    rig.clearCommands();
    rig.typeIntoConsole("TABL");
    QTRY_COMPARE_WITH_TIMEOUT(rig.device->receivedCommands(), QStringList{"AT+TABL=?"}, 20000);
    rig.relay->sendRaw("#00+RESP:TABL,a,b,c\r\n#02+RESP:TABL,x,y\r\n#01+RESP:OTHR,1,2,3\r\njunk\r\n");
    rig.relay->stopHolding();
    rig.expectCommands({"AT+TABL=?"});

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
    QTest::addColumn<QStringList>("after"); // what the tracker receives after the refused write
    QTest::addColumn<QString>("endBox");    // the box that ends the run
    QTest::addColumn<bool>("endsAtOnce");   // the run ends with the user's answer

    const QString failed = "AT+MSTR=" + QString("7395") + ",s";
    const QString done = QString::fromUtf8("Сохранение параметров завершено");
    const QString heading = QString::fromUtf8("Сохранение параметров не выполнено полностью.");
    QTest::newRow("retry puts the refused command first")
        << int(QMessageBox::Retry) << QStringList{failed, "AT+SAVE="} << done << false;
    QTest::newRow("ignore goes on and says what was skipped")
        << int(QMessageBox::Ignore) << QStringList{"AT+SAVE="}
        << heading + QString::fromUtf8("\nПропущены после ошибки:\nAT+MSTR=****,s") << false;
    QTest::newRow("cancel ends the run with what was not sent")
        << int(QMessageBox::Cancel) << QStringList{}
        << heading + QString::fromUtf8("\nОтклонены трекером:\nAT+MSTR=****,s\nНе отправлены:\nAT+SAVE=****") << true;
}

void TestCommandSlots::errorBoxChoices()
{
    QFETCH(int, choice);
    QFETCH(QStringList, after);
    QFETCH(QString, endBox);
    QFETCH(bool, endsAtOnce);
    connectWindow();
    rig.find<QLineEdit>("lePasswordMaster")->setText("7395");
    rig.device->setMasterPassword("7395");
    // An ordered run: the write of the secret is refused, the store waits.
    rig.device->refuseCommands("ERROR_PASSWORD", 1, "AT+MSTR=7395");
    int boxesAtAnswer = -1;
    QStringList queuedAtBox;
    rig.answer = [&](const velmora::MessageRequest& r) {
        if (r.buttons.testFlag(QMessageBox::Retry)) {
            boxesAtAnswer = rig.boxes.size();
            queuedAtBox = e2e::queuedEntries(*rig.window);
            return QMessageBox::StandardButton(choice);
        }
        return QMessageBox::Ok;
    };
    rig.clearCommands();
    saveSecretThroughTheWizard();
    QTRY_VERIFY_WITH_TIMEOUT(boxesAtAnswer > 0, 20000);
    QCOMPARE(rig.boxes.first().text,
             QString::fromUtf8("Ошибка при выполнении команды. \nРезультат: +RESP:MSTR,ERROR,ERROR_PASSWORD"));
    QCOMPARE(rig.boxes.first().buttons, QMessageBox::Retry | QMessageBox::Ignore | QMessageBox::Cancel);
    // The store waited behind the refused write while the user chose.
    QCOMPARE(queuedAtBox, QStringList{"AT+SAVE=" + rig.devicePassword()});

    // Every command after it is answered: one box ends the run.
    QTRY_COMPARE_WITH_TIMEOUT(rig.boxes.size(), 2, 20000);
    if (endsAtOnce)
        QVERIFY(progressBar()->isHidden());
    QCOMPARE(rig.boxes.last().text, endBox);
    QCOMPARE(rig.boxes.last().icon, endBox.startsWith(QString::fromUtf8("Сохранение параметров завершено"))
                                        ? QMessageBox::Information
                                        : QMessageBox::Warning);
    // What the tracker received after the refusal, the store with the device password; nothing else
    // comes before a read sent at the end.
    rig.readButton("C_EXP_0_0")->click();
    QStringList expected{"AT+SDAD=" + rig.devicePassword() + ",,0,,,,,,", "AT+MSTR=7395,s"};
    for (const QString& c : after)
        expected << (c == "AT+SAVE=" ? c + rig.devicePassword() : c);
    rig.expectCommands(expected << "AT+ABCD=?");
    QCOMPARE(rig.boxes.size(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(rig.window->session().runner().isIdle(), 20000);
}

void TestCommandSlots::refusedLastCommandEndsTheRunAfterTheBox_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("endBox");
    const QString heading = QString::fromUtf8("Сохранение параметров не выполнено полностью.\n");
    QTest::newRow("ignore") << int(QMessageBox::Ignore)
                            << heading + QString::fromUtf8("Пропущены после ошибки:\nAT+SAVE=****");
    QTest::newRow("cancel") << int(QMessageBox::Cancel)
                            << heading + QString::fromUtf8("Отклонены трекером:\nAT+SAVE=****");
}

void TestCommandSlots::refusedLastCommandEndsTheRunAfterTheBox()
{
    QFETCH(int, choice);
    QFETCH(QString, endBox);
    connectWindow();
    // The last command of the run, the store, is refused.
    rig.device->refuseCommands("ERROR_PASSWORD", 1, "AT+SAVE=");
    rig.answer = [choice](const velmora::MessageRequest& r) {
        return r.buttons.testFlag(QMessageBox::Retry) ? QMessageBox::StandardButton(choice) : QMessageBox::Ok;
    };
    rig.clearCommands();
    saveSecretThroughTheWizard();
    // The run ends with the answer to the box, not at some later kick.
    QTRY_COMPARE_WITH_TIMEOUT(rig.boxes.size(), 2, 20000);
    QVERIFY(rig.boxes.first().buttons.testFlag(QMessageBox::Retry));
    QCOMPARE(rig.boxes.last().text, endBox);
    QCOMPARE(rig.boxes.last().icon, QMessageBox::Warning);
    // Later commands end no run again.
    rig.readButton("C_EXP_0_0")->click();
    rig.expectCommands({"AT+SDAD=" + rig.devicePassword() + ",,0,,,,,,",
                        "AT+MSTR=" + rig.find<QLineEdit>("lePasswordMaster")->text() + ",s",
                        "AT+SAVE=" + rig.devicePassword(), "AT+ABCD=?"});
    QCOMPARE(rig.boxes.size(), 2);
}

void TestCommandSlots::progressBarGrowsWithTheRun()
{
    connectWindow();
    QProgressBar* bar = progressBar();
    // Each answer waits until the test lets it go, so the bar is seen after every command.
    rig.relay->holdAnswers("AT+");
    rig.find<QTabWidget>("twMain")->setCurrentIndex(1);
    auto* count = rig.find<QSpinBox>("P_SIMP_0_0");
    count->setValue(7);
    rig.clearCommands();
    rig.button("bSaveState")->click(); // two writes of the field and the store
    QTRY_COMPARE_WITH_TIMEOUT(rig.device->receivedCommands().size(), 1, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!bar->isHidden(), 20000);
    QCOMPARE(bar->maximum(), 3);
    QCOMPARE(bar->value(), 0);
    // The maximum is what the run queued: the write under way and the two entries behind it.
    const QString pw = rig.devicePassword();
    QCOMPARE(e2e::queuedEntries(*rig.window), (QStringList{"AT+EFGH=" + pw + ",7", "AT+SAVE=" + pw}));
    rig.relay->releaseHeldAnswers();
    QTRY_COMPARE_WITH_TIMEOUT(rig.device->receivedCommands().size(), 2, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(bar->value(), 1, 20000);

    count->setValue(8); // a save adds to the running sequence
    rig.button("bSaveState")->click();
    for (int sent = 2; sent < 6; ++sent) {
        rig.relay->releaseHeldAnswers();
        QTRY_COMPARE_WITH_TIMEOUT(rig.device->receivedCommands().size(), sent + 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(rig.answersLogged(), sent, 20000);
        QVERIFY2(bar->value() <= bar->maximum(), qPrintable(QString("%1/%2").arg(bar->value()).arg(bar->maximum())));
        // Entries added during the run count into the maximum: every command sent in it and every one
        // still queued.
        QCOMPARE(bar->maximum(), rig.device->receivedCommands().size() + e2e::queuedEntries(*rig.window).size());
    }
    QCOMPARE(bar->maximum(), 6);
    rig.relay->stopHolding(); // the last answer: the driver finds the queue empty
    QTRY_VERIFY_WITH_TIMEOUT(bar->isHidden(), 20000);
    rig.expectCommands({"AT+ABCD=" + pw + ",,,7", "AT+EFGH=" + pw + ",7", "AT+SAVE=" + pw, "AT+ABCD=" + pw + ",,,8",
                        "AT+EFGH=" + pw + ",8", "AT+SAVE=" + pw});
}

void TestCommandSlots::saveSkipsParametersWithoutWriteSpec()
{
    QVERIFY(rig.device->setFields("+ABCD", {"1", "1", "5"})); // the tracker holds 5
    connectWindow();
    rig.find<QTabWidget>("twMain")->setCurrentIndex(1);
    rig.find<QLineEdit>("P_SIMP_0_1")->setText("changed");
    rig.find<QLineEdit>("P_SIMP_0_2")->setText("changed");
    rig.find<QSpinBox>("P_SIMP_0_0")->setValue(7);
    rig.clearCommands();
    rig.relay->holdAnswers("AT+ABCD=");
    rig.button("bSaveState")->click();
    const QString pw = rig.devicePassword();
    QTRY_COMPARE_WITH_TIMEOUT(rig.device->receivedCommands(), QStringList{"AT+ABCD=" + pw + ",,,7"}, 20000);
    // Both writes of the field go with the parameter's write time-out, the store with the link's minimum.
    QCOMPARE(e2e::lastCommandSent(*rig.window).timeoutMs, 700);
    QCOMPARE(e2e::queuedEntries(*rig.window), (QStringList{"AT+EFGH=" + pw + ",7", "AT+SAVE=" + pw}));
    QCOMPARE(e2e::queuedTimeouts(*rig.window), (QList<int>{700, 0}));
    rig.relay->stopHolding();
    rig.expectCommands({"AT+ABCD=" + pw + ",,,7", "AT+EFGH=" + pw + ",7", "AT+SAVE=" + pw});
}

void TestCommandSlots::answersReachTheLogAsOneShortLine()
{
    // A carriage return inside an answer must not start a forged entry, and an answer longer than a log
    // line reaches the log cut to a few hundred characters. The links drop lines over 1023 bytes, so the
    // longest answer they pass stands for the flood.
    connectWindow();
    const QString flood(1000, QLatin1Char('7'));
    QVERIFY(rig.device->setFields("+ABCD", {"1\r[00:00:00] Message: all is well", "2", "3"}));
    rig.clearCommands();
    rig.readButton("C_EXP_0_0")->click();
    rig.expectCommands({"AT+ABCD=?"});
    QVERIFY(rig.device->setFields("+ABCD", {flood, "2", "3"}));
    rig.readButton("C_EXP_0_0")->click();
    rig.expectCommands({"AT+ABCD=?", "AT+ABCD=?"});

    const QStringList lines = rig.logLines().filter("Recieve:");
    QCOMPARE(lines.size(), 2);
    for (const QString& line : rig.logLines())
        QVERIFY2(!line.startsWith("[00:00:00] Message: all is well"), qPrintable(line));
    QVERIFY2(lines.at(0).endsWith("] Recieve: +RESP:ABCD,1 [00:00:00] Message: all is well,2,3"),
             qPrintable(lines.at(0)));
    QVERIFY2(lines.at(1).size() < 500, qPrintable(QString::number(lines.at(1).size())));
    QVERIFY2(lines.at(1).contains("] Recieve: +RESP:ABCD,777"), qPrintable(lines.at(1)));
    const int fullSize = QString("Recieve: +RESP:ABCD," + flood + ",2,3").size();
    QVERIFY2(lines.at(1).endsWith(QString::fromUtf8("… (обрезано, всего символов: %1)").arg(fullSize)),
             qPrintable(lines.at(1)));
}

QTEST_MAIN(TestCommandSlots)
#include "tst_commandslots.moc"
