/*
 * Writes, lists and prunes a tracker's backups, each a parameter file named by a cleaned identity
 * and a millisecond timestamp. writeBackup builds the folder from trackerFolder and safeIdentity,
 * picks a free name, saves the bytes through QSaveFile, then lists the folder with filesIn, orders
 * it with newestFirst and removes everything past the newest `keep`. Listing reads each file's
 * time back out of its name with timeInName, so a file whose name does not parse is neither listed
 * nor pruned.
 */
#include "engine/backups.h"

#include "engine/paramfile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace backups
{

namespace
{

const QLatin1String timeFormat("yyyyMMdd-HHmmss-zzz");
const QLatin1String extension(".prms");

// "<identity>_<time>.prms" -> the time; invalid when the name has another form.
QDateTime timeInName(const QString& fileName)
{
    if (!fileName.endsWith(extension))
        return {};
    const QString stem = fileName.left(fileName.size() - extension.size());
    // The last underscore is taken because safeIdentity turns many characters into '_', so the
    // identity part may hold underscores of its own.
    const int underscore = stem.lastIndexOf(QLatin1Char('_'));
    if (underscore < 0)
        return {};
    // A second backup within the same millisecond gets "-2", "-3" ... after the time.
    QString stamp = stem.mid(underscore + 1);
    // A suffixed stamp such as "...-123-2" is cut back to the format's 19 characters before
    // parsing, so the suffix does not spoil the time.
    if (stamp.size() > timeFormat.size())
        stamp.truncate(timeFormat.size());
    return QDateTime::fromString(stamp, timeFormat);
}

QVector<BackupFile> filesIn(const QString& folder, const QString& identity)
{
    QVector<BackupFile> result;
    const QFileInfoList entries =
        QDir(folder).entryInfoList({QStringLiteral("*") + extension}, QDir::Files, QDir::Name);
    for (const QFileInfo& info : entries) {
        const QDateTime time = timeInName(info.fileName());
        // Names that do not parse, including stray .prms files, are skipped here, which also keeps
        // them out of pruning.
        if (time.isValid())
            result.append({info.absoluteFilePath(), identity, time});
    }
    return result;
}

void newestFirst(QVector<BackupFile>& files)
{
    // Files with equal times are ordered by path, descending, so the order does not depend on what
    // the directory listing returned.
    std::stable_sort(files.begin(), files.end(), [](const BackupFile& a, const BackupFile& b) {
        if (a.time != b.time)
            return a.time > b.time;
        return a.path > b.path;
    });
}

} // namespace

QString safeIdentity(const QString& identity)
{
    QString safe;
    for (const QChar c : identity.trimmed()) {
        // Only ASCII digits, letters, '-' and '.' survive, so "AB 12/x" becomes "AB_12_x".
        const bool plain =
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
            (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c == QLatin1Char('-') || c == QLatin1Char('.');
        safe += plain ? c : QLatin1Char('_');
    }
    // No hidden or parent folder.
    while (safe.startsWith(QLatin1Char('.')))
        safe[0] = QLatin1Char('_');
    // An identity that was blank or all white space ends up empty after trimming.
    if (safe.isEmpty())
        safe = QStringLiteral("unknown");
    return safe;
}

QString backupRoot(const QString& baseFolder)
{
    return QDir(baseFolder).filePath(QStringLiteral("backups"));
}

QString trackerFolder(const QString& baseFolder, const QString& identity)
{
    return QDir(backupRoot(baseFolder)).filePath(safeIdentity(identity));
}

QString writeBackup(const QString& baseFolder, const QString& identity, const QString& paramFileText,
                    const QDateTime& time, QString* error, int keep)
{
    const auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return QString();
    };
    const QString folder = trackerFolder(baseFolder, identity);
    // mkpath creates the backups root and the tracker's folder when they are missing, and succeeds
    // when they already exist.
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("cannot create ") + folder);
    const QString stem = QDir(folder).filePath(safeIdentity(identity) + QLatin1Char('_') + time.toString(timeFormat));
    QString path = stem + extension;
    // Suffixes start at 2, so three backups in one millisecond are "<stem>.prms", "<stem>-2.prms"
    // and "<stem>-3.prms".
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = stem + QLatin1Char('-') + QString::number(n) + extension;

    const QByteArray bytes = velmora::encodeParamFile(paramFileText);
    QSaveFile out(path);
    // QSaveFile writes to a temporary file and renames it only on commit; the reason is read
    // before cancelWriting so it is not lost, and no partial file is left behind.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        const QString reason = out.errorString();
        out.cancelWriting();
        return fail(reason);
    }

    QVector<BackupFile> files = filesIn(folder, identity);
    newestFirst(files);
    // The count includes the file just written; a keep below 1 is treated as 1, so at least the
    // newest file stays.
    for (int i = std::max(keep, 1); i < files.size(); ++i)
        QFile::remove(files.at(i).path);
    return path;
}

QVector<BackupFile> listBackups(const QString& baseFolder, const QString& identity)
{
    // The cleaned identity is stored, matching listAllBackups, which uses the folder names.
    QVector<BackupFile> files = filesIn(trackerFolder(baseFolder, identity), safeIdentity(identity));
    newestFirst(files);
    return files;
}

QVector<BackupFile> listAllBackups(const QString& baseFolder)
{
    QVector<BackupFile> files;
    // Each subfolder of the root counts as one tracker, with its folder name as the identity.
    const QFileInfoList folders = QDir(backupRoot(baseFolder)).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo& folder : folders)
        files += filesIn(folder.absoluteFilePath(), folder.fileName());
    newestFirst(files);
    return files;
}

} // namespace backups
