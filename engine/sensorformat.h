#pragma once
// Sensor cell texts: how one decoded field of a sensor block is written into its value label.
// Pure functions of the field (type token and raw bytes) and of the display's settings, so they are
// tested and benchmarked without a window.

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QVector>

namespace velmora
{

// The settings of one sensor cell, as the profile writes them (strings are interpreted here).
struct SensorCellFormat {
    QString displayAs;  // "select", "decimal", "float", "binary", "hex", "ip"; anything else adds nothing
    QString unit;       // appended after one blank, unless a range text replaced the value
    QString multiplier; // decimal factor for "decimal" and "float"; empty means 1
    QString rangeMin;   // empty = no lower limit
    QString rangeMax;   // empty = no upper limit
    QVector<QPair<QString, QString>> options; // (id, text) for "select"; id "default" is the fallback
};

// The numeric value of a field: the first unit of its bytes read by the type letter (C c S s L l F).
// Returns false for types without a number and for a field shorter than one unit.
bool sensorFieldNumber(const QString& type, const QByteArray& bytes, double* value);

// The text of a "Z" field: its bytes up to the first zero byte, as UTF-8.
QString sensorFieldText(const QByteArray& bytes);

// A decimal factor or limit from the profile: "0.1" -> 0.1; text that is no number gives 0.
double sensorDecimal(const QString& text);

// The text a value label shows for one field (value, then " " + unit unless out of range).
QString formatSensorCell(const QString& type, const QByteArray& bytes, const SensorCellFormat& format);

// The number a "decimal" or "float" cell stands for (the field's value times the multiplier, truncated
// for "decimal"), before any range text replaces it; false for the other display kinds.
bool sensorCellNumber(const QString& type, const QByteArray& bytes, const SensorCellFormat& format, double* value);

// The command that switches the tracker's sensor reports: "AT+SDAD=" + password + ",," + mode + ",,,,,,".
// Mode 3 asks for reports over serial and HID, 5 over the relay, 0 stops them.
QString sensorModeCommand(const QString& devicePassword, int mode);

} // namespace velmora
