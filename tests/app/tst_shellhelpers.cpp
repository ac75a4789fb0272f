// Small helpers of the program shell: password masking for logs, the dialog hooks and the modal-box
// answerer the tests rely on.

#include "app/dialogs.h"
#include "link/commandmask.h"
#include "modalhelper.h"

#include <QtTest>

// QtTest runs each private slot below as a test; a slot whose name ends in _data fills the row
// table for the test of the same name, and that test then runs once per row.
class tst_ShellHelpers : public QObject
{
    Q_OBJECT

private slots:
    void passwordIsMasked_data();
    void passwordIsMasked();
    void secretFieldsAreMasked_data();
    void secretFieldsAreMasked();
    void hookAnswersQuestionWithTheRequest();
    void fileHookReturnsThePath();
    void scopedHooksRestoreTheRealDialogs();
    void realBoxIsAnsweredByTheModalHelper();
};

// Only the first value after '=' is replaced, always by exactly four asterisks whatever its
// length, so "12345678" also becomes "****". Masking goes by position, not value: in "only first
// field" the equal second 1111 stays visible. Reads ("?"), answers, text without '=' and the empty
// string come back unchanged.
void tst_ShellHelpers::passwordIsMasked_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("masked");
    QTest::newRow("write") << "AT+ABCD=7395,1,2,"
                           << "AT+ABCD=****,1,2,";
    QTest::newRow("store") << "AT+SAVE=7395"
                           << "AT+SAVE=****";
    QTest::newRow("no values") << "AT+TEXT=7395,"
                               << "AT+TEXT=****,";
    QTest::newRow("read") << "AT+TVER=?"
                          << "AT+TVER=?";
    QTest::newRow("long password") << "AT+ABCD=12345678,9"
                                   << "AT+ABCD=****,9";
    QTest::newRow("one field") << "AT+ABCD=7395,,,5"
                               << "AT+ABCD=****,,,5";
    QTest::newRow("sensor request") << "AT+SDAD=7395,,3,,,,,,"
                                    << "AT+SDAD=****,,3,,,,,,";
    QTest::newRow("only first field") << "AT+ABCD=1111,1111"
                                      << "AT+ABCD=****,1111";
    QTest::newRow("answer") << "+RESP:ABCD,1,2"
                            << "+RESP:ABCD,1,2";
    QTest::newRow("no equals") << "AT+ABCD"
                               << "AT+ABCD";
    QTest::newRow("empty") << ""
                           << "";
}

void tst_ShellHelpers::passwordIsMasked()
{
    QFETCH(QString, command);
    QFETCH(QString, masked);
    QCOMPARE(maskCommandPassword(command), masked);
}

// Field numbers count from the password as field 0 in commands, and from the command name as field
// 0 in answers, so "+APNS" {2, 4} hits "user" and "key" in both forms. Empty or absent secret
// fields stay as they are. A trailing "\r" is dropped from answers, and a "#01" table prefix is
// still recognised.
void tst_ShellHelpers::secretFieldsAreMasked_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("masked");
    // "+PSWD" field 1 and "+APNS" fields 2 and 4 carry secrets.
    QTest::newRow("field 2 is no secret") << "AT+PSWD=7395,,NEWPW"
                                          << "AT+PSWD=****,,NEWPW";
    QTest::newRow("new password, simple save") << "AT+PSWD=7395,NEWPW"
                                               << "AT+PSWD=****,****";
    QTest::newRow("new password, expert set") << "AT+PSWD=7395,NEWPW,"
                                              << "AT+PSWD=****,****,";
    QTest::newRow("several secrets") << "AT+APNS=7395,apn,user,pass,key,tail"
                                     << "AT+APNS=****,apn,****,pass,****,tail";
    QTest::newRow("empty secret stays empty") << "AT+APNS=7395,apn,,x"
                                              << "AT+APNS=****,apn,,x";
    QTest::newRow("other command") << "AT+ABCD=7395,NEWPW"
                                   << "AT+ABCD=****,NEWPW";
    QTest::newRow("read") << "AT+PSWD=?"
                          << "AT+PSWD=?";
    QTest::newRow("echo of the tracker") << "+RESP:PSWD,NEWPW"
                                         << "+RESP:PSWD,****";
    QTest::newRow("echo with line end") << "+RESP:PSWD,NEWPW\r"
                                        << "+RESP:PSWD,****";
    QTest::newRow("answer with secrets") << "+RESP:APNS,apn,user,pass,key"
                                         << "+RESP:APNS,apn,****,pass,****";
    QTest::newRow("table row") << "#01+RESP:APNS,apn,user"
                               << "#01+RESP:APNS,apn,****";
    // A refusal carries no secret, and the user needs its reason.
    QTest::newRow("refusal stays readable") << "+RESP:PSWD,ERROR_PASSWORD"
                                            << "+RESP:PSWD,ERROR_PASSWORD";
    QTest::newRow("refusal with reason") << "+RESP:PSWD,ERROR,NOT_CONNECTED"
                                         << "+RESP:PSWD,ERROR,NOT_CONNECTED";
    QTest::newRow("answer of another command") << "+RESP:ABCD,NEWPW"
                                               << "+RESP:ABCD,NEWPW";
    QTest::newRow("name only") << "+RESP:PSWD"
                               << "+RESP:PSWD";
}

