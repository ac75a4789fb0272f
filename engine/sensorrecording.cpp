/*
 * Builds the sensor CSV recording and the in-memory history from the per-report cells that
 * sensorview produces. SensorRecorder maps each recorded field name to a CSV column once in start,
 * fills rows in addReport, and keeps them in a byte buffer that flush writes out; flush is called
 * by the timer, by a full buffer and by stop. SensorHistory keeps a point list per numeric field
 * and trims it behind the newest report. plotPoints thins a stretch of those points to at most two
 * per column.
 */
#include "engine/sensorrecording.h"

#include <QCoreApplication>

namespace velmora
{

QVector<SensorFieldInfo> sensorFields(const SensorsConfig& sensors)
{
    QVector<SensorFieldInfo> fields;
    for (const SensorRow* row : sensors.placeData) {
        for (const SensorDisplay* d : row->displays) {
            if (d->display_as == QLatin1String("splitter") || d->field.isEmpty())
                continue;
            bool seen = false;
            // A linear scan over the fields collected so far, so the first display of a field
            // fixes its caption, unit and numeric flag.
            for (const SensorFieldInfo& f : qAsConst(fields))
                seen = seen || f.field == d->field;
            if (seen)
                continue; // a field shown twice is formatted by its first display
            const bool numeric = d->display_as == QLatin1String("decimal") || d->display_as == QLatin1String("float");
            fields.append({d->field, d->comment, d->unit, numeric});
        }
    }
    return fields;
}

QByteArray csvLine(const QStringList& fields)
{
    QByteArray line;
    for (int i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += ',';
        const QString& f = fields.at(i);
        // Example: a"b becomes "a""b" with quotes around it. Text without these characters goes
        // out as UTF-8 unchanged.
        if (f.contains(QLatin1Char(',')) || f.contains(QLatin1Char('"')) || f.contains(QLatin1Char('\n')) ||
            f.contains(QLatin1Char('\r'))) {
            QString quoted = f;
            quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
            line += '"' + quoted.toUtf8() + '"';
        } else {
            line += f.toUtf8();
        }
    }
    return line + "\r\n";
}

SensorRecorder::SensorRecorder(QObject* parent) : QObject(parent)
{
    flushTimer.setInterval(flushIntervalMs);
    // The timer runs only between start and stop.
    connect(&flushTimer, &QTimer::timeout, this, &SensorRecorder::flush);
}

SensorRecorder::~SensorRecorder()
{
    stop();
}

bool SensorRecorder::start(const QString& path, const QStringList& fields, QString* error)
{
    // A recording in progress is flushed and closed before the file name changes.
    stop();
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    header = fields;
    column.clear();
    for (int i = 0; i < fields.size(); ++i)
        column.insert(fields.at(i), i + 1);
    rowCount = 0;
    buffer = csvLine(QStringList{QStringLiteral("time")} + fields);
    flushTimer.start();
    // The header is written at once, so a file that cannot take even the header is reported here.
    // By then flush has already closed the file and emitted failed.
    if (!flush()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

void SensorRecorder::stop()
{
    if (!file.isOpen())
        return;
    flushTimer.stop();
    flush();
    file.close();
}

void SensorRecorder::addReport(const QDateTime& time, const QVector<SensorLabelText>& cells)
{
    if (!file.isOpen())
        return;
    QStringList row;
    row.reserve(header.size() + 1);
    row.append(time.toUTC().toString(Qt::ISODateWithMs));
    for (int i = 0; i < header.size(); ++i)
        row.append(QString());
    bool any = false;
    for (const SensorLabelText& cell : cells) {
        // Fields not in the header give 0 and are dropped. A field given twice keeps its last
        // text.
        const int at = column.value(cell.field, 0);
        if (at > 0) {
            row[at] = cell.text;
            any = true;
        }
    }
    if (!any)
        return; // a report of a layout without any recorded field
    buffer += csvLine(row);
    ++rowCount;
    // Beyond 64 KiB the rows are written at once instead of waiting for the timer.
    if (buffer.size() >= flushBytes)
        flush();
}

bool SensorRecorder::flush()
{
    if (!file.isOpen())
        return false;
    if (buffer.isEmpty())
        return true;
    // The file's own buffer is handed to the system too: what is written survives the program's end.
    const bool written = file.write(buffer) == buffer.size() && file.flush();
    // The buffer is cleared whether or not writing worked, so rows that failed are dropped, not
    // retried.
    buffer.clear();
    if (!written) {
        const QString reason = file.errorString();
        // After a failure the recording is over: isRecording turns false, and later reports are
        // ignored until start is called again.
        flushTimer.stop();
        file.close();
        emit failed(reason);
    }
    return written;
}

void SensorHistory::addReport(qint64 timeMs, const QVector<SensorLabelText>& cells)
{
    for (const SensorLabelText& cell : cells) {
        if (!cell.numeric)
            continue;
        // Points are appended in arrival order, so x rises as long as reports arrive in time
        // order.
        QVector<QPointF>& points = series[cell.field];
        points.append(QPointF(static_cast<double>(timeMs), cell.number));
        // Old points go in batches, so the front of the vector moves rarely.
        const double oldest = static_cast<double>(timeMs - windowMs);
        // Trimming waits until the oldest point lies a tenth of the window beyond it. With the
        // default five minutes, up to 30 s of extra points are kept, and then every point older
        // than the window is removed in one go.
        if (points.first().x() < oldest - windowMs / 10.0) {
            int drop = 0;
            while (drop < points.size() && points.at(drop).x() < oldest)
                ++drop;
            points.remove(0, drop);
        }
    }
}

const QVector<QPointF>& SensorHistory::points(const QString& field) const
{
    static const QVector<QPointF> none;
    const auto it = series.constFind(field);
    // The returned reference points into the hash, so a later addReport or clear can invalidate
    // it. Unknown fields get one shared empty vector.
    return it == series.constEnd() ? none : it.value();
}

QVector<QPointF> plotPoints(QVector<QPointF>::const_iterator begin, QVector<QPointF>::const_iterator end, int columns)
{
    const int count = int(end - begin);
    // Up to two points per column are returned as they are.
    if (columns <= 0 || count <= 2 * columns)
        return QVector<QPointF>(begin, end);
    QVector<QPointF> out;
    out.reserve(2 * columns + 2);
    const double start = begin->x();
    // span is at least 1 ms, so points that all share one time do not divide by zero.
    const double span = qMax(1.0, (end - 1)->x() - start);
    auto it = begin;
    while (it != end) {
        // Example: 100 columns over 10000 ms put a point 2550 ms after the first into column 25.
        // The last point would give 100 and is clamped to 99.
        const int column = qMin(columns - 1, int((it->x() - start) / span * columns));
        auto low = it;
        auto high = it;
        // Consecutive points with the same column form one run, which relies on the points being
        // ordered by x.
        for (++it; it != end && qMin(columns - 1, int((it->x() - start) / span * columns)) == column; ++it) {
            if (it->y() < low->y())
                low = it;
            if (it->y() > high->y())
                high = it;
        }
        if (low == high) {
            out.append(*low);
        } else if (low->x() <= high->x()) {
            out.append(*low);
            out.append(*high);
        } else {
            out.append(*high);
            out.append(*low);
        }
    }
    return out;
}

} // namespace velmora
