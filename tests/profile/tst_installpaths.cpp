// Where the program finds its files and writes its logs: beside the executable of a build, in
// share/velmora and the user's data folder once installed.

#include "profile/installpaths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class InstallPathsTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt's test mode points QStandardPaths at test locations, so the user's real data folder is
    // left untouched.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void programFiles_data();
    void programFiles();
    void logsOfAnInstalledProgramGoToTheUsersFolder();
    void profileNamedOnTheStartPage();
};

namespace
{

// Creates the parent folders and an empty file; on failure QVERIFY returns from this helper only,
// while the test is still marked as failed.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

void InstallPathsTest::programFiles_data()
{
    QTest::addColumn<QStringList>("files"); // relative to the scratch root
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<QString>("found"); // relative to the scratch root
    QTest::newRow("build: beside the executable")
        << QStringList{"build/bin/languages/Quorvane_en.qm"} << "languages/Quorvane_en.qm"
        << "build/bin/languages/Quorvane_en.qm";
    QTest::newRow("installed: in share/velmora")
        << QStringList{"usr/share/velmora/languages/Quorvane_en.qm"} << "languages/Quorvane_en.qm"
        << "usr/share/velmora/languages/Quorvane_en.qm";
    QTest::newRow("installed, about file")
        << QStringList{"usr/share/velmora/about_config_ru.xml"} << "about_config_ru.xml"
        << "usr/share/velmora/about_config_ru.xml";
    QTest::newRow("beside wins over share")
        << QStringList{"usr/bin/about_config_ru.xml", "usr/share/velmora/about_config_ru.xml"} << "about_config_ru.xml"
        << "usr/bin/about_config_ru.xml";
    // A file found nowhere still resolves to the path beside the executable, even though no file
    // exists there.
    QTest::newRow("nowhere: beside") << QStringList{"usr/share/velmora/other"} << "about_config_en.xml"
                                     << "usr/bin/about_config_en.xml";
}

void InstallPathsTest::programFiles()
{
    QFETCH(QStringList, files);
    QFETCH(QString, wanted);
    QFETCH(QString, found);
    QTemporaryDir root;
    QDir().mkpath(root.filePath("usr/bin"));
    QDir().mkpath(root.filePath("build/bin"));
    for (const QString& f : files)
        touch(root.filePath(f));
    // Build cases run from build/bin; every other case runs from usr/bin, whose sibling
    // usr/share/velmora is where installed files are looked for.
    const QString exeDir = root.filePath(found.startsWith("build/") ? "build/bin" : "usr/bin");
    QCOMPARE(velmora::programFile(wanted, exeDir), root.filePath(found));
}

void InstallPathsTest::logsOfAnInstalledProgramGoToTheUsersFolder()
{
    QTemporaryDir root;
    QDir().mkpath(root.filePath("build/bin"));
    QDir().mkpath(root.filePath("usr/bin"));
    QDir().mkpath(root.filePath("usr/share/velmora"));
    // In this tree only usr has share/velmora, and that is the sole difference between the two
    // executable folders.
    QVERIFY(!velmora::isInstalled(root.filePath("build/bin")));
    QCOMPARE(velmora::logDirectory(root.filePath("build/bin")), root.filePath("build/bin"));

    QVERIFY(velmora::isInstalled(root.filePath("usr/bin")));
    const QString logs = velmora::logDirectory(root.filePath("usr/bin"));
    // An installed program writes its logs to the writable AppDataLocation, which logDirectory
    // creates, so it exists as a folder outside the scratch tree.
    QCOMPARE(logs, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    QVERIFY(QFileInfo(logs).isDir());
    QVERIFY(!logs.startsWith(root.path()));
}

void InstallPathsTest::profileNamedOnTheStartPage()
{
    QTemporaryDir work;
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work.path()));
    // Beside the test executable lies the sample profile of the build.
    const QString beside = QCoreApplication::applicationDirPath() + "/cmdprofile.xml";
    // Checked only when the build has copied the sample profile beside the test executable.
    if (QFileInfo::exists(beside))
        QCOMPARE(velmora::resolveProfilePath("cmdprofile.xml"), beside);
    touch(work.filePath("cmdprofile.xml"));
    // Once the working directory holds the file, that copy is chosen and the name comes back
    // unchanged, in preference to the file beside the executable.
    QCOMPARE(velmora::resolveProfilePath("cmdprofile.xml"), QString("cmdprofile.xml")); // the working directory's
    // A name found nowhere, relative or absolute, is returned exactly as given.
    QCOMPARE(velmora::resolveProfilePath("missing.xml"), QString("missing.xml"));
    QCOMPARE(velmora::resolveProfilePath("/nonexistent/cmdprofile.xml"), QString("/nonexistent/cmdprofile.xml"));
    QVERIFY(QDir::setCurrent(previous));
}

QTEST_GUILESS_MAIN(InstallPathsTest)
#include "tst_installpaths.moc"
