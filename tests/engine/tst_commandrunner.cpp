// The command runner on its own: the order in which queued work leaves, merged reads, and the outcome
// of every command of a run. The link is two plain functions here: what was sent is recorded and the
// test plays the link's reports (answer, CommandReady) itself.
#include "engine/commandrunner.h"

#include <QSignalSpy>
#include <QtTest>

// Lets RunOutcome travel in a QVariant, so value<RunOutcome>() can read the spy's recorded
// arguments. The registration in initTestCase lets QSignalSpy record it at all.
Q_DECLARE_METATYPE(RunOutcome)

namespace
{

// Stands in for the link. Sends are recorded, and the test itself plays each answer and
// CommandReady.
class Harness
{
public:
    Harness()
    {
        // The expected store commands carry this password, for example a bare "+SAVE" turns into
        // "AT+SAVE=7395".
        runner.setDevicePassword(QStringLiteral("7395"));
        // The first callback records the text, ignores the time-out and marks the link busy. The
        // second reports the link ready while it is not busy. The third always returns true.
        runner.setLink(
            [this](const QString& text, int) {
                sent.append(text);
                busy = true;
            },
            [this] { return !busy; }, [] { return true; });
    }
    // The four letters after "AT+" of the last text sent, for example "AT+ABCD=?" gives "ABCD". It
    // is empty before anything is sent.
    QString name() const { return sent.isEmpty() ? QString() : sent.last().mid(3, 4); }
    // Builds an answer to the last command, such as "+RESP:ABCD,1".
    void answer(const QString& fields) { runner.answer(QStringLiteral("+RESP:") + name() + QLatin1Char(',') + fields); }
    void ready()
    {
        // Busy is cleared before commandReady, so the runner finds the link free when it tries to
        // send the next command.
        busy = false;
        runner.commandReady();
    }

    CommandRunner runner;
    QStringList sent;
    bool busy = false;
};

} // namespace

