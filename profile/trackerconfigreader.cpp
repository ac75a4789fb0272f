/*
 * Reads a profile XML into a TrackerConfig in one QXmlStreamReader pass. read() waits for the
 * tracker_config_2 root element, then passes each start tag to ReadState::startElement and each
 * end tag to endElement. ReadState keeps the records now open and the reader mode that decides
 * where pages and commands are filed. A record that can't be filed is detached into the config,
 * not deleted, whenever a current pointer may still reach it. The caller takes the result with
 * takeConfig. Failures set hasError and an errorText of the form "[line:column] message".
 */
#include "profile/trackerconfigreader.h"

#include "profile/sensorschema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QtDebug>

#include <utility>

namespace
{

// Where pages and commands go while reading.
enum ReaderMode { NoMode = -1, SimpleMode = 0, ExpertMode = 1, WizardMode = 2, ExportMode = 3, FinalizeMode = 4 };

// An attribute name paired with the QString member it fills, for fillStrings.
template <typename T> using StringField = std::pair<QLatin1String, QString T::*>;

// Attribute tables. Any attribute not listed is ignored, and the order only sets the inner search
// order.
const StringField<ConfigCommand> commandFields[] = {
    {QLatin1String("command"), &ConfigCommand::command},
    {QLatin1String("description"), &ConfigCommand::description},
    {QLatin1String("polldata"), &ConfigCommand::polldata},
    {QLatin1String("exportdata"), &ConfigCommand::exportdata},
    {QLatin1String("storedata"), &ConfigCommand::storedata},
    {QLatin1String("maxindex"), &ConfigCommand::maxindex},
    {QLatin1String("pollprocessor"), &ConfigCommand::pollprocessor},
    {QLatin1String("passwordmode"), &ConfigCommand::passwordmode},
    {QLatin1String("readtimeout"), &ConfigCommand::readtimeout},
    {QLatin1String("writetimeout"), &ConfigCommand::writetimeout},
    {QLatin1String("table_headers"), &ConfigCommand::table_headers},
    {QLatin1String("table_width"), &ConfigCommand::table_width},
    {QLatin1String("identity"), &ConfigCommand::identity},
};

const StringField<ConfigParameter> parameterFields[] = {
    {QLatin1String("defaultvalue"), &ConfigParameter::defaultvalue},
    {QLatin1String("description"), &ConfigParameter::description},
    {QLatin1String("maxlen"), &ConfigParameter::maxlen},
    {QLatin1String("maxvalue"), &ConfigParameter::maxvalue},
    {QLatin1String("minvalue"), &ConfigParameter::minvalue},
    {QLatin1String("onchar_mask"), &ConfigParameter::onchar_mask},
    {QLatin1String("onleave_mask"), &ConfigParameter::onleave_mask},
    {QLatin1String("optional"), &ConfigParameter::optional},
    {QLatin1String("read"), &ConfigParameter::read},
    {QLatin1String("suffix"), &ConfigParameter::suffix},
    {QLatin1String("type"), &ConfigParameter::type},
    {QLatin1String("write"), &ConfigParameter::write},
    {QLatin1String("readonly"), &ConfigParameter::readonly},
    {QLatin1String("passwordmode"), &ConfigParameter::passwordmode},
    {QLatin1String("readtimeout"), &ConfigParameter::readtimeout},
    {QLatin1String("writetimeout"), &ConfigParameter::writetimeout},
    {QLatin1String("storedata"), &ConfigParameter::storedata},
    {QLatin1String("secret"), &ConfigParameter::secret},
};

const StringField<ConfigOption> optionFields[] = {
    {QLatin1String("id"), &ConfigOption::id},
    {QLatin1String("text"), &ConfigOption::text},
    {QLatin1String("value"), &ConfigOption::value},
};

const StringField<PictureCondition> conditionFields[] = {
    {QLatin1String("field"), &PictureCondition::field},
    {QLatin1String("from"), &PictureCondition::from},
    {QLatin1String("to"), &PictureCondition::to},
};

const StringField<SensorDisplay> displayFields[] = {
    {QLatin1String("comment"), &SensorDisplay::comment},
    {QLatin1String("display_as"), &SensorDisplay::display_as},
    {QLatin1String("field"), &SensorDisplay::field},
    {QLatin1String("multiplier"), &SensorDisplay::multiplier},
    {QLatin1String("unit"), &SensorDisplay::unit},
    {QLatin1String("valid_range_min"), &SensorDisplay::valid_range_min},
    {QLatin1String("valid_range_max"), &SensorDisplay::valid_range_max},
};

// One walk over the attributes that are present, instead of one look-up per known name.
template <typename T, size_t N>
void fillStrings(T* record, const QXmlStreamAttributes& attributes, const StringField<T> (&fields)[N])
{
    // The outer loop runs over the attributes present, the inner one over the table; the first
    // matching entry fills its member. a.name() is the local name, so a prefixed attribute fills
    // the same member.
    for (const QXmlStreamAttribute& a : attributes) {
        const QStringView name = a.name();
        for (const StringField<T>& f : fields) {
            if (name == f.first) {
                record->*(f.second) = a.value().toString();
                break;
            }
        }
    }
}

// Absent or "default" gives -1, text that is no base-10 32-bit integer gives 0.
qint32 integerAttribute(const QXmlStreamAttributes& attributes, QLatin1String name)
{
    // Example: id="12" gives 12; id="default" or no id gives -1; id="x" or id="99999999999" (too
    // big for int) gives 0.
    if (!attributes.hasAttribute(name))
        return -1;
    const QStringView text = attributes.value(name);
    if (text == QLatin1String("default"))
        return -1;
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

QString stringAttribute(const QXmlStreamAttributes& attributes, QLatin1String name)
{
    return attributes.value(name).toString();
}

void debugDropped(QStringView name, const char* missing, const QXmlStreamReader& xml)
{
    // A debug trace only: nothing is reported to the user.
    qDebug().noquote() << "Dropped" << name << "with no" << missing << "at line" << xml.lineNumber();
}

// The state of one read. Pointers refer into config (or its detached records) and never own.
struct ReadState {
    // Called once for each start tag and each end tag, in document order, after the root element
    // has been seen.
    void startElement(const QXmlStreamReader& xml);
    void endElement(QStringView name);
    ConfigMode* currentModeElement() const;
    template <typename T> void replace(T*& slot, T* record);

    TrackerConfig* config = nullptr; // null until the root element was seen
    // Set by the mode start tags and reset by their end tags. It decides where a page or a command
    // goes.
    int readerMode = NoMode;
    ConfigPage* page = nullptr;
    ConfigCommand* command = nullptr;
    ConfigParameter* parameter = nullptr;
    SensorDisplay* display = nullptr;
    SensorRow* row = nullptr;
    ConfigPicture* picture = nullptr;
    // Timeouts of the command now open on a page, given to its parameters that set none. Both are
    // empty whenever no page command is open.
    QString inheritedReadTimeout;
    QString inheritedWriteTimeout;
};

// The mode that receives pages. It is null in NoMode, ExportMode and FinalizeMode, so pages read
// there are detached.
ConfigMode* ReadState::currentModeElement() const
{
    switch (readerMode) {
    case WizardMode:
        return config->wizard;
    case SimpleMode:
        return config->simple;
    case ExpertMode:
        return config->expert;
    default:
        return nullptr;
    }
}

// A later element replaces an earlier one. The old record may still be current (a page of a replaced
// mode, a row of replaced sensors), so it is detached rather than deleted: it dies with the config.
template <typename T> void ReadState::replace(T*& slot, T* record)
{
    if (slot)
        config->keepDetached(slot);
    slot = record;
}

void ReadState::startElement(const QXmlStreamReader& xml)
{
    const QStringView name = xml.name();
    const QXmlStreamAttributes attributes = xml.attributes();

    // A parameter takes its own attribute first. Failing that, it takes the timeouts of the page
    // command it is in and, inside any command, that command's passwordmode and storedata.
    if (name == QLatin1String("parameter")) {
        auto* p = new ConfigParameter;
        fillStrings(p, attributes, parameterFields);
        p->line = xml.lineNumber();
        if (p->readtimeout.isEmpty())
            p->readtimeout = inheritedReadTimeout;
        if (p->writetimeout.isEmpty())
            p->writetimeout = inheritedWriteTimeout;
        // Inside a command the parameter joins the command, not the page, even while a page is
        // open.
        if (command) {
            if (p->passwordmode.isEmpty())
                p->passwordmode = command->passwordmode;
            if (p->storedata.isEmpty())
                p->storedata = command->storedata;
            command->parameters.append(p);
        } else if (page) {
            page->items.append(p);
        } else {
            // Kept current so its options stay with it, but it belongs to nothing.
            debugDropped(name, "page", xml);
            config->keepDetached(p);
        }
        parameter = p;
    } else if (name == QLatin1String("option")) {
        auto* o = new ConfigOption;
        fillStrings(o, attributes, optionFields);
        // The parameter comes before the display when both are open. An orphan option is deleted
        // at once, since no current pointer refers to it.
        if (parameter) {
            parameter->options.append(o);
        } else if (display) {
            display->options.append(o);
        } else {
            debugDropped(name, "parameter or display", xml);
            delete o;
        }
    } else if (name == QLatin1String("command")) {
        auto* c = new ConfigCommand;
        fillStrings(c, attributes, commandFields);
        // In FinalizeMode a command goes only to the finalize list, never to a page, and passes no
        // timeouts on.
        if (readerMode == FinalizeMode) {
            if (config->exportData && config->exportData->finalizeCommands) {
                config->exportData->finalizeCommands->append(c);
            } else {
                debugDropped(name, "export_data", xml);
                config->keepDetached(c);
            }
        } else if (page) {
            page->items.append(c);
            // Captured when the command opens, before its parameters are read. Cleared again at
            // its end tag.
            inheritedReadTimeout = c->readtimeout;
            inheritedWriteTimeout = c->writetimeout;
        } else {
            config->keepDetached(c); // read, but filed nowhere
        }
        // command stays current until its end tag, so its parameters append to it wherever it was
        // filed.
        command = c;
    } else if (name == QLatin1String("page")) {
        auto* p = new ConfigPage;
        // page keeps its id as an integer: absent or "default" gives -1, unreadable text gives 0.
        p->id = integerAttribute(attributes, QLatin1String("id"));
        p->name = stringAttribute(attributes, QLatin1String("name"));
        if (ConfigMode* mode = currentModeElement())
            mode->pages.append(p);
        else
            config->keepDetached(p); // a page outside the modes is read but belongs to none
        // page stays current until its end tag. Mode end tags don't clear it.
        page = p;
    } else if (name == QLatin1String("picture")) {
        auto* p = new ConfigPicture;
        p->name = stringAttribute(attributes, QLatin1String("name"));
        if (page) {
            page->pictures.append(p);
        } else {
            debugDropped(name, "page", xml);
            config->keepDetached(p);
        }
        // No end tag clears picture, so a condition after the picture ends still joins the last
        // picture read.
        picture = p;
    } else if (name == QLatin1String("condition")) {
        auto* c = new PictureCondition;
        fillStrings(c, attributes, conditionFields);
        if (picture) {
            picture->conditions.append(c);
        } else {
            debugDropped(name, "picture", xml);
            delete c;
        }
    } else if (name == QLatin1String("display")) {
        auto* d = new SensorDisplay;
        fillStrings(d, attributes, displayFields);
        // A display joins the last row read. No end tag clears row.
        if (row) {
            row->displays.append(d);
        } else {
            debugDropped(name, "row", xml);
            config->keepDetached(d);
        }
        display = d;
    } else if (name == QLatin1String("row")) {
        auto* r = new SensorRow;
        r->id = integerAttribute(attributes, QLatin1String("id"));
        if (config->sensors) {
            config->sensors->placeData.append(r);
        } else {
            debugDropped(name, "sensors", xml);
            config->keepDetached(r);
        }
        row = r;
    } else if (name == QLatin1String("rawdata")) {
        // Without sensors the rawdata is skipped and nothing is allocated.
        if (!config->sensors) {
            debugDropped(name, "sensors", xml);
            return;
        }
        auto* r = new RawDataFormat;
        r->id = integerAttribute(attributes, QLatin1String("id"));
        r->schema = stringAttribute(attributes, QLatin1String("schema"));
        // An invalid schema is stored all the same, and reportSchemaError reports it. Decoding
        // later uses the prefix that matches.
        config->sensors->decodeData.append(r);
        if (!isSchemaValid(r->schema)) {
            // The message is translated in context "TrackerConfigReader", with the rawdata id
            // filled in.
            reportSchemaError(
                QCoreApplication::translate("TrackerConfigReader", "Ошибка в теге 'schema' rawdata id='%1'")
                    .arg(r->id));
        }
    } else if (name == QLatin1String("wizard_mode")) {
        // Each mode tag starts a new ConfigMode. A repeated wizard_mode replaces the earlier one,
        // whose pages may include the current page.
        replace(config->wizard, new ConfigMode);
        readerMode = WizardMode;
    } else if (name == QLatin1String("simple_mode")) {
        replace(config->simple, new ConfigMode);
        readerMode = SimpleMode;
    } else if (name == QLatin1String("expert_mode")) {
        replace(config->expert, new ConfigMode);
        readerMode = ExpertMode;
    } else if (name == QLatin1String("export_data")) {
        // hasExportData stays true once any export_data has been seen.
        replace(config->exportData, new ExportData);
        config->hasExportData = true;
        readerMode = ExportMode;
    } else if (name == QLatin1String("finalize_commands")) {
        // finalize_commands counts only directly inside export_data. Anywhere else it is ignored
        // and readerMode stays as it is.
        if (readerMode == ExportMode) {
            if (config->exportData) {
                QList<ConfigCommand*>*& list = config->exportData->finalizeCommands;
                // The list is created at the first finalize_commands. A repeated one empties it,
                // detaching its commands instead of deleting them.
                if (!list)
                    list = new QList<ConfigCommand*>;
                for (ConfigCommand* old : qAsConst(*list))
                    config->keepDetached(old); // the current command may be one of them
                list->clear();
            }
            readerMode = FinalizeMode;
        }
    } else if (name == QLatin1String("sensors")) {
        // A new sensors element detaches the previous SensorsConfig with all its formats and rows.
        replace(config->sensors, new SensorsConfig);
    } else if (name == QLatin1String("decode_data")) {
        if (!config->sensors) {
            debugDropped(name, "sensors", xml);
            return;
        }
        // No record of decode_data is ever current: the old formats can go at once.
        qDeleteAll(config->sensors->decodeData);
        // Formats of a replaced SensorsConfig are not touched here. Only the current one's list is
        // emptied.
        config->sensors->decodeData.clear();
    } else if (name == QLatin1String("place_data")) {
        if (!config->sensors) {
            debugDropped(name, "sensors", xml);
            return;
        }
        for (SensorRow* old : qAsConst(config->sensors->placeData))
            config->keepDetached(old); // the current row or display may point into them
        config->sensors->placeData.clear();
    } else {
        // Unknown elements are only logged. Known children inside them are still read as usual.
        qDebug().noquote() << name;
        if (xml.atEnd())
            qDebug() << "at end";
    }
}

void ReadState::endElement(QStringView name)
{
    // Only these pointers and modes are reset by end tags. row and picture are left as they are.
    if (name == QLatin1String("display")) {
        display = nullptr;
    } else if (name == QLatin1String("parameter")) {
        parameter = nullptr;
    } else if (name == QLatin1String("command")) {
        command = nullptr;
        // Cleared so that parameters outside this command don't inherit its timeouts.
        inheritedReadTimeout.clear();
        inheritedWriteTimeout.clear();
    } else if (name == QLatin1String("wizard_mode") || name == QLatin1String("simple_mode") ||
               name == QLatin1String("expert_mode") || name == QLatin1String("export_data")) {
        // Back to NoMode: pages read between modes are detached, and commands outside a page are
        // filed nowhere.
        readerMode = NoMode;
    } else if (name == QLatin1String("finalize_commands")) {
        // Back to ExportMode, so a later finalize_commands in the same export_data is accepted
        // again.
        readerMode = ExportMode;
    } else if (name == QLatin1String("page")) {
        page = nullptr;
    }
}

} // namespace

TrackerConfigReader::TrackerConfigReader(const QString& fileName)
{
    // A missing file leaves the reader with no config and no error.
    if (!QFileInfo::exists(fileName))
        return; // the caller reports a missing profile itself
    // A directory, a FIFO or a device is no profile: opening or reading it could block or never end.
    if (!QFileInfo(fileName).isFile()) {
        // Line and column 0 mark failures found before any XML was parsed.
        fail(0, 0, QStringLiteral("The profile is not a regular file"));
        return;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(0, 0, QStringLiteral("Cannot open the profile: ") + file.errorString());
        return;
    }
    // file is closed when it goes out of scope after read returns.
    read(&file, fileName);
}

TrackerConfigReader::TrackerConfigReader(QIODevice* device, const QString& fileName)
{
    // Null or unreadable devices fail before anything is parsed.
    if (!device || !device->isReadable()) {
        fail(0, 0, QStringLiteral("Cannot read the profile"));
        return;
    }
    read(device, fileName);
}

std::unique_ptr<TrackerConfig> TrackerConfigReader::takeConfig()
{
    // Ownership passes to the caller, and a second call returns null. If no root element was read,
    // the first call returns null too.
    return std::unique_ptr<TrackerConfig>(std::exchange(config, nullptr));
}

void TrackerConfigReader::fail(qint64 line, qint64 column, const QString& message)
{
    // Only the latest failure is kept in errorText.
    hasError = true;
    errorText = QLatin1Char('[') + QString::number(line) + QLatin1Char(':') + QString::number(column) +
                QLatin1String("] ") + message;
}

void TrackerConfigReader::read(QIODevice* device, const QString& fileName)
{
    // A sequential device has no size to check, so its length is not limited here.
    if (!device->isSequential() && device->size() > maxFileSize) {
        fail(0, 0, QStringLiteral("The profile is larger than %1 bytes").arg(maxFileSize));
        return;
    }

    QXmlStreamReader xml(device);
    ReadState state; // end tags count also before the root element
    // The loop stops at the end of the document or at the first XML error.
    while (!xml.atEnd() && !xml.hasError()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (xml.hasError()) {
            qDebug() << "has error:" << xml.errorString();
            fail(xml.lineNumber(), xml.columnNumber(), xml.errorString());
            break;
        }
        // endElement never touches config, so end tags before the root only reset pointers and
        // modes, and those are still at their start values.
        if (token == QXmlStreamReader::EndElement) {
            state.endElement(xml.name());
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        // Start tags before the root are skipped. A tracker_config_2 nested inside the root
        // reaches startElement and is only logged as unknown.
        if (state.config) {
            state.startElement(xml);
        } else if (xml.name() == QLatin1String("tracker_config_2")) {
            config = new TrackerConfig;
            config->fileName = fileName;
            // An empty fileName, as for a device without a path, puts the directory at the working
            // directory, so picture names resolve from there.
            config->directory = fileName.isEmpty() ? QDir::currentPath() : QFileInfo(fileName).absolutePath();
            state.config = config;
        }
    }
}
