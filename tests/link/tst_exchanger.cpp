// The exchanger core against a scripted link: answer and row recognition, time-outs and retries,
// the after-store pause, the close step, the handshake, the worker's life and the command hand-over,
// floods of rows, refusals, and writes that stall.

#include "link/commandmask.h"
#include "linkrecorder.h"
#include "scriptedlink.h"

#include <QSemaphore>
#include <QtTest>

namespace
{
// Prefixes picked out of the recorder for the tests' outcome checks; only() keeps arrival order,
// so the comparisons check sequence as well as content. Pause: lines come from
// ScriptedLink::Pause, which notes each pause in the recorder instead of sleeping it.
const QStringList kOutcome = {"Recieve:", "Pause:", "Rows:", "Ready", "Error:"};

// Waits until the worker has made at least n more passes (each pass checks input and the deadline).
bool workerPasses(const ScriptedLink& link, int n)
{
    // Passes are counted in IsDataReady, which the worker calls on each pass. Taking the starting
    // count here means only passes made after the call count. The clock only moves when the test
    // moves it, so waiting for passes is how a test knows the worker has looked at the new time.
    const int start = link.passes();
    return QTest::qWaitFor([&] { return link.passes() >= start + n; }, 20000);
}
} // namespace

// Each test builds its own recorder and ScriptedLink, drives the scripted clock and input by hand,
// and compares the recorded signals. Slots ending in _data supply the rows for the slot of the
// same name.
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
    void everySendAndEveryTryStartsAfresh();
    void rowFloodIsBoundedAndTimesOutOnTime();
    void writesComeFromTheWorkerAndTheDeadlineFollowsTheWrite();
    void refusalIsReported_data();
    void refusalIsReported();
    void afterStorePauseStaysInRange_data();
    void afterStorePauseStaysInRange();
    void afterStorePauseEndsOnStop();
    void commandRecordedDuringPauseSurvives_data();
    void commandRecordedDuringPauseSurvives();
    void closeLinkReportsUnprocessedCommand_data();
    void closeLinkReportsUnprocessedCommand();
    void handshakeNeedsPromptWithinTwoAttempts_data();
    void handshakeNeedsPromptWithinTwoAttempts();
    void workerEndsAfterTwentyOneIdleSeconds();
    void workerStopsAndRestarts();
    void eachCommandIsTransmittedOnce();
};

// The expected masking: a non-empty first field after '=' becomes ****, with any trailing comma
// kept. Queries, an empty password, text with no '=' and the empty string pass through unchanged.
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

    // A query has no pause even with an after-store delay set. An empty Rows: line is still
    // emitted, because joining no rows gives "Rows:".
    QTest::newRow("query, no pause, no rows") << "AT+TVER=?" << 200 << QStringList{"+RESP:TVER,1.0.7"}
                                              << QStringList{"Recieve:+RESP:TVER,1.0.7", "Rows:", "Ready"};
    // Answers to another command, noise and a lower-case prefix are all skipped; only the exact
    // +RESP:TVER line completes the command.
    QTest::newRow("answer for another command ignored")
        << "AT+TVER=?" << 200 << QStringList{"+RESP:GPSI,1", "noise", "+resp:TVER,x", "+RESP:TVER,2"}
        << QStringList{"Recieve:+RESP:TVER,2", "Rows:", "Ready"};
    // Numbered row lines are collected in arrival order and handed over, joined by '|', after the
    // answer's Recieve and before Ready.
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
    // The delay is set before the worker starts; rows with a store command expect it as Pause:<ms>
    // right after the answer.
    link.SetAfterStoreDelay(afterStoreMs);
    link.bringUp();
    link.start();
    // Lines before the command are dropped: nothing waits for them.
    link.feed({"+RESP:" + command.mid(3, 4) + ",stale"});
    QVERIFY(workerPasses(link, 3));

    link.SendCommand(command, 0);
    // Not ready straight after SendCommand: the command stays pending until its answer is read.
    QVERIFY(!link.IsReady());
    link.feed(lines);
    QVERIFY(rec.waitFor("Ready"));
    QCOMPARE(link.sent(), QStringList{command});
    // The Send message shows the masked text, while the wire carries the real password.
    QCOMPARE(rec.only({"Message:Send: "}), QStringList{"Message:Send: " + maskCommandPassword(command)});
    // Retried until it matches, since the recorder is filled from the worker thread.
    QTRY_COMPARE(rec.only(kOutcome), outcome);
    QVERIFY(link.IsReady());
}

