/*
 * Turns a typed console line into a command text, masks typed lines for the transcript and
 * history, and reads completions and time-outs from the profile. compose sends lines starting with
 * "AT" to fullCommand and builds the rest through commandtext. Both paths refuse by returning a
 * Typed with an empty text and a user-visible error. maskTyped rewrites the short form as an AT
 * command, so one maskCommandPassword call handles both forms. completions and commandTimeoutMs
 * walk the expert, simple and wizard modes in that order and skip a missing mode.
 */
#include "engine/consolecommand.h"

#include "engine/commandtext.h"
#include "link/commandmask.h"
#include "profile/trackerconfig.h"

#include <QCoreApplication>
#include <QSet>
#include <QStringList>

namespace consolecommand
{

namespace
{

// The mask the transcript and the history show for a password or a secret value.
const QLatin1String maskText("****");

QString text(const char* source)
{
    // Translated in the "CommandConsole" context.
    return QCoreApplication::translate("CommandConsole", source);
}

Typed refused(const QString& reason)
{
    Typed t;
    t.error = reason;
    return t;
}

// A typed full command: "AT" upper-cased, a masked password field filled in again. A masked value in
// any other field is refused: it stands for a secret the console does not know.
Typed fullCommand(const QString& typed, const std::function<QString(const QString& name)>& passwordFor)
{
    // Replaces the first two typed letters, so "at+abcd=?" and "At+abcd=?" both begin with "AT".
    QString command = QStringLiteral("AT") + typed.mid(2);
    const QString name = command.mid(2, 5).toUpper();
    // The five characters after "AT" must form a name; "AT+AB=1" fails because "+AB=1" holds "=".
    if (!command.startsWith(QLatin1String("AT+")) || !commandtext::isCommandName(name))
        return refused(text("Неверное имя команды: ") + command.mid(2, 5));
    command.replace(2, 5, name);
    Typed t;
    t.name = name;
    const int eq = command.indexOf(QLatin1Char('='));
    // eq == 7 means "=" directly follows the name. A command with no "=" or a later one skips
    // field handling and is only checked for control characters.
    t.read = eq == 7 && QStringView(command).mid(eq + 1).startsWith(QLatin1Char('?'));
    if (eq == 7 && !t.read) {
        QStringList fields = command.mid(eq + 1).split(QLatin1Char(','));
        // The first field after "=" is the password: "at+abcd=****,1" is sent as "AT+ABCD=" + the
        // password + ",1".
        if (fields.first() == maskText)
            fields.first() = passwordFor(name);
        for (int i = 1; i < fields.size(); ++i) {
            if (fields.at(i) == maskText)
                return refused(text("Скрытое значение нельзя отправить: введите его заново."));
        }
        command = command.left(eq + 1) + fields.join(QLatin1Char(','));
    }
    for (const QChar c : command) {
        // The check runs after the password is filled in, so a stored password holding a control
        // character also refuses the line.
        if (c.category() == QChar::Other_Control)
            return refused(text("Команда содержит управляющий символ."));
    }
    t.text = command;
    return t;
}

} // namespace

Typed compose(const QString& typedLine, const std::function<QString(const QString& name)>& passwordFor)
{
    const QString typed = typedLine.trimmed();
    // A blank line is refused with an empty error text.
    if (typed.isEmpty())
        return refused(QString());
    if (typed.startsWith(QLatin1String("AT"), Qt::CaseInsensitive))
        return fullCommand(typed, passwordFor);

    // The name-and-fields form.
    const QString bare = typed.startsWith(QLatin1Char('+')) ? typed.mid(1) : typed;
    // Only the first four characters form the name: "abcd 1,2" gives "+ABCD" and rest "1,2", which
    // is sent as "AT+ABCD=" + password + ",1,2,".
    const QString name = QLatin1Char('+') + bare.left(4).toUpper();
    if (!commandtext::isCommandName(name))
        return refused(text("Неверное имя команды: ") + bare.left(4));
    QString rest = bare.mid(4).trimmed();
    Typed t;
    t.name = name;
    if (rest.isEmpty() || rest == QLatin1String("?") || rest == QLatin1String("=?")) {
        t.read = true;
        t.text = commandtext::readCommand(name);
        return t;
    }
    if (rest.startsWith(QLatin1Char(',')) || rest.startsWith(QLatin1Char('=')))
        rest = rest.mid(1);
    const QStringList values = rest.split(QLatin1Char(','));
    if (values.contains(maskText))
        return refused(text("Скрытое значение нельзя отправить: введите его заново."));
    t.text = commandtext::writeCommand(name, passwordFor(name), values);
    if (t.text.isEmpty())
        return refused(text("Пароль или значение содержит недопустимый символ."));
    return t;
}

QString maskTyped(const QString& typedLine)
{
    const QString typed = typedLine.trimmed();
    if (typed.startsWith(QLatin1String("AT"), Qt::CaseInsensitive)) {
        // Secret fields are found by the command's name as the profile writes it.
        QString command = QStringLiteral("AT") + typed.mid(2);
        // Upper-casing the name lets maskCommandPassword find the command as the profile writes
        // it.
        command.replace(2, 5, command.mid(2, 5).toUpper());
        return maskCommandPassword(command);
    }
    // The name-and-fields form carries no password: its fields are masked as those of the AT command
    // it becomes.
    const int start = typed.startsWith(QLatin1Char('+')) ? 1 : 0;
    int values = start + 4;
    // Skips blanks, commas and "=" between the name and the first value; in "abcd 1,2" it stops at
    // the "1".
    while (values < typed.size() && (typed.at(values) == QLatin1Char(' ') || typed.at(values) == QLatin1Char(',') ||
                                     typed.at(values) == QLatin1Char('=')))
        ++values;
    // Reads and bare names carry no values and are kept as typed; an empty line also ends here.
    if (values >= typed.size() || QStringView(typed).mid(values).startsWith(QLatin1Char('?')))
        return typed;
    const QString name = QLatin1Char('+') + typed.mid(start, 4).toUpper();
    // "x" takes the password's place so the typed values sit where the AT command's values do. A
    // name holds no comma, so the text after the first comma is the masked values.
    const QString masked = maskCommandPassword(QStringLiteral("AT") + name + QStringLiteral("=x,") + typed.mid(values));
    const int first = masked.indexOf(QLatin1Char(','));
    return typed.left(values) + masked.mid(first + 1);
}

QVector<Completion> completions(const TrackerConfig* profile)
{
    QVector<Completion> list;
    if (!profile)
        return list;
    QSet<QString> seen;
    const auto add = [&list, &seen](const QString& name, const QString& description) {
        // Drops names that are not commands, such as the empty command of "none" or of a malformed
        // spec, and any name already listed.
        if (!commandtext::isCommandName(name) || seen.contains(name))
            return;
        seen.insert(name);
        list.append({name, description});
    };
    const QList<ConfigMode*> modes{profile->expert, profile->simple, profile->wizard};
    for (const ConfigMode* mode : modes) {
        if (!mode)
            continue;
        for (const ConfigPage* page : mode->pages)
            for (const ConfigItem* item : page->items)
                if (item->kind == ConfigItem::CommandKind) {
                    const auto* command = static_cast<const ConfigCommand*>(item);
                    add(command->command, command->description);
                }
    }
    // A second pass puts the command elements of every mode before any parameter's names.
    for (const ConfigMode* mode : modes) {
        if (!mode)
            continue;
        for (const ConfigPage* page : mode->pages)
            for (const ConfigItem* item : page->items) {
                if (item->kind == ConfigItem::CommandKind)
                    continue;
                // Every item that is not a command element is taken as a parameter.
                const auto* parameter = static_cast<const ConfigParameter*>(item);
                add(commandtext::parseFieldSpec(parameter->read).command, parameter->description);
                for (const QString& spec : commandtext::splitWriteSpecs(parameter->write))
                    add(commandtext::parseFieldSpec(spec).command, parameter->description);
            }
    }
    return list;
}

int commandTimeoutMs(const TrackerConfig* profile, const QString& name, bool read)
{
    if (!profile)
        return 0;
    for (const ConfigMode* mode : {profile->expert, profile->simple, profile->wizard}) {
        if (!mode)
            continue;
        for (const ConfigPage* page : mode->pages)
            for (const ConfigItem* item : page->items)
                if (item->kind == ConfigItem::CommandKind) {
                    const auto* command = static_cast<const ConfigCommand*>(item);
                    if (command->command == name)
                        return (read ? command->readtimeout : command->writetimeout).toInt();
                }
    }
    return 0;
}

} // namespace consolecommand
