// What the window tells about the tracker end to end: writes accepted but not stored (the marked
// "Сохранить" and the status line), the question before leaving them unstored, actions asked for first,
// the wait for a silent tracker and its cancel button, refusals in words, and the start-mode page.

#include "tst_e2e_saving_fixture.h"

#include <QRegularExpression>
#include <QStatusBar>

using e2e::TrackerSession;

namespace
{

// Drives the main window against a simulated tracker and checks what it shows against what the
// device received and stored. Each test gets its own TrackerSession, started in init and stopped
// in cleanup. Tests click named buttons and reply to message boxes by swapping the session's
// answer callback. They compare the device's save count and received commands with the window's
// marks and pages. writeWithoutStoring puts the window in the marked state several tests start
// from, and marked() reads that state from three widgets together.
const QString notStored = QString::fromUtf8("не сохранено в трекере");
// The fixed opening of the box shown when a command fails. The answer callbacks choose their reply
// by testing this prefix with startsWith. refusalIsExplainedInWords expects the whole box text to
// be this prefix followed by the +RESP line.
const QString errorBoxStart = QString::fromUtf8("Ошибка при выполнении команды. \nРезультат: ");

// The three ways of leaving the connection that leavingUnstoredWritesAsksFirst tries, one set of
// rows each.
enum class Step { Disconnect, Close, ChangeProfile };

} // namespace

// Registers Step with the meta-type system so that addColumn<Step> and QFETCH can carry it as a
// data column.
Q_DECLARE_METATYPE(Step)

class TestE2eStatus : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs init before and cleanup after every data row, so each row starts from a newly
    // started session and no changed password or injected behaviour carries over.
    void init() { session.start(); }
    void cleanup() { session.stop(); }

    void storeMarkFollowsWritesAndStores_data();
    void storeMarkFollowsWritesAndStores();
    void leavingUnstoredWritesAsksFirst_data();
    void leavingUnstoredWritesAsksFirst();
    void storeNowThatFailsStaysConnected();
    void actionAsksFirstAndReadsThePagesAgain_data();
    void actionAsksFirstAndReadsThePagesAgain();
    void silentTrackerShowsTheWaitAndCanBeCancelled();
    void refusalIsExplainedInWords_data();
    void refusalIsExplainedInWords();
    void startModePageOpensAfterConnecting_data();
    void startModePageOpensAfterConnecting();

private:
    QPushButton* setButtonOf(const QString& command) const;
    // Connects, opens the expert page and writes "+APNS" with its set button: the tracker accepts it.
    void writeWithoutStoring();
    bool marked() const;
    // Looks a label up by object name among all the window's descendants; nullptr when there is
    // none.
    QLabel* label(const char* name) const { return session.window->findChild<QLabel*>(QLatin1String(name)); }

    TrackerSession session;
};

// Returns the first descendant whose object name starts with "C_EXP", whose text is "Установить"
// and whose accessible description equals the command, e.g. "+APNS". Returns nullptr when none
// matches, which the callers turn into a failed QVERIFY.
QPushButton* TestE2eStatus::setButtonOf(const QString& command) const
{
    for (QPushButton* b : session.window->findChildren<QPushButton*>()) {
        if (b->objectName().startsWith(QLatin1String("C_EXP")) && b->text() == QString::fromUtf8("Установить") &&
            b->accessibleDescription() == command)
            return b;
    }
    return nullptr;
}

bool TestE2eStatus::marked() const
{
    // True only when all of these agree: the save button's "unstored" property, the label
    // lStoreState both visible and holding notStored, and a visible status bar. A missing label
    // gives false.
    QLabel* line = label("lStoreState");
    return session.button("bSaveState")->property("unstored").toBool() && line && line->isVisible() &&
           line->text() == notStored && session.window->findChild<QStatusBar*>("statusBar")->isVisible();
}

void TestE2eStatus::writeWithoutStoring()
{
    session.connectWindow();
    session.button("bExpertMode")->click();
    session.waitUntilIdle();
    // Before any write both the mark and the status bar must be off, so the later check shows that
    // the write itself turned them on.
    QVERIFY(!marked());
    QVERIFY(session.window->findChild<QStatusBar*>("statusBar")->isHidden());
    QPushButton* set = setButtonOf("+APNS");
    QVERIFY(set);
    set->click();
    session.waitUntilIdle();
    // Keeps processing events and re-checking for up to 10000 ms, since the mark follows the
    // tracker's answer rather than the click.
    QTRY_VERIFY_WITH_TIMEOUT(marked(), 10000);
}

