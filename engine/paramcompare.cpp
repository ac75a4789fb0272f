/*
 * Compares answer-form lines field by field with a base. `compareLines` walks the lines, and
 * `forEachField` splits each line into keyed fields ("+ABCD,p2"). `addFileField` then skips an
 * empty field. It lists a field as unlisted when it is unknown or not writable. A writable field
 * is counted, and it is recorded as a `Difference` when the base has no value or a different one.
 * `compareWithValues` uses the caller's lookup as the base. `compareFiles` first collects the
 * non-empty fields of the first file and uses them as the base. `FieldCatalog`, built from the
 * profile's expert-mode parameters, supplies keys, captions and the writable flag, and
 * `chosenLines` turns chosen differences back into lines.
 */
#include "engine/paramcompare.h"

#include "engine/commandtext.h"
#include "engine/profilefields.h"
#include "profile/trackerconfig.h"

#include <QSet>

namespace paramcompare
{

namespace
{

QString fieldKey(const QString& command, int position)
{
    // Example: ("+ABCD", 2) gives "+ABCD,p2", the form of the keys in `FieldCatalog`.
    return command + QStringLiteral(",p") + QString::number(position);
}

// Calls `each` for every field of an answer-form line: key, command, position, value (empty ones too).
template <typename F> bool forEachField(const QString& line, F each)
{
    const commandtext::Answer answer = commandtext::parseAnswer(commandtext::withoutLineEnd(line));
    // A false result makes `compareLines` keep the line in `otherLines`. A valid line whose fields
    // hold only index 0 returns true but yields no fields.
    if (!answer.valid || answer.fields.isEmpty())
        return false;
    // Field index 0 is not passed on; index n becomes position n.
    for (int position = 1; position < answer.fields.size(); ++position)
        each(fieldKey(answer.key, position), answer.key, position, answer.fields.at(position));
    return true;
}

void addFileField(const FieldCatalog& catalog, Comparison& result, const QString& key, const QString& value,
                  const ValueLookup& base)
{
    if (value.isEmpty())
        return; // not stored: leaves the base's value as it is
    const CatalogField* field = catalog.find(key);
    // Unknown and non-writable keys both land in `unlisted`; the caption is filled only when the
    // catalog knows the key.
    if (!field || !field->writable) {
        result.unlisted.append({key, value, field ? field->caption : QString()});
        return;
    }
    // Counted before the base lookup, so fields equal to the base count as compared too.
    ++result.compared;
    QString current;
    // Example: the base has no "+ABCD,p2" and the file holds "5". This gives a `Difference` with
    // `current` empty, `currentKnown` false and `currentShown` empty, while `fileShown` is "5" or
    // its option caption.
    const bool known = base(key, &current);
    if (known && current == value)
        return;
    Difference d;
    d.key = key;
    d.command = field->command;
    d.position = field->position;
    d.caption = field->caption;
    d.commandCaption = field->commandCaption;
    d.current = current;
    d.file = value;
    d.currentShown = known ? catalog.shown(*field, current) : QString();
    d.fileShown = catalog.shown(*field, value);
    d.currentKnown = known;
    result.differences.append(d);
}

Comparison compareLines(const FieldCatalog& catalog, const QStringList& fileLines, const ValueLookup& base)
{
    Comparison result;
    for (const QString& line : fileLines) {
        const bool parsed = forEachField(line, [&](const QString& key, const QString&, int, const QString& value) {
            addFileField(catalog, result, key, value, base);
        });
        // Blank lines are dropped silently; only non-blank lines that do not parse are kept.
        if (!parsed && !line.trimmed().isEmpty())
            result.otherLines.append(line);
    }
    return result;
}

} // namespace

FieldCatalog::FieldCatalog(const TrackerConfig* profile)
{
    if (!profile)
        return;
    for (const profilefields::ModeParameter& p : profilefields::modeParameters(profile->expert)) {
        // The first parameter with a given key wins. Parameters without a command element or
        // without a key are skipped.
        if (!p.command || p.key.isEmpty() || byKey.contains(p.key))
            continue;
        const commandtext::FieldSpec spec = commandtext::parseFieldSpec(p.key);
        if (!spec.valid)
            continue;
        CatalogField field;
        field.key = p.key;
        field.command = spec.command;
        field.position = spec.position;
        field.caption = p.parameter->description;
        field.commandCaption = p.command->description;
        // All three conditions must hold. The comparisons are exact: `storedata` "True" does not
        // make a field writable.
        field.writable = p.parameter->storedata == QLatin1String("true") &&
                         p.parameter->readonly != QLatin1String("true") &&
                         p.command->exportdata != QLatin1String("false");
        field.parameter = p.parameter;
        // `byKey` holds indexes into `fields`, which is only appended to here.
        byKey.insert(field.key, fields.size());
        fields.append(field);
    }
}

const CatalogField* FieldCatalog::find(const QString& key) const
{
    const auto it = byKey.constFind(key);
    return it == byKey.constEnd() ? nullptr : &fields.at(it.value());
}

QString FieldCatalog::shown(const CatalogField& field, const QString& value) const
{
    // Fields that are not options, or have no parameter, show the raw value; an option value with
    // no matching option shows the raw value too.
    if (!field.parameter || field.parameter->type != QLatin1String("option"))
        return value;
    for (const ConfigOption* option : field.parameter->options) {
        if (option->value == value)
            return option->text;
    }
    return value;
}

const Difference* Comparison::find(const QString& key) const
{
    for (const Difference& d : differences) {
        if (d.key == key)
            return &d;
    }
    return nullptr;
}

Comparison compareWithValues(const FieldCatalog& catalog, const QStringList& fileLines, const ValueLookup& current)
{
    return compareLines(catalog, fileLines, current);
}

Comparison compareFiles(const FieldCatalog& catalog, const QStringList& firstLines, const QStringList& secondLines)
{
    QHash<QString, QString> first;
    first.reserve(firstLines.size() * 4);
    for (const QString& line : firstLines) {
        forEachField(line, [&first](const QString& key, const QString&, int, const QString& value) {
            // Empty fields of the first file are not stored, so the second file's value for such a
            // field becomes a difference with `currentKnown` false.
            if (!value.isEmpty())
                first.insert(key, value);
        });
    }
    // The lookup captures `first` by reference; this works because `compareLines` calls it only
    // before it returns.
    return compareLines(catalog, secondLines, [&first](const QString& key, QString* value) {
        const auto it = first.constFind(key);
        if (it == first.constEnd())
            return false;
        *value = it.value();
        return true;
    });
}

QStringList chosenLines(const FieldCatalog& catalog, const Comparison& comparison, const QStringList& chosenKeys)
{
    QStringList order;                     // commands in order of first appearance
    QHash<QString, QStringList> byCommand; // "+ABCD" -> its fields (index 0 = position 1)
    const QSet<QString> chosen(chosenKeys.cbegin(), chosenKeys.cend());
    for (const Difference& d : comparison.differences) {
        if (!chosen.contains(d.key))
            continue;
        const CatalogField* field = catalog.find(d.key);
        // Rechecked against the catalog, so keys that are unknown or unwritable in this catalog
        // are left out even if they were chosen.
        if (!field || !field->writable || d.file.isEmpty())
            continue;
        if (!byCommand.contains(d.command))
            order.append(d.command);
        QStringList& values = byCommand[d.command];
        // Pads with empty fields up to the position. Example: only "+ABCD,p3" is chosen with "v3";
        // `values` becomes ["", "", "v3"], and the line becomes "+RESP:ABCD,,,v3,".
        while (values.size() < d.position)
            values.append(QString());
        values[d.position - 1] = d.file;
    }
    QStringList lines;
    for (const QString& command : qAsConst(order)) {
        // `mid(1)` drops the "+" of the command, since the answer form puts the name straight
        // after the prefix.
        QString line = QStringLiteral("+RESP:") + command.mid(1) + QLatin1Char(',');
        for (const QString& value : byCommand.value(command))
            line += value + QLatin1Char(',');
        lines.append(line);
    }
    return lines;
}

} // namespace paramcompare
