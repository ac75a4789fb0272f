#pragma once
// The command queue and its driver: one list of pending work, one command to the link at a time, reads
// of one command merged into one read, ordered runs for saves and imports, the progress figures, the
// watchdog that restarts a run whose CommandReady was lost, and the outcome of every command of a run.
//
// Entry forms: a full command ("AT+..."), a read spec ("+ABCD,p2"), a bare command name ("+ABCD"), or
// "none" (nothing to read, dropped). Without an ordered run, bare names are read first, in queue order,
// wherever they stand, then the head entry; in an ordered run a full command or a bare name at the head
// goes first. Reading a command removes every other queued read of it.
//
// The runner knows the link only through two functions: one that sends a text with its time-out, and
// one that says whether the link takes a command now. The link's reports come in by calls: answer()
// for an answer line of the command under way, commandReady() for its CommandReady.

#include "engine/commandqueue.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

struct PendingCommand {
    QString text;      // the entry as queued
    int timeoutMs = 0; // the answer time-out; 0 lets the link use its minimum
};

struct CommandOutcome {
    enum Result {
        Answered,  // an answer without ERROR
        Refused,   // an ERROR answer
        TimedOut,  // no answer before the link gave up on it
        Ignored,   // refused, and the user chose to go on
        Cancelled, // never sent, or refused, because the user cancelled the run
    };
    QString command; // the text sent (or queued), password masked
    Result result = Answered;
    QString answer; // the answer line, if one came
};

// A field whose value read back after a run differs from the value written.
struct FieldMismatch {
    QString key;      // "+ABCD,p2"
    QString caption;  // the parameter's description
    QString written;  // the value written
    QString readBack; // the value the tracker answered (empty when it did not answer)
    bool answered = true;
};

// The read-back after a run that wrote: every command written is read again and compared field by field.
struct StoreVerification {
    enum State {
        NotChecked, // off, nothing written, or the run cancelled
        Verified,   // every written field reads back as written ("проверено")
        Mismatched, // see mismatches
    };
    State state = NotChecked;
    int checked = 0;                   // fields compared
    QVector<FieldMismatch> mismatches; // in the order written
    QStringList unreadable;            // written fields the tracker cannot be asked for (never read)
};

struct RunOutcome {
    enum Kind {
        Plain,   // reads, single writes
        Save,    // a save: writes, finalize commands, the store command
        Import,  // a parameter file sent to the tracker
        Compare, // the chosen differences of a comparison, then the store command
    };
    Kind kind = Plain;
    bool cancelled = false;
    QVector<CommandOutcome> commands; // in the order they finished
    // Filled by the session after a save, an import or a comparison's write (the runner leaves it).
    StoreVerification verification;
    // Every command answered without ERROR, and the run not cancelled.
    bool succeeded() const;
    // The commands that were refused, timed out, ignored or cancelled.
    QVector<CommandOutcome> failures() const;
};

class CommandRunner : public QObject
{
    Q_OBJECT
public:
    using SendFunction = std::function<void(const QString& text, int timeoutMs)>;
    // True when the link takes a command now: connected, carrying commands, and idle.
    using ReadyFunction = std::function<bool()>;
    // True when the link carries commands at all (the HID link only while its worker runs).
    using AcceptsFunction = std::function<bool()>;

    explicit CommandRunner(QObject* parent = nullptr);

    void setLink(SendFunction send, ReadyFunction ready, AcceptsFunction accepts);
    // The device password of the store command "AT+SAVE=" that a bare "+SAVE" picked from behind becomes.
    void setDevicePassword(const QString& password);

    void append(const QString& entry, int timeoutMs = 0);
    void prepend(const QString& entry, int timeoutMs = 0);
    // What follows is a save or an import: full commands and bare names at the head go in queue order,
    // and its outcome is reported with that kind.
    void beginOrderedRun(RunOutcome::Kind kind) { beginRun(kind, true); }
    // A run of that kind starts (or the one under way becomes one): its outcome is reported with that
    // kind, and covers the commands from here on. Ordered as above, or with reads first as always.
    void beginRun(RunOutcome::Kind kind, bool orderedRun);
    // Drops everything queued (recorded as cancelled when a run is under way) and ends the run.
    void cancel();
    // Forgets everything, the run included, without reporting (the link went).
    void reset();
    // Drops every queued entry that begins with the prefix.
    void removeQueuedByPrefix(const QString& prefix);

    const QVector<PendingCommand>& pending() const { return queue; }
    bool isIdle() const; // nothing queued, nothing under way, no decision awaited
    bool isOrderedRun() const { return ordered; }
    bool awaitsDecision() const { return decisionPending; }
    // The last full command taken from the head and sent: what Retry sends again.
    PendingCommand lastSent() const { return lastFull; }
    // The command sent and not finished yet (empty when none).
    QString underWay() const { return inFlight.active ? inFlight.text : QString(); }
    // Progress figures of the run: its size so far, and how many entries are left.
    int total() const { return progressTotal; }
    int left() const { return queue.size(); }

    // The driver: sends the next piece of work if the link takes it. Called for each CommandReady, by
    // the watchdog, and after work was queued.
    void kick();
    // The 500 ms watchdog tick: after a send it waits four ticks of an idle link, then kicks.
    void watchdogTick();

    // The link's reports about the command under way.
    void answer(const QString& line);
    void commandReady();

    // The answer to commandRefused.
    enum class Decision { Retry, Ignore, Cancel };
    void decide(Decision decision);

signals:
    void commandSent(const QString& maskedText);
    // An answer asks the user (wrong password, unknown command, no permission): the runner waits for
    // decide() before it sends anything else.
    void commandRefused(const QString& maskedCommand, const QString& answerLine);
    // One command of a run finished (text unmasked, for the caller's own bookkeeping).
    void commandFinished(const QString& text, CommandOutcome::Result result, const QString& answerLine);
    void progressChanged(int total, int done, bool visible);
    void runEnded(const RunOutcome& outcome);

private:
    struct InFlight {
        bool active = false;
        QString text;
        int timeoutMs = 0;
        bool fullCommand = false;
        bool answered = false;
        bool linkDone = false; // its CommandReady came (or the link went idle without one)
        bool retried = false;  // the user chose Retry: the command is queued again, not recorded
        CommandOutcome::Result result = CommandOutcome::TimedOut;
        QString answerLine;
    };

    int nextBareIndex() const;
    void finishInFlight();
    void record(const QString& text, CommandOutcome::Result result, const QString& answerLine);
    void endRunIfDone();
    void updateProgress();
    // The progress figures after the queue changed, without telling anyone yet.
    commandqueue::Progress advanceProgress();

    QVector<PendingCommand> queue;
    InFlight inFlight;
    PendingCommand lastFull;
    bool ordered = false;
    bool runActive = false;
    RunOutcome run;
    bool decisionPending = false;
    int sendDelayTicks = 0;
    int progressTotal = 0; // 0 while no progress is shown
    int progressLeft = 0;  // queue length right after the previous kick took its work
    QString devicePassword;
    SendFunction send;
    ReadyFunction ready;
    AcceptsFunction accepts;
};