void ExchangerTest::timeoutsRetryTwiceThenGiveUp_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<int>("allowedMs");
    // Time-outs under 500 ms are raised to 500; allowedMs is the effective deadline the loop below
    // steps across.
    QTest::newRow("0 gets the 500 ms floor") << "AT+TVER=?" << 0 << 500;
    QTest::newRow("300 gets the 500 ms floor") << "AT+TVER=?" << 300 << 500;
    QTest::newRow("500") << "AT+TVER=?" << 500 << 500;
    QTest::newRow("3000 is kept") << "AT+TVER=?" << 3000 << 3000;
    // The password 1234 must not appear in any recorded event, which is checked after the three
    // tries.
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
    // Pins the scripted clock, so each deadline is counted from 10000 ms on the link's clock and
    // not from real time.
    link.setNow(10000);
    link.SendCommand(command, timeoutMs);

    const QString shown = maskCommandPassword(command);
    const QString retry = "Error:" + shown + " CMD responce timeout. Retry.";
    const QString final = "Error:" + shown + " CMD responce timeout.";
    // Per try, with 500 ms allowed: sent at 10000, moving to 10500 gives no error yet, and moving
    // to 10501 gives one. The next try starts at 10501, and so on. Retry errors follow the first
    // two tries and the final one follows the third.
    for (int transmission = 1; transmission <= 3; ++transmission) {
        QTRY_COMPARE(link.sent().size(), transmission);
        // Exactly at the deadline the answer is not overdue yet.
        link.advance(allowedMs);
        QVERIFY(workerPasses(link, 3));
        QCOMPARE(rec.only({"Error:"}).size(), transmission - 1);
        link.advance(1);
        // The retry text's count reaches 1 and then 2. The final text, lacking " Retry.", is
        // waited for once.
        QVERIFY(rec.waitFor(transmission < 3 ? retry : final, transmission < 3 ? transmission : 1));
    }
    QVERIFY(rec.waitFor("Ready"));
    QCOMPARE(rec.only({"Error:", "Ready"}), (QStringList{retry, retry, final, "Ready"}));
    QCOMPARE(link.sent(), (QStringList{command, command, command}));
    QCOMPARE(rec.only({"Message:Send: "}).size(), 3);
    QVERIFY(!rec.events().join('\n').contains("1234"));
    QVERIFY(link.IsReady());
}

