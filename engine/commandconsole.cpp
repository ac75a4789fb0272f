/*
 * Runs typed console lines one at a time through a Port, holding a queue of waiting commands and a
 * transcript of lines. send composes the command, records it in the history and queues it; pump
 * moves the head of the queue into flight only when nothing is under way and the port reports it
 * is connected and idle, then logs it and hands it to port.queue. answerLine and tableRows add
 * lines only while a command is in flight; commandEnded clears it and schedules pump again, and
 * connectionClosed drops everything. While commands wait, waitTimer calls pump every 200 ms;
 * attach wires a ParameterSession's signals to these handlers.
 */
#include "engine/commandconsole.h"

#include "engine/commandtext.h"
#include "engine/consolecommand.h"
#include "engine/session.h"
#include "link/commandmask.h"
#include "link/tcbaseexchanger.h"

#include <QCoreApplication>
#include <QSaveFile>

namespace
{

QString text(const char* source)
{
    return QCoreApplication::translate("CommandConsole", source);
}

constexpr int waitPollMs = 200;

// An answer or a table row as it may be shown: secret values masked as in the log.
QString maskedAnswer(const QString& line)
{
    return maskAnswerSecrets(commandtext::withoutLineEnd(line));
}

} // namespace

QString ConsoleLine::display() const
{
    // Indexed by Kind, so this order must match the enum's: Command, Answer, TableRow, Note.
    static const char* marks[] = {"> ", "< ", "  ", "# "};
    return QLatin1Char('[') + time.toString(QStringLiteral("hh:mm:ss")) + QLatin1String("] ") +
           QLatin1String(marks[kind]) + text;
}

CommandConsole::CommandConsole(const QString& historyPath, QObject* parent) : QObject(parent), historyStore(historyPath)
{
    // Registering ConsoleLine lets lineAdded carry it over queued connections.
    qRegisterMetaType<ConsoleLine>();
    historyStore.load();
    waitTimer.setInterval(waitPollMs);
    connect(&waitTimer, &QTimer::timeout, this, &CommandConsole::pump);
}

void CommandConsole::setPort(Port p)
{
    port = std::move(p);
}

void CommandConsole::attach(ParameterSession& session)
{
    Port p;
    p.connected = [&session] { return session.state() == SessionState::Connected; };
    // Idle needs both an empty runner and a ready link, so a console command never goes while the
    // link is still busy.
    p.idle = [&session] { return session.runner().isIdle() && session.links().isReady(); };
    p.queue = [&session](const QString& command, int timeoutMs) {
        session.runner().append(command, timeoutMs);
        session.runner().kick();
    };
    p.password = [&session](const QString& name) { return session.passwordFor(name); };
    p.profile = [&session] { return session.profile(); };
    setPort(std::move(p));
    connect(&session.links(), &LinkSet::answer, this, &CommandConsole::answerLine);
    connect(&session.links(), &LinkSet::tableRows, this, &CommandConsole::tableRows);
    // The outcome and message are dropped; the console only needs to know which command ended.
    connect(&session.runner(), &CommandRunner::commandFinished, this,
            [this](const QString& command, CommandOutcome::Result, const QString&) { commandEnded(command); });
    // A run that ends lets a waiting command go at once rather than at the next look.
    connect(&session.runner(), &CommandRunner::runEnded, this,
            [this] { QTimer::singleShot(0, this, &CommandConsole::pump); });
    // Other states leave the console's queue alone; only Disconnected drops it.
    connect(&session, &ParameterSession::stateChanged, this, [this](SessionState state) {
        if (state == SessionState::Disconnected)
            connectionClosed();
    });
}

void CommandConsole::add(ConsoleLine::Kind kind, const QString& lineText)
{
    ConsoleLine line;
    line.kind = kind;
    line.text = lineText;
    line.time = QDateTime::currentDateTime();
    lines.append(line);
    emit lineAdded(line);
}