void tst_ShellHelpers::secretFieldsAreMasked()
{
    QFETCH(QString, text);
    QFETCH(QString, masked);
    // The secret-field table is shared state that the maskers read. It is cleared before QCOMPARE
    // because a failing compare returns from the slot, and the table must not leak into later rows
    // or tests.
    setSecretFields({{QStringLiteral("+PSWD"), {1}}, {QStringLiteral("+APNS"), {2, 4}}});
    // Rows starting with "AT" are commands. The "+RESP:" and "#01" rows go to the answer masker.
    const QString shown = text.startsWith(QLatin1String("AT")) ? maskCommandPassword(text) : maskAnswerSecrets(text);
    setSecretFields({});
    QCOMPARE(shown, masked);
    // Without secrets only the password goes.
    if (text.startsWith(QLatin1String("+RESP:")))
        QCOMPARE(maskAnswerSecrets(text), text);
}

// While a ScopedDialogHooks object lives, dialog calls go to its lambda instead of a real box. The
// lambda's return value becomes the caller's answer. Parent and request are recorded so the
// mapping of each argument can be checked.
void tst_ShellHelpers::hookAnswersQuestionWithTheRequest()
{
    velmora::MessageRequest seen;
    QWidget parent;
    QWidget* seenParent = nullptr;
    velmora::ScopedDialogHooks hooks([&](QWidget* p, const velmora::MessageRequest& request) {
        seenParent = p;
        seen = request;
        return QMessageBox::No;
    });
    // Arguments run title, text, buttons, default button, informative text. With no icon given,
    // the request carries QMessageBox::Question.
    const auto answer = velmora::askUser(&parent, QStringLiteral("T"), QStringLiteral("Файл: a.prms."),
                                         QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes,
                                         QStringLiteral("Сохранить настройки в трекер?"));
    QCOMPARE(answer, QMessageBox::No);
    QCOMPARE(seenParent, &parent);
    QCOMPARE(seen.title, QStringLiteral("T"));
    QCOMPARE(seen.text, QStringLiteral("Файл: a.prms."));
    QCOMPARE(seen.informativeText, QStringLiteral("Сохранить настройки в трекер?"));
    QCOMPARE(seen.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(seen.defaultButton, QMessageBox::Yes);
    QCOMPARE(seen.icon, QMessageBox::Question);

    // The same hook serves showCritical, showInformation and showWarning. Each call overwrites
    // seen, and each sets its own icon, so every check only looks at the latest call.
    velmora::showCritical(&parent, QString(), QStringLiteral("Подключение не удалось."));
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(seen.text, QStringLiteral("Подключение не удалось."));
    velmora::showInformation(nullptr, QString(), QStringLiteral("i"));
    QCOMPARE(seen.icon, QMessageBox::Information);
    velmora::showWarning(nullptr, QString(), QStringLiteral("w"));
    QCOMPARE(seen.icon, QMessageBox::Warning);
}

void tst_ShellHelpers::fileHookReturnsThePath()
{
    QList<velmora::FileRequest> requests;
    // A default-constructed MessageHook leaves message boxes unhooked while the file hook is
    // installed. Returning an empty QString stands for a dialog the user cancelled.
    velmora::ScopedDialogHooks hooks(velmora::MessageHook(), [&](QWidget*, const velmora::FileRequest& request) {
        requests << request;
        return request.mode == velmora::FileRequest::Open ? QStringLiteral("/tmp/in.xml") : QString();
    });
    // The third argument of chooseOpenFile ends up in request.dir, as the check on requests.at(0)
    // shows.
    QCOMPARE(velmora::chooseOpenFile(nullptr, QStringLiteral("OpenFile"), QStringLiteral("cmdprofile.xml"),
                                     QStringLiteral("xml files (*.xml)")),
             QStringLiteral("/tmp/in.xml"));
    QCOMPARE(velmora::chooseSaveFile(nullptr, QStringLiteral("Сохранить файл"), QString(), QStringLiteral("*.prms")),
             QString());
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(0).mode, velmora::FileRequest::Open);
    QCOMPARE(requests.at(0).dir, QStringLiteral("cmdprofile.xml"));
    QCOMPARE(requests.at(0).filter, QStringLiteral("xml files (*.xml)"));
    QCOMPARE(requests.at(1).mode, velmora::FileRequest::Save);
    QCOMPARE(requests.at(1).caption, QStringLiteral("Сохранить файл"));
}

