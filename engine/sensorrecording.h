#pragma once
// Sensor reports over time: the CSV recording ("Запись в CSV") and the recent history of every numeric
// field that the plot shows. Both take the cells one report produced (sensorview.h), so a report is
// decoded once for the view, the plot and the file.
//
// Threads: the GUI thread only.

#include "engine/sensorview.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>

namespace velmora
{

// A field the view shows with a value (not a splitter), each once, in grid order.
struct SensorFieldInfo {
    QString field;
    QString caption; // the display's comment
    QString unit;
    bool numeric = false; // "decimal" or "float": it can be plotted
};
QVector<SensorFieldInfo> sensorFields(const SensorsConfig& sensors);

// One CSV line: the fields joined by ",", a field with a comma, a quote or a line break quoted (quotes
// doubled), ended by "\r\n".
QByteArray csvLine(const QStringList& fields);

// Appends one row per report to a CSV file: a header "time" + the field names, then the report's UTC time
// (ISO 8601 with milliseconds) and every field's text as the view shows it (empty for a field the
// report's layout does not carry). Rows are collected in memory and written out at least every
// flushIntervalMs, so a killed program loses at most the last moment's rows.
class SensorRecorder : public QObject
{
    Q_OBJECT
public:
    static constexpr int flushIntervalMs = 500;
    static constexpr int flushBytes = 64 * 1024; // written out at once beyond this

    explicit SensorRecorder(QObject* parent = nullptr);
    ~SensorRecorder() override;

    // Creates (replaces) the file and writes the header. False with the reason in *error.
    bool start(const QString& path, const QStringList& fields, QString* error = nullptr);
    // Writes what is collected and closes the file.
    void stop();
    bool isRecording() const { return file.isOpen(); }
    QString path() const { return file.fileName(); }
    int rows() const { return rowCount; }

    void addReport(const QDateTime& time, const QVector<SensorLabelText>& cells);
    // Writes the collected rows to the file now (the timer does it on its own).
    bool flush();

signals:
    // Writing failed (disk full, file gone): the recording has stopped.
    void failed(const QString& reason);

private:
    QFile file;
    QStringList header; // field names, without "time"
    QHash<QString, int> column;
    QByteArray buffer;
    QTimer flushTimer;
    int rowCount = 0;
};

// The recent values of every numeric field: points (ms since the epoch, value) no older than the window
// behind the newest report.
class SensorHistory
{
public:
    explicit SensorHistory(qint64 windowMs = 5 * 60 * 1000) : windowMs(windowMs) {}
    void setWindowMs(qint64 ms) { windowMs = ms; }
    qint64 window() const { return windowMs; }

    void addReport(qint64 timeMs, const QVector<SensorLabelText>& cells);
    const QVector<QPointF>& points(const QString& field) const;
    void clear() { series.clear(); }

private:
    qint64 windowMs;
    QHash<QString, QVector<QPointF>> series;
};

// The points to draw for a stretch of history: all of them when they fit into `columns` columns of equal
// time, else per column its lowest and highest point in time order (the line looks the same).
QVector<QPointF> plotPoints(QVector<QPointF>::const_iterator begin, QVector<QPointF>::const_iterator end, int columns);

} // namespace velmora
