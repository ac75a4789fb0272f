#pragma once
// One small adapter per generated editor type: show a value, read the value the editor would send, show
// another editor's value of the same field, and tell of the user's changes. The window reaches the editors
// only through these, so a new editor type is one class here.
//
// Line edit: its text. Spin box: its number. Combo box: the option value of the chosen item (not its
// caption). Table: the rows of a table command's answer.

#include "engine/commandtext.h"

#include <QString>

#include <functional>
#include <memory>

class QObject;
class QWidget;

namespace editors
{

class EditorBinding
{
public:
    virtual ~EditorBinding() = default;

    // The value the editor would send; empty for an editor that sends none (a table).
    virtual QString value() const = 0;
    // Shows a value that came from the tracker or a file and makes the editor usable; a read-only
    // parameter's editor shows it without taking edits.
    virtual void show(const QString& value, bool readOnly) = 0;
    // Shows the value another editor of the same field holds, the way this editor can: a value it cannot
    // show exactly (too long, not a number, out of range, no such option) leaves it unchanged: false.
    virtual bool follow(const QString& value) = 0;
    // Calls `changed` with the editor's value after each change; `context` ends the connection.
    virtual void onChange(QObject* context, std::function<void(const QString&)> changed) = 0;
};

// The binding of a generated editor: by its type ("string", "option", "integer") and widget, or a table
// binding for a table command's display; null for a widget of none of these.
std::unique_ptr<EditorBinding> bindingFor(QWidget* editor, const QString& type = QString());

// A table command's rows: each valid row of this table's command sets that row, missing cells empty.
class TableBinding
{
public:
    explicit TableBinding(QWidget* table);
    // Shows the row when it belongs to this table; false when it does not.
    bool showRow(const commandtext::TableRow& row) const;

private:
    QWidget* table;
};

} // namespace editors