void ExchangerTest::everySendAndEveryTryStartsAfresh()
{
    LinkRecorder rec;
    ScriptedLink link(&rec);
    // The first try gets the rows but no answer, the retry the rows and the answer.
    link.replyTo("AT+LIST=?",
                 {{"01 +RESP:LIST,a", "02 +RESP:LIST,b"}, {"01 +RESP:LIST,a", "02 +RESP:LIST,b", "+RESP:LIST,2"}});
    link.bringUp();
    link.start();
    link.setNow(10000);
    link.SendCommand("AT+LIST=?", 0);
    // Both rows of the first try have been read before its deadline passes.
    QTRY_COMPARE(link.linesRead(), 2);
    link.advance(501);
    QVERIFY(rec.waitFor("Ready"));
    // One Rows line holding just two rows: the first try's rows were dropped when the retry began,
    // not added to the retry's.
    QCOMPARE(rec.only({"Rows:"}), QStringList{"Rows:01 +RESP:LIST,a|02 +RESP:LIST,b"});

    // A command that timed out for good is no longer the current command...
    link.SendCommand("AT+TVER=?", 0);
    // Three tries of TVER, each pushed 501 ms past its deadline, end in a second Ready with no
    // answer.
    for (int i = 1; i <= 3; ++i) {
        QTRY_COMPARE(link.sent().filter("TVER").size(), i);
        link.advance(501);
    }
    QVERIFY(rec.waitFor("Ready", 2));
    QVERIFY(link.CurrentCommand().isEmpty());

    // ...and the same text sent again gets a fresh deadline and retry count.
    const int errors = rec.only({"Error:"}).size();
    link.SendCommand("AT+TVER=?", 0);
    QTRY_COMPARE(link.sent().filter("TVER").size(), 4);
    // A fresh 500 ms deadline: reaching it exactly after the fourth transmission must add no
    // error.
    link.advance(500);
    QVERIFY(workerPasses(link, 5));
    QCOMPARE(rec.only({"Error:"}).size(), errors);
    link.advance(1);
    // The retry text's third occurrence (two from the earlier cycle plus this one) shows the retry
    // count restarted.
    QVERIFY(rec.waitFor("Error:AT+TVER=? CMD responce timeout. Retry.", 3));
    QCOMPARE(rec.only({"Error:"}).size(), errors + 1);
    QTRY_COMPARE(link.sent().filter("TVER").size(), 5);
    link.feed({"+RESP:TVER,1"});
    QVERIFY(rec.waitFor("Ready", 3));
}

void ExchangerTest::rowFloodIsBoundedAndTimesOutOnTime()
{
    // The most row lines one try keeps; the row-count check at the end expects exactly this many.
    const int bound = tcBaseExchanger::kMaxTableRows;
    LinkRecorder rec;
    ScriptedLink link(&rec);
    link.bringUp();
    link.start();
    link.setNow(10000);
    // With a flood set, ReadLine returns this row whenever nothing else is fed, so rows never stop
    // arriving.
    link.setFlood("01 +RESP:LIST,a");
    link.SendCommand("AT+LIST=?", 500);
    // Reads well past the bound, to show the worker keeps reading and dropping rows after the
    // limit.
    QTRY_VERIFY_WITH_TIMEOUT(link.linesRead() > bound + 100, 20000);

    // The flood goes on, and the answer is overdue all the same.
    link.advance(501);
    QVERIFY(rec.waitFor("Error:AT+LIST=? CMD responce timeout. Retry."));
    const int read = link.linesRead();
    QTRY_VERIFY_WITH_TIMEOUT(link.linesRead() > read + bound + 100, 20000);
    // Clearing the flood first means the answer is the last line read; no rows follow it.
    link.setFlood(QString());
    link.feed({"+RESP:LIST,end"});
    QVERIFY(rec.waitFor("Ready"));

    // One Error per try; the rows of the answered try stop at the bound.
    QCOMPARE(rec.count("Error:AT+LIST=?: more than 5000 table rows, the rest dropped"), 2);
    const QStringList rows = rec.only({"Rows:"});
    QCOMPARE(rows.size(), 1);
    // mid(5) strips "Rows:" before the rows are counted.
    QCOMPARE(rows.first().mid(5).split('|').size(), bound);
}

void ExchangerTest::writesComeFromTheWorkerAndTheDeadlineFollowsTheWrite()
{
    LinkRecorder rec;
    ScriptedLink link(&rec);
    link.bringUp();
    link.start();
    link.setNow(10000);
    // innerSendCommand moves the clock by 3000 before recording the write. Sent at 10000, the
    // write ends at 13000 and the deadline falls at 13500.
    link.setWriteTakesMs(3000); // each write stalls 3 s on the link's clock
    link.SendCommand("AT+TVER=?", 500);
    QTRY_COMPARE(link.sent().size(), 1);
    QVERIFY(workerPasses(link, 5));
    // The 500 ms count from the end of the write: nothing is overdue yet.
    QCOMPARE(rec.only({"Error:"}), QStringList());
    // At 13500 the answer is exactly due, so still no error.
    link.advance(500);
    QVERIFY(workerPasses(link, 5));
    QCOMPARE(rec.only({"Error:"}), QStringList());
    link.advance(1);
    QVERIFY(rec.waitFor("Error:AT+TVER=? CMD responce timeout. Retry."));
    QTRY_COMPARE(link.sent().size(), 2);
    link.feed({"+RESP:TVER,1"});
    QVERIFY(rec.waitFor("Ready"));
    // Both writes ran in the link's own worker thread, not in the test thread that called
    // SendCommand.
    QCOMPARE(link.sendThreads(), (QList<QThread*>{&link, &link}));
}

