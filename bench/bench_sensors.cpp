// Sensor view and parameter file speed.
//
// 1. 10,000 sensor blocks of the largest layout of the sample profile handed to the window as its link
//    hands them (grid built, labels updated), against the bare decoding of the same blocks as the baseline
//    of this run. The window is connected to the simulated tracker over the relay, which sends no blocks
//    of its own meanwhile.
// 2. Saving and loading a parameter file for a generated 1,000-command expert mode, the window connected
//    to a simulated tracker of that profile.
//
// Usage: bench_sensors [profile.xml] [large-profile.xml]
// Without arguments the sample profile beside the executable is used and the large profile is generated
// (1,000 commands of 3 parameters, spread over the modes by the profile generator).

#include "app/mainwindow.h"
#include "benchwait.h"
#include "ui_mainwindow.h"

#include "app/dialogs.h"
#include "engine/sensorview.h"
#include "link/tcbaseexchanger.h"
#include "profile/sensorschema.h"
#include "profile/trackerconfigreader.h"
#include "tools/profilegen/profilegen.h"
#include "tools/trackersim/devicemodel.h"
#include "tools/trackersim/tcpserver.h"
#include "tools/trackersim/trackerdevice.h"

#include "tests/common/windowaccess.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QtDebug>

#include <cstdio>
#include <memory>

namespace
{

std::unique_ptr<TrackerConfig> readProfile(const QString& path)
{
    TrackerConfigReader reader(path);
    if (reader.hasError || !reader.config) {
        std::fprintf(stderr, "cannot read %s: %s\n", qPrintable(path), qPrintable(reader.errorText));
        return nullptr;
    }
    return reader.takeConfig();
}

const int kRelayType = 2; // index of the TCP relay in the connection type list

// A simulated tracker of the profile behind a local relay, and the window connected to it with its reads
// done. The tracker sends sensor blocks only once an hour.
struct Connection {
    std::unique_ptr<trackersim::TrackerDevice> device;
    std::unique_ptr<trackersim::TcpServer> relay;

