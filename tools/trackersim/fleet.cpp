/*
 * Turns fleet descriptions into FleetEntry lists and keeps the simulated trackers by id. A range
 * "FIRST-LAST", or a text list with one tracker number and an optional latency per line, appends
 * entries to the caller's vector, with -1 where no latency is given. Fleet::add creates one
 * TrackerDevice per distinct id from the model, owning it in devices_ while byId_ maps ids to
 * devices and order_ keeps the ids in the order they were added.
 */
#include "tools/trackersim/fleet.h"

#include <QRegularExpression>

namespace trackersim
{

namespace
{

const qint64 maxFleet = 100000;

bool isTrackerNumber(const QString& text)
{
    // At most 18 digits keeps every number below the qint64 limit, so toLongLong cannot overflow.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
    return digits.match(text).hasMatch();
}

} // namespace

bool parseFleetRange(const QString& range, QVector<FleetEntry>* entries, QString* error)
{
    const QStringList ends = range.split(QLatin1Char('-'));
    if (ends.size() != 2 || !isTrackerNumber(ends.at(0)) || !isTrackerNumber(ends.at(1))) {
        *error = QStringLiteral("bad tracker range: %1 (expected FIRST-LAST)").arg(range);
        return false;
    }
    const qint64 first = ends.at(0).toLongLong();
    const qint64 last = ends.at(1).toLongLong();
    // Caps the count at maxFleet: "1-100000" is accepted, "1-100001" refused.
    if (last < first || last - first >= maxFleet) {
        *error = QStringLiteral("bad tracker range: %1 (at most %2 trackers)").arg(range).arg(maxFleet);
        return false;
    }
    // Numbers keep the width of the first one ("000100-000199").
    const int width = ends.at(0).size();
    // The width is a minimum: "98-101" gives 98, 99, 100, 101.
    for (qint64 n = first; n <= last; ++n)
        entries->append({QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0')), -1});
    return true;
}

bool parseFleetList(const QString& text, QVector<FleetEntry>* entries, QString* error)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList parts = line.split(QRegularExpression(QStringLiteral("\\s+")));
        bool latencyOk = true;
        // Example: "123456 250" gives latency 250, "123456" gives -1, and "123456 -2" is refused
        // below.
        const int latency = parts.size() > 1 ? parts.at(1).toInt(&latencyOk) : -1;
        // The cap counts entries already in the vector, so earlier ranges or lists reduce the room
        // left.
        if (!isTrackerNumber(parts.at(0)) || parts.size() > 2 || !latencyOk || latency < -1 ||
            entries->size() >= maxFleet) {
            *error = QStringLiteral("bad tracker list line %1: %2").arg(i + 1).arg(line);
            return false;
        }
        entries->append({parts.at(0), latency});
    }
    return true;
}

Fleet::Fleet(const DeviceModel& model) : model_(model) {}

TrackerDevice& Fleet::add(const QString& id)
{
    // A known id returns its device, so a duplicate never creates a second tracker.
    if (TrackerDevice* known = find(id))
        return *known;
    // Devices live on the heap behind unique_ptr, so the pointers in byId_ stay valid as devices_
    // grows.
    devices_.push_back(std::make_unique<TrackerDevice>(model_));
    byId_.insert(id, devices_.back().get());
    order_.append(id);
    return *devices_.back();
}

TrackerDevice* Fleet::find(const QString& id) const
{
    return byId_.value(id, nullptr);
}

} // namespace trackersim
