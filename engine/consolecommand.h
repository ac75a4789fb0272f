#pragma once
// What the console makes of a typed line, and what it offers to complete. Plain functions of the text,
// the profile and the passwords, so they are tested without a link.
//
// Forms of a typed line:
//   "AT+ABCD=..."            sent as typed; a password field "****" (as the transcript and the history
//                            show it) takes the password of the settings again
//   "+ABCD", "ABCD", "ABCD?" a read: "AT+ABCD=?"
//   "+ABCD,1,2", "ABCD 1,2"  a write: "AT+ABCD=" + the command's password + "," + "1,2,"

#include <QString>
#include <QVector>

#include <functional>

struct TrackerConfig;

namespace consolecommand
{

struct Typed {
    QString text;  // the command to send; empty when refused
    QString name;  // "+ABCD"
    QString error; // why it was refused (a user-visible text)
    bool read = false;
};

// `passwordFor` gives the password a command needs ("+ABCD" -> device or master password).
Typed compose(const QString& typed, const std::function<QString(const QString& name)>& passwordFor);

// A typed line as the transcript and the history may keep it: the password field of an AT command and the
// fields of secret values (link/commandmask.h) as "****", in either form.
QString maskTyped(const QString& typed);

// A command the profile knows, for completion.
struct Completion {
    QString name;        // "+ABCD"
    QString description; // the command element's description, or the first parameter's that names it
};
// The command elements of the expert, simple and wizard modes, then the commands named only in the
// read or write specs of stand-alone parameters; each name once, in that order.
QVector<Completion> completions(const TrackerConfig* profile);

// The answer's time-out (ms) the profile gives the command: its read or write time-out; 0 (the link's
// minimum) when the profile does not know the command.
int commandTimeoutMs(const TrackerConfig* profile, const QString& name, bool read);

} // namespace consolecommand
