#pragma once
// What became of the commands the window sent: the one under way on the link, whether values were
// written since the last store, and the outcome of each command of a save or import run.
//
// The link carries one command at a time: a command is sent, its answer may come, then the link says
// it is done with it (CommandReady), with or without an answer. A refused command that asks the user
// (Retry / Ignore / Cancel) stays open until the user has answered. No widgets, no link: the window
// reports the events and asks the ledger.

#include <QList>
#include <QString>
#include <QStringList>

class CommandLedger
{
public:
    enum class Outcome {
        Refused,  // answered with ERROR
        TimedOut, // the link gave up without an answer
        Ignored,  // refused, and the user chose to go on
        NotSent,  // still queued when the user cancelled the run
    };
    struct Failure {
        QString command; // the command as sent (with its password; mask it before showing)
        Outcome outcome;
    };
    enum class Decision { Retry, Ignore, Cancel };

    // A new connection: nothing under way, nothing written.
    void reset();

    // A command left for the link; a command still open is replaced (the link carries only the last).
    void sent(const QString& command);
    // An answer line. True when it answers the command under way; an ERROR in field 1 refuses it, and
    // `asksUser` keeps it open for the user's decision.
    bool answered(const QString& line, bool asksUser);
    // The link is done with the command under way (CommandReady).
    void linkDone();
    // The user's answer about the refused command; `notSent` are the commands a Cancel dropped.
    void decided(Decision decision, const QStringList& notSent = QStringList());

    // The command sent but not yet done by the link, or empty.
    QString commandUnderWay() const;
    // Values were written and accepted since the last accepted "AT+SAVE=" of this connection.
    bool unsavedWrites() const { return writesSinceStore; }
    // A refused command waits for the user's decision.
    bool awaitingDecision() const { return current.state == State::AwaitDecision; }

    // A save or import run starts, or one already running goes on. `doneMessage` is what the window
    // says when every command was answered without ERROR (empty: say nothing then), `failureHeading`
    // heads the list of what failed.
    void beginRun(const QString& doneMessage, const QString& failureHeading);
    bool runActive() const { return inRun; }
    // The run is over when nothing is queued any more and the last command is done and decided.
    bool runCanEnd(bool queueEmpty) const;
    // Ends the run: its done message and its failures, in the order they happened.
    struct RunResult {
        QString doneMessage;
        QString failureHeading;
        QList<Failure> failures;
    };
    RunResult endRun();
    // Drops the run without a result (disconnect).
    void abandonRun();

    // A command that changes a value in the tracker: it carries fields; no read, no store, no sensor-report
    // switch, no action (a command with the password alone).
    static bool isValueWrite(const QString& command);
    static bool isStore(const QString& command);

private:
    enum class State { None, Waiting, Answered, Refused, AwaitDecision, Decided };
    struct Current {
        QString command;
        State state = State::None;
        bool linkDone = false;
    };
    void fail(const QString& command, Outcome outcome);

    Current current;
    bool writesSinceStore = false;
    bool inRun = false;
    QString runDoneMessage;
    QString runFailureHeading;
    QList<Failure> runFailures;
};

// The warning shown at the end of a run that did not go through: a heading and the failed commands,
// grouped by outcome, passwords masked. `texts` are the translated headings, in the order of Outcome.
QString describeRunFailures(const QString& heading, const QList<CommandLedger::Failure>& failures,
                            const QStringList& outcomeHeadings);
