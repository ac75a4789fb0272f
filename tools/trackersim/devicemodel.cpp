/*
 * Reads a command profile in two passes. ProfileScanner streams the XML once, keeping the stack of
 * open element names and a few flags, and copies into a ProfileText only the elements found at
 * their expected nesting. ModelBuilder then turns that text into a DeviceModel, merging every
 * mention of a command name into one CommandSpec. readDeviceModel feeds the page items of expert,
 * simple and wizard mode in that order, then the finalize lines, then gives each sensor layout the
 * hint list, and writes the caller's model only after scanning succeeded. loadDeviceModel wraps
 * this for a file and prefixes messages with its path, and defaultProfilePath chooses where that
 * file is looked for.
 */
#include "tools/trackersim/devicemodel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

namespace trackersim
{

namespace
{

const int maxTableRows = 100; // row numbers are two digits
const QLatin1String answerPrefix("+RESP:");

// True for exactly five characters beginning with '+', as in "+ABCD"; the empty string an absent
// attribute gives is never a command name.
bool isCommandName(const QString& name)
{
    return name.size() == 5 && name.startsWith(QLatin1Char('+'));
}

// Any password mode beginning with "Admin" marks the command as needing the master password.
bool isAdmin(const QString& passwordMode)
{
    return passwordMode.startsWith(QLatin1String("Admin"));
}

struct ParameterText {
    QString defaultValue;
    QString passwordMode;
    QString read;
    QString write;
};

struct CommandText {
    QString name;
    QString passwordMode;
    QString pollProcessor;
    QString maxIndex;
    QString tableHeaders;
    QList<ParameterText> parameters; // in field order
};

// One item of a page: a command element or a stand-alone parameter.
struct PageItem {
    bool isCommand = false;
    CommandText command;
    ParameterText parameter;
};

// What the document says, as a device reads it: only elements in their proper place count.
struct ProfileText {
    QList<PageItem> modes[3]; // expert, simple, wizard
    QStringList finalizeLines;
    QList<SensorLayout> layouts;
    QList<SensorHint> hints;
};

int modeIndex(QStringView element)
{
    if (element == QLatin1String("expert_mode"))
        return 0;
    if (element == QLatin1String("simple_mode"))
        return 1;
    if (element == QLatin1String("wizard_mode"))
        return 2;
    return -1;
}

// Absent or "default" gives -1, text that is no decimal number gives 0.
int integerAttribute(const QXmlStreamAttributes& attributes, const char* name)
{
    const QLatin1String key(name);
    if (!attributes.hasAttribute(key))
        return -1;
    const QString text = attributes.value(key).toString();
    if (text == QLatin1String("default"))
        return -1;
    // Example: id="12" gives 12, while id="0x0C" fails base-10 parsing and gives 0.
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

// An absent attribute gives an empty string, which the callers treat as not set.
QString text(const QXmlStreamAttributes& attributes, const char* name)
{
    return attributes.value(QLatin1String(name)).toString();
}

class ProfileScanner
{
public:
    // Reads the device to its end in one pass, sending each start tag to start() and each end tag
    // to end(); out is written only on success, and error only when non-null, in the form
    // "[line:column] message".
    bool scan(QIODevice& device, ProfileText* out, QString* error)
    {
        QXmlStreamReader xml(&device);
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement())
                start(xml);
            else if (xml.isEndElement())
                end();
        }
        if (xml.hasError()) {
            if (error)
                *error =
                    QStringLiteral("[%1:%2] %3").arg(xml.lineNumber()).arg(xml.columnNumber()).arg(xml.errorString());
            return false;
        }
        // A well-formed document with another root is refused too, since ignoreAll_ then skipped
        // everything inside it.
        if (!sawRoot_) {
            if (error)
                *error = QStringLiteral("no tracker_config_2 element");
            return false;
        }
        *out = profile_;
        return true;
    }

private:
    // parent() is the innermost open element and parent(2) the one around it; empty when fewer
    // than `up` elements are open.
    QString parent(int up = 1) const { return path_.size() > up - 1 ? path_.at(path_.size() - up) : QString(); }

