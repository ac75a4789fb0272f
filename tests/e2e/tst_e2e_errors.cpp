// Refused commands and troubled links end to end: the Retry / Ignore / Cancel box for a wrong master
// password, the tracker reporting that it lost its modem, a lost answer, and a link that stops answering.

#include "tst_e2e_saving_fixture.h"

using e2e::TrackerSession;

namespace
{

// Start of every command-error box: the answer hook below picks the user's scripted answers only
// for boxes with this prefix, and each such box is expected to read this prefix plus the tracker's
// answer line.
const QString errorBoxStart = QString::fromUtf8("Ошибка при выполнении команды. \nРезультат: ");

} // namespace

// Each slot drives the main window against the simulated tracker through one TrackerSession,
// started fresh by init and stopped by cleanup, so no test sees another's queue, boxes or device
// state.
class TestE2eErrors : public QObject
{
    Q_OBJECT
private slots:
    // The lost answer needs a link that counts time-outs: the serial line.
    void init() { session.start(QByteArray(QTest::currentTestFunction()) == "lostAnswerIsRetriedAndTheRunGoesOn"); }
    void cleanup() { session.stop(); }

    void wrongMasterPasswordAsksTheUser_data();
    void wrongMasterPasswordAsksTheUser();
    void notConnectedAnswerDisconnects();
    void lostAnswerIsRetriedAndTheRunGoesOn();
    void silentLinkCanAlwaysBeDisconnected();
    void lostConnectionIsReported_data();
    void lostConnectionIsReported();

private:
    // Simple page: a new device password (a master-password command) and a new APN, then save.
    void startSaveWithPasswordChange(const QString& masterPassword);

    TrackerSession session;
};

// Connects, switches to the simple page and waits until idle so the editors exist, then fills them
// and clicks save; the master password must be set before the click because the save sends it with
// the password write.
void TestE2eErrors::startSaveWithPasswordChange(const QString& masterPassword)
{
    session.connectWindow();
    session.button("bSimpleMode")->click();
    session.waitUntilIdle();
    session.window->findChild<QLineEdit*>("lePasswordMaster")->setText(masterPassword);
    QWidget* newPassword = e2e::editorOfField(*session.window, "P_SIMP", "+PSWD,p1");
    QWidget* apn = session.editor("P_SIMP", "+APNS,p1");
    QVERIFY(newPassword && apn);
    e2e::setEditorText(newPassword, "2468");
    e2e::setEditorText(apn, "fleet.apn");
    // Clearing here means receivedCommands later holds only what this save sent, not the reads
    // made while connecting.
    session.device->clearReceivedCommands();
    session.button("bSaveState")->click();
}

// Retry sends PSWD again and then needs a second answer; Ignore skips it and the run goes on to
// NETR, LEDB and SAVE; Cancel stops after PSWD, so the rest is listed as not sent and no SAVE
// reaches the tracker.
void TestE2eErrors::wrongMasterPasswordAsksTheUser_data()
{
    QTest::addColumn<QList<int>>("answers"); // the user's answers to the boxes, in order
    QTest::addColumn<QStringList>("writes"); // what the tracker receives; "PSWD" and "APNS" stand for the writes
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("report"); // the warning that ends the save

    const QString heading = QString::fromUtf8("Сохранение параметров не выполнено полностью.\n");
    const QString skipped = heading + QString::fromUtf8("Пропущены после ошибки:\nAT+PSWD=****,****");
    // With Retry then Ignore the trace is APNS, PSWD refused, PSWD refused again, then the
    // remaining writes, giving two error boxes and one final warning.
    QTest::newRow("retry, then ignore") << QList<int>{QMessageBox::Retry, QMessageBox::Ignore}
                                        << QStringList{"APNS", "PSWD", "PSWD", "NETR", "LEDB", "SAVE"} << true
                                        << skipped;
    QTest::newRow("ignore") << QList<int>{QMessageBox::Ignore} << QStringList{"APNS", "PSWD", "NETR", "LEDB", "SAVE"}
                            << true << skipped;
    QTest::newRow("cancel") << QList<int>{QMessageBox::Cancel} << QStringList{"APNS", "PSWD"} << false
                            << heading + QString::fromUtf8("Отклонены трекером:\nAT+PSWD=****,****\nНе отправлены:\n"
                                                           "AT+NETR=****,1\nAT+LEDB=****,2,,3\nAT+SAVE=****");
}

