// The sensor view end to end: the window connects to the simulated tracker over USB HID or the TCP
// relay, opens "Состояние", and the blocks the tracker sends appear in the value labels.
#include "e2efixture.h"

#include "engine/sensorformat.h"
#include "engine/sensorview.h"

#include <QFile>
#include <QGridLayout>
#include <QTabWidget>

using e2e::hidType;
using e2e::relayType;
using e2e::samplePath;

namespace
{

// A profile of our own for the corner cases: a field shown twice, a splitter named after a field, and
// ranges that no simulated value can meet.
const char* cornerProfile = R"(<?xml version="1.0" encoding="UTF-8"?>
<tracker_config_2>
  <expert_mode>
    <page id="0" name="Main">
      <command description="Interval" command="+INTV" storedata="true">
        <parameter description="Seconds" type="integer" minvalue="0" maxvalue="3600" defaultvalue="30"/>
      </command>
    </page>
  </expert_mode>
  <sensors>
    <decode_data>
      <rawdata id="1" schema="SCc|volt,state,temp"/>
      <rawdata id="2" schema="cC|low,high"/>
    </decode_data>
    <place_data>
      <row id="1">
        <display comment="Voltage" display_as="decimal" field="volt" multiplier="0.001" unit="V"/>
        <display comment="State" display_as="select" field="state" unit="">
          <option id="default" text="any"/>
        </display>
      </row>
      <row id="2">
        <display comment="Extra" display_as="splitter" field="temp"/>
        <display comment="Voltage again" display_as="float" field="volt" unit="mV"/>
        <display comment="Low" display_as="decimal" field="low" unit="u" valid_range_min="1000"/>
        <display comment="High" display_as="decimal" field="high" unit="u" valid_range_max="-1"/>
      </row>
    </place_data>
  </sensors>
</tracker_config_2>
)";

} // namespace

class TestE2eSensors : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void showsEveryLayoutOfTheSample_data();
    void showsEveryLayoutOfTheSample();
    void cornerCasesOfTheGrid_data();
    void cornerCasesOfTheGrid();
    void unknownLayoutChangesNothing();
    void otherPageStopsTheReports();
    void newProfileReplacesTheOldGrid();

private:
    // Starts a simulated tracker for the profile on the transport and connects the window to it.
    void connectTo(const QString& profilePath, int type, const trackersim::DeviceModel* modelOverride = nullptr);
    // Records every block the active link delivers, after the window has handled it.
    void recordBlocks(int type);
    QString expectedText(const SensorDisplay* display) const;

    QTemporaryDir tmp;
    std::unique_ptr<trackersim::TrackerDevice> device;
    std::unique_ptr<trackersim::SimHidApi> hid;
    std::unique_ptr<trackersim::TcpServer> relay;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<velmora::ScopedDialogHooks> hooks;
    QHash<int, QByteArray> lastBlock; // layout id -> last block handled
    int blockCount = 0;
    QStringList boxes;
};

void TestE2eSensors::init()
{
    QVERIFY(tmp.isValid());
    boxes.clear();
    lastBlock.clear();
    blockCount = 0;
    hooks = std::make_unique<velmora::ScopedDialogHooks>(
        [this](QWidget*, const velmora::MessageRequest& r) {
            boxes << r.text;
            return QMessageBox::Ok;
        },
        [](QWidget*, const velmora::FileRequest&) { return QString(); });
}

void TestE2eSensors::cleanup()
{
    if (window)
        e2e::disconnectIfConnected(*window);
    window.reset();
    if (relay)
        relay->stop();
    relay.reset();
    velmora::setHidApi(nullptr);
    hid.reset();
    e2e::expectNoRefusedFrames(device.get());
    device.reset();
    hooks.reset();
}

void TestE2eSensors::connectTo(const QString& profilePath, int type, const trackersim::DeviceModel* modelOverride)
{
    e2e::newDevice(device, profilePath, [modelOverride](trackersim::DeviceModel& model) {
        if (modelOverride)
            model.sensorLayouts = modelOverride->sensorLayouts;
    });
    if (QTest::currentTestFailed())
        return;
    device->setSensorIntervalMs(20); // many blocks while the test waits, not a pace the test relies on

    e2e::newWindow(window, tmp);
    device->setPassword(e2e::devicePassword(*window));
    window->show();
    QVERIFY(window->findChild<QComboBox*>(QStringLiteral("cbConType")));
    e2e::chooseProfile(*window, profilePath);

    if (type == hidType) {
        e2e::plugInHid(hid, *device, L"SIM0001");
        e2e::chooseHid(*window, QStringLiteral("SIM0001"));
    } else {
        e2e::serveOverRelay(relay, *device, *window);
    }
    if (QTest::currentTestFailed())
        return;
    recordBlocks(type);
    e2e::clickConnect(*window);
    if (QTest::currentTestFailed())
        return;
    // The connection opens the start mode's page; the state view is one click away.
    auto* sensorButton = window->findChild<QPushButton*>(QStringLiteral("bSensorData"));
    if (sensorButton->isVisible())
        sensorButton->click();
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join('\n')));
}

