// The start page without a tracker: the rows shown per connection type and the tracker list that the
// 500 ms tick keeps up to date, with simulated USB devices coming and going. The tick runs by itself;
// the tests wait for what it does, or for the tick itself where it must leave something alone.

#include "app/mainwindow.h"

#include "app/appsettings.h"
#include "app/dialogs.h"
#include "link/hidseam.h"
#include "tools/trackersim/simhid.h"
#include "tools/trackersim/trackerdevice.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace
{

QStringList items(const QComboBox* combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

} // namespace

class TestConnection : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startPageRowsFollowTheType_data();
    void startPageRowsFollowTheType();
    void trackerListFollowsTheDevices();
    void listsAreLeftAloneOffTheStartPage();

private:
    // Attaches simulated trackers with these serial numbers (replacing what was attached before).
    void attach(const QList<std::wstring>& serials);
    // A new window that starts with this tracker saved in its settings file.
    void newWindowWithSavedTracker(const QString& id);
    // Waits until the window's housekeeping tick has run once more; false when it did not within 10 s.
    bool waitForTick();

    QTemporaryDir tmp;
    trackersim::TrackerDevice device;
    std::unique_ptr<trackersim::SimHidApi> hid;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<velmora::ScopedDialogHooks> hooks;
    QString startDir; // the settings file is read from and written to the current directory
};

void TestConnection::init()
{
    hooks = std::make_unique<velmora::ScopedDialogHooks>(
        [](QWidget*, const velmora::MessageRequest&) { return QMessageBox::Ok; },
        [](QWidget*, const velmora::FileRequest&) { return QString(); });
    attach({});
    startDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(tmp.path()));
    QFile::remove(AppSettings::filePath());
    window = std::make_unique<MainWindow>();
    window->eventLog().setFilePath(tmp.filePath("main.log"));
}

void TestConnection::cleanup()
{
    window.reset();
    velmora::setHidApi(nullptr);
    hid.reset();
    hooks.reset();
    QDir::setCurrent(startDir);
}

void TestConnection::newWindowWithSavedTracker(const QString& id)
{
    window.reset();
    {
        QSettings file(AppSettings::filePath(), QSettings::IniFormat);
        file.setValue("HID/HidSerial", id);
    }
    window = std::make_unique<MainWindow>();
    window->eventLog().setFilePath(tmp.filePath("main.log"));
}

