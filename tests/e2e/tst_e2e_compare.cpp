// Comparison, read-back, backups and search end to end: the window against the simulated tracker over
// the relay. The comparison lists exactly the differing fields and writes only the checked ones, the
// read-back reports "проверено" or the fields the tracker kept, a backup written before the write leads
// back through the comparison, two files compare without a tracker, and the search above the expert
// pages finds a parameter on another page.
#include "e2efixture.h"

#include "app/comparedialogs.h"
#include "engine/backups.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QListWidget>
#include <QTabWidget>
#include <QTableWidget>

using e2e::relayType;
using e2e::samplePath;

namespace
{

// Succeeds only when the file opens and every byte is written, so a short write counts as a
// failure and the caller's QVERIFY or null return catches it.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Reads the given column top to bottom; each row is expected to carry an item in that column.
QStringList columnTexts(const QTableWidget* table, int column)
{
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts.append(table->item(row, column)->text());
    return texts;
}

} // namespace

// Each test runs in its own working directory under tmp, with dialog hooks that record message
// boxes and answer file dialogs from a list, so no real dialog ever opens.
class TestE2eCompare : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void comparisonWritesOnlyTheCheckedFields();
    void readBackShowsAFieldTheTrackerKept();
    void backupLeadsBackThroughTheComparison();
    void twoFilesWithoutATracker();
    void searchFindsAParameterOnAnotherPage();

private:
    void connectToTracker();
    velmora::CompareDialog* openComparison(const QByteArray& file);
    bool boxSays(const QString& text) const;

    QTemporaryDir tmp;
    QString previousDir;
    QString workDir; // the working directory of one test: its settings file's folder
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<trackersim::TrackerDevice> device;
    std::unique_ptr<trackersim::TcpServer> relay;
    std::unique_ptr<velmora::ScopedDialogHooks> hooks;
    QStringList chosenFiles; // what the file dialogs answer, in turn
    // Every message box the window asked for, in order; each was answered Ok.
    QList<velmora::MessageRequest> boxes;
};

void TestE2eCompare::init()
{
    QVERIFY(tmp.isValid());
    // Backups go beside the settings file, in the working directory.
    previousDir = QDir::currentPath();
    // A folder named after the test function, so backups::listAllBackups(workDir) sees only this
    // test's backups, and backupLeadsBackThroughTheComparison can expect exactly one.
    workDir = tmp.filePath(QLatin1String(QTest::currentTestFunction()));
    QVERIFY(QDir().mkpath(workDir));
    QDir::setCurrent(workDir);
    boxes.clear();
    chosenFiles.clear();
    // File requests take paths from chosenFiles front first; once the list is empty they get an
    // empty string.
    hooks = std::make_unique<velmora::ScopedDialogHooks>(
        [this](QWidget*, const velmora::MessageRequest& r) {
            boxes << r;
            return QMessageBox::Ok;
        },
        [this](QWidget*, const velmora::FileRequest&) {
            return chosenFiles.isEmpty() ? QString() : chosenFiles.takeFirst();
        });
}

// Disconnects while the relay still runs, so the closing exchange can reach the tracker; the
// device goes only after the relay started on it is stopped, and the working directory is restored
// last.
void TestE2eCompare::cleanup()
{
    if (window)
        e2e::disconnectIfConnected(*window);
    window.reset();
    if (relay)
        relay->stop();
    relay.reset();
    device.reset();
    hooks.reset();
    QDir::setCurrent(previousDir);
}

// A QVERIFY inside a helper returns only from that helper, hence the checks after each step. The
// window is shown before connecting because clickConnect waits for the disconnect button to become
// visible. takePasswordsOf makes the tracker expect the window's own passwords.
void TestE2eCompare::connectToTracker()
{
    e2e::newDevice(device, samplePath());
    if (QTest::currentTestFailed())
        return;
    e2e::newWindow(window, tmp);
    window->show();
    e2e::serveOverRelay(relay, *device, *window);
    if (QTest::currentTestFailed())
        return;
    e2e::takePasswordsOf(*device, *window);
    e2e::chooseProfile(*window, samplePath());
    e2e::connectAndWaitUntilIdle(*window, relayType);
}

