/*
 * Builds the binary sensor blocks a tracker streams, and their hex text form. A schema splits into
 * type tokens before the first '|' and field names after it. buildSensorBlock walks the tokens in
 * step with the names, finds each name's hint in the layout, and picks a value from the hint or
 * from keywords in the name. It then encodes the value little-endian at the token's size, clamped
 * to the type's range. Values follow a slow sine of the tick, and counters such as uptime rise by
 * one per tick.
 */
#include "tools/trackersim/sensorblock.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace trackersim
{

namespace
{

// The test is case-insensitive and matches substrings, so the order of the checks in displayValue
// decides the value. For example, a field named "battery_time" matches the "time" rule first and
// reads 3600 + tick, not a battery voltage.
bool nameHas(const QString& name, std::initializer_list<const char*> words)
{
    const QString lower = name.toLower();
    for (const char* w : words) {
        if (lower.contains(QLatin1String(w)))
            return true;
    }
    return false;
}

const SensorHint* hintFor(const SensorLayout& layout, const QString& name)
{
    for (const SensorHint& h : layout.hints) {
        if (h.field == name)
            return &h;
    }
    return nullptr;
}

// A reading in the units the profile shows (before its multiplier), drifting slowly with the tick.
double displayValue(QChar type, const QString& name, const SensorHint* hint, quint32 tick, int index)
{
    const double wave = std::sin(tick * 0.05 + index); // one swing takes about two minutes at 1 block/s
    if (hint && !hint->selectIds.isEmpty()) {
        // The ids are sorted ascending, so the last one is the largest. Ticks 90–119 of every 120
        // take the id below it and all other ticks take the largest. With a single id, index -1 is
        // clamped to 0, so that id is always returned.
        QList<int> ids = hint->selectIds;
        std::sort(ids.begin(), ids.end());
        // Mostly the best state, now and then the one below it.
        return ids.at(qMax(0, ids.size() - 1 - ((tick / 30) % 4 == 3 ? 1 : 0)));
    }
    if (nameHas(name, {"uptime", "time"}))
        return 3600 + tick;
    if (nameHas(name, {"odo", "mileage"}))
        return 12345.678 + 0.015 * tick;
    if (nameHas(name, {"record", "count"}))
        return 1500 + tick;
    if (nameHas(name, {"lat"}))
        return 55.7512 + 0.001 * wave;
    if (nameHas(name, {"lon"}))
        return 37.6184 + 0.001 * wave;
    // When a hint has both limits, the value is the midpoint swinging by 10% of the range: min 0
    // and max 100 read between 40 and 60.
    if (hint && hint->hasMin && hint->hasMax)
        return (hint->min + hint->max) / 2 + (hint->max - hint->min) * 0.1 * wave;
    if (nameHas(name, {"power", "volt", "ext"}))
        return 12.4 + 0.3 * wave;
    if (nameHas(name, {"bat"}))
        return 3.9 + 0.1 * wave;
    if (nameHas(name, {"temp"}))
        return 22 + 3 * wave;
    if (nameHas(name, {"sat"}))
        return std::round(9 + 3 * wave);
    if (nameHas(name, {"speed", "spd"}))
        return 60 + 20 * wave;
    if (nameHas(name, {"course", "heading"}))
        return 180 + 90 * wave;
    if (nameHas(name, {"hdop", "dop"}))
        return 1.2 + 0.3 * wave;
    if (nameHas(name, {"fuel"}))
        return 45 + 5 * wave;
    if (nameHas(name, {"gsm", "rssi", "sig", "csq"}))
        return 20 + 8 * wave;
    // With only a maximum, the value is about 30% of it, varying by ±3% of that: max 200 gives 54
    // to 66.
    if (hint && hint->hasMax)
        return hint->max * 0.3 * (1 + 0.1 * wave);
    if (hint && hint->hasMin)
        return hint->min + 10 + 2 * wave;
    switch (type.unicode()) {
    case 'S':
    case 'L':
        return 1000 + 50 * wave;
    case 's':
    case 'l':
        return -100 + 20 * wave;
    case 'F':
        return 25 + 2 * wave;
    default:
        return 20 + 5 * wave;
    }
}

template <typename T> void putLittle(QByteArray& out, T value)
{
    unsigned char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(reinterpret_cast<const char*>(bytes), int(sizeof(T)));
}

double clampTo(double v, double low, double high)
{
    return v < low ? low : v > high ? high : v;
}

// Rounds to the nearest integer, clamps to the type's range and appends the result: 300.4 as 'C'
// becomes 255, and -5 as 'S' becomes 0. 'F' appends the float's bits little-endian, and any other
// letter falls to one clamped byte.
void putUnit(QByteArray& out, QChar type, double v)
{
    switch (type.unicode()) {
    case 'C':
        out.append(char(quint8(clampTo(std::lround(v), 0, 255))));
        break;
    case 'c':
        out.append(char(qint8(clampTo(std::lround(v), -128, 127))));
        break;
    case 'S':
        putLittle<quint16>(out, quint16(clampTo(std::lround(v), 0, 65535)));
        break;
    case 's':
        putLittle<qint16>(out, qint16(clampTo(std::lround(v), -32768, 32767)));
        break;
    case 'L':
        putLittle<quint32>(out, quint32(clampTo(std::llround(v), 0, 4294967295.0)));
        break;
    case 'l':
        putLittle<qint32>(out, qint32(clampTo(std::llround(v), -2147483648.0, 2147483647.0)));
        break;
    case 'F': {
        const float f = float(v);
        quint32 raw;
        std::memcpy(&raw, &f, sizeof raw);
        putLittle<quint32>(out, raw);
        break;
    }
    default:
        out.append(char(quint8(std::lround(clampTo(v, 0, 255)))));
        break;
    }
}

} // namespace

// A letter opens a token and the digits after it join that token, so "cS2Z8" gives c, S2 and Z8.
// Digits before the first letter are dropped.
QStringList sensorSchemaTokens(const QString& schema)
{
    const QString types = schema.section(QLatin1Char('|'), 0, 0);
    QStringList tokens;
    for (const QChar ch : types) {
        if (!ch.isDigit())
            tokens.append(QString(ch));
        else if (!tokens.isEmpty())
            tokens.last().append(ch);
    }
    return tokens;
}

QStringList sensorSchemaNames(const QString& schema)
{
    if (!schema.contains(QLatin1Char('|')))
        return {};
    return schema.section(QLatin1Char('|'), 1, 1).split(QLatin1Char(','));
}

// The digits after the letter give the unit count (none means 1), capped at 65536 while parsing.
// S/s units take 2 bytes, L/l/F take 4, and every other letter takes 1: "S2" is 4 bytes, "Z8" is
// 8, "c" is 1.
int sensorTokenSize(const QString& token)
{
    if (token.isEmpty())
        return 1;
    int count = 1;
    if (token.size() > 1) {
        count = 0;
        for (int i = 1; i < token.size(); ++i)
            count = qMin(count * 10 + token.at(i).digitValue(), 1 << 16);
    }
    switch (token.at(0).unicode()) {
    case 'S':
    case 's':
        return 2 * count;
    case 'L':
    case 'l':
    case 'F':
        return 4 * count;
    default:
        return count;
    }
}

QByteArray buildSensorBlock(const SensorLayout& layout, quint32 tick)
{
    QByteArray block;
    block.append(char(qint8(layout.id)));
    const QStringList tokens = sensorSchemaTokens(layout.schema);
    const QStringList names = sensorSchemaNames(layout.schema);
    for (int i = 0; i < tokens.size(); ++i) {
        const QString& token = tokens.at(i);
        const QString name = i < names.size() ? names.at(i) : QString();
        const SensorHint* hint = hintFor(layout, name);
        const QChar type = token.at(0);
        const int size = sensorTokenSize(token);
        QByteArray field;
        if (type == QLatin1Char('Z')) {
            field = nameHas(name, {"iccid"})         ? QByteArray("89701990000012345678")
                    : nameHas(name, {"firm", "ver"}) ? QByteArray("VT-SIM 1.0.3")
                                                     : QByteArray("SIM-") + QByteArray::number(tick % 1000);
            // The text is cut to size - 1 so the zero padding below leaves at least one
            // terminating zero: "SIM-123" in a Z8 field is 7 bytes plus one zero.
            field = field.left(qMax(0, size - 1));
        } else if (hint && hint->displayAs == QLatin1String("ip")) {
            field = QByteArray::fromHex("C000020A"); // 192.0.2.10
        } else if (hint && (hint->displayAs == QLatin1String("binary") || hint->displayAs == QLatin1String("hex"))) {
            for (int unit = 0; field.size() < size; ++unit)
                field.append(char((tick / 10 + unit) & 0x0F));
        } else if (QStringLiteral("CcSsLlF").contains(type)) {
            // Dividing by the hint's multiplier stores the raw value that the multiplier turns
            // back into the displayed one. Each further unit of an array adds 1, so S3 at 1000
            // writes 1000, 1001, 1002.
            const double v = displayValue(type, name, hint, tick, i) / (hint ? hint->multiplier : 1.0);
            for (int unit = 0; field.size() < size; ++unit)
                putUnit(field, type, v + unit);
        }
        // Every field ends exactly size bytes long. Longer output is cut, and shorter output is
        // zero-filled, including letters that no branch above handles. This keeps later fields at
        // their offsets.
        field = field.left(size);
        field.append(QByteArray(size - field.size(), '\0'));
        block.append(field);
    }
    return block;
}

QByteArray toHexLine(const QByteArray& block)
{
    return block.toHex().toUpper();
}

} // namespace trackersim
