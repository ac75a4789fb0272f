// The console page, the sensor plot and the CSV recording end to end: the window connected to the
// simulated tracker, a typed command reaching the tracker with its answer on the page, the history after
// a restart, and the sensor reports the tracker sent in the plot's series and in the recorded file.
#include "e2efixture.h"

#include "app/sensorplotpanel.h"
#include "engine/sensorview.h"

#include <QDir>
#include <QPlainTextEdit>

using e2e::hidType;
using e2e::relayType;
using e2e::samplePath;

class TestE2eConsole : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void typedCommandReachesTrackerAndAnswerIsShown();
    void historySurvivesRestart();
    void recordingHasOneRowPerReport();
    void plotHoldsTheValuesSent();

private:
    void connectTo(int type);
    void openConsole();
    void type(const QString& line);
    QString transcript() const;
    SensorPlotPanel* panel() const { return window->findChild<SensorPlotPanel*>(QStringLiteral("SensorPlotPanel")); }

    QTemporaryDir tmp;
    QString previousDir;
    std::unique_ptr<trackersim::TrackerDevice> device;
    std::unique_ptr<trackersim::TcpServer> relay;
    std::unique_ptr<trackersim::SimHidApi> hid;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<velmora::ScopedDialogHooks> hooks;
    QString csvPath;
    QVector<QByteArray> blocks; // every block the window handled, in order
    QStringList boxes;
};

void TestE2eConsole::init()
{
    QVERIFY(tmp.isValid());
    // The history file lives beside the settings file, in the working directory.
    previousDir = QDir::currentPath();
    QDir::setCurrent(tmp.path());
    csvPath = tmp.filePath(QStringLiteral("sensors.csv"));
    blocks.clear();
    boxes.clear();
    hooks = std::make_unique<velmora::ScopedDialogHooks>(
        [this](QWidget*, const velmora::MessageRequest& r) {
            boxes << r.text;
            return QMessageBox::Ok;
        },
        [this](QWidget*, const velmora::FileRequest&) { return csvPath; });
}

void TestE2eConsole::cleanup()
{
    if (window)
        e2e::disconnectIfConnected(*window);
    window.reset();
    if (relay)
        relay->stop();
    relay.reset();
    velmora::setHidApi(nullptr);
    hid.reset();
    device.reset();
    hooks.reset();
    QDir::setCurrent(previousDir);
}

void TestE2eConsole::connectTo(int type)
{
    e2e::newDevice(device, samplePath());
    if (QTest::currentTestFailed())
        return;
    device->setSensorIntervalMs(20); // many blocks while the test waits, not a pace the test relies on
    e2e::newWindow(window, tmp);
    e2e::takePasswordsOf(*device, *window);
    window->show();
    e2e::chooseProfile(*window, samplePath());
    if (type == hidType) {
        e2e::plugInHid(hid, *device, L"SIMCON1");
        e2e::chooseHid(*window, QStringLiteral("SIMCON1"));
    } else {
        e2e::serveOverRelay(relay, *device, *window);
    }
    if (QTest::currentTestFailed())
        return;
    // After the window's own connection, so a recorded block has been handled by the window already.
    QObject::connect(e2e::windowLink(*window, type), &tcBaseExchanger::SensorData, window.get(),
                     [this](const QByteArray& block) { blocks.append(block); });
    e2e::connectAndWaitUntilIdle(*window, type);
    if (QTest::currentTestFailed())
        return;
    // The connection opens the start mode's page; the state view asks for the reports.
    e2e::button(*window, "bSensorData")->click();
    e2e::waitUntilIdle(*window, type);
}

void TestE2eConsole::openConsole()
{
    QPushButton* open = e2e::button(*window, "bConsole");
    QVERIFY(open && open->isVisible());
    open->click();
    QCOMPARE(window->findChild<QTabWidget*>(QStringLiteral("twMain"))->currentWidget()->objectName(),
             QStringLiteral("tabConsole"));
}

void TestE2eConsole::type(const QString& line)
{
    auto* input = window->findChild<QLineEdit*>(QStringLiteral("leConsoleInput"));
    input->setText(line);
    e2e::button(*window, "bConsoleSend")->click();
    QVERIFY(input->text().isEmpty());
}

QString TestE2eConsole::transcript() const
{
    return window->findChild<QPlainTextEdit*>(QStringLiteral("pteConsole"))->toPlainText();
}

void TestE2eConsole::typedCommandReachesTrackerAndAnswerIsShown()
{
    connectTo(relayType);
    if (QTest::currentTestFailed())
        return;
    openConsole();
    device->setField(QStringLiteral("+TZON"), 1, QStringLiteral("7"));
    device->clearReceivedCommands();
    type(QStringLiteral("TZON"));
    QTRY_VERIFY2_WITH_TIMEOUT(transcript().contains(QLatin1String("< +RESP:TZON,7")), qPrintable(transcript()), 20000);
    QCOMPARE(device->receivedCommands(), QStringList{QStringLiteral("AT+TZON=?")});

    // A write with the password of the settings, shown masked; the answer goes into the editors too.
    type(QStringLiteral("+TZON,5"));
    QTRY_COMPARE_WITH_TIMEOUT(device->fields(QStringLiteral("+TZON")).value(0), QStringLiteral("5"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(transcript().contains(QLatin1String("> AT+TZON=****,5,")), 20000);
    QVERIFY(!transcript().contains(e2e::devicePassword(*window)));
    e2e::waitUntilIdle(*window, relayType);
    QCOMPARE(e2e::expertValue(*window, QStringLiteral("+TZON,p1")), QStringLiteral("5"));

    // The saved transcript is what the page shows.
    const QString saved = tmp.filePath(QStringLiteral("console.txt"));
    csvPath = saved; // the file hook answers with this name
    e2e::button(*window, "bConsoleSave")->click();
    QFile in(saved);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(in.readAll()).trimmed(), transcript().trimmed());
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join('\n')));
}