    void start(const QXmlStreamReader& xml)
    {
        const QString name = xml.name().toString();
        const QXmlStreamAttributes a = xml.attributes();
        // Only the outermost element decides: any other root sets ignoreAll_ and nothing beneath
        // it is read.
        if (path_.isEmpty()) {
            if (name == QLatin1String("tracker_config_2"))
                sawRoot_ = true;
            else
                ignoreAll_ = true;
        }
        if (!ignoreAll_)
            startInDocument(name, a);
        // Pushed after handling, so startInDocument sees only the new element's ancestors in
        // path_; end() pops it again.
        path_.append(name);
    }

    void startInDocument(const QString& name, const QXmlStreamAttributes& a)
    {
        // A size of 1 means only the root is open, so the element is a direct child of
        // tracker_config_2.
        const bool topLevel = path_.size() == 1;
        if (topLevel && modeIndex(name) >= 0) {
            profile_.modes[modeIndex(name)].clear(); // a second element of a mode replaces the first
        } else if (name == QLatin1String("page") && path_.size() == 2) {
            // A page under a top-level element takes that element's mode, or -1 when the element
            // is no mode, so the page's commands and parameters are dropped.
            mode_ = modeIndex(parent());
        } else if (name == QLatin1String("command") && parent() == QLatin1String("page") && mode_ >= 0) {
            PageItem item;
            item.isCommand = true;
            item.command.name = text(a, "command");
            item.command.passwordMode = text(a, "passwordmode");
            item.command.pollProcessor = text(a, "pollprocessor");
            item.command.maxIndex = text(a, "maxindex");
            item.command.tableHeaders = text(a, "table_headers");
            profile_.modes[mode_].append(item);
            // Lets the parameter elements inside attach to the item just appended; end() clears it
            // when this command closes.
            inCommand_ = true;
        } else if (name == QLatin1String("parameter") &&
                   (parent() == QLatin1String("command") || parent() == QLatin1String("page"))) {
            ParameterText p{text(a, "defaultvalue"), text(a, "passwordmode"), text(a, "read"), text(a, "write")};
            // A parameter of a command that was not taken, such as one on a page outside the three
            // modes, finds inCommand_ false and is dropped.
            if (parent() == QLatin1String("command") && inCommand_) {
                profile_.modes[mode_].last().command.parameters.append(p);
            } else if (parent() == QLatin1String("page") && mode_ >= 0) {
                PageItem item;
                item.parameter = p;
                profile_.modes[mode_].append(item);
            }
        } else if (topLevel && name == QLatin1String("export_data")) {
            // A repeated export_data element starts the finalize list over, as a repeated mode
            // element does with its items.
            profile_.finalizeLines.clear();
        } else if (name == QLatin1String("command") && parent() == QLatin1String("finalize_commands") &&
                   parent(2) == QLatin1String("export_data")) {
            profile_.finalizeLines.append(text(a, "command"));
        } else if (topLevel && name == QLatin1String("sensors")) {
            profile_.layouts.clear();
            profile_.hints.clear();
        } else if (name == QLatin1String("decode_data") && parent() == QLatin1String("sensors")) {
            // decode_data and place_data each reset only their own list, so a later block of the
            // same kind replaces an earlier one.
            profile_.layouts.clear();
        } else if (name == QLatin1String("place_data") && parent() == QLatin1String("sensors")) {
            profile_.hints.clear();
        } else if (name == QLatin1String("rawdata") && parent() == QLatin1String("decode_data")) {
            // Hints stay empty here; readDeviceModel copies the hint list into every layout.
            profile_.layouts.append(SensorLayout{integerAttribute(a, "id"), text(a, "schema"), {}});
        } else if (name == QLatin1String("display") && parent() == QLatin1String("row") &&
                   parent(2) == QLatin1String("place_data")) {
            startDisplay(a);
        } else if (name == QLatin1String("option") && parent() == QLatin1String("display") && inDisplay_) {
            bool ok = false;
            const int id = text(a, "id").toInt(&ok);
            // Ids that are not integers, such as "default", are skipped.
            if (ok)
                profile_.hints.last().selectIds.append(id);
        }
    }

