/*
 * Builds three self-deleting dialogs and a helper that chooses between them. CompareDialog turns a
 * paramcompare::Comparison into one table row per difference and keeps each row's key in `keys` at
 * the same index. In WithTracker mode its checked rows become the writeRequested signal; in
 * TwoFiles mode the check column is hidden and there is no write button. BackupsDialog lists
 * backup files, keeps each path in the item's user data, and emits backupChosen for the current
 * item. VerificationDialog tabulates the mismatches of a StoreVerification, and showRunResult
 * picks it or a plain information box by the verification's state.
 */
#include "app/comparedialogs.h"

#include "app/dialogs.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace velmora
{

namespace
{

// Clearing only ItemIsEditable keeps the other default flags, so the cell can still be selected
// and copied but not typed into.
QTableWidgetItem* readOnlyItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// "Протокол: 1 (TCP)": the caption where a list shows one, and the value.
QString valueText(const QString& shown, const QString& value, bool known)
{
    // An unknown value shows as a dash, whatever its texts hold.
    if (!known)
        return QStringLiteral("—");
    // The caption is shown with the raw value in parentheses only when the two differ: shown "TCP"
    // with value "1" gives "TCP (1)", while shown "5" with value "5" gives "5".
    return shown == value ? value : shown + QStringLiteral(" (") + value + QLatin1Char(')');
}

} // namespace

CompareDialog::CompareDialog(const paramcompare::Comparison& comparison, Mode mode, const QString& fileName,
                             QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgCompare"));
    // The dialog frees itself after closing, so callers must not keep its pointer once it is
    // closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Сравнение с файлом ") + fileName);
    auto* layout = new QVBoxLayout(this);

    auto* summary = new QLabel(comparison.differences.isEmpty()
                                   ? tr("Различий нет.")
                                   : tr("Различается параметров: %1").arg(comparison.differences.size()));
    summary->setObjectName(QStringLiteral("lCompareSummary"));
    layout->addWidget(summary);

    // The row count is fixed before filling. Row i always shows differences[i], and keys[i] is
    // appended in the same pass, which chosenKeys relies on.
    table = new QTableWidget(comparison.differences.size(), ColumnCount, this);
    table->setObjectName(QStringLiteral("twCompareDiffs"));
    table->setHorizontalHeaderLabels({tr("Параметр"), tr("Команда"),
                                      mode == Mode::WithTracker ? tr("В трекере") : tr("Первый файл"),
                                      mode == Mode::WithTracker ? tr("В файле") : tr("Второй файл"), tr("Записать")});
    table->verticalHeader()->hide();
    for (int row = 0; row < comparison.differences.size(); ++row) {
        const paramcompare::Difference& d = comparison.differences.at(row);
        // A field that belongs to a captioned command reads "Command: Field"; otherwise the
        // field's caption stands alone.
        const QString caption =
            d.commandCaption.isEmpty() ? d.caption : d.commandCaption + QStringLiteral(": ") + d.caption;
        table->setItem(row, CaptionColumn, readOnlyItem(caption));
        table->setItem(row, CommandColumn, readOnlyItem(d.key));
        table->setItem(row, CurrentColumn, readOnlyItem(valueText(d.currentShown, d.current, d.currentKnown)));
        // The file side is passed as always known, so this column never shows the dash.
        table->setItem(row, FileColumn, readOnlyItem(valueText(d.fileShown, d.file, true)));
        auto* check = new QTableWidgetItem;
        // The check cell can be toggled but not edited as text. It starts checked, so every
        // difference is chosen until the user unticks it.
        check->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        check->setCheckState(Qt::Checked);
        table->setItem(row, ChosenColumn, check);
        keys.append(d.key);
    }
    // In TwoFiles mode the check items still exist and stay checked; the column is only hidden,
    // and no button reads it.
    if (mode == Mode::TwoFiles)
        table->hideColumn(ChosenColumn);
    table->horizontalHeader()->setSectionResizeMode(CaptionColumn, QHeaderView::Stretch);
    table->resizeColumnsToContents();
    layout->addWidget(table);

    // The section for file keys missing from the profile appears only when there are such keys; it
    // is for reading only and takes no part in chosenKeys.
    if (!comparison.unlisted.isEmpty()) {
        auto* unlistedLabel = new QLabel(tr("Параметры файла, которых нет в профиле (не записываются):"));
        layout->addWidget(unlistedLabel);
        auto* unlisted = new QListWidget(this);
        unlisted->setObjectName(QStringLiteral("lwCompareUnlisted"));
        for (const paramcompare::UnlistedField& f : comparison.unlisted) {
            const QString caption =
                f.caption.isEmpty() ? QString() : QStringLiteral(" (") + f.caption + QLatin1Char(')');
            // Each line reads "key (caption) = value", or "key = value" when the caption is empty.
            unlisted->addItem(f.key + caption + QStringLiteral(" = ") + f.value);
        }
        unlisted->setMaximumHeight(120);
        layout->addWidget(unlisted);
    }

    auto* buttons = new QDialogButtonBox(this);
    if (mode == Mode::WithTracker) {
        writeButton = buttons->addButton(tr("Записать выбранные"), QDialogButtonBox::AcceptRole);
        writeButton->setObjectName(QStringLiteral("bWriteChosen"));
        // With no differences the write button starts disabled, because there is nothing to
        // choose.
        writeButton->setEnabled(!keys.isEmpty());
        // The keys are collected before accept() closes the dialog, and nothing is emitted when no
        // row is checked. The dialog still closes in that case.
        connect(writeButton, &QPushButton::clicked, this, [this] {
            const QStringList chosen = chosenKeys();
            accept();
            if (!chosen.isEmpty())
                emit writeRequested(chosen);
        });
        // Every item change, including a check toggle, re-evaluates the button, so it is enabled
        // only while at least one row is checked.
        connect(table, &QTableWidget::itemChanged, this, [this] { writeButton->setEnabled(!chosenKeys().isEmpty()); });
    }
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("bCompareClose"));
    // Closing rejects the dialog and emits nothing.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(760, 420);
}

