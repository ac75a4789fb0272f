// The exchanger core against a scripted link: answer and row recognition, time-outs and retries,
// the after-store pause, the close step, the handshake, the worker's life and the command hand-over.

#include "link/commandmask.h"
#include "linkrecorder.h"
#include "scriptedlink.h"

#include <QtTest>

namespace
{
const QStringList kOutcome = {"Recieve:", "Pause:", "Rows:", "Ready", "Error:"};

// Waits until the worker has made at least n more passes (each pass checks input and the deadline).
bool workerPasses(const ScriptedLink& link, int n)
{
    const int start = link.passes();
    return QTest::qWaitFor([&] { return link.passes() >= start + n; }, 20000);
}
} // namespace

class ExchangerTest : public QObject
{
    Q_OBJECT
private slots:
    void passwordIsMaskedForPeople_data();
    void passwordIsMaskedForPeople();
    void answerCompletesCommand_data();
    void answerCompletesCommand();
    void timeoutsRetryTwiceThenGiveUp_data();
    void timeoutsRetryTwiceThenGiveUp();
    void sameTextAfterFinalTimeoutOnlyMarksPending();
    void closeLinkReportsUnprocessedCommand_data();
    void closeLinkReportsUnprocessedCommand();
    void handshakeNeedsPromptWithinTwoAttempts_data();
    void handshakeNeedsPromptWithinTwoAttempts();
    void workerEndsAfterTwentyOneIdleSeconds();
    void workerStopsAndRestarts();
    void eachCommandIsTransmittedOnce();
};

void ExchangerTest::passwordIsMaskedForPeople_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("shown");
    QTest::newRow("write") << "AT+ABCD=7395,1,2,"
                           << "AT+ABCD=****,1,2,";
    QTest::newRow("save") << "AT+SAVE=7395"
                          << "AT+SAVE=****";
    QTest::newRow("close") << "AT+TEXT=1234,"
                           << "AT+TEXT=****,";
    QTest::newRow("query") << "AT+TVER=?"
                           << "AT+TVER=?";
    QTest::newRow("empty password") << "AT+ABCD=,1"
                                    << "AT+ABCD=,1";
    QTest::newRow("init code") << "5184072"
                               << "5184072";
    QTest::newRow("empty") << ""
                           << "";
}

void ExchangerTest::passwordIsMaskedForPeople()
{
    QFETCH(QString, command);
    QFETCH(QString, shown);
    QCOMPARE(maskCommandPassword(command), shown);
}

void ExchangerTest::answerCompletesCommand_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("afterStoreMs");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("outcome");

    QTest::newRow("query, no pause, no rows") << "AT+TVER=?" << 200 << QStringList{"+RESP:TVER,1.0.7"}
                                              << QStringList{"Recieve:+RESP:TVER,1.0.7", "Rows:", "Ready"};
    QTest::newRow("answer for another command ignored")
        << "AT+TVER=?" << 200 << QStringList{"+RESP:GPSI,1", "noise", "+resp:TVER,x", "+RESP:TVER,2"}
        << QStringList{"Recieve:+RESP:TVER,2", "Rows:", "Ready"};
    QTest::newRow("rows in arrival order before the answer")
        << "AT+LIST=?" << 200 << QStringList{"01 +RESP:LIST,a", "02 +RESP:LIST,b", "+RESP:LIST,end"}
        << QStringList{"Recieve:+RESP:LIST,end", "Rows:01 +RESP:LIST,a|02 +RESP:LIST,b", "Ready"};
    QTest::newRow("store pauses after the answer")
        << "AT+ABCD=7395,1,2," << 200 << QStringList{"+RESP:ABCD,OK"}
        << QStringList{"Recieve:+RESP:ABCD,OK", "Pause:200", "Rows:", "Ready"};
    QTest::newRow("save pauses the configured time")
        << "AT+SAVE=7395" << 400 << QStringList{"+RESP:SAVE,OK"}
        << QStringList{"Recieve:+RESP:SAVE,OK", "Pause:400", "Rows:", "Ready"};
}

