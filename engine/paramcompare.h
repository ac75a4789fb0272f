#pragma once
// Comparing a parameter file with the values a tracker holds, or with another parameter file, field by
// field. Pure functions over a loaded profile: no tracker, no file access, no widgets.
//
// Use:
//   const paramcompare::FieldCatalog catalog(profile);   // the fields a parameter file may write
//   paramcompare::Comparison c = paramcompare::compareWithValues(catalog, fileLines, current);
//   paramcompare::Comparison c = paramcompare::compareFiles(catalog, firstLines, secondLines);
// ParameterSession::compareWithFile builds the first against the values read from the tracker, and
// ParameterSession::writeChosen writes the chosen differences, then stores.
//
// A file field counts only when it is not empty (an empty field was not stored: it leaves the tracker's
// value as it is). The fields a file may write are those an import sends: the parameters of the expert
// mode's command elements that are stored ("storedata" "true"), writable (not read-only, the command's
// "exportdata" not "false"). Every other field the file carries is listed apart and never written.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

struct ConfigParameter;
struct TrackerConfig;

namespace paramcompare
{

// One field of the profile that a parameter file may carry.
struct CatalogField {
    QString key;            // "+ABCD,p2": the tracker field (the value key of ParameterValues)
    QString command;        // "+ABCD"
    int position = 0;       // 1 = the first field after the command name
    QString caption;        // the parameter's description
    QString commandCaption; // the command element's description
    bool writable = false;  // an import may write it (see above)
    const ConfigParameter* parameter = nullptr;
};

class FieldCatalog
{
public:
    FieldCatalog() = default;
    explicit FieldCatalog(const TrackerConfig* profile);

    // Null when the profile has no such field in its expert mode.
    const CatalogField* find(const QString& key) const;
    // The value as the user sees it: the option's caption where the parameter is a list, else the value.
    QString shown(const CatalogField& field, const QString& value) const;
    int size() const { return fields.size(); }

private:
    QVector<CatalogField> fields;
    QHash<QString, int> byKey;
};

// A field whose value differs between the file and the base (the tracker, or the first file).
struct Difference {
    QString key;     // "+ABCD,p2"
    QString command; // "+ABCD"
    int position = 0;
    QString caption;
    QString commandCaption;
    QString current;      // the tracker's (or the first file's) value
    QString file;         // the file's (or the second file's) value
    QString currentShown; // the same as option captions where the parameter is a list
    QString fileShown;
    bool currentKnown = true; // false: the base has no value for the field (never read, not in the file)
};

// A field of the file that the profile does not let a file write: listed, never written.
struct UnlistedField {
    QString key; // "+ABCD,p2"
    QString value;
    QString caption; // the profile's caption when it knows the field at all (read-only, not stored)
};

struct Comparison {
    QVector<Difference> differences; // in file order
    QVector<UnlistedField> unlisted; // in file order
    int compared = 0;                // file fields compared (not empty, known to the profile)
    QStringList otherLines;          // lines that are no answer-form lines, ignored

    bool isEmpty() const { return differences.isEmpty() && unlisted.isEmpty(); }
    const Difference* find(const QString& key) const;
};

// The base value of a field: false when the base has none.
using ValueLookup = std::function<bool(const QString& key, QString* value)>;

// The file's lines against the values the lookup gives (the tracker's as last read).
Comparison compareWithValues(const FieldCatalog& catalog, const QStringList& fileLines, const ValueLookup& current);
// The second file against the first (the first stands where the tracker would).
Comparison compareFiles(const FieldCatalog& catalog, const QStringList& firstLines, const QStringList& secondLines);

// The chosen differences as answer-form lines, one per command in order of first appearance, each with
// only the chosen fields filled and the others empty ("+RESP:ABCD,,v2,"): what a write of them sends.
// Unwritable or unknown keys are left out.
QStringList chosenLines(const FieldCatalog& catalog, const Comparison& comparison, const QStringList& chosenKeys);

} // namespace paramcompare
