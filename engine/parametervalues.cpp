/*
 * Holds one `Field` per key in a hash. Beside it, `order` keeps the filing order, and `byCommand`
 * maps each command to its keys so `applyAnswer` finds the fields an answer line sets. Each field
 * carries the shown value, the last known tracker value, the value the tracker itself reported or
 * accepted, and an `Origin`. `setValue`, `applyAnswer`, `markWritten` and `markStored` move that
 * origin through Edited, Read or Loaded, Written and Stored. `valueChanged` is emitted only when
 * the shown value really changes.
 */
#include "engine/parametervalues.h"

#include "engine/commandtext.h"

ParameterValues::ParameterValues(QObject* parent) : QObject(parent) {}

void ParameterValues::clear()
{
    // The three containers are cleared together because `order` and `byCommand` hold keys of
    // `fields`.
    fields.clear();
    order.clear();
    byCommand.clear();
}

void ParameterValues::addField(const QString& key, const QString& initial)
{
    // An empty or already filed key is ignored, so the first initial value stays.
    if (key.isEmpty() || fields.contains(key))
        return;
    Field field;
    field.value = initial;
    fields.insert(key, field);
    order.append(key);
    const commandtext::FieldSpec spec = commandtext::parseFieldSpec(key);
    // A key that is no valid field spec is still filed and listed by `keys`, but no answer line
    // can set it.
    if (spec.valid)
        byCommand[spec.command].append(key);
}

bool ParameterValues::contains(const QString& key) const
{
    return fields.contains(key);
}

QStringList ParameterValues::keys() const
{
    return order;
}

QString ParameterValues::value(const QString& key) const
{
    // An unknown key yields a default `Field`: an empty value, and Origin::Default from `origin`.
    return fields.value(key).value;
}

QString ParameterValues::trackerValue(const QString& key) const
{
    return fields.value(key).trackerValue;
}

ParameterValues::Origin ParameterValues::origin(const QString& key) const
{
    return fields.value(key).origin;
}

bool ParameterValues::readValue(const QString& key, QString* value) const
{
    const auto it = fields.constFind(key);
    if (it == fields.constEnd() || !it->read)
        return false;
    // A null `value` only tests whether the tracker reported the field.
    if (value)
        *value = it->readValue;
    return true;
}

ParameterValues::Field* ParameterValues::find(const QString& key)
{
    auto it = fields.find(key);
    return it == fields.end() ? nullptr : &it.value();
}

void ParameterValues::setValue(const QString& key, const QString& value)
{
    Field* field = find(key);
    // An unknown key, or a value equal to the one held, changes no origin and emits nothing.
    if (!field || field->value == value)
        return;
    field->value = value;
    field->origin = Origin::Edited;
    emit valueChanged(key, value);
}

int ParameterValues::applyAnswer(const QString& line, LineSource source)
{
    const commandtext::Answer answer = commandtext::parseAnswer(line);
    // An error answer names its reason after "ERROR"; a lone "ERROR" is the field's value, as the window
    // has always shown it.
    if (!answer.valid || commandtext::answerError(answer) != commandtext::AnswerError::None)
        return 0;
    int applied = 0;
    // Copy: a receiver of valueChanged may file fields.
    const QStringList keys = byCommand.value(answer.key);
    for (const QString& key : keys) {
        QString value;
        if (!commandtext::fieldForReadSpec(answer, key, &value))
            continue;
        // An empty file field is neither set nor counted in `applied`.
        if (source == LineSource::File && value.isEmpty())
            continue;
        Field* field = find(key);
        if (!field)
            continue;
        field->trackerValue = value;
        // Only tracker answers set `readValue`; a file line changes `trackerValue` alone.
        if (source == LineSource::Tracker) {
            field->readValue = value;
            field->read = true;
        }
        // Reading back a written value does not store it: it stays "written" until the store command.
        const bool stillWritten =
            source == LineSource::Tracker && field->origin == Origin::Written && field->value == value;
        // Example: "5" was written and marked Written. A tracker answer of "5" keeps it Written.
        // An answer of "6" makes it Read and sets the value to "6".
        if (!stillWritten)
            field->origin = source == LineSource::File ? Origin::Loaded : Origin::Read;
        // Counts every field set, even when its value did not change.
        ++applied;
        if (field->value != value) {
            field->value = value;
            emit valueChanged(key, value);
        }
    }
    return applied;
}

void ParameterValues::markWritten(const QStringList& keys)
{
    for (const QString& key : keys) {
        if (Field* field = find(key)) {
            field->origin = Origin::Written;
            // After a write, all three values equal the written value, so a later save skips
            // rewriting it.
            field->trackerValue = field->value;
            field->readValue = field->value;
            field->read = true;
        }
    }
}

void ParameterValues::markStored()
{
    for (Field& field : fields) {
        // Only Written becomes Stored; Edited and Loaded fields keep their origin.
        if (field.origin == Origin::Written)
            field.origin = Origin::Stored;
    }
}

QStringList ParameterValues::writtenNotStored() const
{
    QStringList result;
    // Walks `order` rather than the hash, so results come in filing order.
    for (const QString& key : order) {
        if (fields.value(key).origin == Origin::Written)
            result.append(key);
    }
    return result;
}

QStringList ParameterValues::notInTracker() const
{
    QStringList result;
    for (const QString& key : order) {
        const Origin o = fields.value(key).origin;
        // Default, Read and Stored fields are left out.
        if (o == Origin::Edited || o == Origin::Loaded || o == Origin::Written)
            result.append(key);
    }
    return result;
}
