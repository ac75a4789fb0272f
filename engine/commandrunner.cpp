/*
 * Holds the queue, the single command in flight and the outcome of the current run. kick() is the
 * only place that sends; it is called after work is queued, from commandReady(), from decide() and
 * from watchdogTick(). A send fills inFlight, answer() sets its result, and commandReady() or an
 * idle link marks it done. finishInFlight() then records it and may end the run. A refusal that
 * asks the user stops every send until decide(). runEnded is emitted once the queue is empty,
 * nothing is in flight and no decision is pending.
 */
#include "engine/commandrunner.h"

#include "engine/commandqueue.h"
#include "engine/commandtext.h"
#include "link/commandmask.h"

#include <QDebug>

#include <algorithm>

namespace
{

const QLatin1String noneEntry("none");

bool isFullCommand(const QString& entry)
{
    return entry.startsWith(QLatin1String("AT+"));
}

// "AT+ABCD=?" and "AT+ABCD=7395,1," -> "+ABCD"
QString sentCommandName(const QString& text)
{
    // Five characters from index 2, as in "AT+ABCD=?" giving "+ABCD"; the prefix is not checked.
    return text.mid(2, 5);
}

} // namespace

bool RunOutcome::succeeded() const
{
    // A cancelled run fails even when every recorded command was answered.
    if (cancelled)
        return false;
    for (const CommandOutcome& c : commands) {
        if (c.result != CommandOutcome::Answered)
            return false;
    }
    return true;
}

QVector<CommandOutcome> RunOutcome::failures() const
{
    QVector<CommandOutcome> result;
    for (const CommandOutcome& c : commands) {
        if (c.result != CommandOutcome::Answered)
            result.append(c);
    }
    return result;
}

CommandRunner::CommandRunner(QObject* parent) : QObject(parent) {}

void CommandRunner::setLink(SendFunction sendFunction, ReadyFunction readyFunction, AcceptsFunction acceptsFunction)
{
    // Without send, kick() never sends. Without accepts, the link counts as accepting; without
    // ready, kick() treats the link as ready, but the watchdog never kicks.
    send = std::move(sendFunction);
    ready = std::move(readyFunction);
    accepts = std::move(acceptsFunction);
}

void CommandRunner::setDevicePassword(const QString& password)
{
    devicePassword = password;
}

void CommandRunner::append(const QString& entry, int timeoutMs)
{
    // Queuing does not kick; the caller kicks afterwards.
    queue.append({entry, timeoutMs});
}

void CommandRunner::prepend(const QString& entry, int timeoutMs)
{
    queue.prepend({entry, timeoutMs});
}

void CommandRunner::beginRun(RunOutcome::Kind kind, bool orderedRun)
{
    // Only switched on here; endRunIfDone and reset switch it off, so joining unordered keeps an
    // ordered run ordered.
    if (orderedRun)
        ordered = true;
    // The reads finished before a save joined the run are no part of the save's outcome.
    if (run.kind == RunOutcome::Plain && kind != RunOutcome::Plain)
        run.commands.clear();
    runActive = true;
    // The kind only rises, in the order Plain, Save, Import, Compare; a Save joined as Plain stays
    // Save.
    if (kind > run.kind)
        run.kind = kind;
}

bool CommandRunner::isIdle() const
{
    return queue.isEmpty() && !inFlight.active && !decisionPending;
}

void CommandRunner::cancel()
{
    if (runActive) {
        // Every queued entry except "none" is recorded as Cancelled, but only while a run is
        // active.
        for (const PendingCommand& entry : qAsConst(queue)) {
            if (entry.text != noneEntry)
                record(entry.text, CommandOutcome::Cancelled, QString());
        }
        run.cancelled = true;
    }
    queue.clear();
    // With the queue empty, the bar is hidden and its total reset; the run ends now unless a
    // command is still in flight or a decision is pending.
    updateProgress();
    endRunIfDone();
}

void CommandRunner::reset()
{
    queue.clear();
    inFlight = InFlight();
    decisionPending = false;
    ordered = false;
    runActive = false;
    run = RunOutcome();
    progressTotal = 0;
    progressLeft = 0;
    // The bar is hidden, but runEnded is never emitted.
    emit progressChanged(0, 0, false);
}

