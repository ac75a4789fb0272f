// The command ledger: what became of each command of a run, the command still under way, and whether
// values were written since the last store.

#include "engine/commandledger.h"

#include <QtTest>

namespace
{

// One event: "send:<command>", "answer:<line>", "ask:<line>" (an answer the user is asked about),
// "done" (CommandReady), "retry", "ignore", "cancel:<not sent>;<not sent>".
void play(CommandLedger& ledger, const QStringList& events)
{
    // Each event is split at its first colon. Because section without an end takes every later
    // field, an answer keeps its own colons: "answer:+RESP:ABCD,5" passes "+RESP:ABCD,5". Events
    // without a colon pass an empty argument.
    for (const QString& event : events) {
        const QString argument = event.section(QLatin1Char(':'), 1);
        // Events that carry an argument are matched by prefix, and the bare ones ("done", "retry",
        // "ignore") are matched exactly.
        if (event.startsWith(QLatin1String("send:")))
            ledger.sent(argument);
        else if (event.startsWith(QLatin1String("answer:")))
            ledger.answered(argument, false);
        else if (event.startsWith(QLatin1String("ask:")))
            ledger.answered(argument, true);
        else if (event == QLatin1String("done"))
            ledger.linkDone();
        else if (event == QLatin1String("retry"))
            ledger.decided(CommandLedger::Decision::Retry);
        else if (event == QLatin1String("ignore"))
            ledger.decided(CommandLedger::Decision::Ignore);
        else if (event.startsWith(QLatin1String("cancel:")))
            ledger.decided(CommandLedger::Decision::Cancel, argument.split(QLatin1Char(';'), Qt::SkipEmptyParts));
        else
            QFAIL(qPrintable(QStringLiteral("unknown event ") + event));
    }
}

// Turns an outcome into the words used in the expected failure columns, such as "timed out". Any
// value outside the four enumerators yields an empty string.
QString outcomeName(CommandLedger::Outcome outcome)
{
    switch (outcome) {
    case CommandLedger::Outcome::Refused:
        return QStringLiteral("refused");
    case CommandLedger::Outcome::TimedOut:
        return QStringLiteral("timed out");
    case CommandLedger::Outcome::Ignored:
        return QStringLiteral("ignored");
    case CommandLedger::Outcome::NotSent:
        return QStringLiteral("not sent");
    }
    return QString();
}

} // namespace

class TestCommandLedger : public QObject
{
    Q_OBJECT
private slots:
    void runOutcomes_data();
    void runOutcomes();
    void runEndsOnlyWhenTheLastCommandIsSettled_data();
    void runEndsOnlyWhenTheLastCommandIsSettled();
    void unsavedWrites_data();
    void unsavedWrites();
    void commandUnderWay();
    void failuresOutsideARunAreNotKept();
    void failureTextGroupsAndMasks();
};

// Each row plays one run and lists the failures that endRun must report, in order.
void TestCommandLedger::runOutcomes_data()
{
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("failures"); // "outcome command"

    QTest::newRow("all answered") << QStringList{"send:AT+ABCD=1,5", "answer:+RESP:ABCD,5",  "done",
                                                 "send:AT+SAVE=1",   "answer:+RESP:SAVE,OK", "done"}
                                  << QStringList{};
    QTest::newRow("store refused") << QStringList{"send:AT+SAVE=1", "answer:+RESP:SAVE,ERROR,STORAGE", "done"}
                                   << QStringList{"refused AT+SAVE=1"};
    // An ERROR answer counts as a refusal whether or not a reason follows it.
    QTest::newRow("ERROR without a reason")
        << QStringList{"send:AT+SAVE=1", "answer:+RESP:SAVE,ERROR", "done"} << QStringList{"refused AT+SAVE=1"};
    // A command whose link finishes with no matching answer is reported as timed out.
    QTest::newRow("store timed out") << QStringList{"send:AT+SAVE=1", "done"} << QStringList{"timed out AT+SAVE=1"};
    QTest::newRow("answer of another command is no answer")
        << QStringList{"send:AT+SAVE=1", "answer:+RESP:TVER,1.0", "done"} << QStringList{"timed out AT+SAVE=1"};
    QTest::newRow("refused, user ignores")
        << QStringList{"send:AT+PSWD=0,9", "ask:+RESP:PSWD,ERROR,ERROR_PASSWORD", "done", "ignore"}
        << QStringList{"ignored AT+PSWD=0,9"};
    // Ignore may come before or after linkDone; either order ends in the same "ignored" failure.
    QTest::newRow("decision before the link is done")
        << QStringList{"send:AT+PSWD=0,9", "ask:+RESP:PSWD,ERROR,ERROR_PASSWORD", "ignore", "done"}
        << QStringList{"ignored AT+PSWD=0,9"};
    // Retry drops the refusal, and the resent command's answer then leaves the run with no
    // failures.
    QTest::newRow("refused, retried, then answered") << QStringList{"send:AT+PSWD=0,9",
                                                                    "ask:+RESP:PSWD,ERROR,ERROR_PASSWORD",
                                                                    "retry",
                                                                    "done",
                                                                    "send:AT+PSWD=0,9",
                                                                    "answer:+RESP:PSWD,9",
                                                                    "done"}
                                                     << QStringList{};
    // Cancel keeps the refusal of the asked command and appends each command that was never sent,
    // in the order given.
    QTest::newRow("refused, user cancels")
        << QStringList{"send:AT+PSWD=0,9", "ask:+RESP:PSWD,ERROR,ERROR_PASSWORD", "cancel:AT+NETR=1,1;AT+SAVE=1",
                       "done"}
        << QStringList{"refused AT+PSWD=0,9", "not sent AT+NETR=1,1", "not sent AT+SAVE=1"};
}

