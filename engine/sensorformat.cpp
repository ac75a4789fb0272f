/*
 * Turns one decoded sensor field, a type token plus raw bytes, into the text and number its cell
 * shows, following a SensorCellFormat. Numbers and "Z" texts come from the profile's schema
 * decoder. formatSensorCell picks a text by displayAs, scales "decimal" and "float" values by the
 * multiplier, and replaces them with an out-of-range text when a limit is crossed.
 * sensorCellNumber repeats the same scaling, so the number it gives matches the one shown.
 */
#include "engine/sensorformat.h"

#include "profile/sensorschema.h"

#include <QCoreApplication>

#include <climits>
#include <cmath>

namespace velmora
{

namespace
{

// trunc toward zero into a signed 32-bit integer; anything outside that range (or NaN) gives INT_MIN
qint32 truncateToInt32(double v)
{
    // Truncation comes first, so 3.9 gives 3 and -3.9 gives -3. 3e9 and NaN fail the range test
    // and give INT_MIN.
    const double t = std::trunc(v);
    if (!(t >= -2147483648.0 && t <= 2147483647.0))
        return INT_MIN;
    return static_cast<qint32>(t);
}

QString selectText(const QByteArray& bytes, const QVector<QPair<QString, QString>>& options)
{
    // The key is the first byte read as signed, so 0xFF selects option "-1". An empty field
    // selects 0.
    const int key = bytes.isEmpty() ? 0 : static_cast<qint8>(bytes.at(0));
    QString fallback;
    QString match;
    // The last matching option wins, and an option with empty text falls back to "default", which
    // is empty when there is none.
    for (const auto& option : options) {
        if (option.first == QLatin1String("default"))
            fallback = option.second;
        else if (option.first.toInt() == key) // text that is no number reads as 0
            match = option.second;
    }
    return match.isEmpty() ? fallback : match;
}

QString binaryText(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size() * 8);
    // Most significant bit first, with the bytes in order: {0x05, 0x80} gives "0000010110000000".
    for (char b : bytes)
        for (int bit = 7; bit >= 0; --bit)
            text += QLatin1Char((static_cast<quint8>(b) >> bit) & 1 ? '1' : '0');
    return text;
}

// The last byte comes first: a little-endian field reads as the number it holds.
QString hexText(const QByteArray& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    QString text;
    text.reserve(bytes.size() * 2);
    // Example: bytes {0x34, 0x12} give "1234".
    for (int i = bytes.size() - 1; i >= 0; --i) {
        const quint8 b = static_cast<quint8>(bytes.at(i));
        text += QLatin1Char(digits[b >> 4]);
        text += QLatin1Char(digits[b & 0x0f]);
    }
    return text;
}

QString ipText(const QByteArray& bytes)
{
    QString text;
    for (int i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            text += QLatin1Char('.');
        text += QString::number(static_cast<quint8>(bytes.at(i)));
    }
    return text;
}

double multiplierOf(const QString& text)
{
    // Only an empty multiplier means 1. Text that is no number gives 0, which makes every scaled
    // value 0.
    return text.isEmpty() ? 1.0 : sensorDecimal(text);
}

} // namespace

// The profile's decoder owns what a type letter means; the view only asks it.
bool sensorFieldNumber(const QString& type, const QByteArray& bytes, double* value)
{
    SchemaField field;
    field.type = type;
    field.bytes = bytes;
    const std::optional<double> number = schemaFieldValue(field);
    // *value is left untouched when the decoder has no number.
    if (number)
        *value = *number;
    return number.has_value();
}

QString sensorFieldText(const QByteArray& bytes)
{
    SchemaField field;
    field.bytes = bytes;
    return schemaFieldText(field);
}

double sensorDecimal(const QString& text)
{
    bool ok = false;
    const double v = text.toDouble(&ok); // always a point as decimal separator
    return ok ? v : 0.0;
}

bool sensorCellNumber(const QString& type, const QByteArray& bytes, const SensorCellFormat& format, double* value)
{
    const bool decimal = format.displayAs == QLatin1String("decimal");
    if (!decimal && format.displayAs != QLatin1String("float"))
        return false;
    double number = 0;
    // A field with no number counts as 0 here, so the result is still true for "decimal" and
    // "float", matching what the cell shows.
    if (!sensorFieldNumber(type, bytes, &number))
        number = 0;
    const double v = number * multiplierOf(format.multiplier);
    *value = decimal ? truncateToInt32(v) : v;
    return true;
}

QString formatSensorCell(const QString& type, const QByteArray& bytes, const SensorCellFormat& format)
{
    QString text;
    bool withUnit = true;
    // A "Z" field's text is kept and extended by "binary", "ip" and "hex" (placed after the hex
    // digits). "select", "decimal" and "float" replace it.
    if (type.startsWith(QLatin1Char('Z')))
        text = sensorFieldText(bytes);

    const QString& kind = format.displayAs;
    bool ranged = false;
    double v = 0;
    if (kind == QLatin1String("select")) {
        text = selectText(bytes, format.options);
    } else if (kind == QLatin1String("decimal") || kind == QLatin1String("float")) {
        double number = 0;
        if (!sensorFieldNumber(type, bytes, &number))
            number = 0;
        v = number * multiplierOf(format.multiplier);
        if (kind == QLatin1String("decimal")) {
            // Example: a value of 123 with multiplier "0.1" gives 12.3, which shows as "12"; the
            // range test then uses 12.
            const qint32 whole = truncateToInt32(v);
            v = whole;
            text = QString::number(whole);
        } else {
            // Six significant digits, so 12.3456789 shows as "12.3457".
            text = QString::number(v, 'g', 6);
        }
        ranged = true;
    } else if (kind == QLatin1String("binary")) {
        text += binaryText(bytes);
    } else if (kind == QLatin1String("hex")) {
        text = QLatin1String("0x") + hexText(bytes) + text;
    } else if (kind == QLatin1String("ip")) {
        text += ipText(bytes);
    }

    if (ranged) {
        // Max is tested before min, so when both fail (min above max) the below-minimum text is
        // the one shown. Limits that are not numbers read as 0.
        if (!format.rangeMax.isEmpty() && v > sensorDecimal(format.rangeMax)) {
            text = QCoreApplication::translate("MainWindow", "Выше максимального");
            withUnit = false;
        }
        if (!format.rangeMin.isEmpty() && v < sensorDecimal(format.rangeMin)) {
            text = QCoreApplication::translate("MainWindow", "Ниже минимального");
            withUnit = false;
        }
    }
    // An empty unit still leaves a trailing blank.
    return withUnit ? text + QLatin1Char(' ') + format.unit : text;
}

QString sensorModeCommand(const QString& devicePassword, int mode)
{
    // Example: mode 3 gives "AT+SDAD=" + password + ",,3,,,,,,".
    return QLatin1String("AT+SDAD=") + devicePassword + QLatin1String(",,") + QString::number(mode) +
           QLatin1String(",,,,,,");
}

} // namespace velmora
