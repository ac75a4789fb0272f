// The shipped sample profile: it loads cleanly, every mode has what the demonstration and the simulator
// rely on, every command name has the fixed length, and every wizard picture exists.
#include "profile/sensorschema.h"
#include "profile/trackerconfigreader.h"

#include <QFileInfo>
#include <QSet>
#include <QtTest>

namespace
{

// Adds the bool comparison as 0 or 1 for each item, across every page of the mode.
int countKind(const ConfigMode* mode, int kind)
{
    int n = 0;
    for (const ConfigPage* page : mode->pages)
        for (const ConfigItem* item : page->items)
            n += item->kind == kind;
    return n;
}

// Keeps page order and item order, so the commands come out in document order.
QList<const ConfigCommand*> commandsOf(const ConfigMode* mode)
{
    QList<const ConfigCommand*> out;
    for (const ConfigPage* page : mode->pages)
        for (const ConfigItem* item : page->items)
            if (item->kind == ConfigItem::CommandKind)
                out.append(static_cast<const ConfigCommand*>(item));
    return out;
}

} // namespace

class TestSampleProfile : public QObject
{
    Q_OBJECT

    std::unique_ptr<TrackerConfig> config;
    // Filled by the reporter installed in initTestCase. modesHaveTheExpectedShape expects it to be
    // empty.
    QStringList schemaErrors;

private slots:
    void initTestCase()
    {
        // Installed before the reader runs, so schema errors raised while parsing are caught too.
        setSchemaErrorReporter([this](const QString& m) { schemaErrors << m; });
        TrackerConfigReader reader(QStringLiteral(VELMORA_SAMPLE_PROFILE));
        // The reader's error text becomes the failure message when loading fails.
        QVERIFY2(!reader.hasError, qPrintable(reader.errorText));
        config = reader.takeConfig();
        QVERIFY(config);
    }
    // Resets the reporter, so the lambda capturing this object is no longer called once the tests
    // end.
    void cleanupTestCase() { setSchemaErrorReporter({}); }

    void modesHaveTheExpectedShape()
    {
        // All five sections must exist before the counts below dereference them.
        QVERIFY(config->wizard && config->simple && config->expert && config->sensors && config->exportData);
        QCOMPARE(config->wizard->pages.size(), 4);
        QCOMPARE(countKind(config->wizard, ConfigItem::ParameterKind), 16);
        QCOMPARE(countKind(config->wizard, ConfigItem::CommandKind), 0);
        QCOMPARE(config->simple->pages.size(), 3);
        QCOMPARE(countKind(config->simple, ConfigItem::ParameterKind), 21);
        QCOMPARE(countKind(config->simple, ConfigItem::CommandKind), 1);
        // A page with id="default" is read as id -1.
        QCOMPARE(config->simple->pages.at(2)->id, -1); // id="default"
        QCOMPARE(config->expert->pages.size(), 8);
        QCOMPARE(countKind(config->expert, ConfigItem::CommandKind), 33);
        QCOMPARE(countKind(config->expert, ConfigItem::ParameterKind), 0);
        QVERIFY(config->hasExportData);
        QCOMPARE(config->exportData->finalizeCommands->size(), 2);
        // finalizeCommands is reached through a pointer, hence the -> before size and at.
        QCOMPARE(config->exportData->finalizeCommands->at(1)->command, QStringLiteral("+RESP:LEDB,2,,3"));
        QVERIFY(schemaErrors.isEmpty());
    }

    void commandNamesArePlusAndFourCharactersAndUnique()
    {
        QSet<QString> seen;
        for (const ConfigCommand* c : commandsOf(config->expert)) {
            // A name is valid only at exactly five characters: "+" and four more. The seen set
            // catches any name used twice.
            QVERIFY2(c->command.size() == 5 && c->command.startsWith(QLatin1Char('+')), qPrintable(c->command));
            QVERIFY2(!seen.contains(c->command), qPrintable(c->command));
            seen.insert(c->command);
        }
        QVERIFY(seen.contains(QStringLiteral("+TVER")));
    }

