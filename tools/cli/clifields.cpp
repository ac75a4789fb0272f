/*
 * Maps a profile's parameters to the names a user types, and checks a value before it is written.
 * profileFieldList builds one Field per engine key from the expert, simple and wizard modes.
 * findField resolves a name against that list, first in the "CMD.N" form, then by description or
 * alias. checkValue then turns the text into the value to write. Each Field points into the
 * profile, so the list has to be rebuilt when another profile is loaded.
 */
#include "tools/cli/clifields.h"

#include "engine/commandtext.h"
#include "engine/profilefields.h"
#include "profile/trackerconfig.h"

#include <QHash>
#include <QRegularExpression>

namespace cli
{

QVector<Field> profileFieldList(const TrackerConfig& profile)
{
    QVector<Field> list;
    QHash<QString, int> seen; // key -> index in list
    // The first mode to show a key supplies its name, description and command. Later modes only
    // add a description that differs, as an alias.
    for (const ConfigMode* mode : {profile.expert, profile.simple, profile.wizard}) {
        for (const profilefields::ModeParameter& p : profilefields::modeParameters(mode)) {
            if (p.key.isEmpty())
                continue;
            if (seen.contains(p.key)) {
                Field& known = list[seen.value(p.key)];
                if (p.parameter->description != known.description && !known.aliases.contains(p.parameter->description))
                    known.aliases.append(p.parameter->description);
                continue;
            }
            seen.insert(p.key, list.size());
            // In member order: key, name, description, no aliases yet, the command (empty when
            // p.command is null), and the parameter.
            list.append({p.key,
                         fieldName(p.key),
                         p.parameter->description,
                         {},
                         p.command ? p.command->command : QString(),
                         p.parameter});
        }
    }
    return list;
}

QString fieldName(const QString& key)
{
    const commandtext::FieldSpec spec = commandtext::parseFieldSpec(key);
    if (!spec.valid)
        return key;
    // "+TINT,p1" drops the command's first character and gives "TINT.1".
    return spec.command.mid(1) + QLatin1Char('.') + QString::number(spec.position);
}

bool findField(const QVector<Field>& fields, const QString& name, Field* field, QString* error)
{
    // An optional "+", four characters other than ". , = +", a dot and digits. "tint.1" becomes
    // the key "+TINT,p1". A name that fits this form but matches no key falls through to the
    // description search.
    static const QRegularExpression byPosition(QStringLiteral("^\\+?([^.,=+]{4})\\.([0-9]+)$"));
    const QRegularExpressionMatch m = byPosition.match(name);
    if (m.hasMatch()) {
        const QString key = QLatin1Char('+') + m.captured(1).toUpper() + QStringLiteral(",p") + m.captured(2);
        for (const Field& f : fields) {
            if (f.key == key) {
                *field = f;
                return true;
            }
        }
    }
    QVector<Field> matches;
    for (const Field& f : fields) {
        // A whole, case-insensitive match against the description or any alias. Two fields sharing
        // a description make the name ambiguous.
        bool named = f.description.compare(name, Qt::CaseInsensitive) == 0;
        for (const QString& alias : f.aliases)
            named = named || alias.compare(name, Qt::CaseInsensitive) == 0;
        if (named)
            matches.append(f);
    }
    if (matches.size() == 1) {
        *field = matches.first();
        return true;
    }
    if (matches.isEmpty()) {
        *error = QStringLiteral("no parameter named %1").arg(name);
    } else {
        QStringList names;
        for (const Field& f : qAsConst(matches))
            names.append(f.name);
        *error = QStringLiteral("%1 names several parameters: %2").arg(name, names.join(QStringLiteral(", ")));
    }
    return false;
}

bool checkValue(const Field& field, const QString& text, QString* value, QString* error)
{
    const ConfigParameter& p = *field.parameter;
    const auto refuse = [&](const QString& reason) {
        *error = QStringLiteral("%1: %2").arg(field.name, reason);
        return false;
    };
    if (p.readonly == QLatin1String("true"))
        return refuse(QStringLiteral("read-only"));
    if (!commandtext::isSafeField(text))
        return refuse(QStringLiteral("a value may hold no \",\" and no control character"));
    if (p.type == QLatin1String("integer")) {
        bool ok = false;
        // The number is written back in its normal form, so "007" becomes "7". An empty limit
        // means no limit.
        const qlonglong n = text.toLongLong(&ok);
        if (!ok)
            return refuse(QStringLiteral("not a whole number: %1").arg(text));
        if (!p.minvalue.isEmpty() && n < p.minvalue.toLongLong())
            return refuse(QStringLiteral("below the minimum %1").arg(p.minvalue));
        if (!p.maxvalue.isEmpty() && n > p.maxvalue.toLongLong())
            return refuse(QStringLiteral("above the maximum %1").arg(p.maxvalue));
        *value = QString::number(n);
        return true;
    }
    if (p.type == QLatin1String("option")) {
        QStringList allowed;
        for (const ConfigOption* option : p.options) {
            // A caption is accepted in any case, but the option's value is what gets written. The
            // error lists each choice as "value (caption)".
            if (option->value == text || option->text.compare(text, Qt::CaseInsensitive) == 0) {
                *value = option->value;
                return true;
            }
            allowed.append(option->value + QStringLiteral(" (") + option->text + QLatin1Char(')'));
        }
        return refuse(QStringLiteral("not one of %1").arg(allowed.join(QStringLiteral(", "))));
    }
    // Any other type is written unchanged. maxlen applies only when it is positive, and counts
    // UTF-16 units.
    if (!p.maxlen.isEmpty() && p.maxlen.toInt() > 0 && text.size() > p.maxlen.toInt())
        return refuse(QStringLiteral("longer than %1 characters").arg(p.maxlen));
    *value = text;
    return true;
}

} // namespace cli
