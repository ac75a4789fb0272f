/*
 * Works out the queued writes from plain values without touching the link. composeSetCommand
 * builds one full write of a command element through commandtext::writeCommand. planFieldWrites
 * turns a parameter's write specs into one-field writes, each with an outcome.
 */
#include "engine/commandwrites.h"

#include "engine/commandtext.h"

namespace commandwrites
{

bool sameCommandElement(const QString& name, const QString& other)
{
    const QStringList a = name.split(QLatin1Char('_'));
    const QStringList b = other.split(QLatin1Char('_'));
    // "C_EXP_0" has only three parts and so matches nothing, not even itself.
    if (a.size() < 4 || b.size() < 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        if (a.at(i) != b.at(i))
            return false;
    }
    return true;
}

SetCommand composeSetCommand(const QString& command, const QString& password, const QVector<ElementField>& fields)
{
    SetCommand set;
    if (!commandtext::isCommandName(command)) {
        set.reason = QStringLiteral("malformed command name");
        return set;
    }
    QStringList values;
    bool readable = false;
    for (const ElementField& field : fields) {
        const commandtext::FieldSpec spec = commandtext::parseFieldSpec(field.readSpec);
        // A read-back is planned only when some editor reads from this same command.
        if (spec.valid && spec.command == command)
            readable = true;
        if (field.readOnly) {
            // A read-only editor keeps its place with an empty field, so later values still land
            // at their positions.
            values.append(QString());
            continue;
        }
        // Each writable editor overwrites these, so the last one wins; with every editor read-only
        // both stay empty.
        set.writeTimeout = field.writeTimeout;
        set.readTimeout = field.readTimeout;
        values.append(field.value);
    }
    set.text = commandtext::writeCommand(command, password, values);
    if (set.text.isEmpty()) {
        set.reason = QStringLiteral("a value or the password holds a ',' or a control character");
        return set;
    }
    // An element without editors sends only the password and gets no read-back.
    if (!values.isEmpty() && readable)
        set.readBackName = command;
    return set;
}

QVector<FieldWrite> planFieldWrites(const QString& write, const QString& value, const QString& currentValue,
                                    const std::function<QString(const QString&)>& passwordFor)
{
    QVector<FieldWrite> plan;
    for (const QString& specText : commandtext::splitWriteSpecs(write)) {
        FieldWrite item;
        item.spec = specText;
        const commandtext::FieldSpec spec = commandtext::parseFieldSpec(specText);
        if (!spec.valid) {
            plan.append(item);
            continue;
        }
        const QString password = passwordFor(spec.command);
        // The Unchanged text stops after the position's commas: "+ABCD,p2" with password "pw"
        // gives "AT+ABCD=pw,,", built without fieldWriteCommand's checks.
        if (currentValue == value) {
            item.outcome = FieldWrite::Unchanged;
            item.text = QStringLiteral("AT") + spec.command + QLatin1Char('=') + password +
                        QString(spec.position, QLatin1Char(','));
        } else {
            item.text = commandtext::fieldWriteCommand(spec.command, password, spec.position, value);
            item.outcome = item.text.isEmpty() ? FieldWrite::Refused : FieldWrite::Queue;
        }
        plan.append(item);
    }
    return plan;
}

} // namespace commandwrites
