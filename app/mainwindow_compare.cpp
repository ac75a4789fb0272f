// The comparison of a parameter file with the tracker (or of two files), the write of the chosen
// differences with its read-back, the backups before that write and the restore from one, and the
// search above the expert pages. The values come through trackerFieldValue and editorChangedSinceRead,
// the only places that know where the window keeps them.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/comparedialogs.h"
#include "app/dialogs.h"
#include "app/editors/editorentry.h"
#include "app/parametersearch.h"
#include "engine/backups.h"
#include "engine/commandtext.h"
#include "engine/paramcompare.h"
#include "engine/paramfile.h"
#include "link/commandmask.h"
#include "profile/trackerconfig.h"
#include "profile/trackerconfigreader.h"

#include <QBoxLayout>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTabWidget>
#include <QtDebug>

#include <memory>

namespace
{

// Only editors whose name starts with this prefix are looked at by trackerFieldValue and
// backUpBeforeChange; every other editor is skipped there.
const QLatin1String expertCommandPrefix("C_EXP");

// Sets *ok from the open alone, so ok must point somewhere; a file that cannot be opened gives an
// empty list, and an opened one is decoded through decodeParamFileLines.
QStringList readLines(const QString& path, bool* ok)
{
    QFile in(path);
    *ok = in.open(QIODevice::ReadOnly);
    return *ok ? velmora::decodeParamFileLines(in.readAll()) : QStringList();
}

// Backups are written and listed under the folder of the settings file, one set per
// trackerIdentity value, so writing and listing must both use this folder.
QString backupBaseFolder()
{
    return QFileInfo(AppSettings::filePath()).absolutePath();
}

} // namespace

// The three buttons get only a parent, an object name and a slot here; their text, place and size
// come from retranslateCompareTools, which finds them by those object names.
void MainWindow::setupCompareTools()
{
    // The parameter-file page places its buttons by hand: the new ones go in a second row.
    QWidget* filesPage = ui->bLoadParamsData->parentWidget();
    // The buttons sit on the page without a layout, so without the geometry set in
    // retranslateCompareTools they would keep the default geometry of a new widget.
    const auto addButton = [this, filesPage](const char* name, void (MainWindow::*slot)()) {
        auto* button = new QPushButton(filesPage);
        button->setObjectName(QLatin1String(name));
        connect(button, &QPushButton::clicked, this, slot);
    };
    addButton("bCompareWithFile", &MainWindow::onCompareWithFile);
    addButton("bCompareFiles", &MainWindow::onCompareFiles);
    addButton("bRestoreBackup", &MainWindow::onRestoreBackup);
    retranslateCompareTools();

    // The search gets the profile and the change test as callbacks, so it sees whatever profile is
    // current when it runs rather than the one at setup.
    parameterSearch = new velmora::ParameterSearch(
        ui->twExpertMode, [this]() -> const TrackerConfig* { return currentProfile(); },
        [this](const QString& name) { return editorChangedSinceRead(name); });
    // The search goes just above the expert tabs when their parent has a box layout; otherwise it
    // only gets that parent and is placed by nothing here.
    if (auto* box = qobject_cast<QBoxLayout*>(ui->twExpertMode->parentWidget()->layout()))
        box->insertWidget(box->indexOf(ui->twExpertMode), parameterSearch);
    else
        parameterSearch->setParent(ui->twExpertMode->parentWidget());
}

// Buttons are laid out left to right at y 40, height 23, with a 10 px gap; if no text needs more
// than the minimum, they land at x 10, 170 and 330, and a missing button is skipped without moving
// x.
void MainWindow::retranslateCompareTools()
{
    // Each button is as wide as its text in the current language needs, never narrower than before.
    QWidget* filesPage = ui->bLoadParamsData->parentWidget();
    const struct {
        const char* name;
        QString text;
        int width;
    } buttons[] = {{"bCompareWithFile", tr("Сравнить с файлом"), 150},
                   {"bCompareFiles", tr("Сравнить два файла"), 150},
                   {"bRestoreBackup", tr("Восстановить из резервной копии"), 220}};
    int x = 10;
    for (const auto& b : buttons) {
        auto* button = filesPage->findChild<QPushButton*>(QLatin1String(b.name));
        if (!button)
            continue;
        button->setText(b.text);
        const int width = qMax(b.width, button->sizeHint().width());
        button->setGeometry(x, 40, width, 23);
        x += width + 10;
    }
}

// Takes the first expert editor with a parameter whose readSpec equals key; *value is left
// untouched whenever this returns false, so callers must start from their own default.
bool MainWindow::trackerFieldValue(const QString& key, QString* value) const
{
    for (const EditorEntry* entry : editorEntries) {
        if (!entry->name.startsWith(expertCommandPrefix) || entry->readSpec != key || !entry->parameter)
            continue;
        // A readable editor stays disabled until an answer (or a parameter file) filled it.
        if (entry->widget && !entry->widget->isEnabled())
            return false;
        *value = parameterSession.values().trackerValue(entry->fieldKey);
        return true;
    }
    return false;
}

