/*
 * Free functions on the two index-aligned lists of commands and time-outs. nextBareIndex chooses
 * the entry to work, and takeStep removes it together with its merged reads and says what to send.
 * A caller repeats this while the step comes back Dropped. advanceProgress derives the bar from
 * the queue length seen at each kick.
 */
#include "engine/commandqueue.h"

#include "engine/commandtext.h"

#include <algorithm>

namespace commandqueue
{

namespace
{

const QString noneEntry = QStringLiteral("none");

bool isFullCommand(const QString& entry)
{
    return entry.startsWith(QLatin1String("AT+"));
}

void removeAt(QStringList& commands, QStringList& timeouts, int index)
{
    commands.removeAt(index);
    // A time-out list shorter than the command list is tolerated.
    if (index < timeouts.size())
        timeouts.removeAt(index);
}

} // namespace

bool isBareEntry(const QString& entry)
{
    // "none" counts as bare as well.
    return !isFullCommand(entry) && !entry.contains(QLatin1Char(','));
}

int nextBareIndex(const QStringList& commands, bool orderedRun)
{
    if (commands.isEmpty())
        return -1;
    const QString& head = commands.first();
    // In an ordered run, a full command or a comma-less entry at the head goes first; behind a
    // read spec at the head, bare names anywhere are still taken first.
    if (orderedRun && (isFullCommand(head) || !head.contains(QLatin1Char(','))))
        return -1;
    for (int i = 0; i < commands.size(); ++i) {
        if (isBareEntry(commands.at(i)))
            return i;
    }
    return -1;
}

void removeQueuedByPrefix(QStringList& commands, QStringList& timeouts, const QString& prefix)
{
    // Runs backwards so that removals never shift entries not yet visited.
    for (int i = commands.size() - 1; i >= 0; --i) {
        if (commands.at(i).startsWith(prefix))
            removeAt(commands, timeouts, i);
    }
}

Step takeStep(QStringList& commands, QStringList& timeouts, int index, const QString& devicePassword)
{
    Step step;
    if (commands.isEmpty())
        return step;
    // A negative index means the head.
    const int at = index < 0 ? 0 : index;
    if (at >= commands.size())
        return step;

    step.entry = commands.at(at);
    step.timeoutText = timeouts.value(at);
    step.timeoutMs = step.timeoutText.toInt(); // empty or no number: 0
    step.kind = Step::Dropped;

    // "none" is removed and reported as Dropped, so the caller looks again.
    if (step.entry == noneEntry) {
        removeAt(commands, timeouts, at);
        return step;
    }
    if (index < 0 && isFullCommand(step.entry)) {
        removeAt(commands, timeouts, at);
        step.kind = Step::Send;
        step.text = step.entry;
        step.fullCommand = true;
        return step;
    }

    // A read: the head's read spec (or bare name in an ordered run), or a bare name picked from behind.
    const QString name = index < 0 ? step.entry.section(QLatin1Char(','), 0, 0) : step.entry;
    if (!commandtext::isCommandName(name)) {
        removeAt(commands, timeouts, at); // nothing sensible can be sent for it
        return step;
    }
    // This also removes the entry taken, which starts with its own name. With "+ABCD,p2", "+EFGH",
    // "+ABCD,p5" queued, one read removes both "+ABCD" entries.
    removeQueuedByPrefix(commands, timeouts, name);
    if (index >= 0 && name == QLatin1String("+SAVE"))
        step.text = commandtext::storeCommand(devicePassword);
    else
        step.text = commandtext::readCommand(name);
    // Empty text leaves the kind as Dropped, although the entries have already gone.
    if (!step.text.isEmpty())
        step.kind = Step::Send;
    return step;
}

Progress advanceProgress(const Progress& before, int remaining)
{
    Progress after;
    // With no bar shown, 2 remaining shows nothing and 5 remaining gives total 5 and done 0.
    if (before.total == 0) {
        if (remaining < 3)
            return after;
        after.total = remaining;
        after.visible = true;
        return after;
    }
    // With total 5, left 4 and remaining 6, two entries were added: total becomes 7 and done 1.
    after.total = before.total + std::max(0, remaining - before.left);
    after.done = after.total - remaining;
    after.left = before.left;
    after.visible = true;
    return after;
}

} // namespace commandqueue