void ExchangerTest::refusalIsReported_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("outcome");
    // The expected texts carry the masked form of the command sent below.
    const QString cmd = "AT+ABCD=****,1,";
    QTest::newRow("ERROR,COMMAND") << "+RESP:ABCD,ERROR,COMMAND"
                                   << QStringList{"Refused:" + cmd + "|COMMAND",
                                                  "Error:" + cmd + " refused by the tracker: COMMAND"};
    // The trailing carriage return is not part of the reason BUSY,2.
    QTest::newRow("another reason") << "+RESP:ABCD,ERROR,BUSY,2\r"
                                    << QStringList{"Refused:" + cmd + "|BUSY,2",
                                                   "Error:" + cmd + " refused by the tracker: BUSY,2"};
    QTest::newRow("no reason") << "+RESP:ABCD,ERROR"
                               << QStringList{"Refused:" + cmd + "|",
                                              "Error:" + cmd + " refused by the tracker: no reason given"};
    // The window asks the user about these itself: no Error line of the link's own.
    QTest::newRow("ERROR_PASSWORD") << "+RESP:ABCD,ERROR_PASSWORD" << QStringList{"Refused:" + cmd + "|ERROR_PASSWORD"};
    QTest::newRow("ERROR_PERMISSION") << "+RESP:ABCD,ERROR_PERMISSION"
                                      << QStringList{"Refused:" + cmd + "|ERROR_PERMISSION"};
    QTest::newRow("NOT_CONNECTED") << "+RESP:ABCD,ERROR,NOT_CONNECTED"
                                   << QStringList{"Refused:" + cmd + "|NOT_CONNECTED"};
    QTest::newRow("accepted") << "+RESP:ABCD,1" << QStringList{};
    // ERROR counts only as the first field after the command name; later in the answer it is a
    // value, and no refusal follows.
    QTest::newRow("ERROR as a value") << "+RESP:ABCD,1,ERROR" << QStringList{};
}

void ExchangerTest::refusalIsReported()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, outcome);

    LinkRecorder rec;
    ScriptedLink link(&rec);
    link.replyTo("AT+ABCD=7395,1,", {{answer}});
    link.bringUp();
    link.start();
    link.SendCommand("AT+ABCD=7395,1,", 0);
    QVERIFY(rec.waitFor("Ready"));
    // Reported after the answer and before the command ends, so a run can count it as refused.
    QCOMPARE(rec.only({"Recieve:", "Refused:", "Error:", "Ready"}),
             QStringList{"Recieve:" + answer} + outcome + QStringList{"Ready"});
}

void ExchangerTest::afterStorePauseStaysInRange_data()
{
    QTest::addColumn<int>("ms");
    QTest::addColumn<bool>("accepted");
    // The accepted range runs from 0 to kMaxAfterStoreDelayMs inclusive.
    QTest::newRow("negative") << -1 << false;
    QTest::newRow("none") << 0 << true;
    QTest::newRow("largest") << tcBaseExchanger::kMaxAfterStoreDelayMs << true;
    QTest::newRow("just too long") << tcBaseExchanger::kMaxAfterStoreDelayMs + 1 << false;
    QTest::newRow("20 s") << 20000 << false;
}