// Hooks nest. The inner one shadows the outer while alive, and its destruction brings back the
// outer one, not the real dialogs. The inner call adds 100 and the later outer call adds 1, giving
// 101.
void tst_ShellHelpers::scopedHooksRestoreTheRealDialogs()
{
    int calls = 0;
    {
        velmora::ScopedDialogHooks outer([&](QWidget*, const velmora::MessageRequest&) {
            ++calls;
            return QMessageBox::Ok;
        });
        {
            velmora::ScopedDialogHooks inner([&](QWidget*, const velmora::MessageRequest&) {
                calls += 100;
                return QMessageBox::Ok;
            });
            velmora::showCritical(nullptr, QString(), QStringLiteral("inner"));
        }
        velmora::showCritical(nullptr, QString(), QStringLiteral("outer"));
    }
    QCOMPARE(calls, 101);
    // Without hooks the real box appears; the answerer closes it.
    ModalAnswerer answer(QMessageBox::Ok);
    velmora::showCritical(nullptr, QString(), QStringLiteral("real"));
    QVERIFY(answer.answered());
    // calls staying at 101 proves neither lambda ran for the real box.
    QCOMPARE(calls, 101);
}

// A seventh askUser argument sets the icon. The answerer presses Retry although Ignore is the
// default, so the result is the pressed button, not the default. Title, texts and icon are read
// back from the real box.
void tst_ShellHelpers::realBoxIsAnsweredByTheModalHelper()
{
    ModalAnswerer answer(QMessageBox::Retry);
    const auto button = velmora::askUser(nullptr, QStringLiteral("Ошибка"), QStringLiteral("ERROR_PASSWORD"),
                                         QMessageBox::Retry | QMessageBox::Ignore | QMessageBox::Abort,
                                         QMessageBox::Ignore, QStringLiteral("подробности"), QMessageBox::Critical);
    QCOMPARE(button, QMessageBox::Retry);
    QVERIFY(answer.answered());
    QCOMPARE(answer.title(), QStringLiteral("Ошибка"));
    QCOMPARE(answer.text(), QStringLiteral("ERROR_PASSWORD"));
    QCOMPARE(answer.informativeText(), QStringLiteral("подробности"));
    QCOMPARE(answer.icon(), QMessageBox::Critical);
}

// QTEST_MAIN builds the application object that widgets and message boxes need and runs every
// slot. The moc include is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(tst_ShellHelpers)
#include "tst_shellhelpers.moc"