QStringList CompareDialog::chosenKeys() const
{
    QStringList chosen;
    // The loop runs over `keys`, which has one entry per table row; a missing check item counts as
    // unchecked.
    for (int row = 0; row < keys.size(); ++row) {
        const QTableWidgetItem* check = table->item(row, ChosenColumn);
        if (check && check->checkState() == Qt::Checked)
            chosen.append(keys.at(row));
    }
    return chosen;
}

BackupsDialog::BackupsDialog(const QVector<backups::BackupFile>& files, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgBackups"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Восстановить из резервной копии"));
    auto* layout = new QVBoxLayout(this);
    list = new QListWidget(this);
    list->setObjectName(QStringLiteral("lwBackups"));
    for (const backups::BackupFile& file : files) {
        // The item text is the backup time as "dd.MM.yyyy HH:mm:ss", two spaces, then the
        // identity; the full path goes to the user data and the tooltip.
        auto* item = new QListWidgetItem(file.time.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) +
                                         QStringLiteral("  ") + file.identity);
        item->setData(Qt::UserRole, file.path);
        item->setToolTip(file.path);
        list->addItem(item);
    }
    // The first row is preselected, so "Сравнить" works without a click; rows keep the order of
    // `files`.
    if (list->count() > 0)
        list->setCurrentRow(0);
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* compare = buttons->addButton(tr("Сравнить"), QDialogButtonBox::AcceptRole);
    compare->setObjectName(QStringLiteral("bCompareBackup"));
    // With no backups the compare button stays disabled.
    compare->setEnabled(list->count() > 0);
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // The path is read before accept() closes the dialog, and backupChosen is emitted only when a
    // current item with a non-empty path exists.
    connect(compare, &QPushButton::clicked, this, [this] {
        const QListWidgetItem* item = list->currentItem();
        const QString path = item ? item->data(Qt::UserRole).toString() : QString();
        accept();
        if (!path.isEmpty())
            emit backupChosen(path);
    });
    layout->addWidget(buttons);
    resize(460, 360);
}

VerificationDialog::VerificationDialog(const QString& runMessage, const StoreVerification& verification,
                                       QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgVerification"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(runMessage);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(runMessage + QStringLiteral(". ") + tr("Трекер хранит не то, что было записано:"));
    label->setObjectName(QStringLiteral("lVerification"));
    layout->addWidget(label);
    auto* table = new QTableWidget(verification.mismatches.size(), 3, this);
    table->setObjectName(QStringLiteral("twMismatches"));
    table->setHorizontalHeaderLabels({tr("Параметр"), tr("Записано"), tr("Прочитано")});
    table->verticalHeader()->hide();
    for (int row = 0; row < verification.mismatches.size(); ++row) {
        const FieldMismatch& m = verification.mismatches.at(row);
        // The first column reads "Caption (key)", or the bare key when the caption is empty.
        table->setItem(
            row, 0,
            readOnlyItem(m.caption.isEmpty() ? m.key : m.caption + QStringLiteral(" (") + m.key + QLatin1Char(')')));
        table->setItem(row, 1, readOnlyItem(m.written));
        // A field the tracker did not answer shows "нет ответа" in place of a read-back value.
        table->setItem(row, 2, readOnlyItem(m.answered ? m.readBack : tr("нет ответа")));
    }
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    layout->addWidget(table);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(560, 300);
}

void showRunResult(QWidget* parent, const QString& runMessage, const StoreVerification& verification)
{
    // Each of the three states returns after one window. Verified appends ": проверено" to the run
    // message, Mismatched opens the table of mismatches, and NotChecked shows the message alone.
    switch (verification.state) {
    case StoreVerification::Verified:
        showInformation(parent, runMessage, runMessage + QStringLiteral(": ") + VerificationDialog::tr("проверено"));
        return;
    case StoreVerification::Mismatched:
        (new VerificationDialog(runMessage, verification, parent))->open();
        return;
    case StoreVerification::NotChecked:
        showInformation(parent, runMessage, runMessage);
        return;
    }
}

} // namespace velmora
