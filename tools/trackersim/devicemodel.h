#pragma once
// What the simulated tracker knows about itself: its commands with their initial fields and the layouts
// of the sensor blocks it sends. Built from a command profile or by hand in tests.

#include <QList>
#include <QString>
#include <QStringList>

class QIODevice;

namespace trackersim
{

struct CommandSpec {
    QString name;         // "+ABCD"
    QStringList defaults; // initial fields, in field order (field 1 first)
    bool admin = false;   // writes need the master password
    bool table = false;   // a read sends rows before the answer
    int tableRowCount = 0;
    int tableColumns = 0;
};

// How the profile shows a sensor field; the simulator picks values that look right there.
struct SensorHint {
    QString field;
    QString displayAs;
    double multiplier = 1;
    bool hasMin = false;
    bool hasMax = false;
    double min = 0;
    double max = 0;
    QList<int> selectIds; // the option ids of a "select" display, without "default"
};

struct SensorLayout {
    int id = 0;     // block byte 0
    QString schema; // "types|names"
    QList<SensorHint> hints;
};

struct DeviceModel {
    QList<CommandSpec> commands; // in profile order, each name once
    QList<SensorLayout> sensorLayouts;

    const CommandSpec* find(const QString& name) const;
};

// The device's own reading of a command profile, written apart from the configurator's reader so that a
// fault there cannot hide behind the same fault here. It follows the elements' nesting and takes only
// what a tracker needs: every command of the three modes (and commands named only by the read / write
// specs of stand-alone parameters) with its parameters' default values in field order, the finalize
// commands, and the sensor layouts with their display hints. False with a message on malformed XML or
// a document whose root is not tracker_config_2.
bool readDeviceModel(QIODevice& profile, DeviceModel* model, QString* error);

// Reads the profile file; false with a message when it is missing or malformed.
bool loadDeviceModel(const QString& profileFile, DeviceModel* model, QString* error);

// The sample profile: beside the executable, in the working directory, or in the source tree.
QString defaultProfilePath();

} // namespace trackersim
