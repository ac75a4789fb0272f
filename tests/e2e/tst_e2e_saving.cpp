// Storing into the tracker end to end: the expert "Установить" button, the simple-mode save of changed
// values, a save that has nothing to write, and the wizard's save run.

#include "tst_e2e_saving_fixture.h"

#include "forms/simpleform.h"

#include <QTabWidget>

#include <algorithm>

using e2e::TrackerSession;

namespace
{

const QString setCaption = QString::fromUtf8("Установить");
const QString doneText = QString::fromUtf8("Сохранение параметров завершено");

} // namespace

class TestE2eSaving : public QObject
{
    Q_OBJECT
private slots:
    // Rows named "... serial" put the tracker on the serial line, whose link counts time-outs.
    void init() { session.start(QByteArray(QTest::currentDataTag()).endsWith("serial")); }
    void cleanup() { session.stop(); }

    void expertSetWritesTheCommandAndReadsItBack();
    void simpleSaveWritesOnlyChangedValues();
    void wizardSaveRunsInOrderAndReportsOnce();
    void failedStoreIsReported_data();
    void failedStoreIsReported();
    void newPasswordNeverReachesTheLog();

private:
    // Opens the wizard, lets the user act in it and saves from it.
    void runWizard(const std::function<void(SimpleForm*)>& userActions);

    TrackerSession session;
};

void TestE2eSaving::expertSetWritesTheCommandAndReadsItBack()
{
    QVERIFY(session.device->setField("+BBOX", 2, "17"));
    session.connectWindow();
    session.button("bExpertMode")->click();
    session.waitUntilIdle();
    trackersim::TrackerDevice& device = *session.device;

    // The black box: upload order (option), record count (read-only), when full (option).
    const QStringList before = device.fields("+BBOX");
    QCOMPARE(before.size(), 3);
    QWidget* order = session.editor("C_EXP", "+BBOX,p1");
    QWidget* count = session.editor("C_EXP", "+BBOX,p2");
    QWidget* whenFull = session.editor("C_EXP", "+BBOX,p3");
    QVERIFY(order && count && whenFull);
    QCOMPARE(e2e::editorText(count), before.at(1));

    const QString newOrder = before.at(0) == QLatin1String("1") ? "0" : "1";
    e2e::setEditorText(order, newOrder);
    // The tracker counts on meanwhile: only the read-back can show it.
    QVERIFY(device.setField("+BBOX", 2, "4321"));
    device.clearReceivedCommands();

    QPushButton* set = e2e::elementButton(session.window.get(), "C_EXP_2_3", setCaption);
    QVERIFY(set);
    set->click();
    QTRY_COMPARE_WITH_TIMEOUT(device.fields("+BBOX").value(0), newOrder, 20000);
    session.waitUntilIdle();

    const QString password = session.window->findChild<QLineEdit*>("lePasswordDevice")->text();
    const QStringList received = device.receivedCommands();
    QCOMPARE(received.value(0), "AT+BBOX=" + password + "," + newOrder + ",," + before.at(2) + ",");
    QVERIFY2(received.indexOf("AT+BBOX=?") > 0, qPrintable(received.join(" | ")));
    QCOMPARE(device.fields("+BBOX").value(1), QStringLiteral("4321")); // the empty field kept the count
    QTRY_COMPARE_WITH_TIMEOUT(e2e::editorText(count), QStringLiteral("4321"), 20000);
    QVERIFY(!count->isEnabled() || qobject_cast<QSpinBox*>(count)->isReadOnly());
}

