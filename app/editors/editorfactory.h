#pragma once
// The widget-level half of the generated parameter editors: names, editor widgets made from profile
// records, the table of a table command and the wizard picture choice (the profile's fields and checks are
// the engine's: engine/profilefields.h).
// Nothing here knows the main window; it connects the change handlers and keeps the registry.

#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class QTableWidget;
class QWidget;
struct ConfigCommand;
struct ConfigPage;
struct ConfigParameter;
struct TrackerConfig;

namespace editors
{

enum class Mode { Simple, Expert, Wizard };

// "C_SIMP_" / "C_EXP_" / "C_WIZ_" + page + "_" + item: a command element and its buttons.
QString commandElementName(Mode mode, int page, int item);
// "P_SIMP_" / "P_EXP_" / "P_WIZ_" + page + "_" + item: a stand-alone parameter editor.
QString parameterWidgetName(Mode mode, int page, int item);
// The editor of parameter k (from 0) of a command element.
QString commandParameterName(const QString& elementName, int k);

// A profile number: decimal, text that is no number gives 0.
int profileInt(const QString& text);

// The editor of one parameter by its type: QLineEdit ("string"), QComboBox ("option") or QSpinBox
// ("integer"), named and filled with the default value; null for any other type. Readable editors are
// left enabled here: the callers disable them until an answer fills them.
QWidget* makeParamEditor(const QString& name, const ConfigParameter& parameter);

// The display of a table command: one row, a column per header, the first columns sized by the
// widths, no editing, named after the command.
// Shows a value in a parameter editor the way another editor of the same field holds it: a line edit
// its text, a spin box its number, a combo box the option of that value. A value the editor cannot show
// exactly (too long, not a number, out of range, no such option) leaves it unchanged: false.
bool showFieldValue(QWidget* editor, const QString& value);

QTableWidget* makeTableEditor(const ConfigCommand& command);

// The index in page.pictures of the picture to show, or -1 to keep the current one. valueOf returns
// the current value of the parameter named by a read spec.
int chooseWizardPicture(const ConfigPage& page, const std::function<QString(const QString&)>& valueOf);

// The command fields that carry a secret value (parameters marked secret="true"): command name ->
// field positions, from the read and write specs of stand-alone parameters and the place of a
// parameter in its command.
QHash<QString, QSet<int>> secretFields(const TrackerConfig& config);

// Why a wizard picture is not shown.
enum class PictureRefusal { None, NotAFile, TooLarge, Unreadable };
// The largest width and height a wizard picture may declare (px); a small file may declare a huge image.
constexpr int kMaxPictureSide = 4096;
// The picture file, read only when it is a regular file whose declared size is within kMaxPictureSide on
// both sides; a null image with the reason otherwise.
QImage readWizardPicture(const QString& path, PictureRefusal* refusal);

} // namespace editors
