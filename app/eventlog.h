#ifndef VELMORA_APP_EVENTLOG_H
#define VELMORA_APP_EVENTLOG_H

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTimer>

class QLabel;
class QPlainTextEdit;
class QTime;

// The event log of the main window: each event becomes one time-stamped line shown in a one-line
// label, put on top of a panel (newest first) and appended to a file that is never truncated.
// GUI thread only.
//
// Cost per line: the file takes each line at once (it stays open). The label and the panel show what
// came at most kRefreshMs later, all lines since the last refresh in one insertion, so a burst of
// answers costs one repaint, not one per line; the panel keeps at most kMaxPanelLines lines.
class EventLog
{
public:
    // Longest text (characters) a line carries; a longer one is cut and marked, so a flood of bytes
    // from a peer never reaches the log whole.
    static constexpr int kMaxTextChars = 400;
    // Lines the panel keeps; older ones are dropped so the panel stays flat over a long day.
    static constexpr int kMaxPanelLines = 5000;
    // Longest time (ms) a line waits before the label and the panel show it.
    static constexpr int kRefreshMs = 50;

    EventLog();
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    void attach(QLabel* lastEvent, QPlainTextEdit* panel);

    // "main.log" beside the executable unless set otherwise.
    QString filePath() const;
    void setFilePath(const QString& path);

    // Writes one line to the file and the debug channel at once and to the label and the panel within
    // kRefreshMs; an empty text writes nothing. The text is made one line and cut to kMaxTextChars first.
    void write(const QString& text);
    // Shows the lines written since the last refresh in the label and the panel now.
    void flush();

    // "[hh:mm:ss] " + text.
    static QString formatLine(const QTime& time, const QString& text);
    // Every carriage return and line feed becomes a blank, so a multi-line text stays one log line.
    static QString oneLine(QString text);
    // The text cut to kMaxTextChars with a mark that says how long it was; shorter texts unchanged.
    static QString cutLong(const QString& text);
    // Puts the lines (oldest first) on top of the panel, the newest first, without touching the lines
    // already there.
    static void prependLines(QPlainTextEdit* panel, const QStringList& lines);
    // Drops the oldest (last) lines of the panel beyond maxLines.
    static void trimPanel(QPlainTextEdit* panel, int maxLines);

private:
    void appendToFile(const QString& line);

    QLabel* lastEvent = nullptr;
    QPlainTextEdit* panel = nullptr;
    QString path;
    QFile file;             // open for appending while lines go to it; reopened when the path changes
    QStringList panelQueue; // lines not yet shown, oldest first
    QTimer panelTimer;      // single shot, kRefreshMs: the next refresh of the label and the panel
};

#endif // VELMORA_APP_EVENTLOG_H
