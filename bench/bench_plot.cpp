// Sensor plot and CSV recording: what they add to each sensor report.
//
// Reports of the sample profile's largest layout are decoded as the sensor view does (the baseline of
// this run), then decoded and handed to the sensor page's plot panel with a CSV recording running and a
// numeric field plotted: what that adds per report is set against the 50 us target. The plot is redrawn on
// its own timer (SensorPlotPanel::refreshMs) while the page is shown, not per report: the cost of one
// redraw of a full five-minute window is printed apart, with the share of a core it takes.
//
// Usage: bench_plot [profile.xml]

#include "app/dialogs.h"
#include "app/sensorplotpanel.h"
#include "engine/sensorrecording.h"
#include "engine/sensorview.h"
#include "profile/sensorschema.h"
#include "profile/trackerconfigreader.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace
{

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
    const QString path =
        app.arguments().size() > 1 ? app.arguments().at(1) : QCoreApplication::applicationDirPath() + "/cmdprofile.xml";
    TrackerConfigReader reader(path);
    std::unique_ptr<TrackerConfig> profile = reader.takeConfig();
    if (reader.hasError || !profile || !profile->sensors || profile->sensors->decodeData.isEmpty()) {
        std::fprintf(stderr, "%s has no sensor layouts\n", qPrintable(path));
        return 1;
    }
    const SensorsConfig& sensors = *profile->sensors;
    const RawDataFormat* largest = sensors.decodeData.first();
    for (const RawDataFormat* layout : sensors.decodeData)
        if (layoutSize(*layout) > layoutSize(*largest))
            largest = layout;

    // Five minutes of reports at 10 per second: a full plot window.
    const int reports = 3000;
    QVector<QByteArray> blocks;
    QRandomGenerator random(42);
    for (int i = 0; i < reports; ++i) {
        QByteArray block(1 + layoutSize(*largest), Qt::Uninitialized);
        block[0] = char(largest->id);
        for (int b = 1; b < block.size(); ++b)
            block[b] = char(random.bounded(256));
        blocks.append(block);
    }

    QTemporaryDir tmp;
    SensorPlotPanel panel;
    panel.resize(900, 320);
    panel.show();
    panel.setSensors(&sensors);
    // Plot the first numeric field the layout carries.
    auto* fieldBox = panel.findChild<QComboBox*>(QStringLiteral("cbPlotField"));
    QString plotted;
    for (const velmora::SensorLabelText& cell : velmora::sensorBlockTexts(sensors, blocks.first()))
        if (cell.numeric && fieldBox->findData(cell.field) >= 0) {
            plotted = cell.field;
            break;
        }
    fieldBox->setCurrentIndex(fieldBox->findData(plotted));
    QStringList names;
    for (const velmora::SensorFieldInfo& f : velmora::sensorFields(sensors))
        names << f.field;
    if (!panel.recorder().start(tmp.filePath(QStringLiteral("bench.csv")), names)) {
        std::fprintf(stderr, "cannot record into %s\n", qPrintable(tmp.path()));
        return 1;
    }
    QCoreApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    int cells = 0;
    for (const QByteArray& block : blocks)
        cells += velmora::sensorBlockTexts(sensors, block).size();
    const double decodeUs = timer.nsecsElapsed() / 1000.0 / reports;

    // The reports as if they came 100 ms apart, so the plot's window is full and evenly spread.
    const QDateTime start = QDateTime::currentDateTimeUtc().addMSecs(-100LL * reports);
    timer.restart();
    for (int i = 0; i < reports; ++i)
        panel.addReport(velmora::sensorBlockTexts(sensors, blocks.at(i)), start.addMSecs(100LL * i));
    panel.recorder().flush();
    const double withPanelUs = timer.nsecsElapsed() / 1000.0 / reports;
    const double addedUs = withPanelUs - decodeUs;

    // One redraw of the full window, painted. It happens on the plot's timer while the sensor page is
    // shown, however many reports come: a cost per second, not per report.
    const int redraws = 50;
    QElapsedTimer redrawTimer;
    qint64 redrawNs = 0;
    for (int i = 0; i < redraws; ++i) {
        panel.addReport(velmora::sensorBlockTexts(sensors, blocks.at(i)), start.addMSecs(100LL * (reports + i)));
        redrawTimer.start();
        panel.refresh();
        panel.repaint();
        redrawNs += redrawTimer.nsecsElapsed();
    }
    const double redrawMs = redrawNs / 1e6 / redraws;
    const double redrawsPerSecond = 1000.0 / SensorPlotPanel::refreshMs;

    std::printf("sensor reports: layout id %d, %d bytes, %d cells; plot of \"%s\" over %d points (%d drawn); CSV "
                "recording of %d rows\n",
                largest->id, layoutSize(*largest), cells / reports, qPrintable(plotted),
                int(panel.history().points(plotted).size()), int(panel.plottedPoints().size()),
                panel.recorder().rows());
    std::printf("  decode for the view (baseline):      %8.2f us/report\n", decodeUs);
    std::printf("  added by plot history and CSV row:   %8.2f us/report  (%.2fx baseline, target < 50 us)\n", addedUs,
                addedUs / decodeUs);
    std::printf("  plot redraw of a full window:        %8.2f ms/redraw, at most %.0f/s while the page is shown "
                "(%.1f%% of one core), none while hidden\n",
                redrawMs, redrawsPerSecond, redrawMs * redrawsPerSecond / 10.0);
    panel.recorder().stop();
    return 0;
}
