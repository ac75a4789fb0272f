/*
 * Shows a CommandConsole on a page. The constructor replays the console's existing transcript and
 * then appends each line reported by lineAdded. Typed text goes to console.send on Send or Enter,
 * Up and Down recall entries from the console's history, and a completer offers the names given to
 * setCompletions. Saving asks for a path and reports a failed save in a dialog.
 */
#include "forms/consolepage.h"
#include "ui_consolepage.h"

#include "app/dialogs.h"
#include "engine/commandconsole.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QStandardItemModel>

namespace
{

// The completer matches and inserts the bare name; the list shows it with its description.
constexpr int nameRole = Qt::UserRole + 1;

} // namespace

ConsolePage::ConsolePage(CommandConsole& console, QWidget* parent)
    : QWidget(parent), ui(new Ui::ConsolePage), console(console), completionModel(new QStandardItemModel(this)),
      completer(new QCompleter(this))
{
    ui->setupUi(this);
    completer->setModel(completionModel);
    completer->setCompletionRole(nameRole);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    // With MatchContains and no case sensitivity, typing "ver" also offers a name that only
    // contains "VER" in its middle.
    completer->setFilterMode(Qt::MatchContains);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    ui->leConsoleInput->setCompleter(completer);
    // The filter sees Up and Down before the line edit does; eventFilter decides whether they
    // recall history.
    ui->leConsoleInput->installEventFilter(this);
    for (const ConsoleLine& line : console.transcript())
        showLine(line);
    connect(&console, &CommandConsole::lineAdded, this, &ConsolePage::showLine);
}

ConsolePage::~ConsolePage()
{
    delete ui;
}

void ConsolePage::setCompletions(const QVector<consolecommand::Completion>& completions)
{
    // clear() drops the previous items, so each call replaces the whole list rather than adding to
    // it.
    completionModel->clear();
    for (const consolecommand::Completion& c : completions) {
        auto* item =
            new QStandardItem(c.description.isEmpty() ? c.name : c.name + QStringLiteral("  ") + c.description);
        item->setData(c.name, nameRole);
        item->setToolTip(c.description);
        completionModel->appendRow(item);
    }
}

bool ConsolePage::eventFilter(QObject* watched, QEvent* event)
{
    // While the completion popup is open, the arrows move through it; only otherwise do they
    // recall history.
    if (watched == ui->leConsoleInput && event->type() == QEvent::KeyPress && !completer->popup()->isVisible()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            const QString text = key == Qt::Key_Up ? console.history().older() : console.history().newer();
            ui->leConsoleInput->setText(text);
            // Returning true consumes the key, so the line edit does not also move its cursor.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ConsolePage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        emit retranslated();
    }
    QWidget::changeEvent(event);
}

void ConsolePage::on_bConsoleSend_clicked()
{
    const QString typed = ui->leConsoleInput->text();
    // Blank or whitespace-only input is ignored and left in the field; other text is sent
    // untrimmed.
    if (typed.trimmed().isEmpty())
        return;
    console.send(typed);
    ui->leConsoleInput->clear();
}

void ConsolePage::on_leConsoleInput_returnPressed()
{
    // Enter in the completion list only takes the name.
    if (completer->popup()->isVisible())
        return;
    on_bConsoleSend_clicked();
}

void ConsolePage::on_bConsoleSave_clicked()
{
    const QString path = velmora::chooseSaveFile(this, tr("Сохранить протокол"), QString(), tr("Текст (*.txt)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!console.saveTranscript(path, &error))
        velmora::showCritical(this, tr("Консоль"), tr("Протокол не сохранен: ") + error);
}

void ConsolePage::showLine(const ConsoleLine& line)
{
    ui->pteConsole->appendPlainText(line.display());
}
