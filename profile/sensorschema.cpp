/*
 * Parses sensor schemas and cuts sensor blocks into typed fields. splitSchemaTypes turns the type
 * part into tokens, schemaTypeSize gives each token's byte count, and decodeSensorBlock pairs
 * tokens with names by position while it moves an offset through the payload. schemaFieldValue and
 * schemaFieldText then read the bytes of one field. The error reporter is a single function-local
 * static that setSchemaErrorReporter and reportSchemaError share.
 */
#include "profile/sensorschema.h"

#include <QtDebug>
#include <QtEndian>

#include <climits>
#include <cstring>

namespace
{

// Bytes in one unit of a type character. Unknown characters count as one byte, so a schema with an
// unlisted letter still moves the offset on.
int bytesPerUnit(QChar type)
{
    switch (type.unicode()) {
    case 'S':
    case 's':
        return 2;
    case 'L':
    case 'l':
    case 'F':
        return 4;
    default:
        return 1; // C, c, Z and anything unknown
    }
}

// A function-local static is built on first use, whatever the order in which other statics are
// initialised.
SchemaErrorReporter& schemaErrorReporter()
{
    static SchemaErrorReporter reporter;
    return reporter;
}

} // namespace

QStringList splitSchemaTypes(const QString& typePart)
{
    QStringList tokens;
    int end = typePart.size(); // the text still to be split is [0, end)
    // Scanning from the right, a digit extends the pending token and each non-digit closes it.
    // Example: "cS2LZ16" gives c, S2, L, Z16. Leading digits never meet a non-digit on their left,
    // so they are dropped.
    for (int p = end - 1; p >= 0; --p) {
        if (typePart.at(p).isDigit())
            continue;
        tokens.prepend(typePart.mid(p, end - p));
        end = p;
    }
    return tokens;
}

int schemaTypeSize(const QString& token)
{
    if (token.isEmpty())
        return 1;
    // The count is the digits after the type character, up to the first non-digit. Both the
    // running count and the product are clamped to INT_MAX. Example: "S2" gives 2 x 2 = 4 bytes,
    // "Z16" gives 16 and "L" gives 4. A count of 0 gives a field of no bytes.
    qint64 count = 1;
    if (token.size() > 1) {
        count = 0;
        for (int i = 1; i < token.size(); ++i) {
            const int d = token.at(i).digitValue();
            if (d < 0)
                break;
            count = qMin<qint64>(count * 10 + d, INT_MAX);
        }
    }
    return int(qMin<qint64>(count * bytesPerUnit(token.at(0)), INT_MAX));
}

QString schemaTypePart(const QString& schema)
{
    const int bar = schema.indexOf(QLatin1Char('|'));
    return bar < 0 ? schema : schema.left(bar);
}

QStringList schemaNames(const QString& schema)
{
    const int bar = schema.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return {};
    int next = schema.indexOf(QLatin1Char('|'), bar + 1);
    if (next < 0)
        next = schema.size();
    // Only the text between the first and second bar counts. KeepEmptyParts makes "a,,b" three
    // names, and "S|" one empty name.
    return schema.mid(bar + 1, next - bar - 1).split(QLatin1Char(','), Qt::KeepEmptyParts);
}

bool isSchemaValid(const QString& schema)
{
    if (!schema.contains(QLatin1Char('|')))
        return false;
    return splitSchemaTypes(schemaTypePart(schema)).size() == schemaNames(schema).size();
}

QList<SchemaField> decodeSensorBlock(const QString& schema, const QByteArray& payload)
{
    QList<SchemaField> fields;
    const QStringList tokens = splitSchemaTypes(schemaTypePart(schema));
    const QStringList names = schemaNames(schema);
    // Tokens or names beyond the shorter list are ignored, so an invalid schema still decodes the
    // prefix that matches.
    const int n = qMin(tokens.size(), names.size());
    // The offset is 64-bit so that adding sizes clamped at INT_MAX cannot overflow.
    qint64 offset = 0;
    for (int i = 0; i < n; ++i) {
        const qint64 size = schemaTypeSize(tokens.at(i));
        SchemaField f;
        f.type = tokens.at(i);
        f.name = names.at(i);
        // A field that starts at or past the end keeps empty bytes. A field that crosses the end
        // gets only what remains.
        if (offset < payload.size())
            f.bytes = payload.mid(int(offset), int(qMin<qint64>(size, payload.size() - offset)));
        offset += size;
        fields.append(f);
    }
    return fields;
}

bool isSchemaIntegerType(const QString& token)
{
    if (token.isEmpty())
        return false;
    switch (token.at(0).unicode()) {
    case 'C':
    case 'c':
    case 'S':
    case 's':
    case 'L':
    case 'l':
        return true;
    default:
        return false;
    }
}

std::optional<double> schemaFieldValue(const SchemaField& field)
{
    if (field.type.isEmpty())
        return std::nullopt;
    const QChar type = field.type.at(0);
    const bool numeric = isSchemaIntegerType(field.type) || type == QLatin1Char('F');
    // Checking one unit's length keeps the little-endian reads below inside bytes. Only the first
    // unit is read: an "S2" field yields its first 16-bit value.
    if (!numeric || field.bytes.size() < bytesPerUnit(type))
        return std::nullopt;
    const uchar* p = reinterpret_cast<const uchar*>(field.bytes.constData());
    switch (type.unicode()) {
    case 'C':
        return double(p[0]);
    case 'c':
        return double(qint8(p[0]));
    case 'S':
        return double(qFromLittleEndian<quint16>(p));
    case 's':
        return double(qFromLittleEndian<qint16>(p));
    case 'L':
        return double(qFromLittleEndian<quint32>(p));
    case 'l':
        return double(qFromLittleEndian<qint32>(p));
    // memcpy moves the 32-bit pattern into a float without casting the pointer.
    default: { // 'F'
        const quint32 bits = qFromLittleEndian<quint32>(p);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return double(f);
    }
    }
}

QString schemaFieldText(const SchemaField& field)
{
    // With no zero byte the text fills the whole field, e.g. a Z4 field holding "abcd".
    const int zero = field.bytes.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? field.bytes : field.bytes.left(zero));
}

const RawDataFormat* findRawDataFormat(const SensorsConfig* sensors, const QByteArray& block)
{
    if (!sensors || block.isEmpty())
        return nullptr;
    // Byte 0 is read signed, so 0xFF matches id -1, which is also the id integerAttribute gives to
    // an absent or "default" id.
    const qint32 id = qint8(block.at(0));
    for (const RawDataFormat* format : sensors->decodeData) {
        if (format->id == id)
            return format;
    }
    return nullptr;
}

void setSchemaErrorReporter(SchemaErrorReporter reporter)
{
    schemaErrorReporter() = std::move(reporter);
}

void reportSchemaError(const QString& message)
{
    const SchemaErrorReporter& reporter = schemaErrorReporter();
    // An empty std::function tests false, so installing an empty one falls back to qWarning.
    if (reporter)
        reporter(message);
    else
        qWarning().noquote() << message;
}
