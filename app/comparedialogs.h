#pragma once
// The comparison's windows: the table of differences between a parameter file and the tracker (or two
// files) with a check box per field, the list of backups, and the report of what the read-back after a
// write found. They open without blocking (open()), delete themselves when closed, and are found by
// object name: "dlgCompare", "dlgBackups", "dlgVerification".

#include "engine/commandrunner.h"
#include "engine/paramcompare.h"

#include <QDialog>
#include <QStringList>
#include <QVector>

#include "engine/backups.h"

class QListWidget;
class QPushButton;
class QTableWidget;

namespace velmora
{

class CompareDialog : public QDialog
{
    Q_OBJECT
public:
    enum class Mode {
        WithTracker, // the tracker's values against the file's; the chosen ones can be written
        TwoFiles,    // the first file against the second; nothing is written
    };
    // Columns of "twCompareDiffs".
    enum Column { CaptionColumn, CommandColumn, CurrentColumn, FileColumn, ChosenColumn, ColumnCount };

    CompareDialog(const paramcompare::Comparison& comparison, Mode mode, const QString& fileName,
                  QWidget* parent = nullptr);
    // The keys ("+ABCD,p2") of the rows whose check box is checked, in table order.
    QStringList chosenKeys() const;

signals:
    // "Записать выбранные": the chosen keys; the dialog closes.
    void writeRequested(const QStringList& keys);

private:
    QTableWidget* table = nullptr;
    QPushButton* writeButton = nullptr;
    QStringList keys; // per row
};

// The backups by time, newest first; "Сравнить" leads into the comparison.
class BackupsDialog : public QDialog
{
    Q_OBJECT
public:
    BackupsDialog(const QVector<backups::BackupFile>& files, QWidget* parent = nullptr);

signals:
    void backupChosen(const QString& path);

private:
    QListWidget* list = nullptr;
};

// The mismatched fields after a write: caption, written, read back ("twMismatches").
class VerificationDialog : public QDialog
{
    Q_OBJECT
public:
    VerificationDialog(const QString& runMessage, const StoreVerification& verification, QWidget* parent = nullptr);
};

// The end-of-run message of a run that wrote: the run's message with "проверено" when every field read
// back as written (a message box through the dialog hooks), the table of mismatches otherwise, the
// message alone when nothing was checked.
void showRunResult(QWidget* parent, const QString& runMessage, const StoreVerification& verification);

} // namespace velmora