void ExchangerTest::afterStorePauseStaysInRange()
{
    QFETCH(int, ms);
    QFETCH(bool, accepted);
    LinkRecorder rec;
    ScriptedLink link(&rec);
    // A known starting value, so a refused setting can be seen to keep 300.
    link.SetAfterStoreDelay(300);
    QCOMPARE(link.SetAfterStoreDelay(ms), accepted);
    QCOMPARE(link.AfterStoreDelay(), accepted ? ms : 300);
    // Accepted values produce no message; a refused one produces exactly one, naming the value,
    // the range and the kept value.
    const QStringList messages = rec.only({"Message:"});
    if (accepted) {
        QCOMPARE(messages, QStringList());
    } else {
        QCOMPARE(messages, QStringList{QString("Message:After-store pause of %1 ms refused (allowed 0 to %2 ms), "
                                               "keeping 300 ms")
                                           .arg(ms)
                                           .arg(tcBaseExchanger::kMaxAfterStoreDelayMs)});
    }
}

void ExchangerTest::afterStorePauseEndsOnStop()
{
    LinkRecorder rec;
    ScriptedLink link(&rec);
    // The pause is really slept, so StopWorker must cut it short to return within 3000 ms.
    link.setRealPauses(true);
    link.SetAfterStoreDelay(tcBaseExchanger::kMaxAfterStoreDelayMs);
    link.replyTo("AT+SAVE=7395", {{"+RESP:SAVE,OK"}});
    link.bringUp();
    link.start();
    link.SendCommand("AT+SAVE=7395", 0);
    // The pause has been recorded, so the worker is now inside it.
    QVERIFY(rec.waitFor(QString("Pause:%1").arg(tcBaseExchanger::kMaxAfterStoreDelayMs)));
    // The stop does not wait the pause out; the answered command still ends.
    QVERIFY(link.StopWorker(3000));
    QCOMPARE(rec.only({"Recieve:", "Rows:", "Ready"}), (QStringList{"Recieve:+RESP:SAVE,OK", "Rows:", "Ready"}));
}

void ExchangerTest::commandRecordedDuringPauseSurvives_data()
{
    QTest::addColumn<int>("afterStoreMs");
    QTest::newRow("serial timing") << 200;
    QTest::newRow("hid timing") << 400;
}

void ExchangerTest::commandRecordedDuringPauseSurvives()
{
    QFETCH(int, afterStoreMs);
    LinkRecorder rec;
    ScriptedLink link(&rec);
    // duringPause runs in the worker. It releases paused, then blocks until recorded is released
    // (up to 20 s). The second SendCommand is thus recorded while the worker is inside the
    // after-store pause.
    QSemaphore paused;
    QSemaphore recorded;
    link.setDuringPause([&] {
        paused.release();
        recorded.tryAcquire(1, 20000);
    });
    link.replyTo("AT+SAVE=7395", {{"+RESP:SAVE,OK"}});
    link.replyTo("AT+TVER=?", {{"+RESP:TVER,1"}});
    link.SetAfterStoreDelay(afterStoreMs);
    link.bringUp();
    link.start();
    link.SendCommand("AT+SAVE=7395", 0);
    QVERIFY(paused.tryAcquire(1, 20000));
    link.SendCommand("AT+TVER=?", 0); // pressed while the worker sleeps the pause after the store
    recorded.release();

    // Two Readys: the store and the TVER sent during its pause both completed, each written once.
    QVERIFY(rec.waitFor("Ready", 2));
    QCOMPARE(rec.only(kOutcome), (QStringList{"Recieve:+RESP:SAVE,OK", QString("Pause:%1").arg(afterStoreMs),
                                              "Rows:", "Ready", "Recieve:+RESP:TVER,1", "Rows:", "Ready"}));
    QCOMPARE(link.sent(), (QStringList{"AT+SAVE=7395", "AT+TVER=?"}));
    QVERIFY(link.IsReady());
}

