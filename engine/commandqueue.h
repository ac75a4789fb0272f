#pragma once
// The order in which the queue driver works the pending commands, on the two parallel lists the main
// window keeps (commands and their answer time-outs in ms, always changed together).
//
// Entry forms: a full command ("AT+..."), a read spec ("+ABCD,p2"), a bare command name ("+ABCD"), or
// "none" (nothing to read). Reads of the same command are merged: one "AT+ABCD=?" serves every editor.

#include <QString>
#include <QStringList>

namespace commandqueue
{

// Bare command names and "none": entries that neither begin with "AT+" nor hold a ",".
bool isBareEntry(const QString& entry);

// The index of the entry to work next when that is not the head, or -1 (the head goes next, or the
// queue is empty). Bare names are read before everything else, in queue order; in an ordered run a
// full command or a bare name at the head goes first.
int nextBareIndex(const QStringList& commands, bool orderedRun);

// Removes every entry beginning with the prefix, and its time-out.
void removeQueuedByPrefix(QStringList& commands, QStringList& timeouts, const QString& prefix);

// What the driver does with one piece of work taken from the queue.
struct Step {
    enum Kind {
        Empty,   // nothing queued
        Dropped, // a "none" entry or an entry no command can be made of went; look again
        Send,    // send text with timeoutMs
    };
    Kind kind = Empty;
    QString text;
    int timeoutMs = 0;
    bool fullCommand = false; // a full command left the head: it is the one "Retry" sends again
    QString entry;            // the entry as queued
    QString timeoutText;      // its time-out as queued
};

// Takes the piece of work at `index` (-1: the head) off the lists and says what to send. A read
// removes every other queued read of the same command; "+SAVE" picked as a bare name is the store
// command with the device password.
Step takeStep(QStringList& commands, QStringList& timeouts, int index, const QString& devicePassword);

// The progress bar of a run: `total` is its maximum (0 while none is shown), `done` its value, `left` the
// queue length right after the previous kick took its work.
struct Progress {
    int total = 0;
    int done = 0;
    bool visible = false;
    int left = 0;
};
// The bar after a kick that finds `remaining` entries. A run starts at 3 entries or more; entries added
// since the previous kick raise the maximum, so the value never passes it and never goes back. The
// caller sets `left` once the kick has taken its work.
Progress advanceProgress(const Progress& before, int remaining);

} // namespace commandqueue
