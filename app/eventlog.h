#ifndef VELMORA_APP_EVENTLOG_H
#define VELMORA_APP_EVENTLOG_H

#include <QString>

class QLabel;
class QPlainTextEdit;
class QTime;

// The event log of the main window: each event becomes one time-stamped line shown in a one-line
// label, put on top of a panel (newest first) and appended to a file that is never truncated.
// GUI thread only.
class EventLog
{
public:
    void attach(QLabel* lastEvent, QPlainTextEdit* panel);

    // "main.log" beside the executable unless set otherwise.
    QString filePath() const;
    void setFilePath(const QString& path);

    // Writes one line to the label, the panel, the debug channel and the file; an empty text writes nothing.
    void write(const QString& text);

    // "[hh:mm:ss] " + text.
    static QString formatLine(const QTime& time, const QString& text);
    // Every carriage return and line feed becomes a blank, so a multi-line text stays one log line.
    static QString oneLine(QString text);
    // Puts the line on top of the panel without touching the lines already there.
    static void prependLine(QPlainTextEdit* panel, const QString& line);
    // Appends line + CR LF to the file (UTF-8), opening and closing it; failures are ignored.
    static void appendToFile(const QString& path, const QString& line);

private:
    QLabel* lastEvent = nullptr;
    QPlainTextEdit* panel = nullptr;
    QString path;
};

#endif // VELMORA_APP_EVENTLOG_H
