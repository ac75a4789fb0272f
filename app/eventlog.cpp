#include "app/eventlog.h"
#include "profile/installpaths.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTime>

namespace
{

// Lines past the panel's limit are dropped in steps of this many, so a full panel is not trimmed on
// every turn of the event loop.
constexpr int kTrimSlack = 500;

} // namespace

EventLog::EventLog()
{
    panelTimer.setSingleShot(true);
    panelTimer.setInterval(kRefreshMs);
    QObject::connect(&panelTimer, &QTimer::timeout, [this] { flush(); });
}

void EventLog::attach(QLabel* lastEventLabel, QPlainTextEdit* logPanel)
{
    lastEvent = lastEventLabel;
    panel = logPanel;
}

QString EventLog::filePath() const
{
    if (!path.isEmpty())
        return path;
    return velmora::logDirectory() + QStringLiteral("/main.log");
}

void EventLog::setFilePath(const QString& filePath)
{
    path = filePath;
    file.close();
}

void EventLog::write(const QString& text)
{
    if (text.isEmpty())
        return;
    const QString line = formatLine(QTime::currentTime(), oneLine(cutLong(text)));
    if (lastEvent || panel) {
        panelQueue.append(line);
        if (!panelTimer.isActive())
            panelTimer.start();
    }
    qDebug().noquote() << line;
    appendToFile(line);
}

void EventLog::flush()
{
    panelTimer.stop();
    if (panelQueue.isEmpty())
        return;
    if (lastEvent)
        lastEvent->setText(panelQueue.last());
    if (!panel) {
        panelQueue.clear();
        return;
    }
    // More lines than the panel keeps in one turn: only the newest go on it.
    if (panelQueue.size() > kMaxPanelLines)
        panelQueue.erase(panelQueue.begin(), panelQueue.end() - kMaxPanelLines);
    prependLines(panel, panelQueue);
    panelQueue.clear();
    if (panel->blockCount() > kMaxPanelLines + kTrimSlack)
        trimPanel(panel, kMaxPanelLines);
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

QString EventLog::cutLong(const QString& text)
{
    if (text.size() <= kMaxTextChars)
        return text;
    return text.left(kMaxTextChars) +
           QCoreApplication::translate("EventLog", "… (обрезано, всего символов: %1)").arg(text.size());
}

void EventLog::prependLines(QPlainTextEdit* logPanel, const QStringList& lines)
{
    if (lines.isEmpty())
        return;
    QTextDocument* document = logPanel->document();
    const bool wasEmpty = document->isEmpty();
    QString block;
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        block += *it;
        if (it + 1 != lines.crend() || !wasEmpty)
            block += QLatin1Char('\n');
    }
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::Start);
    // One insertion of whole new first blocks: the rest of the text stays put and is not laid out
    // again. (Typing into the first block and splitting it afterwards would make the panel measure
    // every line once more, as the widest line would seem to have shrunk.)
    cursor.insertText(block);
}

void EventLog::trimPanel(QPlainTextEdit* logPanel, int maxLines)
{
    QTextDocument* document = logPanel->document();
    if (document->blockCount() <= maxLines)
        return;
    // From the end of the last kept line to the end of the text.
    QTextCursor cursor(document->findBlockByNumber(maxLines - 1));
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

void EventLog::appendToFile(const QString& line)
{
    const QString wanted = filePath();
    if (!file.isOpen() || file.fileName() != wanted) {
        file.close();
        file.setFileName(wanted);
        const bool created = !QFileInfo::exists(wanted);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return; // the line is still shown; the next one tries again
        // The log holds the answers of the tracker: readable by its owner only.
        if (created)
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    file.write((line + QStringLiteral("\r\n")).toUtf8());
    // Each line reaches the file at once, so nothing is lost when the program ends abruptly.
    if (!file.flush())
        file.close();
}
