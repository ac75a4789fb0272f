#ifndef VELMORA_APP_SENSORPLOTPANEL_H
#define VELMORA_APP_SENSORPLOTPANEL_H

// Below the sensor grid: a plot of one numeric sensor field over the last minutes (pause, a value axis
// that follows the data, the field's unit) and "Запись в CSV", which appends every report to a file
// until stopped. The plot is drawn with Qt Charts when the program is built with it; without it the
// panel keeps the recording and says that plots are not available.

#include "engine/sensorrecording.h"

#include <QDateTime>
#include <QPointF>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
struct SensorsConfig;

class SensorPlotPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int refreshMs = 500; // the plot is redrawn at most this often, not per report

    explicit SensorPlotPanel(QWidget* parent = nullptr);
    ~SensorPlotPanel() override;

    // The fields of a newly built sensor grid; null when the profile goes (a recording is stopped).
    void setSensors(const SensorsConfig* sensors);
    // One decoded report, as the value labels got it, received now (or at `time`, UTC).
    void addReport(const QVector<velmora::SensorLabelText>& cells, const QDateTime& time = QDateTime());

    // What the plot shows now (the series' points: ms since the epoch, value; a window with more points
    // than the plot has pixel columns is thinned to each column's lowest and highest value).
    QVector<QPointF> plottedPoints() const;
    const velmora::SensorHistory& history() const { return recent; }
    velmora::SensorRecorder& recorder() { return csv; }
    // Draws what came since the last refresh (the timer does it on its own).
    void refresh();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();
    int plotColumns() const;
    void fieldChosen();
    void recordClicked(bool checked);
    void updateRecordState();

    QComboBox* cbPlotField;
    QComboBox* cbPlotMinutes;
    QPushButton* bPlotPause;
    QPushButton* bCsvRecord;
    QLabel* lCsvState;
    QLabel* lPlotCaption;
    QLabel* lPlotUnavailable = nullptr;
    QVector<velmora::SensorFieldInfo> fields;
    QStringList recordedFields;
    velmora::SensorHistory recent;
    velmora::SensorRecorder csv;
    QTimer refreshTimer;
    bool dirty = false;
    struct Chart; // the Qt Charts objects, when built with them
    std::unique_ptr<Chart> plot;
};

#endif // VELMORA_APP_SENSORPLOTPANEL_H