void ExchangerTest::answerCompletesCommand()
{
    QFETCH(QString, command);
    QFETCH(int, afterStoreMs);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, outcome);

    LinkRecorder rec;
    ScriptedLink link(&rec);
    link.SetAfterStoreDelay(afterStoreMs);
    link.bringUp();
    link.start();
    // Lines before the command are dropped: nothing waits for them.
    link.feed({"+RESP:" + command.mid(3, 4) + ",stale"});
    QVERIFY(workerPasses(link, 3));

    link.SendCommand(command, 0);
    QVERIFY(!link.IsReady());
    link.feed(lines);
    QVERIFY(rec.waitFor("Ready"));
    QCOMPARE(link.sent(), QStringList{command});
    QCOMPARE(rec.only({"Message:Send: "}), QStringList{"Message:Send: " + maskCommandPassword(command)});
    QTRY_COMPARE(rec.only(kOutcome), outcome);
    QVERIFY(link.IsReady());
}

void ExchangerTest::timeoutsRetryTwiceThenGiveUp_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<int>("allowedMs");
    QTest::newRow("0 gets the 500 ms floor") << "AT+TVER=?" << 0 << 500;
    QTest::newRow("300 gets the 500 ms floor") << "AT+TVER=?" << 300 << 500;
    QTest::newRow("500") << "AT+TVER=?" << 500 << 500;
    QTest::newRow("3000 is kept") << "AT+TVER=?" << 3000 << 3000;
    QTest::newRow("password masked in errors") << "AT+ABCD=1234,5," << 0 << 500;
}

void ExchangerTest::timeoutsRetryTwiceThenGiveUp()
{
    QFETCH(QString, command);
    QFETCH(int, timeoutMs);
    QFETCH(int, allowedMs);

    LinkRecorder rec;
    ScriptedLink link(&rec);
    link.bringUp();
    link.start();
    link.setNow(10000);
    link.SendCommand(command, timeoutMs);

    const QString shown = maskCommandPassword(command);
    const QString retry = "Error:" + shown + " CMD responce timeout. Retry.";
    const QString final = "Error:" + shown + " CMD responce timeout.";
    for (int transmission = 1; transmission <= 3; ++transmission) {
        QTRY_COMPARE(link.sent().size(), transmission);
        // Exactly at the deadline the answer is not overdue yet.
        link.advance(allowedMs);
        QVERIFY(workerPasses(link, 3));
        QCOMPARE(rec.only({"Error:"}).size(), transmission - 1);
        link.advance(1);
        QVERIFY(rec.waitFor(transmission < 3 ? retry : final, transmission < 3 ? transmission : 1));
    }
    QVERIFY(rec.waitFor("Ready"));
    QCOMPARE(rec.only({"Error:", "Ready"}), (QStringList{retry, retry, final, "Ready"}));
    QCOMPARE(link.sent(), (QStringList{command, command, command}));
    QCOMPARE(rec.only({"Message:Send: "}).size(), 3);
    QVERIFY(!rec.events().join('\n').contains("1234"));
    QVERIFY(link.IsReady());
}

void ExchangerTest::sameTextAfterFinalTimeoutOnlyMarksPending()
{
    LinkRecorder rec;
    ScriptedLink link(&rec);
    link.bringUp();
    link.start();
    link.setNow(10000);
    link.SendCommand("AT+TVER=?", 0);
    for (int i = 1; i <= 3; ++i) {
        QTRY_COMPARE(link.sent().size(), i);
        link.advance(501);
    }
    QVERIFY(rec.waitFor("Ready"));

    // The old deadline has passed: without any clock movement the resend times out again at once,
    // as a first retry (the retry count started over).
    link.SendCommand("AT+TVER=?", 0);
    QCOMPARE(link.sent().size(), 4);
    QVERIFY(rec.waitFor("Error:AT+TVER=? CMD responce timeout. Retry.", 3));
    QTRY_COMPARE(link.sent().size(), 5);

    // A new text starts a fresh deadline.
    link.feed({"+RESP:TVER,late"}); // completes the pending resend of the old text
    QVERIFY(rec.waitFor("Ready", 2));
    const int errors = rec.only({"Error:"}).size();
    link.SendCommand("AT+GPSI=?", 0);
    QVERIFY(workerPasses(link, 5));
    QCOMPARE(rec.only({"Error:"}).size(), errors);
    link.feed({"+RESP:GPSI,1"});
    QVERIFY(rec.waitFor("Ready", 3));
}

void ExchangerTest::closeLinkReportsUnprocessedCommand_data()
{
    QTest::addColumn<bool>("up");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("wire");
    QTest::newRow("down: nothing sent") << false << QString() << QStringList{"AT+ABCD=7395,1,"};
    QTest::newRow("up: default password") << true << QString() << QStringList{"AT+ABCD=7395,1,", "AT+TEXT=7395,"};
    QTest::newRow("up: configured password") << true << "4321" << QStringList{"AT+ABCD=7395,1,", "AT+TEXT=4321,"};
}

