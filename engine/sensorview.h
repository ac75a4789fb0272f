#pragma once
// The sensor view's logic without widgets: where each cell of the grid goes, and which texts one
// received sensor block puts into which value labels.

#include "engine/sensorformat.h"
#include "profile/trackerconfig.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

namespace velmora
{

// One cell of the sensor grid. Profile row k fills grid columns 2k (caption) and 2k+1 (value);
// display j of it fills grid row j, so the profile's rows are columns on screen.
struct SensorGridCell {
    enum Kind { Heading, Caption, Value };
    Kind kind = Caption;
    int row = 0;
    int column = 0;
    int columnSpan = 1;
    QString text;                     // heading "<b>comment</b>", caption comment, value "-"
    SensorDisplay* display = nullptr; // the display the cell belongs to
};
QVector<SensorGridCell> sensorGridCells(const QList<SensorRow*>& placeData);

// The first display (rows in order, displays in order) that shows the field; null when none.
SensorDisplay* findSensorDisplay(const QList<SensorRow*>& placeData, const QString& field);

// The profile's way of showing one display, as the formatter takes it.
SensorCellFormat sensorCellFormat(const SensorDisplay& display);

// The layout a block uses: the first whose id equals byte 0 read as signed (0 for an empty block).
const RawDataFormat* sensorBlockLayout(const SensorsConfig& sensors, const QByteArray& block);

// Bytes a block needs for its layout: the layout byte and every named field of the schema; 0 for an
// unknown layout or an empty schema. A block shorter than that came short from the device.
int sensorBlockNeededBytes(const SensorsConfig& sensors, const QByteArray& block);

struct SensorLabelText {
    QString field; // object name of the value labels to update
    QString text;
    bool numeric = false; // a "decimal" or "float" display: `number` is its value (multiplier applied)
    double number = 0;
};
// The label texts one block produces, in field order: nothing for an unknown layout or an empty schema;
// a field without display is skipped; a field shown twice is formatted by its first display.
QVector<SensorLabelText> sensorBlockTexts(const SensorsConfig& sensors, const QByteArray& block);

} // namespace velmora