CommandConsole::SendResult CommandConsole::send(const QString& typed)
{
    if (typed.trimmed().isEmpty())
        return SendResult::Empty;
    // Wraps the port's password function, so a port without one gives an empty password rather
    // than a call on an empty std::function.
    const std::function<QString(const QString&)> password = [this](const QString& name) {
        return port.password ? port.password(name) : QString();
    };
    const consolecommand::Typed command = consolecommand::compose(typed, password);
    // An empty text means compose refused the line; the refusal comes before the history, so
    // refused lines are not recorded.
    if (command.text.isEmpty()) {
        add(ConsoleLine::Note, command.error);
        return SendResult::Refused;
    }
    // Recorded before the connection check, so a line typed while disconnected is still in the
    // history.
    historyStore.add(typed);
    if (!port.connected || !port.connected()) {
        add(ConsoleLine::Note, text("Нет подключения: команда не отправлена."));
        return SendResult::NotConnected;
    }
    const TrackerConfig* profile = port.profile ? port.profile() : nullptr;
    // The timeout comes from the profile when one is loaded; the profile pointer may be null.
    waiting.append({command.text, command.name, consolecommand::commandTimeoutMs(profile, command.name, command.read)});
    // pump runs in either case: when commands are already waiting and the queue is idle, it sends
    // the oldest of them, not this one.
    const bool goesNow = inFlight.isEmpty() && waiting.size() == 1 && port.idle && port.idle();
    if (!goesNow) {
        add(ConsoleLine::Note, text("Команда %1 ждёт своей очереди.").arg(maskCommandPassword(command.text)));
        waitTimer.start();
    }
    pump();
    return goesNow ? SendResult::Sent : SendResult::Waiting;
}

void CommandConsole::pump()
{
    // Nothing goes while a command is in flight; the timer stops only once nothing waits.
    if (!inFlight.isEmpty() || waiting.isEmpty()) {
        if (waiting.isEmpty())
            waitTimer.stop();
        return;
    }
    if (!port.connected || !port.connected()) {
        connectionClosed();
        return;
    }
    // A busy queue leaves the command waiting; the timer or runEnded calls pump again.
    if (!port.idle || !port.idle())
        return;
    const Pending next = waiting.takeFirst();
    if (waiting.isEmpty())
        waitTimer.stop();
    inFlight = next.text;
    inFlightName = next.name;
    // Reset for each command, so "no answer" is judged per command.
    answered = false;
    add(ConsoleLine::Command, maskCommandPassword(next.text));
    port.queue(next.text, next.timeoutMs);
}

void CommandConsole::answerLine(const QString& line)
{
    if (inFlight.isEmpty())
        return;
    const commandtext::Answer answer = commandtext::parseAnswer(commandtext::withoutLineEnd(line));
    // Only an answer whose key equals the command's name is shown, so answers to other commands in
    // the same queue stay out of the transcript.
    if (!answer.valid || answer.key != inFlightName)
        return;
    answered = true;
    add(ConsoleLine::Answer, maskedAnswer(line));
}

void CommandConsole::tableRows(const QStringList& rows)
{
    // Table rows are taken while any typed command is in flight, without a name check.
    if (inFlight.isEmpty())
        return;
    for (const QString& row : rows)
        add(ConsoleLine::TableRow, maskedAnswer(row));
}

void CommandConsole::commandEnded(const QString& command)
{
    // Ends of other commands of the queue are ignored; an empty text stands for the command in
    // flight.
    if (inFlight.isEmpty() || (!command.isEmpty() && command != inFlight))
        return;
    if (!answered)
        add(ConsoleLine::Note, text("Нет ответа на команду %1.").arg(maskCommandPassword(inFlight)));
    inFlight.clear();
    inFlightName.clear();
    // The next waiting command goes once the queue has moved on from this one.
    if (!waiting.isEmpty())
        waitTimer.start();
    // Deferred to the event loop so the runner has moved past this command before pump checks that
    // it is idle.
    QTimer::singleShot(0, this, &CommandConsole::pump);
}

void CommandConsole::connectionClosed()
{
    // With nothing in flight or waiting, no notes are added.
    if (inFlight.isEmpty() && waiting.isEmpty())
        return;
    // Each waiting command gets its own note; the one in flight is dropped without one.
    for (const Pending& p : qAsConst(waiting))
        add(ConsoleLine::Note, text("Нет подключения: команда %1 не отправлена.").arg(maskCommandPassword(p.text)));
    waiting.clear();
    inFlight.clear();
    inFlightName.clear();
    waitTimer.stop();
}

bool CommandConsole::saveTranscript(const QString& path, QString* error) const
{
    QByteArray bytes;
    for (const ConsoleLine& line : lines)
        bytes += line.display().toUtf8() + '\n';
    QSaveFile out(path);
    // The same QSaveFile pattern as the backups: the file is replaced only when every byte is
    // written and committed.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        if (error)
            *error = out.errorString();
        return false;
    }
    return true;
}
