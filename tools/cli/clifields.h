#pragma once
// Parameters by the names a script uses: the command name and field number ("TINT.1", "+TINT.1") or
// the parameter's description, and the checks a value passes before it is written (the editor's
// limits: numbers within min and max, texts within maxlen, options from the list).

#include <QString>
#include <QStringList>
#include <QVector>

struct ConfigCommand;
struct ConfigParameter;
struct TrackerConfig;

namespace cli
{

struct Field {
    QString key;         // the value's key in the engine: "+TINT,p1"
    QString name;        // "TINT.1"
    QString description; // the parameter's own description
    QStringList aliases; // the descriptions other modes give the same field
    QString commandName; // the command element it belongs to ("+TINT"), empty for a stand-alone one
    // Into the profile read when the list was made: valid only while that profile is loaded.
    const ConfigParameter* parameter = nullptr;
};

// Every parameter of the profile once: the expert mode's command elements first, then the stand-alone
// parameters of the simple and wizard modes whose field no command element shows.
QVector<Field> profileFieldList(const TrackerConfig& profile);

// "+TINT,p1" -> "TINT.1"; a key of another form is returned as it is.
QString fieldName(const QString& key);

// Finds one parameter by name or description (case-insensitive); false with the reason in *error
// (unknown, or a description that several fields share).
bool findField(const QVector<Field>& fields, const QString& name, Field* field, QString* error);

// The value to write for the text given, or false with the reason: read-only, a number outside its
// limits, a text too long or holding "," or a control character, an option not in the list (an
// option may be given by its value or by its caption).
bool checkValue(const Field& field, const QString& text, QString* value, QString* error);

} // namespace cli