void ExchangerTest::closeLinkReportsUnprocessedCommand()
{
    QFETCH(bool, up);
    QFETCH(QString, password);
    QFETCH(QStringList, wire);

    LinkRecorder rec;
    ScriptedLink link(&rec);
    if (!password.isEmpty())
        link.SetDevicePassword(password);
    if (up)
        link.bringUp();
    link.SendCommand("AT+ABCD=7395,1,", 0);
    rec.clear();
    link.CloseLink();

    QCOMPARE(link.sent(), wire);
    QCOMPARE(rec.events(), (QStringList{"Message:Prepare close connection.",
                                        "Message:Connection closed. Unprocessed cmd: AT+ABCD=****,1,"}));
    QVERIFY(!link.linkUp());
    QVERIFY(link.CurrentCommand().isEmpty());
}

void ExchangerTest::handshakeNeedsPromptWithinTwoAttempts_data()
{
    QTest::addColumn<QList<QStringList>>("replies");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("codesSent");
    QTest::newRow("prompt at once") << QList<QStringList>{{"VT300 boot", "cfg>"}} << true << 1;
    QTest::newRow("prompt on second attempt") << QList<QStringList>{{"busy"}, {">"}} << true << 2;
    QTest::newRow("silent device") << QList<QStringList>{} << false << 2;
    QTest::newRow("lines without prompt") << QList<QStringList>{{"ERR"}} << false << 2;
}

void ExchangerTest::handshakeNeedsPromptWithinTwoAttempts()
{
    QFETCH(QList<QStringList>, replies);
    QFETCH(bool, ok);
    QFETCH(int, codesSent);

    LinkRecorder rec;
    ScriptedLink link(&rec);
    link.replyTo("5184072", replies);
    link.Connect();

    QCOMPARE(link.IsConnected(), ok);
    QCOMPARE(link.linkUp(), ok);
    QCOMPARE(link.sent(), QVector<QString>(codesSent, "5184072").toList());
    const QStringList messages = rec.only({"Message:"});
    QCOMPARE(messages.first(), QString("Message:Start initialisation."));
    if (ok) {
        QCOMPARE(messages.last(), QString("Message:Initialisation complete."));
    } else {
        QCOMPARE(messages.mid(1),
                 (QStringList{"Message:Prepare close connection.",
                              "Message:Connection closed. Unprocessed cmd: ", "Message:Initialisation error."}));
        QCOMPARE(rec.only({"Pause:"}), (QStringList{"Pause:100", "Pause:1000", "Pause:100", "Pause:1000"}));
    }
}

void ExchangerTest::workerEndsAfterTwentyOneIdleSeconds()
{
    LinkRecorder rec;
    ScriptedLink link(&rec);
    link.start();
    QVERIFY(link.wait(20000));
    QCOMPARE(rec.only({"Pause:"}), QVector<QString>(21, "Pause:1000").toList());
}

void ExchangerTest::workerStopsAndRestarts()
{
    LinkRecorder rec;
    ScriptedLink link(&rec);
    link.bringUp();
    link.StartWorker();
    QVERIFY(link.isRunning());
    QVERIFY(link.StopWorker(20000));
    QVERIFY(link.IsConnected());

    // A SendCommand while the worker is stopped still transmits; the answer waits for the worker.
    link.SendCommand("AT+TVER=?", 0);
    link.feed({"+RESP:TVER,1"});
    link.StartWorker();
    QVERIFY(rec.waitFor("Ready"));

    // The close step stops the loop of an up link.
    link.CloseLink();
    QVERIFY(link.wait(20000));
}

void ExchangerTest::eachCommandIsTransmittedOnce()
{
    LinkRecorder rec;
    ScriptedLink link(&rec);
    QStringList commands;
    for (int i = 0; i < 300; ++i) {
        const QString command = QStringLiteral("AT+C%1=?").arg(i % 1000, 3, 10, QLatin1Char('0'));
        commands.append(command);
        link.replyTo(command, {{"+RESP:" + command.mid(3, 4) + ",ok"}});
    }
    link.bringUp();
    link.StartWorker();
    for (int i = 0; i < commands.size(); ++i) {
        link.SendCommand(commands.at(i), 0);
        QVERIFY(rec.waitFor("Ready", i + 1));
    }
    QCOMPARE(link.sent(), commands);
    QCOMPARE(rec.only({"Error:"}), QStringList());
}

QTEST_GUILESS_MAIN(ExchangerTest)
#include "tst_exchanger.moc"
