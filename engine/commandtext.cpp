/*
 * Builds the AT command texts sent to the tracker and takes apart its "+RESP:" answer lines and
 * numbered table rows. Each composer first checks the command name with isCommandName and each
 * password and value it places with isSafeField. On any failure it returns an empty text, so
 * callers test for emptiness rather than for an error code. parseFieldSpec gives the command and
 * field position that reads and writes share. parseAnswer feeds answerError, relayRefusal and
 * fieldForReadSpec, which all index the same fields list.
 */
#include "engine/commandtext.h"

namespace commandtext
{

namespace
{

const QString answerPrefix = QStringLiteral("+RESP:");

// C0 controls below 0x20 and DEL count; characters above 0x7f pass.
bool isControl(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7f;
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

QString withoutLineEnd(const QString& line)
{
    int end = line.size();
    // Strips any run of trailing CR and LF in any order, so "x\r\n" and "x\n\r" both give "x".
    while (end > 0 && (line.at(end - 1) == QLatin1Char('\r') || line.at(end - 1) == QLatin1Char('\n')))
        --end;
    return line.left(end);
}

bool isCommandName(const QString& name)
{
    // Exactly five characters: "+ABCD" passes, while "+ABC" and "ABCDE" fail.
    if (name.size() != 5 || name.at(0) != QLatin1Char('+'))
        return false;
    for (int i = 1; i < 5; ++i) {
        const QChar c = name.at(i);
        if (isControl(c) || c.isSpace() || QStringLiteral(",;:=?+").contains(c))
            return false;
    }
    return true;
}

bool isSafeField(const QString& text)
{
    for (const QChar c : text) {
        // A "," would split the text into two fields for the tracker, so it is rejected like a
        // control character.
        if (c == QLatin1Char(',') || isControl(c))
            return false;
    }
    return true;
}

QString readCommand(const QString& name)
{
    if (!isCommandName(name))
        return QString();
    return QStringLiteral("AT") + name + QStringLiteral("=?");
}

QString writeCommand(const QString& name, const QString& password, const QStringList& values)
{
    if (!isCommandName(name) || !isSafeField(password))
        return QString();
    // With values ["1","2"] and password "pw" this gives "AT+ABCD=pw,1,2,": each value keeps its
    // own trailing comma.
    QString text = QStringLiteral("AT") + name + QLatin1Char('=') + password + QLatin1Char(',');
    for (const QString& value : values) {
        if (!isSafeField(value))
            return QString();
        text += value + QLatin1Char(',');
    }
    return text;
}

QString fieldWriteCommand(const QString& name, const QString& password, int position, const QString& value)
{
    if (!isCommandName(name) || position < 1 || !isSafeField(password) || !isSafeField(value))
        return QString();
    // The position counts commas after the password: position 3 with value "5" gives
    // "AT+ABCD=pw,,,5", leaving the fields before it empty.
    return QStringLiteral("AT") + name + QLatin1Char('=') + password + QString(position, QLatin1Char(',')) + value;
}

QString replayCommand(const QString& answerLine, const QString& password)
{
    if (!answerLine.startsWith(answerPrefix) || !isSafeField(password))
        return QString();
    // Only the text between the first and second ":" is used; split returns at least one element,
    // so first() has something even for an empty section.
    const QStringList fields = answerLine.section(QLatin1Char(':'), 1, 1).split(QLatin1Char(','));
    const QString name = QLatin1Char('+') + fields.first();
    if (!isCommandName(name))
        return QString();
    const QStringList values = fields.mid(1);
    for (const QString& value : values) {
        if (!isSafeField(value))
            return QString();
    }
    // The answer's values are joined back without a trailing comma, unlike writeCommand.
    return QStringLiteral("AT") + name + QLatin1Char('=') + password + QLatin1Char(',') + values.join(QLatin1Char(','));
}

QString storeCommand(const QString& devicePassword)
{
    if (!isSafeField(devicePassword))
        return QString();
    return QStringLiteral("AT+SAVE=") + devicePassword;
}

FieldSpec parseFieldSpec(const QString& spec)
{
    FieldSpec result;
    // The shortest valid spec is eight characters (name, ",p" and one digit), so "none" fails
    // here.
    if (spec.size() < 8 || !isCommandName(spec.left(5)) || spec.mid(5, 2) != QLatin1String(",p"))
        return result;
    bool ok = false;
    const QString digits = spec.mid(7);
    const int position = digits.toInt(&ok);
    // toInt would also take a sign or blanks; a position is digits only.
    for (const QChar c : digits) {
        if (!isAsciiDigit(c))
            ok = false;
    }
    // Positions start at 1 because field 0 is the name's own place; "+ABCD,p12" gives command
    // "+ABCD" and position 12.
    if (!ok || position < 1)
        return result;
    result.command = spec.left(5);
    result.position = position;
    result.valid = true;
    return result;
}

QStringList splitWriteSpecs(const QString& write)
{
    // A ";" at index 0 is the first one found, so ";+ABCD,p1" stays one spec, while
    // "+ABCD,p1;+EFGH,p2" gives two.
    if (write.indexOf(QLatin1Char(';')) >= 1)
        return write.split(QLatin1Char(';'));
    return QStringList{write};
}

Answer parseAnswer(const QString& line)
{
    Answer answer;
    if (!line.startsWith(answerPrefix))
        return answer;
    // The line end is cut before splitting so the last field carries no CR; empty fields between
    // commas are kept.
    answer.fields = withoutLineEnd(line).mid(answerPrefix.size()).split(QLatin1Char(','));
    answer.key = QLatin1Char('+') + answer.fields.first();
    answer.valid = true;
    return answer;
}

AnswerError answerError(const Answer& answer)
{
    // A reason field is needed: "+RESP:ABCD,ERROR" has only two fields and counts as None.
    if (!answer.valid || answer.fields.size() <= 2 || !answer.fields.at(1).startsWith(QLatin1String("ERROR")))
        return AnswerError::None;
    const QString& reason = answer.fields.at(2);
    if (reason.startsWith(QLatin1String("NOT_CONNECTED")))
        return AnswerError::NotConnected;
    if (reason.startsWith(QLatin1String("COMMAND")))
        return AnswerError::Command;
    return AnswerError::Other;
}

RelayRefusal relayRefusal(const Answer& answer)
{
    if (!answer.valid || answer.fields.size() <= 2 || !answer.fields.at(1).startsWith(QLatin1String("ERROR")))
        return RelayRefusal::None;
    const QString& reason = answer.fields.at(2);
    // A command error is not a relay refusal and falls through to None.
    if (reason.startsWith(QLatin1String("ERROR_PERMISSION")))
        return RelayRefusal::Password;
    if (reason.startsWith(QLatin1String("NOT_CONNECTED")))
        return RelayRefusal::NotConnected;
    return RelayRefusal::None;
}

bool fieldForReadSpec(const Answer& answer, const QString& readSpec, QString* value)
{
    if (!answer.valid)
        return false;
    const FieldSpec spec = parseFieldSpec(readSpec);
    // The position indexes fields directly because fields[0] holds the name: "+ABCD,p2" on
    // "+RESP:ABCD,7,9" gives "9". A position past the end gives false and leaves *value untouched.
    if (!spec.valid || spec.command != answer.key || spec.position >= answer.fields.size())
        return false;
    *value = answer.fields.at(spec.position);
    return true;
}

bool needsUserDecision(const QString& line)
{
    // A plain substring search on the raw line, so it needs no parsed answer and matches anywhere
    // in the line.
    return line.contains(QLatin1String("ERROR_PASSWORD")) || line.contains(QLatin1String("ERROR_COMMAND")) ||
           line.contains(QLatin1String("ERROR_PERMISSION"));
}

TableRow parseTableRow(const QString& text)
{
    TableRow row;
    // The marker and two digits must come before "+RESP:", as in "#07+RESP:ABCD,1,2".
    if (text.size() < 3 || !text.mid(3).startsWith(answerPrefix))
        return row;
    const QChar tens = text.at(1);
    const QChar ones = text.at(2);
    if (!isAsciiDigit(tens) || !isAsciiDigit(ones))
        return row;
    const QStringList parts = withoutLineEnd(text).split(QLatin1Char(','));
    const QString name = QLatin1Char('+') + parts.first().mid(3 + answerPrefix.size());
    if (!isCommandName(name))
        return row;
    // For "#07+RESP:ABCD,1,2" this gives row 7, key "+ABCD" and cells ["1","2"].
    row.row = (tens.unicode() - '0') * 10 + (ones.unicode() - '0');
    row.key = name;
    row.cells = parts.mid(1);
    row.valid = true;
    return row;
}

} // namespace commandtext
