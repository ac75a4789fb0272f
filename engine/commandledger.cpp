/*
 * Follows one command at a time through the states None, Waiting, Answered, Refused, AwaitDecision
 * and Decided, driven by sent(), answered(), linkDone() and decided() in the order the window
 * reports the link's events. Beside that it keeps whether accepted value writes came after the
 * last accepted store. While a run is open, fail() collects failures, and endRun() hands them back
 * and clears them. Outside a run nothing is collected, so beginRun must come before the commands
 * whose failures should count. describeRunFailures turns such a list into grouped warning text.
 */
#include "engine/commandledger.h"

#include "engine/commandtext.h"
#include "link/commandmask.h"

namespace
{

// "AT+ABCD=..." -> "+ABCD"; empty for anything else.
QString commandName(const QString& command)
{
    if (!command.startsWith(QLatin1String("AT+")))
        return QString();
    // Takes five characters from index 2, so "AT+ABCD=5" gives "+ABCD"; a longer name is cut to
    // its first four letters after '+'.
    return command.mid(2, 5);
}

bool isErrorAnswer(const commandtext::Answer& answer)
{
    // Field 1 is the second field, so a valid answer with a single field is never an error.
    return answer.valid && answer.fields.size() > 1 && answer.fields.at(1).startsWith(QLatin1String("ERROR"));
}

} // namespace

void CommandLedger::reset()
{
    current = Current();
    writesSinceStore = false;
    // Also drops any run, so failures of the previous connection never reach a later result.
    abandonRun();
}

bool CommandLedger::isStore(const QString& command)
{
    return command.startsWith(QLatin1String("AT+SAVE="));
}

bool CommandLedger::isValueWrite(const QString& command)
{
    // A write carries the password and then its fields ("AT+ABCD=pwd,5,"); an action (a reboot, a factory
    // reset) carries the password alone and leaves nothing to store.
    const int equals = command.indexOf(QLatin1Char('='));
    // For "AT+ABCD=pwd,5," '=' is at 7 and a ',' follows it, so this is true; for "AT+ABCD=pwd" no
    // ',' follows and it is false.
    const bool carriesFields = equals > 0 && command.indexOf(QLatin1Char(','), equals) > 0;
    // Reads ending in "=?", stores and "AT+SDAD=" commands are excluded even when they carry
    // fields.
    return command.startsWith(QLatin1String("AT+")) && !command.endsWith(QLatin1String("=?")) && !isStore(command) &&
           !command.startsWith(QLatin1String("AT+SDAD=")) && carriesFields;
}

void CommandLedger::sent(const QString& command)
{
    // The previous command is overwritten, linkDone included, and no outcome is recorded for it.
    current = Current();
    current.command = command;
    current.state = State::Waiting;
}

bool CommandLedger::answered(const QString& line, bool asksUser)
{
    // Only the first matching answer counts; late or repeated answers are rejected.
    if (current.state != State::Waiting)
        return false;
    const commandtext::Answer answer = commandtext::parseAnswer(line);
    // Lines for another command leave the state as it is and return false.
    if (!answer.valid || answer.key != commandName(current.command))
        return false;
    if (isErrorAnswer(answer)) {
        // When the user is asked, nothing is recorded yet: decided() records according to the
        // choice.
        current.state = asksUser ? State::AwaitDecision : State::Refused;
        if (!asksUser)
            fail(current.command, Outcome::Refused);
        return true;
    }
    current.state = State::Answered;
    // A store clears the flag, a value write sets it, and reads and actions leave it alone.
    if (isStore(current.command))
        writesSinceStore = false;
    else if (isValueWrite(current.command))
        writesSinceStore = true;
    return true;
}

void CommandLedger::linkDone()
{
    if (current.state == State::None)
        return;
    // Still Waiting means no answer came: it is recorded as TimedOut and counted as decided, so
    // runCanEnd sees it as finished.
    if (current.state == State::Waiting) {
        fail(current.command, Outcome::TimedOut);
        current.state = State::Decided;
    }
    current.linkDone = true;
}

void CommandLedger::decided(Decision decision, const QStringList& notSent)
{
    // A decision with no refusal open is ignored.
    if (current.state != State::AwaitDecision)
        return;
    switch (decision) {
    case Decision::Retry:
        // Retry records nothing; the resend's own sent() starts a fresh entry.
        break; // the command is queued again; its next answer decides
    case Decision::Ignore:
        fail(current.command, Outcome::Ignored);
        break;
    case Decision::Cancel:
        fail(current.command, Outcome::Refused);
        // The refused command is recorded first and the dropped commands after it, in the order
        // given.
        for (const QString& command : notSent)
            fail(command, Outcome::NotSent);
        break;
    }
    current.state = State::Decided;
}

QString CommandLedger::commandUnderWay() const
{
    // Once the link is done, the command is no longer under way, even while a decision is awaited.
    if (current.state == State::None || current.linkDone)
        return QString();
    return current.command;
}

void CommandLedger::beginRun(const QString& doneMessage, const QString& failureHeading)
{
    // A run that is joined keeps its earlier failures; only a fresh run starts empty.
    if (!inRun)
        runFailures.clear();
    inRun = true;
    // A run joined by another keeps the words of the one that says more.
    if (!doneMessage.isEmpty() || runFailureHeading.isEmpty()) {
        runDoneMessage = doneMessage;
        runFailureHeading = failureHeading;
    }
}

bool CommandLedger::runCanEnd(bool queueEmpty) const
{
    if (!inRun || !queueEmpty)
        return false;
    // AwaitDecision always blocks; Waiting, Answered and Refused wait for the link to be done.
    switch (current.state) {
    case State::None:
    case State::Decided:
        return true;
    case State::AwaitDecision:
        return false;
    case State::Waiting:
    case State::Answered:
    case State::Refused:
        return current.linkDone;
    }
    return false;
}

CommandLedger::RunResult CommandLedger::endRun()
{
    // Copied before abandonRun clears the fields.
    RunResult result{runDoneMessage, runFailureHeading, runFailures};
    abandonRun();
    return result;
}

void CommandLedger::abandonRun()
{
    inRun = false;
    runDoneMessage.clear();
    runFailureHeading.clear();
    runFailures.clear();
}

void CommandLedger::fail(const QString& command, Outcome outcome)
{
    // Failures outside a run are dropped.
    if (inRun)
        runFailures.append({command, outcome});
}

QString describeRunFailures(const QString& heading, const QList<CommandLedger::Failure>& failures,
                            const QStringList& outcomeHeadings)
{
    QString text = heading;
    // This fixed order decides the groups in the text; within a group, commands keep the order of
    // the list.
    const CommandLedger::Outcome order[] = {CommandLedger::Outcome::Refused, CommandLedger::Outcome::TimedOut,
                                            CommandLedger::Outcome::Ignored, CommandLedger::Outcome::NotSent};
    for (CommandLedger::Outcome outcome : order) {
        QStringList commands;
        for (const CommandLedger::Failure& failure : failures) {
            if (failure.outcome == outcome)
                commands << maskCommandPassword(failure.command);
        }
        if (commands.isEmpty())
            continue;
        // Headings are looked up by the Outcome's integer value, and value() gives an empty
        // heading when the list is short. Empty groups are skipped, so an empty failure list
        // returns the heading alone.
        text += QLatin1Char('\n') + outcomeHeadings.value(int(outcome)) + QLatin1Char('\n') +
                commands.join(QLatin1Char('\n'));
    }
    return text;
}