void TestE2eErrors::wrongMasterPasswordAsksTheUser()
{
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, writes);
    QFETCH(bool, stored);
    QFETCH(QString, report);

    // A copy the hook consumes; any box without the error prefix, such as the final warning, or
    // any box after the scripted answers run out, gets Cancel.
    QList<int> left = answers;
    session.answer = [&left](const velmora::MessageRequest& r) {
        if (!r.text.startsWith(errorBoxStart) || left.isEmpty())
            return QMessageBox::Cancel;
        return QMessageBox::StandardButton(left.takeFirst());
    };
    const int saves = session.device->saveCount();
    startSaveWithPasswordChange("0000");
    // Every scripted answer used means every expected refusal box has been shown.
    QTRY_VERIFY_WITH_TIMEOUT(left.isEmpty(), 30000);
    session.waitUntilIdle();

    // One box per refusal, then one warning that says what the save did not do.
    QTRY_COMPARE_WITH_TIMEOUT(session.boxes.size(), answers.size() + 1, 20000);
    // Each refusal box carries the tracker's ERROR_PASSWORD answer and offers exactly Retry,
    // Ignore and Cancel.
    for (int i = 0; i < answers.size(); ++i) {
        QCOMPARE(session.boxes.at(i).text, errorBoxStart + "+RESP:PSWD,ERROR,ERROR_PASSWORD");
        QCOMPARE(session.boxes.at(i).buttons, QMessageBox::Retry | QMessageBox::Ignore | QMessageBox::Cancel);
    }
    QCOMPARE(session.boxes.last().text, report);
    QCOMPARE(session.boxes.last().icon, QMessageBox::Warning);
    QStringList names;
    // The four letters after "AT+" name the command, e.g. "AT+PSWD=0000,2468" gives "PSWD".
    for (const QString& c : e2e::writesOnly(session.device->receivedCommands()))
        names << c.mid(3, 4);
    QCOMPARE(names.join(" "), writes.join(" "));
    // The device's save count rises by one only in the rows where SAVE was sent.
    QCOMPARE(session.device->saveCount(), saves + (stored ? 1 : 0));
    QVERIFY(!session.window->findChild<QProgressBar*>("pbSendCommands")->isVisible());
    QVERIFY(session.queue().isEmpty());
    // The password of the refused command stays out of the log.
    QVERIFY(!session.window->eventLog().filePath().isEmpty());
    QFile log(session.window->eventLog().filePath());
    // "0000,2468" is the old and new password as sent in the write; the content check runs only
    // when the log file opens.
    if (log.open(QIODevice::ReadOnly))
        QVERIFY(!log.readAll().contains("0000,2468"));
}