int CommandRunner::nextBareIndex() const
{
    if (queue.isEmpty())
        return -1;
    const QString& head = queue.first().text;
    if (ordered && (isFullCommand(head) || !head.contains(QLatin1Char(','))))
        return -1;
    for (int i = 0; i < queue.size(); ++i) {
        if (commandqueue::isBareEntry(queue.at(i).text))
            return i;
    }
    return -1;
}

void CommandRunner::removeQueuedByPrefix(const QString& prefix)
{
    // One pass: reads are dropped by their command for every read sent, over the whole queue.
    const auto kept = std::remove_if(queue.begin(), queue.end(),
                                     [&prefix](const PendingCommand& entry) { return entry.text.startsWith(prefix); });
    queue.erase(kept, queue.end());
}

commandqueue::Progress CommandRunner::advanceProgress()
{
    commandqueue::Progress bar;
    bar.total = progressTotal;
    bar.left = progressLeft;
    bar = commandqueue::advanceProgress(bar, queue.size());
    progressTotal = bar.total;
    // An empty queue resets the total, so the next batch again needs at least 3 entries to show a
    // bar.
    if (queue.isEmpty()) {
        progressTotal = 0;
        bar.visible = false;
    }
    return bar;
}

void CommandRunner::updateProgress()
{
    const commandqueue::Progress bar = advanceProgress();
    emit progressChanged(bar.total, bar.done, bar.visible);
}

void CommandRunner::kick()
{
    // Queued work stays until the link takes commands again.
    if (!send || (accepts && !accepts()))
        return;
    if (decisionPending)
        return;
    if (inFlight.active) {
        // An idle link whose CommandReady never came: the command is over, answered or not. Only once
        // the watchdog has seen it idle for its ticks: a link goes idle before its answer and CommandReady,
        // queued to this thread, arrive, so a kick for newly queued work must not end the command.
        if (!inFlight.linkDone && ready && ready() && sendDelayTicks <= 0)
            inFlight.linkDone = true;
        if (!inFlight.linkDone)
            return;
        finishInFlight();
    }
    if (queue.isEmpty()) {
        updateProgress();
        progressLeft = 0;
        endRunIfDone();
        return;
    }
    // A busy link is left to its CommandReady or to the watchdog.
    if (ready && !ready())
        return;

    for (;;) {
        // Recomputed on each pass, so entries dropped in earlier passes count as done.
        const commandqueue::Progress bar = advanceProgress();
        if (queue.isEmpty()) {
            emit progressChanged(bar.total, bar.done, bar.visible);
            progressLeft = 0;
            endRunIfDone();
            return;
        }
        const int index = nextBareIndex();
        const int at = index < 0 ? 0 : index;
        const PendingCommand entry = queue.at(at);
        if (entry.text == noneEntry) {
            queue.removeAt(at);
            progressLeft = queue.size();
            continue;
        }
        QString text;
        bool fullCommand = false;
        if (index < 0 && isFullCommand(entry.text)) {
            queue.removeAt(at);
            text = entry.text;
            fullCommand = true;
        } else {
            // A read: the head's read spec (or bare name in an ordered run), or a bare name from behind.
            const QString name = index < 0 ? entry.text.section(QLatin1Char(','), 0, 0) : entry.text;
            if (!commandtext::isCommandName(name)) {
                queue.removeAt(at);
                progressLeft = queue.size();
                qDebug() << "Dropped queue entry without a command:" << maskCommandPassword(entry.text);
                continue;
            }
            removeQueuedByPrefix(name);
            if (index >= 0 && name == QLatin1String("+SAVE"))
                text = commandtext::storeCommand(devicePassword);
            else
                text = commandtext::readCommand(name);
            // The entry and its merged reads have already gone; the loop tries the next one.
            if (text.isEmpty()) {
                progressLeft = queue.size();
                continue;
            }
        }
        progressLeft = queue.size();

        sendDelayTicks = 4;
        // Any send makes a run active, so even a plain read is recorded and ends with runEnded as
        // Plain.
        runActive = true;
        inFlight = InFlight();
        inFlight.active = true;
        inFlight.text = text;
        inFlight.timeoutMs = entry.timeoutMs;
        // Only full commands taken from the head become what lastSent() returns.
        if (fullCommand)
            lastFull = {text, entry.timeoutMs};
        const QString masked = maskCommandPassword(text);
        qDebug() << "Send command" << masked;
        emit commandSent(masked);
        send(text, entry.timeoutMs);
        // The progress follows once the command is on its way, so showing it overlaps the tracker's answer.
        emit progressChanged(bar.total, bar.done, bar.visible);
        return;
    }
}