    // Every stand-alone read or write spec names a command the expert mode knows, at a field it has.
    void standAloneSpecsPointAtExpertFields()
    {
        // Maps each expert command to its number of parameters, which bounds the field numbers in
        // specs such as "p3".
        QHash<QString, int> fieldCount;
        for (const ConfigCommand* c : commandsOf(config->expert))
            fieldCount.insert(c->command, c->parameters.size());
        for (const ConfigMode* mode : {config->wizard, config->simple}) {
            for (const ConfigPage* page : mode->pages) {
                for (const ConfigItem* item : page->items) {
                    if (item->kind != ConfigItem::ParameterKind)
                        continue;
                    const auto* p = static_cast<const ConfigParameter*>(item);
                    if (p->type == QLatin1String("splitter"))
                        continue;
                    // A write may hold several specs separated by ";". An empty write still yields
                    // one empty spec, which fails the shape check below, so every non-splitter
                    // parameter needs a write spec.
                    QStringList specs = p->write.split(QLatin1Char(';'));
                    // A read of "none" adds no spec to check.
                    if (p->read != QLatin1String("none"))
                        specs << p->read;
                    for (const QString& spec : specs) {
                        // Specs look like "+ABCD,p2": characters 5 and 6 must be ",p", and the
                        // number starts at 7. Here the command is "+ABCD" with field 2, which must
                        // lie between 1 and that command's parameter count. An unknown command
                        // counts 0 fields and always fails.
                        QVERIFY2(spec.mid(5, 2) == QLatin1String(",p"), qPrintable(spec));
                        const int n = spec.mid(7).toInt();
                        QVERIFY2(n >= 1 && n <= fieldCount.value(spec.left(5), 0), qPrintable(spec));
                    }
                }
            }
        }
    }

    // Every field that carries a new password is marked secret, in every mode, and nothing else is.
    void newPasswordsAreSecret()
    {
        QStringList secrets;
        for (const ConfigMode* mode : {config->wizard, config->simple, config->expert}) {
            for (const ConfigPage* page : mode->pages) {
                for (const ConfigItem* item : page->items) {
                    if (item->kind == ConfigItem::ParameterKind) {
                        const auto* p = static_cast<const ConfigParameter*>(item);
                        // For a stand-alone parameter, secret must be "true" exactly when its
                        // write spec mentions +PSWD.
                        QCOMPARE(p->secret == QLatin1String("true"), p->write.contains(QLatin1String("+PSWD")));
                        if (p->secret == QLatin1String("true"))
                            secrets << p->write;
                        continue;
                    }
                    const auto* c = static_cast<const ConfigCommand*>(item);
                    for (const ConfigParameter* p : c->parameters) {
                        // Inside a command, every parameter must be secret exactly when the
                        // command is +PSWD.
                        QCOMPARE(p->secret == QLatin1String("true"), c->command == QLatin1String("+PSWD"));
                        if (p->secret == QLatin1String("true"))
                            secrets << c->command;
                    }
                }
            }
        }
        // Exactly two secrets in all: one stand-alone parameter writing "+PSWD,p1", then one
        // parameter of the expert +PSWD command. The wizard and simple modes are walked before
        // expert, which fixes this order.
        QCOMPARE(secrets, QStringList({"+PSWD,p1", "+PSWD"}));
    }

    void everyWizardPictureExists()
    {
        for (const ConfigPage* page : config->wizard->pages) {
            // Every wizard page must carry at least one picture. Picture names are taken relative
            // to the profile's directory.
            QVERIFY(!page->pictures.isEmpty());
            for (const ConfigPicture* picture : page->pictures) {
                const QString path = config->directory + QLatin1Char('/') + picture->name;
                QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
            }
        }
    }

    // The sensor layouts together use every type letter, and every display names a decodable field.
    void sensorLayoutsCoverEveryTypeAndDisplayKind()
    {
        QSet<QChar> letters;
        QSet<QString> fields;
        for (const RawDataFormat* format : config->sensors->decodeData) {
            QVERIFY(isSchemaValid(format->schema));
            // The first character of each type token is its letter; counts after it do not matter
            // here.
            for (const QString& token : splitSchemaTypes(schemaTypePart(format->schema)))
                letters.insert(token.at(0));
            for (const QString& name : schemaNames(format->schema))
                fields.insert(name);
        }
        // The letters C, c, S, s, L, l, F and Z must each appear in at least one layout.
        for (QChar c : QStringLiteral("CcSsLlFZ"))
            QVERIFY2(letters.contains(c), qPrintable(QString(c)));

        QSet<QString> kinds;
        for (const SensorRow* row : config->sensors->placeData) {
            for (const SensorDisplay* d : row->displays) {
                kinds.insert(d->display_as);
                // Splitter displays name no field, so only the others must point at a field that
                // some schema decodes.
                if (d->display_as != QLatin1String("splitter"))
                    QVERIFY2(fields.contains(d->field), qPrintable(d->field));
            }
        }
        for (const char* k : {"select", "decimal", "float", "binary", "hex", "ip", "splitter"})
            QVERIFY2(kinds.contains(QLatin1String(k)), k);
    }
};

QTEST_GUILESS_MAIN(TestSampleProfile)
#include "tst_sampleprofile.moc"