// Unknown editors, editors without a parameter and read-only parameters never count as changed.
bool MainWindow::editorChangedSinceRead(const QString& editorName) const
{
    const EditorEntry* entry = findEditorEntry(editorName);
    if (!entry || !entry->parameter || entry->parameter->readonly == QLatin1String("true"))
        return false;
    const QString value = editorValue(*entry);
    const QString inTracker = parameterSession.values().trackerValue(entry->fieldKey);
    // A spin box shows an empty or padded answer as a number: the same number is no change.
    if (entry->type == QLatin1String("integer"))
        return value != QString::number(inTracker.trimmed().toInt());
    return value != inTracker;
}

// The first non-empty trimmed tracker value of any parameter in an expert command marked identity
// "true", in page and item order, names the tracker; without one the connection fields do, as
// "id@address" for a relay link.
QString MainWindow::trackerIdentity() const
{
    if (currentProfile() && currentProfile()->expert) {
        for (const ConfigPage* page : currentProfile()->expert->pages) {
            for (const ConfigItem* item : page->items) {
                if (item->kind != ConfigItem::CommandKind)
                    continue;
                const auto* command = static_cast<const ConfigCommand*>(item);
                if (command->identity != QLatin1String("true"))
                    continue;
                for (const ConfigParameter* parameter : command->parameters) {
                    const QString value = parameterSession.values().trackerValue(parameter->read).trimmed();
                    if (!value.isEmpty())
                        return value;
                }
            }
        }
    }
    switch (chosenLinkKind()) {
    case LinkKind::Hid:
        return ui->cbHidIds->currentText();
    case LinkKind::Relay:
        return ui->leTrackerId->text() + QLatin1Char('@') + ui->leAdres->text();
    case LinkKind::Serial:
        // The serial case falls through to the port name below, which is also what any other value
        // of the link kind gets.
        break;
    }
    return ui->cbPortName->currentText();
}

// Every stored expert parameter goes into the backup, unread ones with an empty value; the backup
// is written only if at least one was read and the file composed without error, and either outcome
// is only logged, never stopping the caller.
void MainWindow::backUpBeforeChange()
{
    if (!currentProfile())
        return;
    QVector<velmora::ParamFileValue> values;
    bool anyRead = false;
    for (const EditorEntry* entry : qAsConst(editorEntries)) {
        if (!entry->name.startsWith(expertCommandPrefix) || !entry->parameter ||
            entry->parameter->storedata != QLatin1String("true"))
            continue;
        QString value;
        // An unread field keeps the empty value, which is still added below.
        if (trackerFieldValue(entry->readSpec, &value))
            anyRead = true;
        values.append({entry->readSpec, value, entry->parameter->description});
    }
    const velmora::ParamFileText file = velmora::composeParamFile(values);
    QString error = file.error;
    QString path;
    if (!anyRead)
        error = tr("значения ещё не считаны");
    if (error.isEmpty())
        path = backups::writeBackup(backupBaseFolder(), trackerIdentity(), file.text, QDateTime::currentDateTime(),
                                    &error);
    if (path.isEmpty())
        WriteToLog(tr("Резервная копия не записана: ") + error);
    else
        WriteToLog(tr("Резервная копия: ") + QFileInfo(path).fileName());
}

// File lines are compared with the tracker's current values through trackerFieldValue, so a field
// whose editor is still disabled counts as having no tracker value; the comparison is captured by
// value for the later write request.
void MainWindow::openComparison(const QStringList& fileLines, const QString& fileName)
{
    const paramcompare::FieldCatalog catalog(currentProfile());
    const paramcompare::Comparison comparison = paramcompare::compareWithValues(
        catalog, fileLines, [this](const QString& key, QString* value) { return trackerFieldValue(key, value); });
    auto* dialog = new velmora::CompareDialog(comparison, velmora::CompareDialog::Mode::WithTracker, fileName, this);
    connect(dialog, &velmora::CompareDialog::writeRequested, this,
            [this, comparison](const QStringList& keys) { writeChosen(comparison, keys); });
    dialog->open();
}

// Needs a profile; a cancelled choice or a file that cannot be opened ends silently.
void MainWindow::onCompareWithFile()
{
    if (!currentProfile())
        return;
    const QString fileName = velmora::chooseOpenFile(this, tr("Открыть файл"), QString(), paramFileFilter());
    if (fileName.isEmpty())
        return;
    bool ok = false;
    const QStringList lines = readLines(fileName, &ok);
    if (!ok)
        return;
    openComparison(lines, QFileInfo(fileName).fileName());
}