void TestE2eSaving::simpleSaveWritesOnlyChangedValues()
{
    session.connectWindow();
    session.button("bSimpleMode")->click();
    session.waitUntilIdle();
    trackersim::TrackerDevice& device = *session.device;
    const QString password = session.window->findChild<QLineEdit*>("lePasswordDevice")->text();

    // A first save brings the simulated store in line with every editor (it may lack fields the pages show).
    int saves = device.saveCount();
    session.button("bSaveState")->click();
    ++saves;
    QTRY_COMPARE_WITH_TIMEOUT(device.saveCount(), saves, 30000);
    session.waitUntilIdle();

    QWidget* address = session.editor("P_SIMP", "+SRVA,p2"); // written to the main and the backup server
    QWidget* interval = session.editor("P_SIMP", "+TINT,p1");
    QVERIFY(address && interval);
    const QString newInterval = e2e::editorText(interval) == QLatin1String("45") ? "50" : "45";
    e2e::setEditorText(address, "gw.example.net");
    e2e::setEditorText(interval, newInterval);
    device.clearReceivedCommands();

    session.button("bSaveState")->click();
    ++saves;
    QTRY_COMPARE_WITH_TIMEOUT(device.saveCount(), saves, 30000);
    session.waitUntilIdle();
    QCOMPARE(e2e::writesOnly(device.receivedCommands()).join(" | "),
             (QStringList{"AT+SRVA=" + password + ",,gw.example.net", "AT+SRVB=" + password + ",,gw.example.net",
                          "AT+TINT=" + password + "," + newInterval, "AT+NETR=" + password + ",1",
                          "AT+LEDB=" + password + ",2,,3", "AT+SAVE=" + password})
                 .join(" | "));
    QCOMPARE(device.fields("+SRVA").value(1), QStringLiteral("gw.example.net"));
    QCOMPARE(device.fields("+SRVB").value(1), QStringLiteral("gw.example.net"));
    QCOMPARE(device.fields("+TINT").value(0), newInterval);

    // The tracker's answers to the writes told the window what it now holds: no value is written again,
    // but the finalize commands still come before the store.
    device.clearReceivedCommands();
    session.button("bSaveState")->click();
    ++saves;
    QTRY_COMPARE_WITH_TIMEOUT(device.saveCount(), saves, 30000);
    session.waitUntilIdle();
    QCOMPARE(e2e::writesOnly(device.receivedCommands()).join(" | "),
             (QStringList{"AT+NETR=" + password + ",1", "AT+LEDB=" + password + ",2,,3", "AT+SAVE=" + password})
                 .join(" | "));
    QVERIFY(session.boxes.isEmpty());
}