void ExchangerTest::closeLinkReportsUnprocessedCommand_data()
{
    QTest::addColumn<bool>("up");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("wire");
    // No worker runs, so the recorded command was never written.
    QTest::newRow("down: nothing sent") << false << QString() << QStringList{};
    QTest::newRow("up: default password") << true << QString() << QStringList{"AT+TEXT=7395,"};
    QTest::newRow("up: configured password") << true << "4321" << QStringList{"AT+TEXT=4321,"};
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
    // No worker runs, so this command is only recorded. clear() leaves just what CloseLink emits.
    link.SendCommand("AT+ABCD=7395,1,", 0);
    rec.clear();
    link.CloseLink();

    QCOMPARE(link.sent(), wire);
    QCOMPARE(rec.events(), (QStringList{"Message:Prepare close connection.",
                                        "Message:Connection closed. Unprocessed cmd: AT+ABCD=****,1,"}));
    QVERIFY(!link.linkUp());
    // The close step also drops the unprocessed command.
    QVERIFY(link.CurrentCommand().isEmpty());
}

void ExchangerTest::handshakeNeedsPromptWithinTwoAttempts_data()
{
    QTest::addColumn<QList<QStringList>>("replies");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("codesSent");
    // A line such as cfg> or > counts as the prompt; VT300 boot, busy and ERR do not.
    QTest::newRow("prompt at once") << QList<QStringList>{{"VT300 boot", "cfg>"}} << true << 1;
    QTest::newRow("prompt on second attempt") << QList<QStringList>{{"busy"}, {">"}} << true << 2;
    // With no replies nothing is fed, so both attempts see silence.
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
    // Connect runs the handshake in the test thread, so its result can be checked on the next
    // line.
    link.Connect();

    QCOMPARE(link.IsConnected(), ok);
    QCOMPARE(link.linkUp(), ok);
    // One copy of the init code per attempt: once on an immediate prompt, twice otherwise.
    QCOMPARE(link.sent(), QVector<QString>(codesSent, "5184072").toList());
    const QStringList messages = rec.only({"Message:"});
    QCOMPARE(messages.first(), QString("Message:Start initialisation."));
    if (ok) {
        QCOMPARE(messages.last(), QString("Message:Initialisation complete."));
    } else {
        QCOMPARE(messages.mid(1),
                 (QStringList{"Message:Prepare close connection.",
                              "Message:Connection closed. Unprocessed cmd: ", "Message:Initialisation error."}));
        // Each failed attempt records a 100 ms pause and then a 1000 ms pause.
        QCOMPARE(rec.only({"Pause:"}), (QStringList{"Pause:100", "Pause:1000", "Pause:100", "Pause:1000"}));
    }
}

void ExchangerTest::workerEndsAfterTwentyOneIdleSeconds()
{
    LinkRecorder rec;
    ScriptedLink link(&rec);
    // Without bringUp the link is not up. The worker records 21 one-second pauses and ends; the
    // pauses are not slept, so wait returns quickly.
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
    // Stopping the worker leaves the link connected.
    QVERIFY(link.StopWorker(20000));
    QVERIFY(link.IsConnected());

    // A SendCommand while the worker is stopped is written once the worker runs again.
    link.SendCommand("AT+TVER=?", 0);
    // The answer is queued before the restart, so the restarted worker writes the pending command
    // and then reads its answer.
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
    // 300 distinct texts, AT+C000=? to AT+C299=?. mid(3,4) gives C000 and so on, matching each
    // answer to its command.
    for (int i = 0; i < 300; ++i) {
        const QString command = QStringLiteral("AT+C%1=?").arg(i % 1000, 3, 10, QLatin1Char('0'));
        commands.append(command);
        link.replyTo(command, {{"+RESP:" + command.mid(3, 4) + ",ok"}});
    }
    link.bringUp();
    link.StartWorker();
    for (int i = 0; i < commands.size(); ++i) {
        link.SendCommand(commands.at(i), 0);
        // Each command completes before the next is sent; the sent list must then equal the
        // commands exactly, with no repeats and no time-outs.
        QVERIFY(rec.waitFor("Ready", i + 1));
    }
    QCOMPARE(link.sent(), commands);
    QCOMPARE(rec.only({"Error:"}), QStringList());
}

// Runs the slots under a QCoreApplication, so no GUI is needed.
QTEST_GUILESS_MAIN(ExchangerTest)
#include "tst_exchanger.moc"