// With the version answer set to ERROR,NOT_CONNECTED, the read below must end the connection:
// connect button back, profile cleared, queue emptied.
void TestE2eErrors::notConnectedAnswerDisconnects()
{
    session.connectWindow();
    session.button("bExpertMode")->click();
    session.waitUntilIdle();
    // The tracker lost its modem: the version query now reports it.
    session.device->setVersionFields(QStringLiteral("ERROR,NOT_CONNECTED"));
    QPushButton* read = e2e::elementButton(session.window.get(), "C_EXP_0_0", QString::fromUtf8("Считать"));
    QVERIFY(read);
    read->click();
    QTRY_VERIFY_WITH_TIMEOUT(session.button("bConnect")->isVisible(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(session.profile() == nullptr, 20000);
    QVERIFY(session.queue().isEmpty());
    QVERIFY(!session.button("bDisconnect")->isVisible());
}

// Runs on the serial link chosen in init; one answer to "AT+TINT=" is dropped, and the window must
// send it again and finish the save without any box.
void TestE2eErrors::lostAnswerIsRetriedAndTheRunGoesOn()
{
    session.connectWindow();
    session.button("bSimpleMode")->click();
    session.waitUntilIdle();
    QWidget* interval = session.editor("P_SIMP", "+TINT,p1");
    QVERIFY(interval);
    // Toggling between 45 and 50 guarantees the value differs from the current one, so the save
    // has a TINT write to send.
    const QString newInterval = e2e::editorText(interval) == QLatin1String("45") ? "50" : "45";
    e2e::setEditorText(interval, newInterval);
    const int saves = session.device->saveCount();
    session.device->clearReceivedCommands();
    session.device->injectFault(trackersim::Fault::DropAnswer, 1, QStringLiteral("AT+TINT="));

    session.button("bSaveState")->click();
    // The long time-out leaves room for the link to wait out the lost answer before the retry.
    QTRY_COMPARE_WITH_TIMEOUT(session.device->saveCount(), saves + 1, 60000);
    session.waitUntilIdle();
    QStringList names;
    for (const QString& c : e2e::writesOnly(session.device->receivedCommands()))
        names << c.mid(3, 4);
    // TINT twice: the first write whose answer was lost, then its retry.
    QCOMPARE(names.join(" "), QStringLiteral("TINT TINT NETR LEDB SAVE"));
    QCOMPARE(session.device->fields("+TINT").value(0), newInterval);
    QVERIFY(session.boxes.isEmpty());
}

// With the tracker answering nothing, a save leaves commands waiting; Disconnect must still end
// the session and empty the queue.
void TestE2eErrors::silentLinkCanAlwaysBeDisconnected()
{
    session.connectWindow();
    session.button("bSimpleMode")->click();
    session.waitUntilIdle();
    QWidget* interval = session.editor("P_SIMP", "+TINT,p1");
    QWidget* apn = session.editor("P_SIMP", "+APNS,p1");
    e2e::setEditorText(interval, e2e::editorText(interval) == QLatin1String("45") ? "50" : "45");
    e2e::setEditorText(apn, "silent.apn");
    session.device->injectFault(trackersim::Fault::DropAnswer, 1000); // the tracker stops answering
    session.device->clearReceivedCommands();
    session.button("bSaveState")->click();
    // At least one command reached the device, so the save is under way and stuck when Disconnect
    // is clicked.
    QTRY_VERIFY_WITH_TIMEOUT(!session.device->receivedCommands().isEmpty(), 20000);
    QVERIFY(!session.queue().isEmpty());

    session.button("bDisconnect")->click();
    QTRY_VERIFY_WITH_TIMEOUT(session.profile() == nullptr, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(session.button("bConnect")->isVisible(), 30000);
    QVERIFY(session.queue().isEmpty());
    QVERIFY(!session.window->findChild<QProgressBar*>("pbSendCommands")->isVisible());
}

// notStored is true only in the row where a value was written with the set button and no save
// followed.
void TestE2eErrors::lostConnectionIsReported_data()
{
    QTest::addColumn<bool>("write"); // a value is written with "Установить" first
    QTest::addColumn<bool>("store"); // then stored with the save button
    QTest::addColumn<bool>("notStored");
    QTest::newRow("nothing written") << false << false << false;
    QTest::newRow("written, not stored") << true << false << true;
    QTest::newRow("written and stored") << true << true << false;
}

// Optionally writes and saves a value, then closes the link during the answer to the TINT read;
// the single critical box must name that command and add the not-stored warning only when a write
// was left unsaved.
void TestE2eErrors::lostConnectionIsReported()
{
    QFETCH(bool, write);
    QFETCH(bool, store);
    QFETCH(bool, notStored);
    session.connectWindow();
    session.button("bExpertMode")->click();
    session.waitUntilIdle();
    if (write) {
        QWidget* heartbeat = session.editor("C_EXP", "+HBTE,p1");
        QVERIFY(heartbeat);
        e2e::setEditorText(heartbeat, e2e::editorText(heartbeat) == QLatin1String("90") ? "95" : "90");
        QPushButton* set = e2e::elementButton(session.window.get(), "C_EXP_2_2", QString::fromUtf8("Установить"));
        QVERIFY(set);
        set->click();
        session.waitUntilIdle();
    }
    if (store) {
        const int saves = session.device->saveCount();
        session.button("bSaveState")->click();
        QTRY_COMPARE_WITH_TIMEOUT(session.device->saveCount(), saves + 1, 30000);
        session.waitUntilIdle();
    }
    // No box from the write or save steps, so the one box counted below is the lost-connection
    // report.
    QVERIFY(session.boxes.isEmpty());

    // The relay drops the connection halfway through the answer to a read.
    session.device->injectFault(trackersim::Fault::CloseLink, 1, QStringLiteral("AT+TINT=?"));
    QPushButton* read = e2e::elementButton(session.window.get(), "C_EXP_2_0", QString::fromUtf8("Считать"));
    QVERIFY(read);
    read->click();

    QTRY_COMPARE_WITH_TIMEOUT(session.boxes.size(), 1, 20000);
    QString expected = QString::fromUtf8("Связь с трекером потеряна.\nНе выполнена команда: AT+TINT=?");
    if (notStored)
        expected +=
            QString::fromUtf8("\nЗначения, записанные после последнего сохранения (AT+SAVE=), не сохранены в трекере.");
    QCOMPARE(session.boxes.first().text, expected);
    QCOMPARE(session.boxes.first().icon, QMessageBox::Critical);
    QVERIFY(session.button("bConnect")->isVisible());
    QVERIFY(session.profile() == nullptr);
    QCOMPARE(session.window->findChild<QTabWidget*>("twMain")->currentIndex(), 0);
    // Turning the event loop once more shows that no second box was queued behind the first.
    QCoreApplication::processEvents();
    QCOMPARE(session.boxes.size(), 1);
}

QTEST_MAIN(TestE2eErrors)
#include "tst_e2e_errors.moc"