void TestE2eSaving::newPasswordNeverReachesTheLog()
{
    session.connectWindow();
    session.button("bSimpleMode")->click();
    session.waitUntilIdle();
    trackersim::TrackerDevice& device = *session.device;
    const QString password = session.window->findChild<QLineEdit*>("lePasswordMaster")->text();

    // Simple mode: the new password is a changed value of the page, written by the save.
    QWidget* simple = e2e::editorOfField(*session.window, "P_SIMP", "+PSWD,p1");
    QVERIFY(simple);
    QCOMPARE(qobject_cast<QLineEdit*>(simple)->echoMode(), QLineEdit::Password);
    e2e::setEditorText(simple, "NEWPW91");
    device.clearReceivedCommands();
    session.button("bSaveState")->click();
    QTRY_VERIFY2_WITH_TIMEOUT(device.receivedCommands().contains("AT+PSWD=" + password + ",NEWPW91"),
                              qPrintable(device.receivedCommands().join(" | ")), 30000);
    session.waitUntilIdle();

    // Expert mode: the command's own field, written with "Установить".
    session.button("bExpertMode")->click();
    session.waitUntilIdle();
    auto* expert = session.window->findChild<QLineEdit*>("C_EXP_7_0_0");
    QVERIFY(expert);
    QCOMPARE(expert->echoMode(), QLineEdit::Password);
    expert->setText("NEWPW82");
    QPushButton* set = e2e::elementButton(session.window.get(), "C_EXP_7_0", QString::fromUtf8("Установить"));
    QVERIFY(set);
    set->click();
    QTRY_VERIFY_WITH_TIMEOUT(device.receivedCommands().contains("AT+PSWD=" + password + ",NEWPW82,"), 20000);
    session.waitUntilIdle();

    QFile file(session.window->eventLog().filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(file.readAll());
    QVERIFY2(!log.contains("NEWPW"), qPrintable(log));
    QVERIFY2(log.contains("Send: AT+PSWD=****,****\r\n"), qPrintable(log));
    QVERIFY2(log.contains("Send: AT+PSWD=****,****,\r\n"), qPrintable(log));
    QVERIFY2(log.contains("Recieve: +RESP:PSWD,****"), qPrintable(log));
    // Other values are still shown as they are.
    QVERIFY2(log.contains("Recieve: +RESP:TVER,3.1.7,B2,2026-11-30"), qPrintable(log));
    // The log is readable by its owner only.
    QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
}

void TestE2eSaving::runWizard(const std::function<void(SimpleForm*)>& userActions)
{
    auto* wizard = session.window->findChild<SimpleForm*>();
    QVERIFY(wizard);
    bool saved = false;
    QTimer::singleShot(0, wizard, [&]() {
        QTRY_VERIFY_WITH_TIMEOUT(wizard->isVisible(), 20000);
        userActions(wizard);
        wizard->saveButton()->click();
        saved = true;
    });
    session.button("bWizardMode")->click(); // runs the wizard until its save closes it
    QVERIFY(saved);
    QVERIFY(!wizard->isVisible());
}

void TestE2eSaving::wizardSaveRunsInOrderAndReportsOnce()
{
    session.connectWindow();
    trackersim::TrackerDevice& device = *session.device;
    const QString password = session.window->findChild<QLineEdit*>("lePasswordDevice")->text();
    QWidget* apn = session.editor("P_WIZ", "+APNS,p1");
    QWidget* sos = session.editor("P_WIZ", "+SOSN,p1");
    QVERIFY(apn && sos);

    // A first run brings the simulated store in line with every wizard editor.
    int saves = device.saveCount();
    runWizard([](SimpleForm*) {});
    QTRY_COMPARE_WITH_TIMEOUT(session.boxesWithText(doneText), 1, 30000);
    ++saves;
    QTRY_COMPARE_WITH_TIMEOUT(device.saveCount(), saves, 30000);
    session.waitUntilIdle();
    session.boxes.clear();
    device.clearReceivedCommands();

    // The user changes two steps' values and saves from the last step.
    runWizard([&](SimpleForm* wizard) {
        e2e::setEditorText(apn, "fleet.apn");
        wizard->tabWidget()->setCurrentIndex(wizard->tabWidget()->count() - 1);
        e2e::setEditorText(sos, "+70001112233");
    });
    QTRY_COMPARE_WITH_TIMEOUT(session.boxesWithText(doneText), 1, 30000);
    session.waitUntilIdle();
    QCOMPARE(device.saveCount(), ++saves);
    const QStringList writes = e2e::writesOnly(device.receivedCommands());
    QCOMPARE(writes.join(" | "),
             (QStringList{"AT+APNS=" + password + ",fleet.apn", "AT+SOSN=" + password + ",+70001112233",
                          "AT+NETR=" + password + ",1", "AT+LEDB=" + password + ",2,,3", "AT+SAVE=" + password})
                 .join(" | "));
    QCOMPARE(device.fields("+APNS").value(0), QStringLiteral("fleet.apn"));

    // A later run that drains the queue says nothing more.
    session.button("bSaveState")->click();
    ++saves;
    QTRY_COMPARE_WITH_TIMEOUT(device.saveCount(), saves, 30000);
    session.waitUntilIdle();
    QCOMPARE(session.boxesWithText(doneText), 1);
}

void TestE2eSaving::failedStoreIsReported_data()
{
    QTest::addColumn<QString>("outcome"); // the heading the store command stands under
    QTest::newRow("store refused") << QString::fromUtf8("Отклонены трекером:");
    QTest::newRow("store unanswered over serial") << QString::fromUtf8("Нет ответа:");
}

void TestE2eSaving::failedStoreIsReported()
{
    QFETCH(QString, outcome);
    session.connectWindow();
    session.waitUntilIdle();
    trackersim::TrackerDevice& device = *session.device;
    if (session.useSerial) {
        device.injectFault(trackersim::Fault::DropAnswer, 100, QStringLiteral("AT+SAVE="));
    } else {
        // The tracker cannot keep its state: it answers the store with ERROR.
        device.setStateFile(session.tmp.filePath(QStringLiteral("no-such-dir/state.txt")));
    }

    runWizard([](SimpleForm*) {});
    QTRY_VERIFY_WITH_TIMEOUT(!session.boxes.isEmpty(), 60000);
    session.waitUntilIdle();
    QCOMPARE(session.boxes.size(), 1);
    QCOMPARE(session.boxes.first().icon, QMessageBox::Warning);
    QCOMPARE(session.boxes.first().text, QString::fromUtf8("Сохранение параметров не выполнено полностью.\n") +
                                             outcome + QStringLiteral("\nAT+SAVE=****"));
    QCOMPARE(session.boxesWithText(doneText), 0);
}

QTEST_MAIN(TestE2eSaving)
#include "tst_e2e_saving.moc"