void TestE2eConsole::historySurvivesRestart()
{
    connectTo(relayType);
    if (QTest::currentTestFailed())
        return;
    openConsole();
    type(QStringLiteral("TVER"));
    type(QStringLiteral("+TZON,4"));
    e2e::disconnectIfConnected(*window);
    window.reset();

    e2e::newWindow(window, tmp);
    window->show();
    auto* input = window->findChild<QLineEdit*>(QStringLiteral("leConsoleInput"));
    QVERIFY(input);
    QTest::keyClick(input, Qt::Key_Up);
    QCOMPARE(input->text(), QStringLiteral("+TZON,4"));
    QTest::keyClick(input, Qt::Key_Up);
    QCOMPARE(input->text(), QStringLiteral("TVER"));
    QTest::keyClick(input, Qt::Key_Down);
    QCOMPARE(input->text(), QStringLiteral("+TZON,4"));
}

void TestE2eConsole::recordingHasOneRowPerReport()
{
    connectTo(hidType);
    if (QTest::currentTestFailed())
        return;
    QPushButton* record = window->findChild<QPushButton*>(QStringLiteral("bCsvRecord"));
    QVERIFY(record && record->isEnabled());
    // Start and stop happen between two events, so exactly the blocks handled in between are recorded.
    record->click();
    QVERIFY(panel()->recorder().isRecording());
    const int first = blocks.size();
    QTRY_VERIFY_WITH_TIMEOUT(blocks.size() >= first + 9, 20000);
    record->click();
    const int last = blocks.size();
    QVERIFY(!panel()->recorder().isRecording());
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join('\n')));

    QFile in(csvPath);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(in.readAll()).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.takeLast(), QString());
    const QStringList header = lines.takeFirst().split(QLatin1Char(','));
    QCOMPARE(header.first(), QStringLiteral("time"));
    QVERIFY(header.contains(QStringLiteral("ext_power")));
    QCOMPARE(lines.size(), last - first);
    const SensorsConfig& sensors = *e2e::windowProfile(*window)->sensors;
    for (int i = 0; i < lines.size(); ++i) {
        // The sample's texts hold no comma or quote: a plain split reads the row.
        const QStringList row = lines.at(i).split(QLatin1Char(','));
        QCOMPARE(row.size(), header.size());
        QVERIFY(QDateTime::fromString(row.first(), Qt::ISODateWithMs).isValid());
        QStringList expected{row.first()};
        while (expected.size() < header.size())
            expected << QString();
        for (const velmora::SensorLabelText& cell : velmora::sensorBlockTexts(sensors, blocks.at(first + i)))
            expected[header.indexOf(cell.field)] = cell.text;
        QCOMPARE(row, expected);
    }
}

void TestE2eConsole::plotHoldsTheValuesSent()
{
    connectTo(hidType);
    if (QTest::currentTestFailed())
        return;
    auto* fieldBox = window->findChild<QComboBox*>(QStringLiteral("cbPlotField"));
    QVERIFY(fieldBox);
    const int at = fieldBox->findData(QStringLiteral("ext_power"));
    QVERIFY(at >= 0);
    QVERIFY(fieldBox->itemText(at).endsWith(QStringLiteral(", В"))); // the field's unit
    QCOMPARE(fieldBox->findData(QStringLiteral("gsm_state")), -1);   // a "select" field is not plotted
    fieldBox->setCurrentIndex(at);
    const SensorsConfig& sensors = *e2e::windowProfile(*window)->sensors;
    const auto sent = [this, &sensors] {
        QVector<double> values;
        for (const QByteArray& block : qAsConst(blocks))
            for (const velmora::SensorLabelText& cell : velmora::sensorBlockTexts(sensors, block))
                if (cell.field == QLatin1String("ext_power"))
                    values << cell.number;
        return values;
    };
    const auto plotted = [this] {
        panel()->refresh();
        QVector<double> values;
        for (const QPointF& p : panel()->plottedPoints())
            values << p.y();
        return values;
    };
    QTRY_VERIFY_WITH_TIMEOUT(sent().size() >= 5, 20000);
    QCOMPARE(plotted(), sent());

    // Paused, the plot stays as it is while reports go on; resumed, it catches up.
    auto* pause = window->findChild<QPushButton*>(QStringLiteral("bPlotPause"));
    pause->click();
    const QVector<double> frozen = plotted();
    const int seen = sent().size();
    QTRY_VERIFY_WITH_TIMEOUT(sent().size() >= seen + 3, 20000);
    QCOMPARE(plotted(), frozen);
    pause->click();
    QCOMPARE(plotted(), sent());
}

QTEST_MAIN(TestE2eConsole)
#include "tst_e2e_console.moc"
