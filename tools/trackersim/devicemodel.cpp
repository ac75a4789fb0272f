#include "tools/trackersim/devicemodel.h"

#include "profile/trackerconfig.h"
#include "profile/trackerconfigreader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <memory>

namespace trackersim
{

namespace
{

const int maxTableRows = 100; // row numbers are two digits

bool isCommandName(const QString& name)
{
    return name.size() == 5 && name.startsWith(QLatin1Char('+'));
}

class ModelBuilder
{
public:
    explicit ModelBuilder(DeviceModel& model) : model_(model) {}

    void addCommand(const ConfigCommand& c)
    {
        if (!isCommandName(c.command))
            return;
        CommandSpec& spec = specFor(c.command);
        if (c.passwordmode.startsWith(QLatin1String("Admin")))
            spec.admin = true;
        if (c.pollprocessor == QLatin1String("table")) {
            spec.table = true;
            bool ok = false;
            const int rows = c.maxindex.toInt(&ok);
            spec.tableRowCount = ok && rows > 0 ? qMin(rows, maxTableRows) : 3;
            const int headers = c.table_headers.isEmpty() ? 0 : c.table_headers.split(QLatin1Char(',')).size();
            spec.tableColumns = qMax(spec.tableColumns, qMax(headers, int(c.parameters.size())));
        }
        for (int i = 0; i < c.parameters.size(); ++i)
            setDefault(spec, i + 1, c.parameters.at(i)->defaultvalue);
    }

    // A stand-alone parameter names its command and field by its read / write specs ("+ABCD,p3").
    void addParameter(const ConfigParameter& p)
    {
        QStringList specs = p.write.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        specs.prepend(p.read);
        for (const QString& s : specs) {
            const QString name = s.left(5);
            if (!isCommandName(name) || s.mid(5, 2) != QLatin1String(",p"))
                continue;
            bool ok = false;
            const int position = s.mid(7).toInt(&ok);
            if (!ok || position < 1 || position > 64)
                continue;
            CommandSpec& spec = specFor(name);
            if (p.passwordmode.startsWith(QLatin1String("Admin")))
                spec.admin = true;
            setDefault(spec, position, p.defaultvalue);
        }
    }

    void addMode(const ConfigMode* mode)
    {
        if (!mode)
            return;
        for (const ConfigPage* page : mode->pages) {
            for (const ConfigItem* item : page->items) {
                if (item->kind == ConfigItem::CommandKind)
                    addCommand(*static_cast<const ConfigCommand*>(item));
                else if (item->kind == ConfigItem::ParameterKind)
                    addParameter(*static_cast<const ConfigParameter*>(item));
            }
        }
    }

private:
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
        if (spec.defaults[position - 1].isEmpty())
            spec.defaults[position - 1] = value;
    }

    DeviceModel& model_;
};

} // namespace

const CommandSpec* DeviceModel::find(const QString& name) const
{
    for (const CommandSpec& s : commands) {
        if (s.name == name)
            return &s;
    }
    return nullptr;
}

DeviceModel deviceModelFromProfile(const TrackerConfig& config)
{
    DeviceModel model;
    ModelBuilder builder(model);
    // Expert mode first: it usually lists every command with all its parameters.
    builder.addMode(config.expert);
    builder.addMode(config.simple);
    builder.addMode(config.wizard);
    // Finalize commands are answer-form lines ("+RESP:NETR,1") that the host replays as writes.
    if (config.exportData && config.exportData->finalizeCommands) {
        for (const ConfigCommand* c : *config.exportData->finalizeCommands) {
            const QString prefix = QStringLiteral("+RESP:");
            if (!c->command.startsWith(prefix) || c->command.size() < prefix.size() + 4)
                continue;
            QStringList fields = c->command.mid(prefix.size()).split(QLatin1Char(','));
            const QString name = QLatin1Char('+') + fields.takeFirst();
            if (isCommandName(name) && !model.find(name)) {
                CommandSpec spec;
                spec.name = name;
                spec.defaults = fields;
                model.commands.append(spec);
            }
        }
    }
    if (config.sensors) {
        QList<SensorHint> hints;
        for (const SensorRow* row : config.sensors->placeData) {
            for (const SensorDisplay* d : row->displays) {
                if (d->field.isEmpty() || d->display_as == QLatin1String("splitter"))
                    continue;
                SensorHint h;
                h.field = d->field;
                h.displayAs = d->display_as;
                bool ok = false;
                const double m = d->multiplier.toDouble(&ok);
                h.multiplier = ok && m != 0 ? m : 1;
                h.min = d->valid_range_min.toDouble(&h.hasMin);
                h.max = d->valid_range_max.toDouble(&h.hasMax);
                for (const ConfigOption* o : d->options) {
                    const int id = o->id.toInt(&ok);
                    if (ok)
                        h.selectIds.append(id);
                }
                hints.append(h);
            }
        }
        for (const RawDataFormat* f : config.sensors->decodeData)
            model.sensorLayouts.append(SensorLayout{f->id, f->schema, hints});
    }
    return model;
}

bool loadDeviceModel(const QString& profileFile, DeviceModel* model, QString* error)
{
    if (!QFileInfo::exists(profileFile)) {
        if (error)
            *error = QStringLiteral("profile not found: %1").arg(profileFile);
        return false;
    }
    TrackerConfigReader reader(profileFile);
    std::unique_ptr<TrackerConfig> config = reader.takeConfig();
    if (reader.hasError || !config) {
        if (error) {
            *error = reader.hasError ? QStringLiteral("profile %1: %2").arg(profileFile, reader.errorText)
                                     : QStringLiteral("profile %1 has no tracker_config_2 element").arg(profileFile);
        }
        return false;
    }
    *model = deviceModelFromProfile(*config);
    return true;
}

QString defaultProfilePath()
{
    const QString name = QStringLiteral("cmdprofile.xml");
    QStringList candidates;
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
    return candidates.last();
}

} // namespace trackersim
