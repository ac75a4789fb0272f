#pragma once
// Parameter files (*.prms): the stored editor values written as the tracker's own answer lines,
// "+RESP:NAME,v1,v2,...,vn," one per command, CR LF between lines and none after the last.
// Pure functions, so the format is tested without a window or a file.

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

namespace velmora
{

// One stored value: the command it belongs to (read spec "+NAME,pN" or just "+NAME") and the value text.
struct ParamFileValue {
    QString readSpec;
    QString value;
    QString caption; // the parameter's description, used when the value cannot be written
};

struct ParamFileText {
    QString text;  // the file's text; empty when nothing qualified
    QString error; // not empty: a value cannot be represented and nothing must be written
};

// Consecutive values of the same command share one line, each in the field its read spec names: a
// parameter that is not stored before a stored one leaves an empty field. A value whose read spec
// names no command ("none") is left out. A value holding ",", ":" or a line break would change the
// meaning of the file when it is read back, so the whole text is refused with a message naming it;
// line-end characters at the end of a value (the CR an answer line may keep) are dropped.
ParamFileText composeParamFile(const QVector<ParamFileValue>& values);

// The file's bytes: UTF-8 (no byte-order mark).
QByteArray encodeParamFile(const QString& text);

// The file's lines: UTF-8 when the bytes are valid UTF-8, otherwise the local 8-bit encoding;
// LF and CR LF line ends read the same; a final line end does not add an empty line.
QStringList decodeParamFileLines(const QByteArray& data);

// The answer-form lines of a file split into those an import may send and those it skips.
struct ImportSelection {
    QStringList accepted;     // in file order
    int skipped = 0;          // answer-form lines left out
    QStringList skippedNames; // their commands ("+NAME"), each once, in file order
};
// A line is accepted when its command ("+NAME") is one of `importable`; lines that are no answer form
// are neither accepted nor counted.
ImportSelection selectImportLines(const QStringList& lines, const QSet<QString>& importable);

} // namespace velmora