    void startDisplay(const QXmlStreamAttributes& a)
    {
        const QString field = text(a, "field");
        const QString displayAs = text(a, "display_as");
        // Splitters and displays without a field make no hint; inDisplay_ then stays false, so
        // their options are not added to the previous hint.
        if (field.isEmpty() || displayAs == QLatin1String("splitter"))
            return;
        SensorHint h;
        h.field = field;
        h.displayAs = displayAs;
        bool ok = false;
        const double m = text(a, "multiplier").toDouble(&ok);
        // Example: multiplier absent or "0" both give 1, while "0.1" stays 0.1.
        h.multiplier = ok && m != 0 ? m : 1;
        h.min = text(a, "valid_range_min").toDouble(&h.hasMin);
        h.max = text(a, "valid_range_max").toDouble(&h.hasMax);
        profile_.hints.append(h);
        inDisplay_ = true;
    }

    void end()
    {
        // Clears the flag the closing element set, so later siblings start outside any command,
        // page or display.
        const QString name = path_.takeLast();
        if (name == QLatin1String("command"))
            inCommand_ = false;
        else if (name == QLatin1String("page"))
            mode_ = -1;
        else if (name == QLatin1String("display"))
            inDisplay_ = false;
    }

    ProfileText profile_;
    QStringList path_; // names of the open elements, outermost first
    bool sawRoot_ = false;
    bool ignoreAll_ = false;
    int mode_ = -1; // index into modes of the open page, -1 outside a page of a mode
    bool inCommand_ = false;
    bool inDisplay_ = false;
};

class ModelBuilder
{
public:
    explicit ModelBuilder(DeviceModel& model) : model_(model) {}

    void addCommand(const CommandText& c)
    {
        if (!isCommandName(c.name))
            return;
        // Every later mention of the same name merges into this spec, and admin only ever turns
        // on.
        CommandSpec& spec = specFor(c.name);
        if (isAdmin(c.passwordMode))
            spec.admin = true;
        if (c.pollProcessor == QLatin1String("table")) {
            spec.table = true;
            bool ok = false;
            const int rows = c.maxIndex.toInt(&ok);
            // Example: maxindex="250" gives 100 rows, "8" gives 8, and absent or "0" gives 3.
            spec.tableRowCount = ok && rows > 0 ? qMin(rows, maxTableRows) : 3;
            const int headers = c.tableHeaders.isEmpty() ? 0 : c.tableHeaders.split(QLatin1Char(',')).size();
            // Takes the largest of earlier mentions, the header count and the parameter count:
            // table_headers="a,b,c" with two parameters gives 3.
            spec.tableColumns = qMax(spec.tableColumns, qMax(headers, int(c.parameters.size())));
        }
        for (int i = 0; i < c.parameters.size(); ++i)
            setDefault(spec, i + 1, c.parameters.at(i).defaultValue);
    }

    // A stand-alone parameter names its command and field by its read / write specs ("+ABCD,p3").
    void addParameter(const ParameterText& p)
    {
        // The read spec is checked first; an empty one fails the name check and is skipped like
        // any malformed spec.
        QStringList specs = p.write.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        specs.prepend(p.read);
        for (const QString& s : specs) {
            const QString name = s.left(5);
            if (!isCommandName(name) || s.mid(5, 2) != QLatin1String(",p"))
                continue;
            bool ok = false;
            // For "+ABCD,p3" this reads 3; positions outside 1 to 64 are skipped, which bounds how
            // far setDefault pads the fields.
            const int position = s.mid(7).toInt(&ok);
            if (!ok || position < 1 || position > 64)
                continue;
            CommandSpec& spec = specFor(name);
            if (isAdmin(p.passwordMode))
                spec.admin = true;
            setDefault(spec, position, p.defaultValue);
        }
    }

