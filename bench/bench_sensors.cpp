// Sensor view and parameter file speed.
//
// 1. 10,000 sensor blocks of the largest layout of the sample profile through OnSensorsData (grid built,
//    labels updated), against the bare decoding of the same blocks as the baseline of this run.
// 2. Saving and loading a parameter file for a generated 1,000-command expert mode.
//
// Usage: bench_sensors [profile.xml] [large-profile.xml]
// Without arguments the sample profile beside the executable is used and the large profile is generated
// (1,000 commands of 3 parameters, spread over the modes by the profile generator).

#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/dialogs.h"
#include "engine/sensorview.h"
#include "profile/sensorschema.h"
#include "profile/trackerconfigreader.h"
#include "tools/profilegen/profilegen.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtDebug>

#include <cstdio>
#include <memory>

// Reaches the window's profile and slots the way the connect step does.
class MainWindowProbe
{
public:
    explicit MainWindowProbe(MainWindow& w) : window(w) {}
    void setProfile(std::unique_ptr<TrackerConfig> profile) { window.currentProfile = profile.release(); }
    TrackerConfig* profile() const { return window.currentProfile; }
    void openSensors() { window.on_bSensorData_clicked(); }
    void openExpert() { window.on_bExpertMode_clicked(); }
    void sensors(const QByteArray& block) { window.OnSensorsData(block); }
    void saveParams() { window.on_bSaveParamsData_clicked(); }
    void loadParams() { window.on_bLoadParamsData_clicked(); }
    int editors() const { return window.editorEntries.size(); }
    int labels() const { return window.sensorValueLabels.size(); }
    // What the link's DisconnectResult does: editors, grid, queue and profile go.
    void drop() { window.OnDisconnectResult(); }
    void clearQueue()
    {
        window.pendingCommands.clear();
        window.pendingTimeouts.clear();
    }

private:
    MainWindow& window;
};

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
    MainWindowProbe probe(window);
    probe.setProfile(std::move(sample));
    probe.openSensors();
    probe.clearQueue();

    QElapsedTimer timer;
    timer.start();
    int fields = 0;
    for (const QByteArray& block : blocks)
        fields += decodeSensorBlock(largest->schema, block.mid(1)).size();
    const double baselineUs = timer.nsecsElapsed() / 1000.0 / blockCount;

    timer.restart();
    for (const QByteArray& block : blocks)
        probe.sensors(block);
    QCoreApplication::processEvents(); // the layout and paint work the updates caused
    const double windowUs = timer.nsecsElapsed() / 1000.0 / blockCount;

    std::printf("sensor blocks: layout id %d, %d bytes, %d fields, %d value labels\n", largest->id,
                layoutSize(*largest), fields / blockCount, probe.labels());
    std::printf("  decode only (baseline): %8.2f us/block\n", baselineUs);
    std::printf("  OnSensorsData:          %8.2f us/block  (%.1fx baseline, target < 100 us)\n", windowUs,
                windowUs / baselineUs);

    // --- 2. parameter file of a 1,000-command profile ---
    MainWindow big;
    MainWindowProbe bigProbe(big);
    QString largePath = args.size() > 2 ? args.at(2) : QString();
    if (largePath.isEmpty()) {
        largePath = tmp.filePath(QStringLiteral("large.xml"));
        if (!velmora::writeGeneratedProfile(largePath, 1000, 3))
            return 1;
    }
    std::unique_ptr<TrackerConfig> large = readProfile(largePath);
    if (!large)
        return 1;
    bigProbe.setProfile(std::move(large));
    timer.restart();
    bigProbe.openExpert();
    const double buildMs = timer.nsecsElapsed() / 1e6;
    bigProbe.clearQueue();

    timer.restart();
    bigProbe.saveParams();
    const double saveMs = timer.nsecsElapsed() / 1e6;
    const qint64 bytes = QFileInfo(paramFile).size();
    timer.restart();
    bigProbe.loadParams();
    const double loadMs = timer.nsecsElapsed() / 1e6;
    bigProbe.clearQueue();

    std::printf("parameter file: %d editors, %lld bytes (expert pages built in %.1f ms)\n", bigProbe.editors(),
                static_cast<long long>(bytes), buildMs);
    std::printf("  save: %8.2f ms\n  load: %8.2f ms (answered No)\n", saveMs, loadMs);
    bigProbe.drop();
    probe.drop();
    return 0;
}
