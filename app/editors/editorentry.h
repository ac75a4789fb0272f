#pragma once
// One record per generated parameter editor, and the look-up index kept beside the ordered list.
//
// The main window keeps the entries in creation order (editorEntries); answers, save operations and
// parameter files reach editors only through them. EditorIndex answers the questions asked per answer
// or per keystroke (by object name, read spec, field or command name) without walking every entry,
// so applying one answer costs in proportion to the editors of that command.

#include <QHash>
#include <QList>
#include <QString>

class QWidget;
struct ConfigParameter;

struct EditorEntry {
    QString name;         // object name of the editor widget
    QString readSpec;     // "+NAME,pN" or "none"
    QString readTimeout;  // ms, decimal, may be empty
    QString writeTimeout; // ms, decimal, never empty
    QString type;         // "string", "option" or "integer"
    QWidget* widget = nullptr;
    ConfigParameter* parameter = nullptr; // not owned
    // The tracker field the editor shows, also when it cannot be read ("+ABCD,p2"); editors with the
    // same field follow each other. Empty when the field is unknown.
    QString fieldKey;
};

class EditorIndex
{
public:
    // Files an entry under its name, its read spec and the command name its read spec starts with.
    void add(EditorEntry* entry);
    void clear();

    // The first entry added under this object name, or null.
    EditorEntry* byName(const QString& name) const;
    // Entries whose read spec equals the text, in creation order.
    const QList<EditorEntry*>& byReadSpec(const QString& readSpec) const;
    // Entries that show the same tracker field (fieldKey), in creation order; none for an empty key.
    const QList<EditorEntry*>& byField(const QString& fieldKey) const;
    // Entries whose read spec starts with the 5-character command name ("+ABCD"), in creation order.
    const QList<EditorEntry*>& byCommand(const QString& commandName) const;

    // The command-name key of a read spec: its first five characters; empty for "none" and short texts.
    static QString commandKey(const QString& readSpec);

private:
    QHash<QString, EditorEntry*> names;
    QHash<QString, QList<EditorEntry*>> readSpecs;
    QHash<QString, QList<EditorEntry*>> fields;
    QHash<QString, QList<EditorEntry*>> commands;
};