// Both files are chosen before either is read, and if either cannot be read nothing is shown; no
// profile is required.
void MainWindow::onCompareFiles()
{
    const QString first = velmora::chooseOpenFile(this, tr("Первый файл"), QString(), paramFileFilter());
    if (first.isEmpty())
        return;
    const QString second = velmora::chooseOpenFile(this, tr("Второй файл"), QString(), paramFileFilter());
    if (second.isEmpty())
        return;
    bool okFirst = false;
    bool okSecond = false;
    const QStringList firstLines = readLines(first, &okFirst);
    const QStringList secondLines = readLines(second, &okSecond);
    if (!okFirst || !okSecond)
        return;
    // Without a connection the profile named on the start page gives the captions.
    std::unique_ptr<TrackerConfig> ownProfile;
    const TrackerConfig* profile = currentProfile();
    // When the profile named on the start page reports an error it is dropped, and the catalog
    // below is built from a null profile.
    if (!profile) {
        TrackerConfigReader reader(ui->leXMLFileName->text());
        ownProfile = reader.takeConfig();
        if (reader.hasError)
            ownProfile.reset();
        profile = ownProfile.get();
    }
    const paramcompare::FieldCatalog catalog(profile);
    const paramcompare::Comparison comparison = paramcompare::compareFiles(catalog, firstLines, secondLines);
    auto* dialog = new velmora::CompareDialog(
        comparison, velmora::CompareDialog::Mode::TwoFiles,
        QFileInfo(first).fileName() + QStringLiteral(" / ") + QFileInfo(second).fileName(), this);
    dialog->open();
}

// A chosen backup goes through the same comparison as a chosen file, so restoring writes only the
// differences the user picks in that dialog.
void MainWindow::onRestoreBackup()
{
    if (!currentProfile())
        return;
    auto* dialog = new velmora::BackupsDialog(backups::listBackups(backupBaseFolder(), trackerIdentity()), this);
    connect(dialog, &velmora::BackupsDialog::backupChosen, this, [this](const QString& path) {
        bool ok = false;
        const QStringList lines = readLines(path, &ok);
        if (ok)
            openComparison(lines, QFileInfo(path).fileName());
    });
    dialog->open();
}

// Nothing happens without a profile or when no chosen key gives a line; otherwise the backup is
// taken before anything is queued.
void MainWindow::writeChosen(const paramcompare::Comparison& comparison, const QStringList& keys)
{
    if (!currentProfile())
        return;
    const paramcompare::FieldCatalog catalog(currentProfile());
    const QStringList lines = paramcompare::chosenLines(catalog, comparison, keys);
    if (lines.isEmpty())
        return;
    backUpBeforeChange();

    struct Written {
        QString key;
        QString value;
        QString caption;
    };
    QVector<Written> written;
    QStringList commands;
    for (const QString& line : lines) {
        // A line that gives no command is logged with its secrets masked and neither sent nor
        // checked.
        const QString text = commandtext::replayCommand(line, commandPassword(line));
        if (text.isEmpty()) {
            WriteToLog(tr("Строка файла не отправлена: ") + maskAnswerSecrets(line));
            continue;
        }
        const commandtext::Answer answer = commandtext::parseAnswer(line);
        // Each non-empty field from position 1 on is remembered as "key,pN" for the check: fields
        // "", "5", "", "3" after the key give ",p1" = 5 and ",p3" = 3, and position 0 is never
        // recorded.
        for (int position = 1; position < answer.fields.size(); ++position) {
            if (answer.fields.at(position).isEmpty())
                continue;
            const QString key = answer.key + QStringLiteral(",p") + QString::number(position);
            const paramcompare::CatalogField* field = catalog.find(key);
            written.append({key, answer.fields.at(position), field ? field->caption : QString()});
        }
        commands.append(answer.key);
        qDebug() << "                 " << maskCommandPassword(text) << "****" << commandWriteTimeout(line);
        parameterSession.runner().append(text, commandWriteTimeout(line).toInt());
    }
    // When every line was refused, neither the store nor a read-back is queued.
    if (commands.isEmpty())
        return;
    // The store command follows all the writes, so the read-back after it sees what the tracker
    // kept.
    parameterSession.runner().append(commandtext::storeCommand(settings.passwordDevice));
    // The read-back: every command written, after the store.
    if (settings.verifyStore) {
        // Each command key is sent again as a read, refreshing the tracker values the check then
        // compares against.
        for (const QString& command : qAsConst(commands)) {
            parameterSession.runner().append(command);
        }
    }
    beginRun(tr("Запись выбранных параметров завершена"), tr("Запись выбранных параметров не выполнена полностью."),
             true);
    // Taken now, so a settings change during the run does not change how its end is judged.
    const bool verify = settings.verifyStore;
    // A recorded field that has no tracker value or a different one is listed as a mismatch;
    // without verification the verification keeps its default state.
    runDoneCheck = [this, written, verify](const QString& message) {
        StoreVerification verification;
        if (verify) {
            for (const Written& w : written) {
                QString value;
                const bool answered = trackerFieldValue(w.key, &value);
                ++verification.checked;
                if (answered && value == w.value)
                    continue;
                verification.mismatches.append({w.key, w.caption, w.value, value, answered});
            }
            verification.state =
                verification.mismatches.isEmpty() ? StoreVerification::Verified : StoreVerification::Mismatched;
        }
        velmora::showRunResult(this, message, verification);
    };
    // Called only after runDoneCheck is set, so the check is already in place for the run that was
    // just queued.
    on_rsCommandReady();
}