    bool open(MainWindow& window, const QString& profilePath)
    {
        trackersim::DeviceModel model;
        QString error;
        if (!trackersim::loadDeviceModel(profilePath, &model, &error)) {
            std::fprintf(stderr, "simulator model: %s\n", qPrintable(error));
            return false;
        }
        device = std::make_unique<trackersim::TrackerDevice>(model);
        device->setSensorIntervalMs(3600000);
        device->setPassword(window.findChild<QLineEdit*>(QStringLiteral("lePasswordDevice"))->text());
        relay = std::make_unique<trackersim::TcpServer>(*device);
        relay->setPort(0);
        relay->setCredentials(QStringLiteral("100200300"), QStringLiteral("860274"));
        if (!relay->start(&error)) {
            std::fprintf(stderr, "relay: %s\n", qPrintable(error));
            return false;
        }
        window.findChild<QLineEdit*>(QStringLiteral("leXMLFileName"))->setText(profilePath);
        window.findChild<QComboBox*>(QStringLiteral("cbConType"))->setCurrentIndex(kRelayType);
        window.findChild<QLineEdit*>(QStringLiteral("leAdres"))->setText(QStringLiteral("127.0.0.1"));
        window.findChild<QLineEdit*>(QStringLiteral("lePort"))->setText(QString::number(relay->port()));
        window.findChild<QLineEdit*>(QStringLiteral("leTrackerId"))->setText(QStringLiteral("100200300"));
        window.findChild<QLineEdit*>(QStringLiteral("leSocketPassword"))->setText(QStringLiteral("860274"));
        window.findChild<QPushButton*>(QStringLiteral("bConnect"))->click();
        auto* disconnectButton = window.findChild<QPushButton*>(QStringLiteral("bDisconnect"));
        if (!waitFor([&] { return !disconnectButton->isHidden() && e2e::windowIdle(window, kRelayType); }, 600000)) {
            std::fprintf(stderr, "the window did not connect to the simulated tracker\n");
            return false;
        }
        return true;
    }
    void close(MainWindow& window)
    {
        if (auto* disconnectButton = window.findChild<QPushButton*>(QStringLiteral("bDisconnect")))
            if (!disconnectButton->isHidden())
                disconnectButton->click();
        if (relay)
            relay->stop();
    }
};

int layoutSize(const RawDataFormat& layout)
{
    int size = 0;
    for (const QString& token : splitSchemaTypes(schemaTypePart(layout.schema)))
        size += schemaTypeSize(token);
    return size;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    const QStringList args = app.arguments();
    const QString samplePath =
        args.size() > 1 ? args.at(1) : QCoreApplication::applicationDirPath() + QStringLiteral("/cmdprofile.xml");
    QTemporaryDir tmp;

    // Dialogs of the window are answered here: the file hook names the file, questions get "No".
    QString paramFile = tmp.path() + QStringLiteral("/bench.prms");
    velmora::ScopedDialogHooks hooks([](QWidget*, const velmora::MessageRequest&) { return QMessageBox::No; },
                                     [&](QWidget*, const velmora::FileRequest&) { return paramFile; });

    // --- 1. sensor blocks ---
    std::unique_ptr<TrackerConfig> sample = readProfile(samplePath);
    if (!sample || !sample->sensors || sample->sensors->decodeData.isEmpty()) {
        std::fprintf(stderr, "%s has no sensor layouts\n", qPrintable(samplePath));
        return 1;
    }
    const RawDataFormat* largest = sample->sensors->decodeData.first();
    for (const RawDataFormat* layout : sample->sensors->decodeData)
        if (layoutSize(*layout) > layoutSize(*largest))
            largest = layout;
    const int blockCount = 10000;
    QVector<QByteArray> blocks;
    QRandomGenerator random(42);
    for (int i = 0; i < blockCount; ++i) {
        QByteArray block(1 + layoutSize(*largest), Qt::Uninitialized);
        block[0] = char(largest->id);
        for (int b = 1; b < block.size(); ++b)
            block[b] = char(random.bounded(256));
        blocks.append(block);
    }

    MainWindow window;
    window.show(); // labels that are on screen, as the user sees them
    Connection tracker;
    if (!tracker.open(window, samplePath))
        return 1;
    window.findChild<QPushButton*>(QStringLiteral("bSensorData"))->click();
    if (!waitFor([&] { return e2e::windowIdle(window, kRelayType); }, 60000))
        return 1;
    tcBaseExchanger* link = e2e::windowActiveLink(window);

    QElapsedTimer timer;
    timer.start();
    int fields = 0;
    for (const QByteArray& block : blocks)
        fields += decodeSensorBlock(largest->schema, block.mid(1)).size();
    const double baselineUs = timer.nsecsElapsed() / 1000.0 / blockCount;

    timer.restart();
    for (const QByteArray& block : blocks)
        emit link->SensorData(block);  // as the link reports a block the tracker sent
    QCoreApplication::processEvents(); // the layout and paint work the updates caused
    const double windowUs = timer.nsecsElapsed() / 1000.0 / blockCount;

    std::printf("sensor blocks: layout id %d, %d bytes, %d fields, %d value labels\n", largest->id,
                layoutSize(*largest), fields / blockCount, int(e2e::sensorValueLabels(window).size()));
    std::printf("  decode only (baseline): %8.2f us/block\n", baselineUs);
    std::printf("  OnSensorsData:          %8.2f us/block  (%.1fx baseline, target < 100 us)\n", windowUs,
                windowUs / baselineUs);

    // --- 2. parameter file of a 1,000-command profile ---
    MainWindow big;
    big.show();
    QString largePath = args.size() > 2 ? args.at(2) : QString();
    if (largePath.isEmpty()) {
        largePath = tmp.filePath(QStringLiteral("large.xml"));
        if (!velmora::writeGeneratedProfile(largePath, 1000, 3))
            return 1;
    }
    if (!readProfile(largePath))
        return 1;
    Connection bigTracker;
    timer.restart();
    if (!bigTracker.open(big, largePath))
        return 1;
    const double connectMs = timer.nsecsElapsed() / 1e6;
    big.findChild<QPushButton*>(QStringLiteral("bParams"))->click();

    timer.restart();
    big.findChild<QPushButton*>(QStringLiteral("bSaveParamsData"))->click();
    const double saveMs = timer.nsecsElapsed() / 1e6;
    const qint64 bytes = QFileInfo(paramFile).size();
    timer.restart();
    big.findChild<QPushButton*>(QStringLiteral("bLoadParamsData"))->click();
    const double loadMs = timer.nsecsElapsed() / 1e6;

    std::printf("parameter file: %d editors, %lld bytes (connected and read in %.1f ms)\n",
                int(e2e::editors(big).size()), static_cast<long long>(bytes), connectMs);
    std::printf("  save: %8.2f ms\n  load: %8.2f ms (answered No)\n", saveMs, loadMs);
    bigTracker.close(big);
    tracker.close(window);
    return 0;
}