void TestE2eStatus::storeMarkFollowsWritesAndStores_data()
{
    QTest::addColumn<bool>("storeRefused"); // the tracker refuses the store (another device password)
    QTest::addColumn<bool>("markAfter");
    // Accepted: one more save and the mark goes. Refused: no save and the mark stays.
    QTest::newRow("store accepted") << false << false;
    QTest::newRow("store refused") << true << true;
}

void TestE2eStatus::storeMarkFollowsWritesAndStores()
{
    QFETCH(bool, storeRefused);
    QFETCH(bool, markAfter);
    writeWithoutStoring();
    // A failed QVERIFY inside writeWithoutStoring only returns from that helper, so the test has
    // to stop here itself.
    if (QTest::currentTestFailed())
        return;
    // Taken before the store so the check below can expect exactly one more or none.
    const int saves = session.device->saveCount();
    if (storeRefused) {
        // The tracker takes the master password for a store too.
        session.device->setPassword(QStringLiteral("1111"));
        session.device->setMasterPassword(QStringLiteral("2222"));
    }
    // Error boxes get Ignore and every other box gets Ok, so no box waits for an answer.
    session.answer = [](const velmora::MessageRequest& r) {
        return r.text.startsWith(errorBoxStart) ? QMessageBox::Ignore : QMessageBox::Ok;
    };
    // The expert page's "Сохранить" only stores.
    session.button("bSaveState")->click();
    session.waitUntilIdle();
    // With saves at 3, for example, the accepted row waits for 4 and the refused row for 3.
    QTRY_COMPARE_WITH_TIMEOUT(session.device->saveCount(), saves + (storeRefused ? 0 : 1), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(marked(), markAfter, 10000);
    // The status bar is shown exactly when the mark is.
    QCOMPARE(session.window->findChild<QStatusBar*>("statusBar")->isVisible(), markAfter);
    if (storeRefused)
        e2e::takePasswordsOf(*session.device, *session.window);

    // A disconnect clears the mark whatever was stored.
    session.answer = [](const velmora::MessageRequest& r) {
        // The question about unstored writes is the box offering Discard; answering Discard lets
        // the disconnect go on without a store.
        return r.buttons.testFlag(QMessageBox::Discard) ? QMessageBox::Discard : QMessageBox::Ok;
    };
    session.button("bDisconnect")->click();
    // A null profile() is the sign that the disconnect has finished; the wait allows up to 20000
    // ms.
    QTRY_VERIFY_WITH_TIMEOUT(session.profile() == nullptr, 20000);
    QVERIFY(!session.button("bSaveState")->property("unstored").toBool());
    QVERIFY(label("lStoreState")->isHidden());
}

void TestE2eStatus::leavingUnstoredWritesAsksFirst_data()
{
    QTest::addColumn<Step>("step");
    QTest::addColumn<int>("answer");
    // proceeds: whether the step goes through after the answer; stores: whether one more store
    // reaches the device.
    QTest::addColumn<bool>("proceeds");
    QTest::addColumn<bool>("stores");

    const QList<QPair<const char*, Step>> steps{
        {"disconnect", Step::Disconnect}, {"close", Step::Close}, {"change profile", Step::ChangeProfile}};
    // Nine rows, each step with each answer. Save proceeds and stores, Discard proceeds without
    // storing, and Cancel does neither.
    for (const auto& step : steps) {
        QTest::addRow("%s, store now", step.first) << step.second << int(QMessageBox::Save) << true << true;
        QTest::addRow("%s, leave unstored", step.first) << step.second << int(QMessageBox::Discard) << true << false;
        QTest::addRow("%s, cancel", step.first) << step.second << int(QMessageBox::Cancel) << false << false;
    }
}

void TestE2eStatus::leavingUnstoredWritesAsksFirst()
{
    QFETCH(Step, step);
    QFETCH(int, answer);
    QFETCH(bool, proceeds);
    QFETCH(bool, stores);

    writeWithoutStoring();
    if (QTest::currentTestFailed())
        return;
    const int saves = session.device->saveCount();
    int questions = 0;
    velmora::MessageRequest question;
    // Only a box offering Discard counts as the question, and it is answered with the row's
    // button; every other box gets Ok.
    session.answer = [&](const velmora::MessageRequest& r) {
        if (!r.buttons.testFlag(QMessageBox::Discard))
            return QMessageBox::Ok;
        ++questions;
        question = r;
        return QMessageBox::StandardButton(answer);
    };
    int fileDialogs = 0;
    // Installed for the rest of the test. Message boxes are still logged in session.boxes and
    // answered by session.answer. Each file dialog is counted and answered with an empty name, so
    // the profile change shows up as exactly one dialog.
    velmora::ScopedDialogHooks files(
        [this](QWidget*, const velmora::MessageRequest& r) {
            session.boxes << r;
            return session.answer(r);
        },
        [&fileDialogs](QWidget*, const velmora::FileRequest&) {
            ++fileDialogs;
            return QString();
        });

    switch (step) {
    case Step::Disconnect:
        session.button("bDisconnect")->click();
        break;
    case Step::Close:
        session.window->close();
        break;
    case Step::ChangeProfile:
        session.button("bChangeConfig")->click();
        break;
    }
    // Exactly one question, whichever answer the row gives.
    QCOMPARE(questions, 1);
    // The question must offer exactly these three buttons with Save as the default.
    QCOMPARE(question.buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    QCOMPARE(question.defaultButton, QMessageBox::Save);
    QVERIFY2(question.text.contains(QString::fromUtf8("не сохранены")), qPrintable(question.text));

    // How each step shows it went ahead: no profile after a disconnect, a hidden window after
    // close, one file dialog after asking for another profile.
    const auto proceeded = [&] {
        switch (step) {
        case Step::Disconnect:
            return session.profile() == nullptr;
        case Step::Close:
            return !session.window->isVisible();
        case Step::ChangeProfile:
            return fileDialogs == 1;
        }
        return false;
    };
    if (proceeds) {
        QTRY_VERIFY_WITH_TIMEOUT(proceeded(), 20000);
    } else {
        // Cancel leaves everything as it is: still connected, still marked, nothing sent.
        session.waitUntilIdle();
        QVERIFY(!proceeded());
        QVERIFY(session.button("bDisconnect")->isVisible());
        QVERIFY(marked());
    }
    // One more save only in the Save rows; Discard and Cancel leave the count as it was.
    QTRY_COMPARE_WITH_TIMEOUT(session.device->saveCount(), saves + (stores ? 1 : 0), 10000);
    QCOMPARE(questions, 1); // after the store nothing is left to ask about
    // Stored: nothing is marked any more; left unstored on the same connection: still marked.
    if (stores)
        QTRY_VERIFY_WITH_TIMEOUT(!session.button("bSaveState")->property("unstored").toBool(), 10000);
    else if (step == Step::ChangeProfile)
        QVERIFY(marked());
}

void TestE2eStatus::storeNowThatFailsStaysConnected()
{
    writeWithoutStoring();
    if (QTest::currentTestFailed())
        return;
    // The tracker now refuses the store (it takes the master password for a store too).
    session.device->setPassword(QStringLiteral("1111"));
    session.device->setMasterPassword(QStringLiteral("2222"));
    // Save is chosen at the question, so the disconnect first tries a store, which the changed
    // passwords make the tracker refuse. Error boxes get Ignore.
    session.answer = [](const velmora::MessageRequest& r) {
        if (r.buttons.testFlag(QMessageBox::Discard))
            return QMessageBox::Save;
        return r.text.startsWith(errorBoxStart) ? QMessageBox::Ignore : QMessageBox::Ok;
    };
    session.button("bDisconnect")->click();
    const QString heading = QString::fromUtf8("Значения не сохранены в трекере.");
    // The warning with this heading is the window's report of the failed store; the test waits
    // until it is the last box shown.
    QTRY_VERIFY_WITH_TIMEOUT(!session.boxes.isEmpty() && session.boxes.last().text.startsWith(heading), 20000);
    QCOMPARE(session.boxes.last().icon, QMessageBox::Warning);
    session.waitUntilIdle();
    // The refused store keeps the connection, the disconnect button and the mark, so the user can
    // try again.
    QVERIFY(session.profile() != nullptr);
    QVERIFY(session.button("bDisconnect")->isVisible());
    QVERIFY(marked());
    e2e::takePasswordsOf(*session.device, *session.window);
}

void TestE2eStatus::actionAsksFirstAndReadsThePagesAgain_data()
{
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

void TestE2eStatus::actionAsksFirstAndReadsThePagesAgain()
{
    QFETCH(bool, confirmed);
    session.connectWindow();
    session.button("bExpertMode")->click();
    session.waitUntilIdle();
    QString asked;
    // Only the confirmation offers Yes. Its text is kept for the comparison below, and the row
    // decides between Yes and No.
    session.answer = [&](const velmora::MessageRequest& r) {
        if (!r.buttons.testFlag(QMessageBox::Yes))
            return QMessageBox::Ok;
        asked = r.text;
        return confirmed ? QMessageBox::Yes : QMessageBox::No;
    };
    // Cleared so that what is checked below is only what the reset click caused.
    session.device->clearReceivedCommands();
    QPushButton* reset = setButtonOf("+FRST");
    QVERIFY(reset);
    reset->click();
    // The text is compared before any event processing, so the question has to be asked within the
    // click itself.
    QCOMPARE(asked, QString::fromUtf8("Выполнить «Сброс к заводским настройкам»?"));
    session.waitUntilIdle();
    const QStringList received = session.device->receivedCommands();
    if (!confirmed) {
        // After No nothing at all reaches the tracker.
        QVERIFY2(received.isEmpty(), qPrintable(received.join(' ')));
        return;
    }
    // More than two received commands means the reset and the reads after it have begun; the idle
    // wait then lets the reads finish.
    QTRY_VERIFY_WITH_TIMEOUT(session.device->receivedCommands().size() > 2, 20000);
    session.waitUntilIdle();
    const QStringList after = session.device->receivedCommands();
    // The reset command is the first thing sent.
    QVERIFY2(after.first().startsWith(QLatin1String("AT+FRST=")), qPrintable(after.join(' ')));
    // Every page is read again: the version and the expert commands.
    for (const char* read : {"AT+TVER=?", "AT+APNS=?", "AT+SPDL=?"})
        QVERIFY2(after.contains(QLatin1String(read)), qPrintable(after.join(' ')));
}

void TestE2eStatus::silentTrackerShowsTheWaitAndCanBeCancelled()
{
    session.connectWindow();
    session.button("bExpertMode")->click();
    session.waitUntilIdle();
    const int saves = session.device->saveCount();
    // The relay link has no answer time-out: the tracker never answers this read.
    session.device->injectFault(trackersim::Fault::DropAnswer, 1, QStringLiteral("AT+APNS=?"));
    QPushButton* set = setButtonOf("+APNS");
    QVERIFY(set);
    // The "Считать" button of the same element as the set button.
    QPushButton* read = e2e::elementButton(session.window.get(), set->objectName(), QString::fromUtf8("Считать"));
    QVERIFY(read);
    read->click();
    session.button("bSaveState")->click(); // waits behind the silent read
    QLabel* wait = label("lWaitState");
    QPushButton* cancel = session.window->findChild<QPushButton*>("bCancelWait");
    QVERIFY(wait && cancel);
    // Matches the whole wait text and captures the seconds; "Ожидание ответа трекера: 3 с" gives
    // 3.
    const QRegularExpression shown(QString::fromUtf8("^Ожидание ответа трекера: (\\d+) с$"));
    QTRY_VERIFY_WITH_TIMEOUT(wait->isVisible() && cancel->isVisible(), 20000);
    QVERIFY2(shown.match(wait->text()).hasMatch(), qPrintable(wait->text()));
    // The wait line needs the status bar, so the bar shows too.
    QVERIFY(session.window->findChild<QStatusBar*>("statusBar")->isVisible());
    // The seconds count on.
    QTRY_VERIFY_WITH_TIMEOUT(shown.match(wait->text()).captured(1).toInt() >= 2, 20000);
    // While the wait is shown, the unanswered read and the store behind it are still queued.
    QVERIFY(!session.queue().isEmpty());

    cancel->click();
    // Cancel empties the queue and hides the wait line and its button within the click, with no
    // event processing in between.
    QVERIFY(session.queue().isEmpty());
    QVERIFY(wait->isHidden());
    QVERIFY(cancel->isHidden());
    QCOMPARE(session.device->saveCount(), saves); // the store behind the read was not sent

    // The link is free again: the next read is answered.
    session.device->clearReceivedCommands();
    read->click();
    QTRY_VERIFY_WITH_TIMEOUT(session.device->receivedCommands().contains(QStringLiteral("AT+APNS=?")), 20000);
    session.waitUntilIdle();
    // An answered read leaves no wait shown.
    QVERIFY(wait->isHidden());
}

void TestE2eStatus::refusalIsExplainedInWords_data()
{
    QTest::addColumn<QString>("reason");  // the tracker's refusal; empty: a wrong master password
    QTest::addColumn<QString>("command"); // the expert command written
    QTest::addColumn<QString>("words");   // the explanation

    QTest::newRow("wrong password") << QString() << "+PSWD"
                                    << QString::fromUtf8(
                                           "Трекер отклонил команду «Пароль устройства» (+PSWD): неверный "
                                           "пароль (проверьте пароль на устройство и мастер-пароль на "
                                           "стартовой странице).");
    QTest::newRow("no permission") << "ERROR_PERMISSION"
                                   << "+APNS"
                                   << QString::fromUtf8(
                                          "Трекер отклонил команду «Точка доступа GPRS» (+APNS): нет прав "
                                          "на эту команду (она требует мастер-пароль).");
    QTest::newRow("command refused") << "ERROR_COMMAND"
                                     << "+SPDL"
                                     << QString::fromUtf8("Трекер отклонил команду «Превышение скорости» (+SPDL): "
                                                          "трекер не принял команду или её значения.");
}

void TestE2eStatus::refusalIsExplainedInWords()
{
    QFETCH(QString, reason);
    QFETCH(QString, command);
    QFETCH(QString, words);

    session.connectWindow();
    session.button("bExpertMode")->click();
    session.waitUntilIdle();
    // An empty reason makes the refusal come from the password: the master password field gets
    // "0000". Otherwise the device is told to refuse commands matching, e.g., "AT+APNS=" with the
    // given reason.
    if (reason.isEmpty())
        session.window->findChild<QLineEdit*>("lePasswordMaster")->setText("0000");
    else
        session.device->refuseCommands(reason, 1, QStringLiteral("AT") + command + QLatin1Char('='));
    QList<velmora::MessageRequest> errorBoxes;
    // Every box is answered Cancel; only the error boxes are collected.
    session.answer = [&](const velmora::MessageRequest& r) {
        if (r.text.startsWith(errorBoxStart))
            errorBoxes << r;
        return QMessageBox::Cancel;
    };
    QPushButton* set = setButtonOf(command);
    QVERIFY(set);
    set->click();
    // Exactly one error box for the one refused command.
    QTRY_COMPARE_WITH_TIMEOUT(errorBoxes.size(), 1, 20000);
    session.waitUntilIdle();

    // The tracker's reply as the box should quote it. mid(1) drops the '+', so +APNS with
    // ERROR_PERMISSION gives "+RESP:APNS,ERROR,ERROR_PERMISSION", and the password row expects
    // ERROR_PASSWORD.
    const QString line = QStringLiteral("+RESP:") + command.mid(1) + QStringLiteral(",ERROR,") +
                         (reason.isEmpty() ? QStringLiteral("ERROR_PASSWORD") : reason);
    const velmora::MessageRequest& box = errorBoxes.first();
    QCOMPARE(box.text, errorBoxStart + line); // the box's own text stays as it was
    QCOMPARE(box.buttons, QMessageBox::Retry | QMessageBox::Ignore | QMessageBox::Cancel);
    // The explanation in words sits in the informative text, naming the command both by its title
    // and by its code.
    QCOMPARE(box.informativeText, words);
    QVERIFY2(box.detailedText.contains(line), qPrintable(box.detailedText));
    // The command sent is named with its passwords masked.
    QVERIFY2(box.detailedText.contains(QStringLiteral("AT") + command + QStringLiteral("=****")),
             qPrintable(box.detailedText));
}

void TestE2eStatus::startModePageOpensAfterConnecting_data()
{
    QTest::addColumn<int>("mode"); // cbModeSelect: 0 simple, 1 expert
    QTest::addColumn<int>("page"); // twMain
    QTest::newRow("simple") << 0 << 1;
    QTest::newRow("expert") << 1 << 2;
}

void TestE2eStatus::startModePageOpensAfterConnecting()
{
    QFETCH(int, mode);
    QFETCH(int, page);
    // The mode is chosen on the start page before connecting; connecting then opens its page,
    // index 1 for simple and 2 for expert.
    session.window->findChild<QComboBox*>("cbModeSelect")->setCurrentIndex(mode);
    session.connectWindow();
    QTRY_COMPARE_WITH_TIMEOUT(session.window->findChild<QTabWidget*>("twMain")->currentIndex(), page, 10000);
    session.waitUntilIdle();
    // Checked again after the idle wait, so a later switch to another page would also be caught.
    QCOMPARE(session.window->findChild<QTabWidget*>("twMain")->currentIndex(), page);
    // The mode page keeps the tracker from sending sensor reports; none were asked for.
    const QStringList sensorModes = session.device->receivedCommands().filter(QStringLiteral("AT+SDAD="));
    // At least one AT+SDAD= command must have been sent, and every one must end with ",,0,,,,,,".
    QVERIFY(!sensorModes.isEmpty());
    for (const QString& c : sensorModes)
        QVERIFY2(c.endsWith(QLatin1String(",,0,,,,,,")), qPrintable(trackersim::TrackerDevice::maskPassword(c)));
}

QTEST_MAIN(TestE2eStatus)
#include "tst_e2e_status.moc"
