#pragma once
// Backups of a tracker's values before every change: parameter files in a folder per tracker.
//
// Layout: <base folder>/"backups"/<identity>/<identity> + "_" + "yyyyMMdd-HHmmss-zzz" + ".prms", where the
// base folder is the one that holds the settings file and the identity is the tracker's (its identity
// command's value, else the connection), with every character that could not stand in a file name
// replaced by "_". The last `keepPerTracker` files of each tracker are kept; older ones are removed when
// a new one is written.
//
// Plain functions over the file system; ParameterSession::backUp writes one from the values as read.

#include <QDateTime>
#include <QString>
#include <QVector>

namespace backups
{

constexpr int keepPerTracker = 20;

struct BackupFile {
    QString path;
    QString identity; // the folder's name
    QDateTime time;   // from the file name
};

// The identity as it stands in folder and file names; "unknown" when nothing remains.
QString safeIdentity(const QString& identity);
// <base>/backups
QString backupRoot(const QString& baseFolder);
// <base>/backups/<safe identity>
QString trackerFolder(const QString& baseFolder, const QString& identity);

// Writes the parameter file text as a new backup of the tracker, then removes all but the newest
// `keep`. Returns the new file's path; empty with the reason in *error when it could not be written.
QString writeBackup(const QString& baseFolder, const QString& identity, const QString& paramFileText,
                    const QDateTime& time, QString* error = nullptr, int keep = keepPerTracker);

// The tracker's backups, newest first.
QVector<BackupFile> listBackups(const QString& baseFolder, const QString& identity);
// Every tracker's backups, newest first.
QVector<BackupFile> listAllBackups(const QString& baseFolder);

} // namespace backups
