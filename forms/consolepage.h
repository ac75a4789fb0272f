#ifndef VELMORA_FORMS_CONSOLEPAGE_H
#define VELMORA_FORMS_CONSOLEPAGE_H

// The console page: an input line with the history on the arrow keys and completion of the profile's
// command names, the transcript of what was sent and answered, and saving the transcript. The page only
// shows: the engine's CommandConsole composes, queues and masks.

#include "engine/consolecommand.h"

#include <QVector>
#include <QWidget>

class CommandConsole;
class QCompleter;
class QStandardItemModel;
struct ConsoleLine;

namespace Ui
{
class ConsolePage;
}

class ConsolePage : public QWidget
{
    Q_OBJECT

public:
    explicit ConsolePage(CommandConsole& console, QWidget* parent = nullptr);
    ~ConsolePage() override;

    // The command names the input line completes, with their descriptions in the list.
    void setCompletions(const QVector<consolecommand::Completion>& completions);

signals:
    // A new translation was loaded: the page has taken its texts; its tab and button may follow.
    void retranslated();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private slots:
    void on_bConsoleSend_clicked();
    void on_bConsoleSave_clicked();
    void on_leConsoleInput_returnPressed();

private:
    void showLine(const ConsoleLine& line);

    Ui::ConsolePage* ui;
    CommandConsole& console;
    QStandardItemModel* completionModel;
    QCompleter* completer;
};

#endif // VELMORA_FORMS_CONSOLEPAGE_H
