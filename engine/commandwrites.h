#pragma once
// What the write buttons and the save operations put in the queue, worked out from plain values so that
// tests need no window: the "Установить" command of one command element, and the one-field writes of a
// stand-alone parameter.

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace commandwrites
{

// Two generated object names belong to the same command element when their first four "_"-separated
// parts agree ("C_EXP_0_3" and its editor "C_EXP_0_3_1"); shorter names belong to none.
bool sameCommandElement(const QString& name, const QString& other);

// One editor of a command element, in parameter order.
struct ElementField {
    QString readSpec;     // "+ABCD,pN" or "none"
    QString readTimeout;  // ms, may be empty
    QString writeTimeout; // ms
    bool readOnly = false;
    QString value; // the editor's value as sent
};

// The write of a whole command element and the read that refreshes its editors afterwards.
struct SetCommand {
    QString text;         // empty: refused (see reason)
    QString reason;       // why nothing can be sent
    QString writeTimeout; // ms text of the write
    QString readBackName; // "+ABCD" to read back after the write, or empty
    QString readTimeout;  // ms text of that read
};

// command is the element's own command name ("+ABCD"). Read-only editors send an empty field; a command
// without editors is sent with the password alone. The time-outs come from the last writable editor.
SetCommand composeSetCommand(const QString& command, const QString& password, const QVector<ElementField>& fields);

// One planned one-field write of a stand-alone parameter.
struct FieldWrite {
    enum Outcome {
        Queue,     // text goes to the queue with the parameter's write time-out
        Unchanged, // the tracker already holds this value: nothing is sent
        NoSpec,    // the write spec names no command and field: nothing is sent
        Refused,   // the password or value cannot stand in a command: nothing is sent
    };
    Outcome outcome = NoSpec;
    QString spec; // the write spec as written in the profile
    QString text; // the command (for Unchanged: the text without the value)
};

// One entry per write spec of `write` ("+ABCD,p3" or several joined by ";"), in order. passwordFor gives
// the password of a command name.
QVector<FieldWrite> planFieldWrites(const QString& write, const QString& value, const QString& currentValue,
                                    const std::function<QString(const QString&)>& passwordFor);

} // namespace commandwrites
