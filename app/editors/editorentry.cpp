/*
 * Indexes EditorEntry pointers four ways: by name, by read spec, by field key and by command key.
 * The index does not own the entries. add files an entry into every map that applies, and each
 * list lookup returns a shared empty list when nothing matches.
 */
#include "app/editors/editorentry.h"

namespace
{
// A lookup returns this static empty list by reference when its key is absent.
const QList<EditorEntry*> noEntries;
}

void EditorIndex::add(EditorEntry* entry)
{
    // The first entry added with a name keeps it; later ones with the same name are reachable only
    // through the other maps.
    if (!names.contains(entry->name))
        names.insert(entry->name, entry);
    readSpecs[entry->readSpec].append(entry);
    if (!entry->fieldKey.isEmpty())
        fields[entry->fieldKey].append(entry);
    const QString key = commandKey(entry->readSpec);
    if (!key.isEmpty())
        commands[key].append(entry);
}

void EditorIndex::clear()
{
    names.clear();
    readSpecs.clear();
    fields.clear();
    commands.clear();
}

EditorEntry* EditorIndex::byName(const QString& name) const
{
    return names.value(name, nullptr);
}

const QList<EditorEntry*>& EditorIndex::byReadSpec(const QString& readSpec) const
{
    const auto it = readSpecs.constFind(readSpec);
    return it == readSpecs.constEnd() ? noEntries : it.value();
}

const QList<EditorEntry*>& EditorIndex::byField(const QString& fieldKey) const
{
    const auto it = fields.constFind(fieldKey);
    return it == fields.constEnd() ? noEntries : it.value();
}

const QList<EditorEntry*>& EditorIndex::byCommand(const QString& commandName) const
{
    const auto it = commands.constFind(commandName);
    return it == commands.constEnd() ? noEntries : it.value();
}

QString EditorIndex::commandKey(const QString& readSpec)
{
    // The command key is the first five characters of a read spec that starts with '+'. For
    // example "+ABCD,p2" gives "+ABCD", while shorter specs or specs without the '+' give an empty
    // key and are not indexed by command.
    if (readSpec.size() < 5 || !readSpec.startsWith(QLatin1Char('+')))
        return QString();
    return readSpec.left(5);
}
