#pragma once
// Sensor data blocks: byte 0 picks a RawDataFormat by id, the rest is cut into fields by its schema.
//
// A schema is "types|names": the type part is a run of tokens (a non-digit type character followed by
// an optional decimal count, e.g. "cS2LZ16"), the name part a comma-separated list of field names.
// Type characters: C/c unsigned/signed 8-bit, S/s 16-bit, L/l 32-bit, F float (all little-endian),
// Z zero-terminated text of up to count bytes; any other character is one byte without a number.

#include "profile/trackerconfig.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Tokens of a type part, in order; digits before the first type character are dropped.
QStringList splitSchemaTypes(const QString& typePart);

// Size in bytes of one token's field (bytes per unit x count, count 1 when absent, empty token = 1).
// Absurd counts saturate at INT_MAX.
int schemaTypeSize(const QString& token);

// The type part (before the first "|") and the names (after it, up to a second "|"; empty names kept).
// A schema without "|" has no names.
QString schemaTypePart(const QString& schema);
QStringList schemaNames(const QString& schema);

// True when the schema has a "|" and as many type tokens as names.
bool isSchemaValid(const QString& schema);

// Cuts a payload (the block without its id byte) into fields; fields running past the end are short
// or empty, bytes after the last field are ignored. No tokens or no names: no fields.
QList<SchemaField> decodeSensorBlock(const QString& schema, const QByteArray& payload);

// Numeric value of a field from its first unit; none for Z and unknown types, and for a field shorter
// than one unit (the payload ended inside it). Integers are exact (all fit a double).
std::optional<double> schemaFieldValue(const SchemaField& field);

// True for the integer type characters C c S s L l.
bool isSchemaIntegerType(const QString& token);

// Text of a field: the bytes up to the first zero byte (or all of them), as UTF-8.
QString schemaFieldText(const SchemaField& field);

// The first format of sensors whose id equals block byte 0 (signed); null when none or block empty.
const RawDataFormat* findRawDataFormat(const SensorsConfig* sensors, const QByteArray& block);

// The reader calls this for every rawdata whose schema is invalid, with the user-visible message.
// The default handler writes a qWarning; the application installs one that shows a critical box,
// tests install one that records. An empty function restores the default.
using SchemaErrorReporter = std::function<void(const QString& message)>;
void setSchemaErrorReporter(SchemaErrorReporter reporter);
void reportSchemaError(const QString& message);