bool TestConnection::waitForTick()
{
    QTimer* tick = nullptr;
    for (QTimer* t : window->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
        if (t->isActive() && t->interval() == 500)
            tick = t;
    if (!tick)
        return false;
    // Connected after the window's own slot, so the tick has done its work when the spy sees it.
    QSignalSpy spy(tick, &QTimer::timeout);
    return spy.wait(10000);
}

void TestConnection::attach(const QList<std::wstring>& serials)
{
    auto api = std::make_unique<trackersim::SimHidApi>();
    for (const std::wstring& s : serials)
        api->addTracker(device, s);
    velmora::setHidApi(api.get());
    hid = std::move(api);
}

void TestConnection::startPageRowsFollowTheType_data()
{
    QTest::addColumn<QList<int>>("types"); // switched to in this order; the rows of the last are checked
    QTest::addColumn<QStringList>("fields");
    const QStringList serial{"cbPortName", "cbPortSpeed"};
    const QStringList usb{"cbHidIds"};
    const QStringList relay{"leAdres", "lePort", "leSocketPassword", "leTrackerId"};
    QTest::newRow("relay") << QList<int>{2} << relay;
    QTest::newRow("relay, then serial") << QList<int>{2, 0} << serial;
    QTest::newRow("HID") << QList<int>{1} << usb;
    QTest::newRow("serial, HID, relay") << QList<int>{0, 1, 2} << relay;
    QTest::newRow("relay, HID") << QList<int>{2, 1} << usb;
    QTest::newRow("HID, serial") << QList<int>{1, 0} << serial;
}

void TestConnection::startPageRowsFollowTheType()
{
    QFETCH(QList<int>, types);
    QFETCH(QStringList, fields);
    auto* type = window->findChild<QComboBox*>("cbConType");
    auto* form = window->findChild<QFormLayout*>("lSettings");
    for (int t : types)
        type->setCurrentIndex(t);

    // The type's rows stand right below the type row, shown, with their labels.
    for (int row = 0; row < fields.size(); ++row) {
        QLayoutItem* field = form->itemAt(row + 1, QFormLayout::FieldRole);
        QVERIFY(field && field->widget());
        QCOMPARE(field->widget()->objectName(), fields.at(row));
        QVERIFY(!field->widget()->isHidden());
        QLayoutItem* label = form->itemAt(row + 1, QFormLayout::LabelRole);
        QVERIFY(label && label->widget() && !label->widget()->isHidden());
    }
    QCOMPARE(form->itemAt(fields.size() + 1, QFormLayout::LabelRole)->widget()->objectName(), QString("gLabel5"));
    // Every other type's fields are out of the form and hidden.
    for (const char* name :
         {"cbPortName", "cbPortSpeed", "cbHidIds", "leAdres", "lePort", "leSocketPassword", "leTrackerId"}) {
        if (fields.contains(name))
            continue;
        auto* w = window->findChild<QWidget*>(name);
        QVERIFY2(w->isHidden(), name);
        int row = -1;
        QFormLayout::ItemRole role;
        form->getWidgetPosition(w, &row, &role);
        QCOMPARE(row, -1);
    }
    // Type, file, two passwords, mode and language, with the type's rows.
    QCOMPARE(form->rowCount(), 6 + fields.size());
}

void TestConnection::trackerListFollowsTheDevices()
{
    newWindowWithSavedTracker("B2");
    auto* ids = window->findChild<QComboBox*>("cbHidIds");

    attach({L"A1", L"B2"});
    QTRY_COMPARE_WITH_TIMEOUT(items(ids), QStringList({"A1", "B2"}), 10000);
    QCOMPARE(ids->currentText(), QString("B2")); // the saved identifier

    attach({});
    QTRY_VERIFY_WITH_TIMEOUT(items(ids).isEmpty(), 10000);
    attach({L"A1", L"B2"});
    QTRY_COMPARE_WITH_TIMEOUT(items(ids).size(), 2, 10000);
    QCOMPARE(ids->currentText(), QString("B2"));

    // Once the user has chosen, the choice wins over the saved identifier, also across an unplug.
    ids->setCurrentIndex(0);
    attach({L"B2"});
    QTRY_COMPARE_WITH_TIMEOUT(items(ids), QStringList({"B2"}), 10000);
    attach({});
    QTRY_VERIFY_WITH_TIMEOUT(items(ids).isEmpty(), 10000);
    attach({L"B2", L"A1"});
    QTRY_COMPARE_WITH_TIMEOUT(items(ids).size(), 2, 10000);
    QCOMPARE(ids->currentText(), QString("A1"));

    // A list of the same length is left as it is.
    attach({L"C3", L"D4"});
    QVERIFY(waitForTick());
    QCOMPARE(items(ids), QStringList({"B2", "A1"}));
}

void TestConnection::listsAreLeftAloneOffTheStartPage()
{
    auto* ids = window->findChild<QComboBox*>("cbHidIds");
    window->findChild<QTabWidget*>("twMain")->setCurrentIndex(5);
    attach({L"A1"});
    QVERIFY(waitForTick());
    QVERIFY(items(ids).isEmpty());
    window->findChild<QTabWidget*>("twMain")->setCurrentIndex(0);
    QTRY_COMPARE_WITH_TIMEOUT(items(ids), QStringList({"A1"}), 10000);
}

QTEST_MAIN(TestConnection)
#include "tst_connection.moc"
