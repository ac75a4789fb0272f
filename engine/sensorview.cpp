/*
 * Connects the sensors part of a profile to the view. sensorGridCells lays out captions, values
 * and headings from placeData, and sensorBlockTexts decodes one raw sensor block into label texts.
 * A block's first byte chooses its layout in decodeData, and the schema decoder splits the rest
 * into fields. Each field that has a display of the same name is formatted by sensorformat into
 * its text and, for numeric kinds, its number.
 */
#include "engine/sensorview.h"

#include "profile/sensorschema.h"

#include <limits>

namespace velmora
{

QVector<SensorGridCell> sensorGridCells(const QList<SensorRow*>& placeData)
{
    QVector<SensorGridCell> cells;
    for (int k = 0; k < placeData.size(); ++k) {
        const QList<SensorDisplay*>& displays = placeData.at(k)->displays;
        for (int j = 0; j < displays.size(); ++j) {
            SensorDisplay* d = displays.at(j);
            if (d->display_as == QLatin1String("splitter")) {
                // Entry k of placeData takes two grid positions, 2k and 2k+1. A splitter fills
                // both as one bold heading; any other display gets its caption at 2k and a value
                // cell at 2k+1 that shows "-" until a report arrives.
                cells.append({SensorGridCell::Heading, j, 2 * k, 2,
                              QLatin1String("<b>") + d->comment + QLatin1String("</b>"), d});
                continue;
            }
            cells.append({SensorGridCell::Caption, j, 2 * k, 1, d->comment, d});
            cells.append({SensorGridCell::Value, j, 2 * k + 1, 1, QStringLiteral("-"), d});
        }
    }
    return cells;
}

SensorDisplay* findSensorDisplay(const QList<SensorRow*>& placeData, const QString& field)
{
    // The first display with this field wins, in placeData order.
    for (const SensorRow* row : placeData)
        for (SensorDisplay* d : row->displays)
            if (d->field == field)
                return d;
    return nullptr;
}

SensorCellFormat sensorCellFormat(const SensorDisplay& display)
{
    SensorCellFormat f;
    f.displayAs = display.display_as;
    f.unit = display.unit;
    f.multiplier = display.multiplier;
    f.rangeMin = display.valid_range_min;
    f.rangeMax = display.valid_range_max;
    f.options.reserve(display.options.size());
    for (const ConfigOption* o : display.options)
        f.options.append({o->id, o->text});
    return f;
}

const RawDataFormat* sensorBlockLayout(const SensorsConfig& sensors, const QByteArray& block)
{
    // The id is the first byte read as signed, so 0xFF looks for id -1, and an empty block looks
    // for 0. The first layout with that id wins.
    const int id = block.isEmpty() ? 0 : static_cast<qint8>(block.at(0));
    for (const RawDataFormat* layout : sensors.decodeData)
        if (layout->id == id)
            return layout;
    return nullptr;
}

int sensorBlockNeededBytes(const SensorsConfig& sensors, const QByteArray& block)
{
    const RawDataFormat* layout = sensorBlockLayout(sensors, block);
    if (!layout || layout->schema.isEmpty())
        return 0;
    const QStringList tokens = splitSchemaTypes(schemaTypePart(layout->schema));
    // Only types that have a name count, and the 1 stands for the id byte. If two named types had
    // sizes 1 and 2, 4 bytes would be needed.
    const int n = qMin(tokens.size(), schemaNames(layout->schema).size());
    qint64 bytes = 1;
    for (int i = 0; i < n; ++i)
        bytes += schemaTypeSize(tokens.at(i));
    // The sum is taken in 64 bits and clamped, so large type sizes cannot overflow int.
    return int(qMin<qint64>(bytes, std::numeric_limits<int>::max()));
}

QVector<SensorLabelText> sensorBlockTexts(const SensorsConfig& sensors, const QByteArray& block)
{
    QVector<SensorLabelText> texts;
    const RawDataFormat* layout = sensorBlockLayout(sensors, block);
    if (!layout || layout->schema.isEmpty())
        return texts;
    // The id byte is cut off before decoding. Fields that no display shows are skipped.
    const QList<SchemaField> fields = decodeSensorBlock(layout->schema, block.mid(1));
    texts.reserve(fields.size());
    for (const SchemaField& field : fields) {
        const SensorDisplay* d = findSensorDisplay(sensors.placeData, field.name);
        if (!d)
            continue;
        const SensorCellFormat format = sensorCellFormat(*d);
        SensorLabelText cell{field.name, formatSensorCell(field.type, field.bytes, format)};
        cell.numeric = sensorCellNumber(field.type, field.bytes, format, &cell.number);
        texts.append(cell);
    }
    return texts;
}

} // namespace velmora
