#pragma once
// The command texts the main window sends to the tracker and the taking apart of its answers.
//
// Plain functions, no widgets: the window's slots read their editors, call these and send the result.
// Every composer refuses (returns an empty text) rather than build a command the tracker would read
// differently from what was meant: a malformed command name, or a password or value holding a field
// separator or a control character.

#include <QString>
#include <QStringList>

namespace commandtext
{

// The line without the CR / LF a link may leave at its end (the relay keeps the CR of a CR LF).
QString withoutLineEnd(const QString& line);

// "+" followed by four characters that cannot end a name or a field (no ",", ";", ":", "=", "?", "+",
// blanks or control characters), for example "+ABCD".
bool isCommandName(const QString& name);
// A text that can stand as one field of a command: no "," and no control character.
bool isSafeField(const QString& text);

// "AT" + name + "=?"
QString readCommand(const QString& name);
// "AT" + name + "=" + password + "," + the values, each followed by ","; with no values the text ends
// right after the password's ",".
QString writeCommand(const QString& name, const QString& password, const QStringList& values);
// "AT" + name + "=" + password + position commas + value: the value lands in field `position` (from 1).
QString fieldWriteCommand(const QString& name, const QString& password, int position, const QString& value);
// An answer-form line "+RESP:" + NAME + "," + fields sent back as "AT+" + NAME + "=" + password + "," +
// the same fields. Only the text up to a second ":" counts.
QString replayCommand(const QString& answerLine, const QString& password);
// "AT+SAVE=" + device password.
QString storeCommand(const QString& devicePassword);

// A read or write spec: command name + ",p" + decimal field position (from 1), or "none".
struct FieldSpec {
    QString command; // "+ABCD"
    int position = 0;
    bool valid = false;
};
FieldSpec parseFieldSpec(const QString& spec);
// A `write` attribute: several specs separated by ";" (a leading ";" keeps the text whole).
QStringList splitWriteSpecs(const QString& write);

// One answer line taken apart: fields[0] is NAME, fields[1] onwards the values (empty ones count). A line
// terminator left at the end is no part of the last field.
struct Answer {
    bool valid = false; // began with "+RESP:"
    QString key;        // "+" + NAME
    QStringList fields;
};
Answer parseAnswer(const QString& line);

enum class AnswerError {
    None,         // a normal answer (also "ERROR" alone, with no reason field)
    NotConnected, // reason begins with "NOT_CONNECTED": the tracker has gone
    Command,      // reason begins with "COMMAND"
    Other,
};
AnswerError answerError(const Answer& answer);
// The value the answer carries for an editor with this read spec; false when the read spec names another
// command or a position the answer does not reach.
bool fieldForReadSpec(const Answer& answer, const QString& readSpec, QString* value);
// The relay's own refusal of a connection, as its answer to a command it will not pass on: the socket
// password is wrong ("ERROR_PERMISSION") or the tracker is not connected to it ("NOT_CONNECTED").
enum class RelayRefusal { None, Password, NotConnected };
RelayRefusal relayRefusal(const Answer& answer);
// "ERROR_PASSWORD", "ERROR_COMMAND" or "ERROR_PERMISSION" anywhere in the line: the user is asked.
bool needsUserDecision(const QString& line);

// One row of a table answer: a marker character, two decimal digits (the row index from 0), then an
// answer line.
struct TableRow {
    bool valid = false;
    int row = -1;
    QString key;       // "+" + NAME
    QStringList cells; // the row's fields after the name
};
TableRow parseTableRow(const QString& text);

} // namespace commandtext
