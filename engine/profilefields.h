#pragma once
// What the engine needs to know of a loaded profile without building a single editor: the tracker field
// each parameter stands for, the parameters of each mode in page order, and the commands a parameter
// file may carry.

#include <QString>
#include <QStringList>
#include <QVector>

struct ConfigCommand;
struct ConfigMode;
struct ConfigParameter;
struct TrackerConfig;

namespace profilefields
{

// Editable parameter types: the ones an editor is made for.
bool isEditableType(const QString& type);

// The read spec that a command element gives its parameter k: "+NAME,p" + (k + 1), or "none" when the
// command is never read.
QString commandParameterReadSpec(const ConfigCommand& command, int k);

// The tracker field a parameter shows: its read spec; when it cannot be read, the command field it stands
// in ("+ABCD,p2", empty for a stand-alone parameter), else its first write spec; empty when none is known.
QString fieldKey(const ConfigParameter& parameter, const QString& commandField);

// One parameter of a mode, in page and item order.
struct ModeParameter {
    ConfigParameter* parameter = nullptr;
    ConfigCommand* command = nullptr; // the command element it belongs to; null for a stand-alone one
    int index = 0;                    // position among the command's parameters (from 0)
    QString key;                      // fieldKey
};
// Every editable parameter of the mode: the parameters of command elements and the stand-alone ones.
QVector<ModeParameter> modeParameters(const ConfigMode* mode);

// Gives every command element's parameters their read spec and every editable parameter without a write
// time-out the store delay (ms), as building the editors does.
void prepareProfile(TrackerConfig& profile, int storeDelayMs);

// The command elements of the expert mode with this name ("+ABCD"); null when there is none.
const ConfigCommand* findExpertCommand(const TrackerConfig* profile, const QString& name);
// The command name a text is about: an AT command, an answer line, a spec or a bare name.
QString commandNameIn(const QString& text);
// An expert command with at least one parameter whose storedata is "true": one a parameter file carries.
bool isStoredExpertCommand(const TrackerConfig* profile, const QString& name);

// A command name the engine can take apart, each malformed one once, in the order met in the modes.
QStringList malformedCommandNames(const TrackerConfig& profile);

// The largest field position a read or write spec may name: a write puts one comma per position before
// its value, so a profile naming field 2000000000 would make a command of gigabytes.
constexpr int kMaxFieldPosition = 255;
// A read or write spec of a mode page naming a field beyond kMaxFieldPosition, and the profile line of
// its parameter.
struct FieldPositionProblem {
    QString spec;
    qint64 line = 0;
};
// Those specs in the order met.
QVector<FieldPositionProblem> fieldPositionProblems(const TrackerConfig& profile);
// The same as "spec (line N)" texts.
QStringList fieldPositionsBeyondBound(const TrackerConfig& profile);

} // namespace profilefields