// The file always lands at the same path in tmp, overwritten on each call. chosenFiles answers the
// file dialog that the compare button opens. The dialog is looked up right after the clicks, so it
// has to exist as a child of the window by then; null when the write fails or no dialog named
// dlgCompare is found.
velmora::CompareDialog* TestE2eCompare::openComparison(const QByteArray& file)
{
    const QString path = tmp.filePath(QStringLiteral("compare.prms"));
    if (!writeFile(path, file))
        return nullptr;
    chosenFiles = QStringList{path};
    window->findChild<QPushButton*>(QStringLiteral("bParams"))->click();
    window->findChild<QPushButton*>(QStringLiteral("bCompareWithFile"))->click();
    return window->findChild<velmora::CompareDialog*>(QStringLiteral("dlgCompare"));
}

// A substring match over every recorded box, so a word such as "проверено" inside a longer message
// is enough; earlier boxes count too until boxes is cleared.
bool TestE2eCompare::boxSays(const QString& text) const
{
    for (const velmora::MessageRequest& r : boxes) {
        if (r.text.contains(text))
            return true;
    }
    return false;
}

// The file differs from the defaults in three fields: APN apn.file against internet, +TINT p1 45
// against 30, +ROAM p1 1 against 0. TINT's 600 and 15 match and are not listed. +ZZZZ is unknown
// to the profile and goes to the unlisted list. All rows start checked.
void TestE2eCompare::comparisonWritesOnlyTheCheckedFields()
{
    connectToTracker();
    if (QTest::currentTestFailed())
        return;
    // The tracker holds the defaults: APN "internet", intervals 30/600/15, roaming 0.
    velmora::CompareDialog* dialog =
        openComparison("+RESP:APNS,apn.file,,,\r\n+RESP:TINT,45,600,15,\r\n+RESP:ROAM,1,3,\r\n+RESP:ZZZZ,7,");
    QVERIFY(dialog);
    auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("twCompareDiffs"));
    QCOMPARE(columnTexts(table, velmora::CompareDialog::CommandColumn),
             (QStringList{"+APNS,p1", "+TINT,p1", "+ROAM,p1"}));
    QCOMPARE(table->item(1, velmora::CompareDialog::CurrentColumn)->text(), QStringLiteral("30"));
    QCOMPARE(table->item(1, velmora::CompareDialog::FileColumn)->text(), QStringLiteral("45"));
    // A list shows the option's caption beside the value.
    QVERIFY(table->item(2, velmora::CompareDialog::FileColumn)->text().endsWith(QStringLiteral("(1)")));
    for (int row = 0; row < table->rowCount(); ++row)
        QCOMPARE(table->item(row, velmora::CompareDialog::ChosenColumn)->checkState(), Qt::Checked);
    auto* unlisted = dialog->findChild<QListWidget*>(QStringLiteral("lwCompareUnlisted"));
    QVERIFY(unlisted);
    QCOMPARE(unlisted->count(), 1);
    QVERIFY(unlisted->item(0)->text().startsWith(QStringLiteral("+ZZZZ,p1")));

    // The APN stays as it is.
    table->item(0, velmora::CompareDialog::ChosenColumn)->setCheckState(Qt::Unchecked);
    // Cleared so that the commands checked below come only from this write.
    device->clearReceivedCommands();
    dialog->findChild<QPushButton*>(QStringLiteral("bWriteChosen"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(boxSays(QString::fromUtf8("проверено")), 60000);
    QCOMPARE(device->fields("+TINT").value(0), QStringLiteral("45"));
    QCOMPARE(device->fields("+ROAM").value(0), QStringLiteral("1"));
    QCOMPARE(device->fields("+APNS").value(0), QStringLiteral("internet"));
    // One save for the whole write of two commands.
    QCOMPARE(device->saveCount(), 1);
    const QString sent = device->receivedCommands().join('\n');
    QVERIFY(!sent.contains(QLatin1String("AT+APNS=")));
    QVERIFY(!sent.contains(QLatin1String("ZZZZ")));
}

// After the write the verification report lists only +TINT,p1, wanted 45 and read 30, while fields
// index 1 of +TINT did become 700; the success box must not appear.
void TestE2eCompare::readBackShowsAFieldTheTrackerKept()
{
    connectToTracker();
    if (QTest::currentTestFailed())
        return;
    device->keepFieldSilently(QStringLiteral("+TINT"), 1);
    velmora::CompareDialog* dialog = openComparison("+RESP:TINT,45,700,15,");
    QVERIFY(dialog);
    dialog->findChild<QPushButton*>(QStringLiteral("bWriteChosen"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(window->findChild<QDialog*>(QStringLiteral("dlgVerification")), 60000);
    auto* report = window->findChild<QDialog*>(QStringLiteral("dlgVerification"));
    auto* mismatches = report->findChild<QTableWidget*>(QStringLiteral("twMismatches"));
    QCOMPARE(mismatches->rowCount(), 1);
    QVERIFY(mismatches->item(0, 0)->text().contains(QStringLiteral("+TINT,p1")));
    QCOMPARE(mismatches->item(0, 1)->text(), QStringLiteral("45"));
    QCOMPARE(mismatches->item(0, 2)->text(), QStringLiteral("30"));
    QVERIFY(!boxSays(QString::fromUtf8("проверено")));
    QCOMPARE(device->fields("+TINT").value(1), QStringLiteral("700"));
}

// The file's empty fields are not compared, so only +TINT,p1 and +APNS,p1 change. Writing them
// leaves one backup in workDir, and comparing against that backup chooses both keys and writes
// back internet and 30.
void TestE2eCompare::backupLeadsBackThroughTheComparison()
{
    connectToTracker();
    if (QTest::currentTestFailed())
        return;
    velmora::CompareDialog* dialog = openComparison("+RESP:TINT,45,,,\r\n+RESP:APNS,apn.file,,,");
    QVERIFY(dialog);
    dialog->findChild<QPushButton*>(QStringLiteral("bWriteChosen"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(boxSays(QString::fromUtf8("проверено")), 60000);
    QCOMPARE(device->fields("+APNS").value(0), QStringLiteral("apn.file"));
    // The backup was written before the write, named by the connection (no identity was read).
    const QVector<backups::BackupFile> all = backups::listAllBackups(workDir);
    QCOMPARE(all.size(), 1);

    window->findChild<QPushButton*>(QStringLiteral("bRestoreBackup"))->click();
    auto* list = window->findChild<QDialog*>(QStringLiteral("dlgBackups"));
    QVERIFY(list);
    QCOMPARE(list->findChild<QListWidget*>(QStringLiteral("lwBackups"))->count(), 1);
    list->findChild<QPushButton*>(QStringLiteral("bCompareBackup"))->click();
    QTRY_VERIFY(window->findChild<velmora::CompareDialog*>(QStringLiteral("dlgCompare")));
    auto* restore = window->findChild<velmora::CompareDialog*>(QStringLiteral("dlgCompare"));
    QCOMPARE(restore->chosenKeys(), (QStringList{"+APNS,p1", "+TINT,p1"}));
    // Without this, the "проверено" box of the first write would satisfy the wait below at once.
    boxes.clear();
    restore->findChild<QPushButton*>(QStringLiteral("bWriteChosen"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(boxSays(QString::fromUtf8("проверено")), 60000);
    QCOMPARE(device->fields("+APNS").value(0), QStringLiteral("internet"));
    QCOMPARE(device->fields("+TINT").value(0), QStringLiteral("30"));
}

// No connection and no shown window: the first chosen file fills the current column and the second
// fills the file column. Only +TINT,p2 differs (600 against 900), and with no tracker there is no
// chosen column and no write button.
void TestE2eCompare::twoFilesWithoutATracker()
{
    e2e::newWindow(window, tmp);
    e2e::chooseProfile(*window, samplePath());
    const QString first = tmp.filePath(QStringLiteral("a.prms"));
    const QString second = tmp.filePath(QStringLiteral("b.prms"));
    QVERIFY(writeFile(first, "+RESP:TINT,30,600,15,\r\n+RESP:APNS,internet,,,"));
    QVERIFY(writeFile(second, "+RESP:TINT,30,900,15,\r\n+RESP:APNS,internet,,,"));
    chosenFiles = QStringList{first, second};
    window->findChild<QPushButton*>(QStringLiteral("bCompareFiles"))->click();
    auto* dialog = window->findChild<velmora::CompareDialog*>(QStringLiteral("dlgCompare"));
    QVERIFY(dialog);
    auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("twCompareDiffs"));
    QCOMPARE(columnTexts(table, velmora::CompareDialog::CommandColumn), QStringList{"+TINT,p2"});
    QCOMPARE(table->item(0, velmora::CompareDialog::CurrentColumn)->text(), QStringLiteral("600"));
    QCOMPARE(table->item(0, velmora::CompareDialog::FileColumn)->text(), QStringLiteral("900"));
    QVERIFY(table->isColumnHidden(velmora::CompareDialog::ChosenColumn));
    QVERIFY(!dialog->findChild<QPushButton*>(QStringLiteral("bWriteChosen")));
}

void TestE2eCompare::searchFindsAParameterOnAnotherPage()
{
    connectToTracker();
    if (QTest::currentTestFailed())
        return;
    window->findChild<QPushButton*>(QStringLiteral("bExpertMode"))->click();
    auto* pages = window->findChild<QTabWidget*>(QStringLiteral("twExpertMode"));
    QWidget* roaming = e2e::editor(*window, QStringLiteral("C_EXP"), QStringLiteral("+ROAM,p1"));
    QWidget* apn = e2e::editor(*window, QStringLiteral("C_EXP"), QStringLiteral("+APNS,p1"));
    QWidget* version = e2e::editor(*window, QStringLiteral("C_EXP"), QStringLiteral("+TVER,p1"));
    QVERIFY(roaming && apn && version);
    // The page index is the third part of the editor name, e.g. "C_EXP_3_0_0" gives 3.
    const int roamingPage = roaming->objectName().section('_', 2, 2).toInt();
    const int versionPage = version->objectName().section('_', 2, 2).toInt();
    QVERIFY(roamingPage != versionPage);
    pages->setCurrentIndex(versionPage);

    // The roaming command's caption, typed on another page, brings its page up with it alone.
    auto* search = window->findChild<QLineEdit*>(QStringLiteral("leParamSearch"));
    QVERIFY(search);
    // The filtering has already run when setText returns, since the page index is compared at
    // once; the matching page comes up and the version page's tab is hidden.
    search->setText(QString::fromUtf8("роуминг"));
    QCOMPARE(pages->currentIndex(), roamingPage);
    QVERIFY(!pages->isTabVisible(versionPage));
    // Walks up from the editor to its enclosing group box, the unit the search shows or hides.
    const auto box = [](QWidget* editor) {
        QWidget* w = editor;
        while (w && !qobject_cast<QGroupBox*>(w))
            w = w->parentWidget();
        return w;
    };
    QVERIFY(!box(roaming)->isHidden());
    QVERIFY(box(apn)->isHidden());

    // A command name finds it too; an empty search shows everything again.
    search->setText(QStringLiteral("+APNS"));
    QVERIFY(!box(apn)->isHidden());
    QVERIFY(box(roaming)->isHidden());
    search->clear();
    QVERIFY(!box(roaming)->isHidden() && !box(apn)->isHidden());
    QVERIFY(pages->isTabVisible(versionPage));

    // Only values changed since they were read.
    e2e::setEditorText(apn, QStringLiteral("apn.changed"));
    // Only the edited APN stays visible; roaming, unchanged since it was read, is hidden, and so
    // is the version page's tab.
    window->findChild<QCheckBox*>(QStringLiteral("cbOnlyChanged"))->setChecked(true);
    QVERIFY(!box(apn)->isHidden());
    QVERIFY(box(roaming)->isHidden());
    QVERIFY(!pages->isTabVisible(versionPage));
}

// Creates the application object and runs every private slot, with init and cleanup around each
// test.
QTEST_MAIN(TestE2eCompare)
#include "tst_e2e_compare.moc"
