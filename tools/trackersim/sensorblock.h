#pragma once
// Sensor blocks as the tracker sends them: the layout id in byte 0, then the fields of the layout's
// schema back to back (little-endian), filled with plausible values that change slowly from tick to tick.

#include "tools/trackersim/devicemodel.h"

#include <QByteArray>
#include <QStringList>

namespace trackersim
{

// Type tokens of a schema ("cS2Z8|a,b,c" gives c, S2, Z8) and the byte size of one token's field.
QStringList sensorSchemaTokens(const QString& schema);
QStringList sensorSchemaNames(const QString& schema);
int sensorTokenSize(const QString& token);

// One block of the layout for the given tick (0, 1, 2, ... one per interval).
QByteArray buildSensorBlock(const SensorLayout& layout, quint32 tick);

QByteArray toHexLine(const QByteArray& block); // upper-case hex digits, no terminator

} // namespace trackersim
