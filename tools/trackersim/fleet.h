#pragma once
// Many simulated trackers behind one relay port: each tracker number has a device of its own (its own
// store, passwords, latency and faults), all built from one model. The relay front end picks the device
// by the tracker id of each frame.
//
// Threads: add() before the relay starts; find() from the relay's thread; the devices are thread-safe.

#include "tools/trackersim/trackerdevice.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <vector>

namespace trackersim
{

// One tracker of a fleet list: its number and, when the list gives one, its own latency (ms).
struct FleetEntry {
    QString id;
    int latencyMs = -1; // -1: the fleet's common latency
};

// "FIRST-LAST" (decimal tracker numbers, at most 100000 of them), in order.
bool parseFleetRange(const QString& range, QVector<FleetEntry>* entries, QString* error);
// One tracker per line: its number, optionally followed by blanks and its latency in ms; blank lines
// and lines starting with "#" are skipped.
bool parseFleetList(const QString& text, QVector<FleetEntry>* entries, QString* error);

class Fleet
{
public:
    explicit Fleet(const DeviceModel& model);

    // Adds a tracker (an id already present returns its device).
    TrackerDevice& add(const QString& id);
    TrackerDevice* find(const QString& id) const;
    QStringList ids() const { return order_; }
    int size() const { return int(order_.size()); }

private:
    DeviceModel model_;
    std::vector<std::unique_ptr<TrackerDevice>> devices_;
    QHash<QString, TrackerDevice*> byId_;
    QStringList order_;
};

} // namespace trackersim
