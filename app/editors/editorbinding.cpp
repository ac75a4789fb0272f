/*
 * Implements EditorBinding for line edits, spin boxes and combo boxes, and TableBinding for table
 * widgets. bindingFor picks the adapter by qobject_cast, trying the three widget kinds in a fixed
 * order and filtering by the type text when one is given. Each adapter keeps a plain pointer to
 * its widget and converts between the widget and a string: its text, its number in decimal, or the
 * chosen item's data. follow hands off to showFieldValue from the editor factory.
 */
#include "app/editors/editorbinding.h"

#include "app/editors/editorfactory.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QTableWidgetItem>

namespace editors
{
namespace
{

class LineEditBinding : public EditorBinding
{
public:
    explicit LineEditBinding(QLineEdit* edit) : edit(edit) {}
    QString value() const override { return edit->text(); }
    void show(const QString& value, bool readOnly) override
    {
        edit->setText(value);
        // show enables the editor every time and then applies readOnly, so a read-only line edit
        // can still be selected and copied.
        edit->setEnabled(true);
        edit->setReadOnly(readOnly);
    }
    bool follow(const QString& value) override { return showFieldValue(edit, value); }
    void onChange(QObject* context, std::function<void(const QString&)> changed) override
    {
        QObject::connect(edit, &QLineEdit::textChanged, context, std::move(changed));
    }

private:
    QLineEdit* edit;
};

class SpinBoxBinding : public EditorBinding
{
public:
    explicit SpinBoxBinding(QSpinBox* spin) : spin(spin) {}
    QString value() const override { return QString::number(spin->value()); }
    void show(const QString& value, bool readOnly) override
    {
        // Text that is not a number gives 0 here, so "abc" shows as 0, or as the spin box's
        // nearest bound when 0 is out of its range.
        spin->setValue(value.toInt());
        spin->setEnabled(true);
        spin->setReadOnly(readOnly);
    }
    bool follow(const QString& value) override { return showFieldValue(spin, value); }
    void onChange(QObject* context, std::function<void(const QString&)> changed) override
    {
        QObject::connect(spin, qOverload<int>(&QSpinBox::valueChanged), context,
                         [changed = std::move(changed)](int number) { changed(QString::number(number)); });
    }

private:
    QSpinBox* spin;
};

class ComboBoxBinding : public EditorBinding
{
public:
    explicit ComboBoxBinding(QComboBox* combo) : combo(combo) {}
    QString value() const override { return combo->currentData().toString(); }
    void show(const QString& value, bool readOnly) override
    {
        // The loop does not stop at a match, so the last item with that data wins; with no match
        // the current item stays as it was.
        for (int i = 0; i < combo->count(); ++i) {
            if (combo->itemData(i).toString() == value)
                combo->setCurrentIndex(i);
        }
        // A combo box has no read-only mode, so a read-only parameter disables it instead.
        combo->setEnabled(!readOnly);
    }
    bool follow(const QString& value) override { return showFieldValue(combo, value); }
    void onChange(QObject* context, std::function<void(const QString&)> changed) override
    {
        // No item chosen is no value: nothing is told then.
        QComboBox* box = combo;
        QObject::connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), context,
                         [box, changed = std::move(changed)](int index) {
                             // Index -1 comes from a cleared or empty box.
                             if (index >= 0)
                                 changed(box->itemData(index).toString());
                         });
    }

private:
    QComboBox* combo;
};

} // namespace

std::unique_ptr<EditorBinding> bindingFor(QWidget* editor, const QString& type)
{
    // An empty type accepts any of the three widgets, tried as line edit, then combo box, then
    // spin box.
    const bool anyType = type.isEmpty();
    if (anyType || type == QLatin1String("string")) {
        if (auto* edit = qobject_cast<QLineEdit*>(editor))
            return std::make_unique<LineEditBinding>(edit);
    }
    if (anyType || type == QLatin1String("option")) {
        if (auto* combo = qobject_cast<QComboBox*>(editor))
            return std::make_unique<ComboBoxBinding>(combo);
    }
    if (anyType || type == QLatin1String("integer")) {
        if (auto* spin = qobject_cast<QSpinBox*>(editor))
            return std::make_unique<SpinBoxBinding>(spin);
    }
    // Null comes back for other widgets and for a type that does not match the widget, such as
    // "integer" with a QLineEdit.
    return nullptr;
}

TableBinding::TableBinding(QWidget* table) : table(table) {}

bool TableBinding::showRow(const commandtext::TableRow& row) const
{
    auto* grid = qobject_cast<QTableWidget*>(table);
    // A row is taken only by a QTableWidget whose object name equals the row's key, and only when
    // the row is marked valid.
    if (!grid || !row.valid || grid->objectName() != row.key)
        return false;
    // The row count is set to end at this row: row 2 gives 3 rows, and rows after it are dropped.
    // Rows shown in ascending order therefore build the table up one by one.
    grid->setRowCount(row.row + 1);
    for (int c = 0; c < grid->columnCount(); ++c)
        grid->setItem(row.row, c, new QTableWidgetItem(row.cells.value(c))); // missing cells: empty
    return true;
}

} // namespace editors