// The run's texts from beginRun must come back unchanged in the result, and endRun must leave no
// run active.
void TestCommandLedger::runOutcomes()
{
    QFETCH(QStringList, events);
    QFETCH(QStringList, failures);
    CommandLedger ledger;
    ledger.beginRun(QStringLiteral("done"), QStringLiteral("failed"));
    play(ledger, events);
    QVERIFY(ledger.runCanEnd(true));
    const CommandLedger::RunResult result = ledger.endRun();
    QStringList got;
    for (const CommandLedger::Failure& f : result.failures)
        got << outcomeName(f.outcome) + QLatin1Char(' ') + f.command;
    QCOMPARE(got, failures);
    QCOMPARE(result.doneMessage, QStringLiteral("done"));
    QCOMPARE(result.failureHeading, QStringLiteral("failed"));
    QVERIFY(!ledger.runActive());
}

void TestCommandLedger::runEndsOnlyWhenTheLastCommandIsSettled_data()
{
    QTest::addColumn<QStringList>("events");
    // queueEmpty is passed to runCanEnd and tells the ledger whether commands are still waiting to
    // be sent.
    QTest::addColumn<bool>("queueEmpty");
    QTest::addColumn<bool>("canEnd");

    QTest::newRow("nothing sent") << QStringList{} << true << true;
    // Even with the last command settled, commands still queued keep the run open.
    QTest::newRow("commands still queued")
        << QStringList{"send:AT+ABCD=1,1", "answer:+RESP:ABCD,1", "done"} << false << false;
    // An answer alone does not settle a command until its link is done, because more rows may
    // still follow.
    QTest::newRow("answer not yet done") << QStringList{"send:AT+ABCD=1,1", "answer:+RESP:ABCD,1"} << true << false;
    QTest::newRow("waiting for the answer") << QStringList{"send:AT+ABCD=1,1"} << true << false;
    // A command the user is asked about stays open until a decision arrives, even after linkDone.
    QTest::newRow("waiting for the user")
        << QStringList{"send:AT+ABCD=1,1", "ask:+RESP:ABCD,ERROR,ERROR_COMMAND", "done"} << true << false;
    QTest::newRow("ignored after the link was done")
        << QStringList{"send:AT+ABCD=1,1", "ask:+RESP:ABCD,ERROR,ERROR_COMMAND", "done", "ignore"} << true << true;
}

void TestCommandLedger::runEndsOnlyWhenTheLastCommandIsSettled()
{
    QFETCH(QStringList, events);
    QFETCH(bool, queueEmpty);
    QFETCH(bool, canEnd);
    CommandLedger ledger;
    ledger.beginRun(QStringLiteral("done"), QStringLiteral("failed"));
    play(ledger, events);
    QCOMPARE(ledger.runCanEnd(queueEmpty), canEnd);
}