void CommandRunner::watchdogTick()
{
    if (queue.isEmpty() && !inFlight.active)
        return;
    // Ticks count down only while the link is idle.
    if (!ready || !ready())
        return;
    if (sendDelayTicks > 0) {
        --sendDelayTicks;
        return;
    }
    kick();
}

void CommandRunner::answer(const QString& line)
{
    // Only the first matching answer counts.
    if (!inFlight.active || inFlight.answered)
        return;
    const QString clean = commandtext::withoutLineEnd(line);
    const commandtext::Answer parsed = commandtext::parseAnswer(clean);
    if (!parsed.valid || parsed.key != sentCommandName(inFlight.text))
        return;
    inFlight.answered = true;
    inFlight.answerLine = clean;
    const bool error = parsed.fields.size() > 1 && parsed.fields.at(1).startsWith(QLatin1String("ERROR"));
    // An answer that asks the user is Refused even without ERROR.
    inFlight.result =
        error || commandtext::needsUserDecision(clean) ? CommandOutcome::Refused : CommandOutcome::Answered;
    if (commandtext::needsUserDecision(clean)) {
        decisionPending = true;
        emit commandRefused(maskCommandPassword(inFlight.text), clean);
    }
}

void CommandRunner::commandReady()
{
    if (inFlight.active) {
        // While a decision is pending, the command stays in flight until decide() finishes it.
        inFlight.linkDone = true;
        if (!decisionPending)
            finishInFlight();
    }
    // Kicks even with nothing in flight, so each CommandReady drives the queue.
    kick();
}

void CommandRunner::decide(Decision decision)
{
    if (!decisionPending)
        return;
    decisionPending = false;
    switch (decision) {
    case Decision::Retry:
        // Marked retried so finishInFlight records nothing; the same text and time-out go back to
        // the head of the queue.
        inFlight.retried = true;
        queue.prepend({inFlight.text, inFlight.timeoutMs});
        break;
    case Decision::Ignore:
        inFlight.result = CommandOutcome::Ignored;
        break;
    case Decision::Cancel:
        inFlight.result = CommandOutcome::Cancelled;
        // Finishing first records the refused command as Cancelled before cancel() records the
        // queued entries after it.
        if (inFlight.linkDone)
            finishInFlight();
        cancel();
        break;
    }
    // The refused command's CommandReady may have come meanwhile: go on at once, not after the idle delay.
    sendDelayTicks = 0;
    if (inFlight.active && inFlight.linkDone)
        finishInFlight();
    kick();
}

void CommandRunner::finishInFlight()
{
    if (!inFlight.active)
        return;
    // Copied and cleared before recording, so endRunIfDone sees nothing in flight.
    const InFlight done = inFlight;
    inFlight = InFlight();
    if (!done.retried)
        record(done.text, done.result, done.answerLine);
    endRunIfDone();
}

void CommandRunner::record(const QString& text, CommandOutcome::Result result, const QString& answerLine)
{
    // The run keeps the masked text, while the signal carries the text unmasked.
    if (runActive)
        run.commands.append({maskCommandPassword(text), result, answerLine});
    emit commandFinished(text, result, answerLine);
}

void CommandRunner::endRunIfDone()
{
    if (!runActive || !queue.isEmpty() || inFlight.active || decisionPending)
        return;
    // Copied before the run fields reset; the bar is hidden before runEnded is emitted.
    const RunOutcome outcome = run;
    runActive = false;
    ordered = false;
    run = RunOutcome();
    progressTotal = 0;
    progressLeft = 0;
    emit progressChanged(0, 0, false);
    emit runEnded(outcome);
}