    // Finalize commands are answer-form lines ("+RESP:NETR,1") that the host replays as writes.
    void addFinalizeLine(const QString& line)
    {
        // Needs the prefix plus at least four characters; "+RESP:NETR,1" yields "+NETR" with
        // defaults ["1"].
        if (!line.startsWith(answerPrefix) || line.size() < answerPrefix.size() + 4)
            return;
        QStringList fields = line.mid(answerPrefix.size()).split(QLatin1Char(','));
        const QString name = QLatin1Char('+') + fields.takeFirst();
        // A command already built from the modes keeps its own defaults; only unknown names are
        // added from a finalize line.
        if (isCommandName(name) && !model_.find(name)) {
            CommandSpec spec;
            spec.name = name;
            spec.defaults = fields;
            model_.commands.append(spec);
        }
    }

private:
    // Returns the existing spec or appends an empty one; the reference points into
    // model_.commands, so callers finish with it before anything else is appended.
    CommandSpec& specFor(const QString& name)
    {
        for (CommandSpec& s : model_.commands) {
            if (s.name == name)
                return s;
        }
        CommandSpec s;
        s.name = name;
        model_.commands.append(s);
        return model_.commands.last();
    }

    // The first non-empty default of a field wins; a field is created even when it has none.
    static void setDefault(CommandSpec& spec, int position, const QString& value)
    {
        while (spec.defaults.size() < position)
            spec.defaults.append(QString());
        // Example: field 2 left empty by expert mode and given "5" by simple mode ends as "5",
        // whereas a "3" from expert mode would stay.
        if (spec.defaults[position - 1].isEmpty())
            spec.defaults[position - 1] = value;
    }

    DeviceModel& model_;
};

} // namespace

// Linear search by exact name; the result points into commands and is null when the name is
// absent.
const CommandSpec* DeviceModel::find(const QString& name) const
{
    for (const CommandSpec& s : commands) {
        if (s.name == name)
            return &s;
    }
    return nullptr;
}

bool readDeviceModel(QIODevice& profile, DeviceModel* model, QString* error)
{
    ProfileText text;
    // On a scan failure *model is left untouched; the builder fills a local model that replaces
    // *model only at the end.
    if (!ProfileScanner().scan(profile, &text, error))
        return false;
    DeviceModel built;
    ModelBuilder builder(built);
    // Expert mode first: it usually lists every command with all its parameters.
    for (const QList<PageItem>& items : text.modes) {
        for (const PageItem& item : items) {
            if (item.isCommand)
                builder.addCommand(item.command);
            else
                builder.addParameter(item.parameter);
        }
    }
    for (const QString& line : text.finalizeLines)
        builder.addFinalizeLine(line);
    for (SensorLayout layout : text.layouts) {
        // Every layout gets the whole hint list, since place_data is not split by layout.
        layout.hints = text.hints;
        built.sensorLayouts.append(layout);
    }
    *model = built;
    return true;
}

bool loadDeviceModel(const QString& profileFile, DeviceModel* model, QString* error)
{
    QFile file(profileFile);
    // Checking existence first gives a missing file its own message instead of the open error.
    if (!file.exists()) {
        if (error)
            *error = QStringLiteral("profile not found: %1").arg(profileFile);
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("profile %1: %2").arg(profileFile, file.errorString());
        return false;
    }
    QString why;
    if (!readDeviceModel(file, model, &why)) {
        if (error)
            *error = QStringLiteral("profile %1: %2").arg(profileFile, why);
        return false;
    }
    return true;
}

QString defaultProfilePath()
{
    const QString name = QStringLiteral("cmdprofile.xml");
    QStringList candidates;
    // applicationDirPath needs a QCoreApplication instance, so that candidate is tried only when
    // one exists.
    if (QCoreApplication::instance())
        candidates << QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
    candidates << QDir::currentPath() + QLatin1Char('/') + name;
#ifdef VELMORA_SOURCE_DIR
    candidates << QStringLiteral(VELMORA_SOURCE_DIR "/resources/profiles/") + name;
#endif
    for (const QString& c : candidates) {
        if (QFileInfo::exists(c))
            return c;
    }
    // When no candidate exists the last one is returned anyway, so a later load reports that path
    // as not found.
    return candidates.last();
}

} // namespace trackersim
