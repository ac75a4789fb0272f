/*
 * Finds the program's read-only files and its log folder relative to the executable, using the
 * current directory when no QCoreApplication exists yet. An installation is recognised only by the
 * data folder "../share/velmora" existing beside the executable's folder.
 */
#include "profile/installpaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace velmora
{

namespace
{

QString executableDir()
{
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
}

} // namespace

QString installedDataDir(const QString& executableDir)
{
    // For "/usr/bin" this gives "/usr/share/velmora".
    return QDir::cleanPath(executableDir + QStringLiteral("/../share/velmora"));
}

bool isInstalled(const QString& executableDir)
{
    return QFileInfo(installedDataDir(executableDir)).isDir();
}

bool isInstalled()
{
    return isInstalled(executableDir());
}

QString programFile(const QString& relative, const QString& executableDir)
{
    const QString beside = executableDir + QLatin1Char('/') + relative;
    if (QFileInfo::exists(beside))
        return beside;
    const QString installed = installedDataDir(executableDir) + QLatin1Char('/') + relative;
    if (isInstalled(executableDir) && QFileInfo::exists(installed))
        return installed;
    // With neither file present the path beside the executable is returned, so a caller's error
    // names the build location.
    return beside;
}

QString programFile(const QString& relative)
{
    return programFile(relative, executableDir());
}

QString logDirectory(const QString& executableDir)
{
    if (!isInstalled(executableDir))
        return executableDir;
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // The app data folder is created on demand; an empty location or a failed mkpath falls back to
    // the temp folder.
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return QDir::tempPath(); // no home folder: still never the system folder
    return dir;
}

QString logDirectory()
{
    return logDirectory(executableDir());
}

QString resolveProfilePath(const QString& path)
{
    // Existing files and absolute paths are kept as given; only other relative names are searched
    // for.
    if (path.isEmpty() || QFileInfo(path).isFile() || QFileInfo(path).isAbsolute())
        return path;
    const QString found = programFile(path);
    return QFileInfo(found).isFile() ? found : path;
}

} // namespace velmora