class TestCommandRunner : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<RunOutcome>(); }

    void queueOrder_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("ordered");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("bare names first, reads of one command merged")
            << QStringList{"+ABCD", "+EFGH,p1", "+EFGH,p2", "none", "+IJKL"} << false
            << QStringList{"AT+ABCD=?", "AT+IJKL=?", "AT+EFGH=?"};
        // Outside an ordered run, a bare name behind a full command at the head leaves first.
        QTest::newRow("a bare name goes before a full command at the head")
            << QStringList{"AT+ABCD=7395,1,", "+EFGH"} << false << QStringList{"AT+EFGH=?", "AT+ABCD=7395,1,"};
        QTest::newRow("ordered run: the store command at the head goes first")
            << QStringList{"AT+SAVE=7395", "+ABCD"} << true << QStringList{"AT+SAVE=7395", "AT+ABCD=?"};
        QTest::newRow("ordered run: a read spec at the head lets a bare name pass")
            << QStringList{"+ABCD,p1", "+EFGH"} << true << QStringList{"AT+EFGH=?", "AT+ABCD=?"};
        QTest::newRow("+SAVE picked from behind is the store command")
            << QStringList{"+ABCD,p1", "+SAVE"} << false << QStringList{"AT+SAVE=7395", "AT+ABCD=?"};
        QTest::newRow("+SAVE at the head of an ordered run is a read")
            << QStringList{"+SAVE", "AT+ABCD=7395,1,"} << true << QStringList{"AT+SAVE=?", "AT+ABCD=7395,1,"};
        // Traced: the head read spec "+ABCD,p1" is sent as a query. "+ABCD,p2" and "+ABCD" behind
        // the write go with it, so only the write is left to send.
        QTest::newRow("a read of a command removes the bare name and read specs of it behind a write")
            << QStringList{"+ABCD,p1", "AT+EFGH=7395,2,", "+ABCD,p2", "+ABCD"} << false
            << QStringList{"AT+ABCD=?", "AT+EFGH=7395,2,"};
        // "none", "+AB" and "xyz,p1" give no command and leave without a send.
        QTest::newRow("entries no command can be made of are dropped")
            << QStringList{"none", "+AB", "xyz,p1", "+ABCD,p1"} << false << QStringList{"AT+ABCD=?"};
    }
    void queueOrder()
    {
        QFETCH(QStringList, entries);
        QFETCH(bool, ordered);
        QFETCH(QStringList, expected);
        Harness h;
        // The run is begun before anything is appended, so every entry of the row belongs to the
        // ordered run.
        if (ordered)
            h.runner.beginOrderedRun(RunOutcome::Save);
        for (const QString& e : entries)
            h.runner.append(e);
        h.runner.kick();
        // Each answer-and-ready cycle lets the next command leave. The guard of 20 stops a runner
        // that keeps the link busy forever.
        for (int guard = 0; h.busy && guard < 20; ++guard) {
            h.answer(QStringLiteral("1"));
            h.ready();
        }
        QCOMPARE(h.sent, expected);
        QVERIFY(h.runner.isIdle());
    }

    void oneCommandAtATime()
    {
        Harness h;
        h.runner.append(QStringLiteral("+ABCD"));
        h.runner.append(QStringLiteral("+EFGH"));
        h.runner.kick();
        h.runner.kick(); // a second kick while the first command is under way sends nothing
        // The watchdog does not send either while the link stays busy.
        h.runner.watchdogTick();
        QCOMPARE(h.sent, QStringList{"AT+ABCD=?"});
    }

    void lostCommandReadyIsRecoveredByTheWatchdog()
    {
        Harness h;
        h.runner.append(QStringLiteral("+ABCD"));
        h.runner.append(QStringLiteral("+EFGH"));
        h.runner.kick();
        h.answer(QStringLiteral("1"));
        h.busy = false; // the link is idle, but its CommandReady never arrives
        // Four ticks with the link idle but no CommandReady are not yet enough to end the command.
        for (int tick = 0; tick < 4; ++tick)
            h.runner.watchdogTick();
        QCOMPARE(h.sent.size(), 1);
        // The fifth tick gives up waiting and sends the next command.
        h.runner.watchdogTick();
        QCOMPARE(h.sent, (QStringList{"AT+ABCD=?", "AT+EFGH=?"}));
    }

    // The link answered and went idle, but its answer and CommandReady are still on their way to this
    // thread when more work is queued: the command is not ended unanswered by that work's kick.
    void kickBeforeTheQueuedAnswerKeepsTheCommand()
    {
        Harness h;
        QSignalSpy ended(&h.runner, &CommandRunner::runEnded);
        h.runner.append(QStringLiteral("+ABCD"));
        h.runner.kick();
        h.busy = false; // idle; the answer is queued, not delivered
        h.runner.append(QStringLiteral("+EFGH"));
        // This kick finds the link idle but must not send over the command whose answer is still
        // coming.
        h.runner.kick();
        QCOMPARE(h.sent, QStringList{"AT+ABCD=?"});
        h.answer(QStringLiteral("1"));
        h.ready();
        QCOMPARE(h.sent, (QStringList{"AT+ABCD=?", "AT+EFGH=?"}));
        h.answer(QStringLiteral("2"));
        h.ready();
        QCOMPARE(ended.count(), 1);
        // The first argument of the one emission is the run's outcome.
        const RunOutcome outcome = ended.first().first().value<RunOutcome>();
        QVERIFY(outcome.succeeded());
        QCOMPARE(outcome.commands.size(), 2);
        // The first command counts as answered, even though a kick came before its answer.
        QCOMPARE(outcome.commands.first().result, CommandOutcome::Answered);
    }

    // Replies per command sent: ok, error (ERROR answer), timeout (no answer), and the three answers to a
    // refusal the user is asked about: retry, ignore (asked after CommandReady came), cancel.
    void runOutcome_data()
    {
        QTest::addColumn<QStringList>("replies");
        QTest::addColumn<QString>("results"); // A answered, R refused, T timed out, I ignored, C cancelled
        QTest::addColumn<bool>("succeeded");
        QTest::addColumn<QStringList>("sent");
        // The three writes every row queues, sent in order unless a row retries or cancels.
        const QStringList three{"AT+AAAA=7395,1,", "AT+BBBB=7395,2,", "AT+SAVE=7395"};
        QTest::newRow("all answered") << QStringList{"ok", "ok", "ok"} << "AAA" << true << three;
        QTest::newRow("store refused") << QStringList{"ok", "ok", "error"} << "AAR" << false << three;
        QTest::newRow("store timed out") << QStringList{"ok", "ok", "timeout"} << "AAT" << false << three;
        QTest::newRow("last command ignored ends the run")
            << QStringList{"ok", "ok", "ignore"} << "AAI" << false << three;
        // Retry sends the first write again, so there are four sends. The outcome still has three
        // entries, all answered.
        QTest::newRow("retry that is answered counts as answered")
            << QStringList{"retry", "ok", "ok", "ok"} << "AAA" << true
            << QStringList{"AT+AAAA=7395,1,", "AT+AAAA=7395,1,", "AT+BBBB=7395,2,", "AT+SAVE=7395"};
        // Cancel on the refused second write ends the run. That write and the unsent store both
        // count as cancelled, so the letters are "ACC".
        QTest::newRow("cancel drops the rest")
            << QStringList{"ok", "cancel"} << "ACC" << false << QStringList{"AT+AAAA=7395,1,", "AT+BBBB=7395,2,"};
    }
    void runOutcome()
    {
        QFETCH(QStringList, replies);
        QFETCH(QString, results);
        QFETCH(bool, succeeded);
        QFETCH(QStringList, sent);
        Harness h;
        QSignalSpy ended(&h.runner, &CommandRunner::runEnded);
        QSignalSpy refused(&h.runner, &CommandRunner::commandRefused);
        h.runner.beginOrderedRun(RunOutcome::Save);
        for (const char* c : {"AT+AAAA=7395,1,", "AT+BBBB=7395,2,", "AT+SAVE=7395"})
            h.runner.append(QString::fromLatin1(c));
        h.runner.kick();
        for (const QString& reply : replies) {
            // Every reply expects a command in flight and the run not yet ended.
            QVERIFY2(h.busy, qPrintable(reply));
            QCOMPARE(ended.count(), 0);
            if (reply == QLatin1String("ok")) {
                h.answer(QStringLiteral("1"));
                h.ready();
            } else if (reply == QLatin1String("error")) {
                // An ERROR answer with a reason other than a password error is refused without any
                // decision.
                h.answer(QStringLiteral("ERROR,VALUE"));
                h.ready();
            } else if (reply == QLatin1String("timeout")) {
                // CommandReady without an answer makes the command time out.
                h.ready();
            } else if (reply == QLatin1String("ignore")) {
                h.answer(QStringLiteral("ERROR_PASSWORD"));
                h.ready(); // the box is still open: nothing leaves, the run does not end yet
                QCOMPARE(refused.count(), 1);
                QCOMPARE(ended.count(), 0);
                // Here the decision comes after CommandReady, so the run ends only with the
                // Ignore.
                h.runner.decide(CommandRunner::Decision::Ignore);
            } else {
                h.answer(QStringLiteral("ERROR_PASSWORD"));
                // For retry and cancel, the decision comes while the command is still in flight,
                // before CommandReady.
                h.runner.decide(reply == QLatin1String("retry") ? CommandRunner::Decision::Retry
                                                                : CommandRunner::Decision::Cancel);
                h.ready();
            }
        }
        QCOMPARE(h.sent, sent);
        QCOMPARE(ended.count(), 1);
        const RunOutcome outcome = ended.first().first().value<RunOutcome>();
        QCOMPARE(outcome.kind, RunOutcome::Save);
        QString got;
        for (const CommandOutcome& c : outcome.commands)
            got += QLatin1Char("ARTIC"[c.result]);
        QCOMPARE(got, results);
        QCOMPARE(outcome.succeeded(), succeeded);
        // Every result but A counts as a failure, for example "ACC" gives 2.
        QCOMPARE(outcome.failures().size(), results.size() - results.count(QLatin1Char('A')));
        QVERIFY(h.runner.isIdle());
        QVERIFY(!h.runner.isOrderedRun());
    }

    void passwordsAreMaskedInOutcomes()
    {
        Harness h;
        QSignalSpy ended(&h.runner, &CommandRunner::runEnded);
        h.runner.beginOrderedRun(RunOutcome::Save);
        h.runner.append(QStringLiteral("AT+SAVE=7395"));
        h.runner.kick();
        // CommandReady without an answer, so the store times out. The outcome shows the password
        // after '=' as stars.
        h.ready();
        QCOMPARE(ended.count(), 1);
        QCOMPARE(ended.first().first().value<RunOutcome>().commands.first().command, QStringLiteral("AT+SAVE=****"));
    }

    void progressFollowsALongRun()
    {
        Harness h;
        QSignalSpy progress(&h.runner, &CommandRunner::progressChanged);
        for (const char* e : {"+AAAA", "+BBBB", "+CCCC", "+DDDD", "+EEEE"})
            h.runner.append(QString::fromLatin1(e));
        h.runner.kick();
        // After the first kick, the first argument is 5 for five entries and the third is true, so
        // the bar is shown.
        QCOMPARE(progress.last().at(0).toInt(), 5);
        QCOMPARE(progress.last().at(2).toBool(), true);
        while (h.busy) {
            h.answer(QStringLiteral("1"));
            h.ready();
        }
        // Once every command is answered, the bar is hidden and the runner's total is back to 0.
        QCOMPARE(progress.last().at(2).toBool(), false);
        QCOMPARE(h.runner.total(), 0);
    }
};

QTEST_GUILESS_MAIN(TestCommandRunner)
#include "tst_commandrunner.moc"
