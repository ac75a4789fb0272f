#include "app/eventlog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTime>

void EventLog::attach(QLabel* lastEventLabel, QPlainTextEdit* logPanel)
{
    lastEvent = lastEventLabel;
    panel = logPanel;
}

QString EventLog::filePath() const
{
    if (!path.isEmpty())
        return path;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/main.log");
}

void EventLog::setFilePath(const QString& filePath)
{
    path = filePath;
}

void EventLog::write(const QString& text)
{
    if (text.isEmpty())
        return;
    const QString line = formatLine(QTime::currentTime(), text);
    if (lastEvent)
        lastEvent->setText(line);
    if (panel)
        prependLine(panel, line);
    qDebug().noquote() << line;
    appendToFile(filePath(), line);
}

QString EventLog::formatLine(const QTime& time, const QString& text)
{
    return QLatin1Char('[') + time.toString(QStringLiteral("hh:mm:ss")) + QStringLiteral("] ") + text;
}

QString EventLog::oneLine(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

void EventLog::prependLine(QPlainTextEdit* logPanel, const QString& line)
{
    QTextDocument* document = logPanel->document();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::Start);
    // One insertion of a whole new first block: the rest of the text stays put and is not laid out
    // again. (Typing into the first block and splitting it afterwards would make the panel measure
    // every line once more, as the widest line would seem to have shrunk.)
    cursor.insertText(document->isEmpty() ? line : line + QLatin1Char('\n'));
}

void EventLog::appendToFile(const QString& filePath, const QString& line)
{
    QFile file(filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write((line + QStringLiteral("\r\n")).toUtf8());
    file.close();
}