void TestE2eSensors::recordBlocks(int type)
{
    // Connected after the window's own connection and the same way (direct from the relay link in this
    // thread, queued from the HID worker), so a recorded block has always been shown already.
    QObject::connect(e2e::windowLink(*window, type), &tcBaseExchanger::SensorData, window.get(),
                     [this](const QByteArray& block) {
                         lastBlock[block.isEmpty() ? 0 : int(qint8(block.at(0)))] = block;
                         ++blockCount;
                     });
}

// What the display's label must show for the last block of the layout that carries its field.
QString TestE2eSensors::expectedText(const SensorDisplay* display) const
{
    const SensorsConfig& sensors = *e2e::windowProfile(*window)->sensors;
    for (const QByteArray& block : lastBlock)
        for (const velmora::SensorLabelText& t : velmora::sensorBlockTexts(sensors, block))
            if (t.field == display->field)
                return t.text;
    return QStringLiteral("-");
}

void TestE2eSensors::showsEveryLayoutOfTheSample_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("USB HID") << hidType;
    QTest::newRow("TCP relay") << relayType;
}

void TestE2eSensors::showsEveryLayoutOfTheSample()
{
    QFETCH(int, type);
    connectTo(samplePath(), type);
    if (QTest::currentTestFailed())
        return;
    const TrackerConfig* profile = e2e::windowProfile(*window);
    QVERIFY(profile && profile->sensors);

    // The view asked for reports in the mode of the transport (after the start page's stop).
    QCOMPARE(window->findChild<QTabWidget*>(QStringLiteral("twMain"))->currentIndex(), 3);
    const QString mode = type == relayType ? QStringLiteral(",,5,,,,,,") : QStringLiteral(",,3,,,,,,");
    QTRY_VERIFY_WITH_TIMEOUT(device->receivedCommands().filter(QStringLiteral("AT+SDAD=")).size() >= 2, 20000);
    QVERIFY(device->receivedCommands().filter(QStringLiteral("AT+SDAD=")).last().endsWith(mode));

    // Every layout arrives and every value label ends up showing its field, formatted, with its unit.
    const SensorsConfig& sensors = *profile->sensors;
    QTRY_COMPARE_WITH_TIMEOUT(lastBlock.size(), sensors.decodeData.size(), 20000);
    int labels = 0;
    for (const SensorRow* row : sensors.placeData) {
        for (const SensorDisplay* d : row->displays) {
            if (d->display_as == QLatin1String("splitter")) {
                QVERIFY(!d->valueLabel);
                continue;
            }
            ++labels;
            QVERIFY2(d->valueLabel, qPrintable(d->field));
            QCOMPARE(d->valueLabel->objectName(), d->field);
            QTRY_COMPARE_WITH_TIMEOUT(d->valueLabel->text(), expectedText(d), 10000);
            const QString text = d->valueLabel->text();
            QVERIFY2(text != QLatin1String("-"), qPrintable(d->field));
            const bool rangeText =
                text == QString::fromUtf8("Выше максимального") || text == QString::fromUtf8("Ниже минимального");
            if (!rangeText)
                QVERIFY2(text.endsWith(QLatin1Char(' ') + d->unit), qPrintable(d->field + ": " + text));
        }
    }
    QCOMPARE(e2e::sensorValueLabels(*window).size(), labels);
}

void TestE2eSensors::cornerCasesOfTheGrid_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("USB HID") << hidType;
    QTest::newRow("TCP relay") << relayType;
}