// Only a write that was answered marks values as unsaved: reads, refused writes and the sensor
// report switch do not. An answered AT+SAVE clears the mark, while a refused store leaves it set.
// The FRST action neither sets nor clears it.
void TestCommandLedger::unsavedWrites_data()
{
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<bool>("unsaved");

    QTest::newRow("reads only") << QStringList{"send:AT+ABCD=?", "answer:+RESP:ABCD,1", "done"} << false;
    QTest::newRow("write answered") << QStringList{"send:AT+ABCD=1,5,", "answer:+RESP:ABCD,5", "done"} << true;
    QTest::newRow("write refused") << QStringList{"send:AT+ABCD=1,5,", "answer:+RESP:ABCD,ERROR,FORMAT", "done"}
                                   << false;
    QTest::newRow("write, then store") << QStringList{"send:AT+ABCD=1,5,", "answer:+RESP:ABCD,5",  "done",
                                                      "send:AT+SAVE=1",    "answer:+RESP:SAVE,OK", "done"}
                                       << false;
    QTest::newRow("write, then store refused") << QStringList{"send:AT+ABCD=1,5,",
                                                              "answer:+RESP:ABCD,5",
                                                              "done",
                                                              "send:AT+SAVE=1",
                                                              "answer:+RESP:SAVE,ERROR,STORAGE",
                                                              "done"}
                                               << true;
    QTest::newRow("action with the password alone")
        << QStringList{"send:AT+FRST=1", "answer:+RESP:FRST,OK", "done"} << false;
    QTest::newRow("action after a write") << QStringList{"send:AT+ABCD=1,5,", "answer:+RESP:ABCD,5",  "done",
                                                         "send:AT+FRST=1",    "answer:+RESP:FRST,OK", "done"}
                                          << true;
    QTest::newRow("sensor report switch")
        << QStringList{"send:AT+SDAD=1,,5,,,,,,", "answer:+RESP:SDAD,,5", "done"} << false;
}

void TestCommandLedger::unsavedWrites()
{
    QFETCH(QStringList, events);
    QFETCH(bool, unsaved);
    CommandLedger ledger;
    // No run is begun here, so the unsaved state is tracked outside runs as well. reset() must
    // then clear it.
    play(ledger, events);
    QCOMPARE(ledger.unsavedWrites(), unsaved);
    ledger.reset();
    QVERIFY(!ledger.unsavedWrites());
}

// The command stays under way from sent() until linkDone(), not just until its first answer.
void TestCommandLedger::commandUnderWay()
{
    CommandLedger ledger;
    QVERIFY(ledger.commandUnderWay().isEmpty());
    ledger.sent(QStringLiteral("AT+ABCD=?"));
    QCOMPARE(ledger.commandUnderWay(), QStringLiteral("AT+ABCD=?"));
    ledger.answered(QStringLiteral("+RESP:ABCD,1"), false);
    QCOMPARE(ledger.commandUnderWay(), QStringLiteral("AT+ABCD=?")); // rows may still follow
    ledger.linkDone();
    QVERIFY(ledger.commandUnderWay().isEmpty());
}

void TestCommandLedger::failuresOutsideARunAreNotKept()
{
    CommandLedger ledger;
    // This timeout happens before beginRun, so the run that follows must not report it.
    play(ledger, {"send:AT+SAVE=1", "done"});
    ledger.beginRun(QStringLiteral("done"), QStringLiteral("failed"));
    play(ledger, {"send:AT+SAVE=1", "answer:+RESP:SAVE,OK", "done"});
    QVERIFY(ledger.endRun().failures.isEmpty());
    // An abandoned run reports nothing later.
    ledger.beginRun(QStringLiteral("done"), QStringLiteral("failed"));
    play(ledger, {"send:AT+SAVE=1", "done"});
    ledger.abandonRun();
    // After abandonRun there is no active run, so runCanEnd is false even with an empty queue.
    // This differs from the "nothing sent" case inside an active run.
    QVERIFY(!ledger.runCanEnd(true));
}

void TestCommandLedger::failureTextGroupsAndMasks()
{
    // Failures are grouped by outcome in the order of the labels given, so Refused comes before No
    // answer even though a timeout is listed first. Groups without failures get no label, the
    // order within a group is kept, and the first value after "=" is masked: AT+SAVE=7395 becomes
    // AT+SAVE=****.
    const QList<CommandLedger::Failure> failures{{"AT+SAVE=7395", CommandLedger::Outcome::TimedOut},
                                                 {"AT+ABCD=7395,1,", CommandLedger::Outcome::Refused},
                                                 {"AT+EFGH=7395,2", CommandLedger::Outcome::TimedOut}};
    QCOMPARE(describeRunFailures("Heading", failures, {"Refused:", "No answer:", "Ignored:", "Not sent:"}),
             QStringLiteral("Heading\nRefused:\nAT+ABCD=****,1,\nNo answer:\nAT+SAVE=****\nAT+EFGH=****,2"));
}

QTEST_GUILESS_MAIN(TestCommandLedger)
#include "tst_commandledger.moc"
