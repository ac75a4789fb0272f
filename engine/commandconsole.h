#pragma once
// The command console: a typed line becomes an AT command (consolecommand.h), goes through the same queue
// as everything else, and its answer lines and table rows come back as a transcript, masked as in the
// log. One typed command is under way at a time; a line typed while the queue is busy (a run under way)
// waits until the queue is idle, and the transcript says so.
//
// The console reaches the queue through a Port of four functions (the window gives it its session's
// command runner; attach() wires a session directly). The port's owner feeds the link's reports in:
// answer lines, table rows, and the end of each command.
//
// Threads: the GUI thread only.

#include "engine/consolehistory.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <functional>

class ParameterSession;
struct TrackerConfig;

struct ConsoleLine {
    enum Kind {
        Command, // what was sent, password and secret values masked
        Answer,  // an answer line of the typed command
        TableRow,
        Note, // what the console says: waiting, not connected, no answer, refused
    };
    Kind kind = Note;
    QString text;
    QDateTime time;
    // "[hh:mm:ss] > command", "< answer", "  row", "# note": the line as the view and the saved file show it.
    QString display() const;
};

class CommandConsole : public QObject
{
    Q_OBJECT
public:
    struct Port {
        std::function<bool()> connected;                               // a tracker is connected
        std::function<bool()> idle;                                    // nothing queued or under way
        std::function<void(const QString& text, int timeoutMs)> queue; // appends and starts the queue
        std::function<QString(const QString& name)> password;          // the password the command needs
        std::function<const TrackerConfig*()> profile;                 // the loaded profile (or null)
    };

    explicit CommandConsole(const QString& historyPath = ConsoleHistory::defaultPath(), QObject* parent = nullptr);

    void setPort(Port port);
    // The session as the port: its runner's queue, its links' answers and rows, its runner's commands.
    void attach(ParameterSession& session);

    enum class SendResult { Sent, Waiting, NotConnected, Refused, Empty };
    // Sends a typed line (recorded in the history unless empty or refused).
    SendResult send(const QString& typed);

    // The link's reports, fed by the port's owner.
    void answerLine(const QString& line);
    void tableRows(const QStringList& rows);
    // A command of the queue ended (with its answer, or without one after the link gave up); an empty
    // text means the command under way, for a port whose link reports no text with its CommandReady.
    void commandEnded(const QString& text);
    // The connection went: whatever waits is dropped.
    void connectionClosed();

    ConsoleHistory& history() { return historyStore; }
    const QVector<ConsoleLine>& transcript() const { return lines; }
    // The transcript as a text file, one display() line each (UTF-8).
    bool saveTranscript(const QString& path, QString* error = nullptr) const;
    void clearTranscript() { lines.clear(); }
    bool busy() const { return !inFlight.isEmpty() || !waiting.isEmpty(); }
    // The typed command under way has had its answer.
    bool answerSeen() const { return !inFlight.isEmpty() && answered; }

signals:
    void lineAdded(const ConsoleLine& line);

private:
    struct Pending {
        QString text;
        QString name;
        int timeoutMs = 0;
    };
    void add(ConsoleLine::Kind kind, const QString& text);
    void pump();

    Port port;
    ConsoleHistory historyStore;
    QVector<ConsoleLine> lines;
    QVector<Pending> waiting;
    QString inFlight;     // the text of the typed command under way, empty when none
    QString inFlightName; // its name, "+ABCD"
    bool answered = false;
    QTimer waitTimer; // looks again for an idle queue while commands wait
};

Q_DECLARE_METATYPE(ConsoleLine)
