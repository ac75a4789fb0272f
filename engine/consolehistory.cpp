/*
 * Keeps the console's typed lines in memory and in a file. load reads the file, and add masks a
 * line, appends it and saves. older and newer walk the list with walk as the cursor, which load
 * and add reset.
 */
#include "engine/consolehistory.h"

#include "engine/consolecommand.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

QString ConsoleHistory::defaultPath()
{
    // The path is relative to the working directory at the time of the call.
    return QDir::current().filePath(QStringLiteral("velmora_console_history.txt"));
}

ConsoleHistory::ConsoleHistory(const QString& path) : filePath(path) {}

void ConsoleHistory::load()
{
    lines.clear();
    walk = -1;
    QFile in(filePath);
    if (!in.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray& raw : in.readAll().split('\n')) {
        // trimmed also drops a CR left by CRLF files, and blank lines are skipped.
        const QString line = QString::fromUtf8(raw).trimmed();
        if (!line.isEmpty())
            lines.append(line);
    }
    while (lines.size() > maxEntries)
        lines.removeFirst();
}

bool ConsoleHistory::add(const QString& typed)
{
    walk = -1;
    const QString line = consolecommand::maskTyped(typed);
    if (line.isEmpty())
        return true;
    // Only a repeat of the newest entry is dropped; older duplicates stay.
    if (lines.isEmpty() || lines.last() != line)
        lines.append(line);
    while (lines.size() > maxEntries)
        lines.removeFirst();
    return save();
}

bool ConsoleHistory::save() const
{
    QSaveFile out(filePath);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // QSaveFile writes to a temporary file and replaces the history only on commit.
    out.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
    return out.commit();
}

QString ConsoleHistory::older()
{
    if (lines.isEmpty())
        return QString();
    // The first call starts at the newest entry; once at the oldest, further calls stay there.
    walk = walk < 0 ? lines.size() - 1 : qMax(0, walk - 1);
    return lines.at(walk);
}

QString ConsoleHistory::newer()
{
    if (walk < 0)
        return QString();
    ++walk;
    if (walk >= lines.size()) {
        walk = -1;
        return QString();
    }
    return lines.at(walk);
}