void TestE2eSensors::cornerCasesOfTheGrid()
{
    QFETCH(int, type);
    const QString path = tmp.filePath(QStringLiteral("corner.xml"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(cornerProfile);
    }
    connectTo(path, type);
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE_WITH_TIMEOUT(lastBlock.size(), 2, 20000);

    // Both labels of "volt" show the same text, made with the first display's settings.
    QList<QLabel*> volts;
    for (QLabel* l : e2e::sensorValueLabels(*window))
        if (l->objectName() == QLatin1String("volt"))
            volts << l;
    QCOMPARE(volts.size(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(volts.at(0)->text() != QLatin1String("-"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(volts.at(1)->text(), volts.at(0)->text(), 10000);
    QVERIFY2(volts.at(0)->text().endsWith(QLatin1String(" V")), qPrintable(volts.at(0)->text()));

    // The splitter is a heading spanning both columns; the field named after it has no label.
    const QList<QLabel*> all = window->findChildren<QLabel*>();
    QVERIFY(std::none_of(all.begin(), all.end(), [](QLabel* l) { return l->objectName() == QLatin1String("temp"); }));
    bool heading = false;
    for (QLabel* l : all)
        heading |= l->text() == QLatin1String("<b>Extra</b>");
    QVERIFY(heading);

    // Out of range: the range text alone, without the unit.
    auto label = [&](const char* name) {
        for (QLabel* l : e2e::sensorValueLabels(*window))
            if (l->objectName() == QLatin1String(name))
                return l;
        return static_cast<QLabel*>(nullptr);
    };
    QTRY_COMPARE_WITH_TIMEOUT(label("low")->text(), QString::fromUtf8("Ниже минимального"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(label("high")->text(), QString::fromUtf8("Выше максимального"), 10000);
    QCOMPARE(label("state")->text(), QStringLiteral("any "));
}

void TestE2eSensors::unknownLayoutChangesNothing()
{
    // The tracker sends only a layout the profile does not know, with the fields of layout 1.
    trackersim::SensorLayout unknown;
    unknown.id = 9;
    unknown.schema = QStringLiteral("LllSSCcF|uptime,latitude,longitude,speed,course,satellites,gsm_level,hdop");
    trackersim::DeviceModel other;
    other.sensorLayouts = {unknown};
    connectTo(samplePath(), relayType, &other);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(blockCount >= 5, 20000);
    QVERIFY(lastBlock.contains(9));
    QVERIFY(!e2e::sensorValueLabels(*window).isEmpty());
    for (QLabel* l : e2e::sensorValueLabels(*window))
        QCOMPARE(l->text(), QStringLiteral("-"));
}

void TestE2eSensors::otherPageStopsTheReports()
{
    connectTo(samplePath(), relayType);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(blockCount >= 1, 20000);
    const QString password = e2e::devicePassword(*window);
    device->clearReceivedCommands();
    window->findChild<QPushButton*>(QStringLiteral("bParams"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(device->receivedCommands().contains(QStringLiteral("AT+SDAD=%1,,0,,,,,,").arg(password)),
                             20000);

    // Back on "Состояние": the same grid, and the reports are asked for again.
    const int labels = e2e::sensorValueLabels(*window).size();
    device->clearReceivedCommands();
    window->findChild<QPushButton*>(QStringLiteral("bSensorData"))->click();
    QCOMPARE(window->findChild<QTabWidget*>(QStringLiteral("twMain"))->currentIndex(), 3);
    QTRY_VERIFY_WITH_TIMEOUT(device->receivedCommands().contains(QStringLiteral("AT+SDAD=%1,,5,,,,,,").arg(password)),
                             20000);
    QCOMPARE(e2e::sensorValueLabels(*window).size(), labels);
}

void TestE2eSensors::newProfileReplacesTheOldGrid()
{
    const QString corner = tmp.filePath(QStringLiteral("corner.xml"));
    {
        QFile f(corner);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(cornerProfile);
    }
    connectTo(samplePath(), relayType);
    if (QTest::currentTestFailed())
        return;
    const int sampleLabels = e2e::sensorValueLabels(*window).size();
    QVERIFY(sampleLabels > 0);
    auto* grid = window->findChild<QWidget*>(QStringLiteral("tabSensorsData"))->findChild<QGridLayout*>();
    QVERIFY(grid);

    // The same window connects to a tracker of the other profile.
    e2e::disconnectIfConnected(*window);
    relay->stop();
    relay.reset();
    e2e::expectNoRefusedFrames(device.get());
    e2e::newDevice(device, corner);
    if (QTest::currentTestFailed())
        return;
    device->setSensorIntervalMs(20);
    device->setPassword(e2e::devicePassword(*window));
    e2e::serveOverRelay(relay, *device, *window);
    if (QTest::currentTestFailed())
        return;
    e2e::chooseProfile(*window, corner);
    lastBlock.clear();
    e2e::button(*window, "bConnect")->click();
    // The Connect click builds the grid of the new profile before any block can arrive.
    QCOMPARE(e2e::sensorValueLabels(*window).size(), 5);
    QCOMPARE(grid->count(), 1 + 2 * 5); // one heading, a caption and a value per other display
    for (QLabel* l : e2e::sensorValueLabels(*window)) {
        QCOMPARE(l->text(), QStringLiteral("-"));
        QVERIFY(grid->indexOf(l) >= 0);
    }
    QTRY_VERIFY_WITH_TIMEOUT(e2e::button(*window, "bDisconnect")->isVisible(), 20000);
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join('\n')));
    e2e::button(*window, "bSensorData")->click();
    QCOMPARE(e2e::sensorValueLabels(*window).size(), 5);

    // Blocks of the new tracker reach the new labels; the new tracker was asked for them.
    QLabel* first = e2e::sensorValueLabels(*window).first();
    const SensorDisplay* shown = nullptr;
    for (const SensorRow* row : e2e::windowProfile(*window)->sensors->placeData)
        for (const SensorDisplay* d : row->displays)
            if (d->valueLabel == first)
                shown = d;
    QVERIFY(shown);
    QTRY_VERIFY_WITH_TIMEOUT(!lastBlock.isEmpty(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(first->text(), expectedText(shown), 10000);
    QVERIFY(first->text().endsWith(QLatin1String(" V")));
    QVERIFY(!device->receivedCommands().filter(QStringLiteral("AT+SDAD=")).isEmpty());
}

QTEST_MAIN(TestE2eSensors)
#include "tst_e2e_sensors.moc"
