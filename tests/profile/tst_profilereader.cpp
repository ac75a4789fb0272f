// Reader rules: where every element is filed, what replaces what, inheritance, ids, errors.
#include "profile/sensorschema.h"
#include "profile/trackerconfigreader.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace
{

// Copies a reader's result so tests can inspect it after the reader and its buffer are gone;
// config owns the tree.
struct Loaded {
    bool hasError = false;
    QString errorText;
    std::unique_ptr<TrackerConfig> config;
};

// Reads xml from an in-memory buffer under the fixed name "/profiles/test.xml", which makes
// fileName and directory predictable. The members of a braced list are evaluated left to right, so
// hasError and errorText are copied before takeConfig moves the tree out.
Loaded load(const QByteArray& xml)
{
    QBuffer buffer;
    buffer.setData(xml);
    buffer.open(QIODevice::ReadOnly);
    TrackerConfigReader reader(&buffer, QStringLiteral("/profiles/test.xml"));
    return {reader.hasError, reader.errorText, reader.takeConfig()};
}

// Wraps body in the tracker_config_2 root, so a test can write only the elements it cares about.
Loaded loadBody(const QByteArray& body)
{
    return load("<tracker_config_2>" + body + "</tracker_config_2>");
}

// "name" of every page of a mode, or "-" for a missing mode.
QString pageNames(const ConfigMode* mode)
{
    // A missing mode gives "-", while a present mode with no pages gives "", so the two cases stay
    // distinct in comparisons.
    if (!mode)
        return QStringLiteral("-");
    QStringList names;
    for (const ConfigPage* p : mode->pages)
        names << p->name;
    return names.join(QLatin1Char(','));
}

// QList::value returns a null pointer for an index out of range, so both a missing index and an
// item of the wrong kind give nullptr.
const ConfigCommand* commandAt(const ConfigPage* page, int i)
{
    const ConfigItem* item = page->items.value(i);
    return item && item->kind == ConfigItem::CommandKind ? static_cast<const ConfigCommand*>(item) : nullptr;
}

// The parameter counterpart of commandAt, with the same nullptr result for a bad index or another
// kind.
const ConfigParameter* parameterAt(const ConfigPage* page, int i)
{
    const ConfigItem* item = page->items.value(i);
    return item && item->kind == ConfigItem::ParameterKind ? static_cast<const ConfigParameter*>(item) : nullptr;
}

} // namespace

// Pins the reader's placement rules. Each case builds a small profile with load or loadBody and
// compares the tree's fields, mode page lists and error text with exact expected values.
class TestProfileReader : public QObject
{
    Q_OBJECT

    QStringList schemaErrors;

private slots:
    // Runs before each test, so schemaErrors holds only the messages reported while that test
    // runs.
    void init()
    {
        schemaErrors.clear();
        setSchemaErrorReporter([this](const QString& m) { schemaErrors << m; });
    }
    // Clears the reporter after each test so the lambda that captures this is not left installed
    // once the test ends.
    void cleanup() { setSchemaErrorReporter({}); }

    // A profile with only simple_mode leaves the other sections and all four *Built flags unset.
    // The directory is derived from the path given to load.
    void onlySimpleModeLeavesTheRestNull()
    {
        const Loaded l = loadBody("<simple_mode><page name='A'/></simple_mode>");
        QVERIFY(!l.hasError);
        QVERIFY(l.errorText.isEmpty());
        QVERIFY(l.config);
        QCOMPARE(pageNames(l.config->simple), QStringLiteral("A"));
        QVERIFY(!l.config->wizard && !l.config->expert && !l.config->sensors && !l.config->exportData);
        QVERIFY(!l.config->hasExportData);
        QVERIFY(!l.config->wizardBuilt && !l.config->simpleBuilt && !l.config->expertBuilt && !l.config->sensorsBuilt);
        QCOMPARE(l.config->fileName, QStringLiteral("/profiles/test.xml"));
        QCOMPARE(l.config->directory, QStringLiteral("/profiles"));
    }

    // The file is named relative to a changed current directory. The reader reads during
    // construction, so the old directory can be restored right after it.
    void fileNameAndDirectoryOfAFile()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/p.xml");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<tracker_config_2/>");
        f.close();
        const QString previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        TrackerConfigReader reader(QStringLiteral("p.xml"));
        QDir::setCurrent(previous);
        std::unique_ptr<TrackerConfig> config = reader.takeConfig();
        QVERIFY(config);
        // takeConfig leaves the reader with a null config: ownership has moved to the test.
        QVERIFY(!reader.config);
        // fileName keeps the relative name exactly as passed, while directory is resolved to an
        // absolute path.
        QCOMPARE(config->fileName, QStringLiteral("p.xml"));
        QCOMPARE(config->directory, QFileInfo(dir.path()).absoluteFilePath());
    }

    // A path that does not exist is not an error, unlike the directory, device and pipe cases in
    // the bad-input tests, which all report one.
    void missingFileIsNoErrorAndNoProfile()
    {
        TrackerConfigReader reader(QStringLiteral("/nonexistent/dir/cmdprofile.xml"));
        QVERIFY(!reader.hasError);
        QVERIFY(reader.errorText.isEmpty());
        QVERIFY(!reader.config);
    }

    // A well-formed profile whose root has another name gives no error and no tree.
    void otherRootIsIgnored()
    {
        const Loaded l = load("<config><simple_mode><page/></simple_mode></config>");
        QVERIFY(!l.hasError);
        QVERIFY(!l.config);
    }

    // A later mode (or sensors / export) element replaces the earlier one entirely.
    void laterElementReplacesEarlier_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("wizard") << QByteArray("<wizard_mode><page name='A'/></wizard_mode>"
                                              "<wizard_mode><page name='B'/><page name='C'/></wizard_mode>")
                                << "wizard B,C";
        QTest::newRow("simple") << QByteArray("<simple_mode><page name='A'/></simple_mode>"
                                              "<simple_mode><page name='B'/></simple_mode>")
                                << "simple B";
        // The second, empty expert_mode leaves a mode with no pages, so the result is "expert "
        // with nothing after it, not "expert -".
        QTest::newRow("expert") << QByteArray("<expert_mode><page name='A'/></expert_mode><expert_mode/>") << "expert ";
        // The later empty sensors element drops the earlier rawdata; an empty decodeData shows as
        // id 0.
        QTest::newRow("sensors") << QByteArray("<sensors><decode_data><rawdata id='1' schema='C|a'/></decode_data>"
                                               "</sensors><sensors/>")
                                 << "rawdata 0 rows 0";
        // Inside one sensors element a second decode_data replaces the first, leaving only id 2.
        QTest::newRow("decode_data") << QByteArray(
                                            "<sensors><decode_data><rawdata id='1' schema='C|a'/></decode_data>"
                                            "<decode_data><rawdata id='2' schema='C|b'/></decode_data></sensors>")
                                     << "rawdata 2 rows 0";
        // The second place_data replaces the two earlier rows with its single row.
        QTest::newRow("place_data") << QByteArray("<sensors><place_data><row/><row/></place_data>"
                                                  "<place_data><row><display field='x'/></row></place_data></sensors>")
                                    << "rawdata 0 rows 1";
        // The empty export_data that comes later leaves finalizeCommands null.
        QTest::newRow("export_data") << QByteArray("<export_data><finalize_commands><command command='+RESP:AAAA,1'/>"
                                                   "</finalize_commands></export_data><export_data/>")
                                     << "finalize none";
    }
    // Builds the same kind of string as expected, choosing the section by the prefix of expected,
    // then compares the whole string.
    void laterElementReplacesEarlier()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        const Loaded l = loadBody(body);
        QVERIFY(!l.hasError);
        const TrackerConfig* c = l.config.get();
        QString got;
        if (expected.startsWith(QLatin1String("wizard")))
            got = QStringLiteral("wizard ") + pageNames(c->wizard);
        else if (expected.startsWith(QLatin1String("simple")))
            got = QStringLiteral("simple ") + pageNames(c->simple);
        else if (expected.startsWith(QLatin1String("expert")))
            got = QStringLiteral("expert ") + pageNames(c->expert);
        else if (expected.startsWith(QLatin1String("rawdata")))
            got = QStringLiteral("rawdata %1 rows %2")
                      .arg(c->sensors->decodeData.isEmpty() ? 0 : c->sensors->decodeData.first()->id)
                      .arg(c->sensors->placeData.size());
        else
            got = QStringLiteral("finalize ") + (c->exportData->finalizeCommands ? "list" : "none");
        QCOMPARE(got, expected);
    }

    // Pages outside a mode element are read but belong to no mode; commands in finalize_commands of
    // export_data never land on a page.
    void whereCommandsAndPagesGo_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("simple");
        QTest::addColumn<int>("finalizeCount"); // -1: no list
        // Page X and its command are read but belong to no mode, so simple mode lists only S.
        QTest::newRow("page outside modes")
            << QByteArray("<page name='X'><command command='+AAAA'/></page><simple_mode><page name='S'/></simple_mode>")
            << "S" << -1;
        // A page inside export_data joins no mode, and an export_data without finalize_commands
        // has no list, so the result is "-" and -1.
        QTest::newRow("page inside export_data")
            << QByteArray("<export_data><page name='X'><command command='+AAAA'/></page></export_data>") << "-" << -1;
        // Commands inside export_data's finalize_commands go to that list, not to the open page S,
        // which keeps 0 items.
        QTest::newRow("finalize inside export_data, page current")
            << QByteArray("<simple_mode><page name='S'><export_data><finalize_commands>"
                          "<command command='+RESP:AAAA,1'/><command command='+RESP:BBBB,,2'/>"
                          "</finalize_commands></export_data></page></simple_mode>")
            << "S:0" << 2;
        // Without export_data the command is filed on page S as its one item, and the page T that
        // follows does not appear in the simple mode.
        QTest::newRow("finalize outside export_data files on the page, then the mode is lost")
            << QByteArray("<simple_mode><page name='S'><finalize_commands><command command='+AAAA'/>"
                          "</finalize_commands></page><page name='T'/></simple_mode>")
            << "S:1" << -1;
    }
    // The item count of the first page is appended only when the expected value asks for it with a
    // colon.
    void whereCommandsAndPagesGo()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, simple);
        QFETCH(int, finalizeCount);
        const Loaded l = loadBody(body);
        QVERIFY(!l.hasError);
        QString got = pageNames(l.config->simple);
        if (simple.contains(QLatin1Char(':')))
            got += QLatin1Char(':') + QString::number(l.config->simple->pages.first()->items.size());
        QCOMPARE(got, simple);
        QVERIFY(!l.config->wizard && !l.config->expert);
        const ExportData* e = l.config->exportData;
        // Gives -1 when there is no export data or no list, matching the "-1: no list" marker.
        QCOMPARE(e && e->finalizeCommands ? e->finalizeCommands->size() : -1, finalizeCount);
    }

    void finalizeCommandsKeepTheirOrderAndText()
    {
        const Loaded l = loadBody("<export_data><finalize_commands><command command='+RESP:AAAA,1' readtimeout='5'>"
                                  "<parameter/></command><command command='+RESP:BBBB,,2'/>"
                                  "</finalize_commands></export_data>");
        QVERIFY(l.config->hasExportData);
        // Dereferencing the list is safe here only because hasExportData was checked just before.
        const QList<ConfigCommand*>& list = *l.config->exportData->finalizeCommands;
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(0)->command, QStringLiteral("+RESP:AAAA,1"));
        QCOMPARE(list.at(1)->command, QStringLiteral("+RESP:BBBB,,2"));
        QCOMPARE(list.at(0)->kind, 2);
        // A finalize command is never placed on a page, so its parameter inherits no time-out.
        QCOMPARE(list.at(0)->parameters.first()->readtimeout, QString());
    }

    // The four fields of the probe are joined with '|', so an empty value shows as nothing between
    // the bars.
    void inheritance_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected"); // readtimeout|writetimeout|passwordmode|storedata of the probe
        // An unclosed start tag carrying all four values that can be inherited; each row closes it
        // where it needs to.
        const QByteArray cmd = "<command readtimeout='700' writetimeout='900' passwordmode='AdminX' storedata='true'>";
        QTest::newRow("parameter in command inherits all")
            << QByteArray("<page>" + cmd + "<parameter/></command></page>") << "700|900|AdminX|true";
        QTest::newRow("own values are kept")
            << QByteArray("<page>" + cmd +
                          "<parameter readtimeout='1' writetimeout='2' passwordmode='User' storedata='false'/>"
                          "</command></page>")
            << "1|2|User|false";
        // A parameter placed directly on the page after the command has closed takes none of the
        // command's values.
        QTest::newRow("bare parameter after the command inherits nothing")
            << QByteArray("<page>" + cmd + "</command><parameter/></page>") << "|||";
        // The second command carries none of the four values, so its parameter gets empty ones,
        // not those of the earlier command.
        QTest::newRow("a later command without time-outs passes none")
            << QByteArray("<page>" + cmd + "</command><command><parameter/></command></page>") << "|||";
    }
    // The probe is the page's last item if that is a parameter, otherwise the last parameter of
    // the command that is the last item.
    void inheritance()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        // The probe is the last parameter of the page.
        const Loaded l = loadBody("<simple_mode>" + body + "</simple_mode>");
        QVERIFY(!l.hasError);
        const ConfigItem* last = l.config->simple->pages.first()->items.last();
        const ConfigParameter* probe = last->kind == ConfigItem::ParameterKind
                                           ? static_cast<const ConfigParameter*>(last)
                                           : static_cast<const ConfigCommand*>(last)->parameters.last();
        QCOMPARE(QStringList({probe->readtimeout, probe->writetimeout, probe->passwordmode, probe->storedata})
                     .join(QLatin1Char('|')),
                 expected);
    }

    // The page keeps parameters and commands in one list in document order; a command's own
    // parameters count under the command, not the page, giving 3 items.
    void pageItemsMixKindsInDocumentOrder()
    {
        const Loaded l =
            loadBody("<expert_mode><page><parameter type='string'/><command command='+AAAA'>"
                     "<parameter/><parameter/></command><parameter type='splitter'/></page></expert_mode>");
        const ConfigPage* page = l.config->expert->pages.first();
        QCOMPARE(page->items.size(), 3);
        QVERIFY(parameterAt(page, 0));
        QVERIFY(commandAt(page, 1));
        QCOMPARE(commandAt(page, 1)->parameters.size(), 2);
        QCOMPARE(parameterAt(page, 2)->type, QStringLiteral("splitter"));
    }

    // The id rules: absent or the exact word "default" gives -1, while empty, non-numeric,
    // trailing text, out-of-range and hex values give 0. Decimal values across the whole int
    // range, down to -2147483648, are kept.
    void integerIds_data()
    {
        QTest::addColumn<QByteArray>("attribute");
        QTest::addColumn<int>("id");
        QTest::newRow("absent") << QByteArray("") << -1;
        QTest::newRow("default") << QByteArray("id='default'") << -1;
        QTest::newRow("Default is no keyword") << QByteArray("id='Default'") << 0;
        QTest::newRow("empty") << QByteArray("id=''") << 0;
        QTest::newRow("zero") << QByteArray("id='0'") << 0;
        QTest::newRow("minus one") << QByteArray("id='-1'") << -1;
        QTest::newRow("number") << QByteArray("id='42'") << 42;
        QTest::newRow("text") << QByteArray("id='abc'") << 0;
        QTest::newRow("trailing text") << QByteArray("id='12ab'") << 0;
        QTest::newRow("too large") << QByteArray("id='2147483648'") << 0;
        // Written as -2147483647 - 1 because 2147483648 on its own is not an int literal, so the
        // value is formed inside int.
        QTest::newRow("smallest") << QByteArray("id='-2147483648'") << int(-2147483647 - 1);
        QTest::newRow("hex is no number") << QByteArray("id='0x10'") << 0;
    }
    void integerIds()
    {
        QFETCH(QByteArray, attribute);
        QFETCH(int, id);
        // The same attribute goes on a page, a rawdata and a row, so one conversion rule must hold
        // for all three.
        const Loaded l =
            loadBody("<simple_mode><page " + attribute + "/></simple_mode><sensors><decode_data><rawdata " + attribute +
                     " schema='C|a'/></decode_data><place_data><row " + attribute + "/></place_data></sensors>");
        QCOMPARE(l.config->simple->pages.first()->id, id);
        QCOMPARE(l.config->sensors->decodeData.first()->id, id);
        QCOMPARE(l.config->sensors->placeData.first()->id, id);
    }

    // The values are copied as written, except that the XML entity in the page name is decoded.
    // The parameter inherits passwordmode, both time-outs and storedata from its command
    // ("Admin|10|20|s"), currentValue starts empty, the unknown attribute causes no error, and the
    // display has no valueLabel.
    void attributesAreCopiedAsWritten()
    {
        const Loaded l = loadBody(
            "<expert_mode><page id='3' name='P &amp; Q'><command command='+ABCD' description='d' polldata='false' "
            "exportdata='false' storedata='s' maxindex='8' pollprocessor='table' passwordmode='Admin' "
            "readtimeout='10' writetimeout='20' table_headers='A,B' table_width='5,6' unknown='u'>"
            "<parameter defaultvalue='dv' description='de' maxlen='3' maxvalue='9' minvalue='1' onchar_mask='oc' "
            "onleave_mask='ol' optional='op' read='+ABCD,p1' suffix='su' type='option' write='+ABCD,p1;+EFGH,p2' "
            "readonly='true'><option id='i' value='v' text='t'/></parameter></command>"
            "<picture name='a.png'><condition field='+ABCD,p1' from='1' to='2'/></picture></page></expert_mode>"
            "<sensors><place_data><row><display comment='c' display_as='float' field='f' multiplier='0.5' unit='V' "
            "valid_range_min='-1' valid_range_max='1'/></row></place_data></sensors>");
        QVERIFY(!l.hasError);
        const ConfigPage* page = l.config->expert->pages.first();
        QCOMPARE(page->id, 3);
        QCOMPARE(page->name, QStringLiteral("P & Q"));
        const ConfigCommand* c = commandAt(page, 0);
        QCOMPARE(QStringList({c->command, c->description, c->polldata, c->exportdata, c->storedata, c->maxindex,
                              c->pollprocessor, c->passwordmode, c->readtimeout, c->writetimeout, c->table_headers,
                              c->table_width})
                     .join(QLatin1Char('|')),
                 QStringLiteral("+ABCD|d|false|false|s|8|table|Admin|10|20|A,B|5,6"));
        const ConfigParameter* p = c->parameters.first();
        QCOMPARE(QStringList({p->defaultvalue, p->description, p->maxlen, p->maxvalue, p->minvalue, p->onchar_mask,
                              p->onleave_mask, p->optional, p->read, p->suffix, p->type, p->write, p->readonly,
                              p->passwordmode, p->readtimeout, p->writetimeout, p->storedata, p->currentValue})
                     .join(QLatin1Char('|')),
                 QStringLiteral("dv|de|3|9|1|oc|ol|op|+ABCD,p1|su|option|+ABCD,p1;+EFGH,p2|true|Admin|10|20|s|"));
        QCOMPARE(p->options.size(), 1);
        QCOMPARE(p->options.first()->id + p->options.first()->value + p->options.first()->text, QStringLiteral("ivt"));
        const PictureCondition* cond = page->pictures.first()->conditions.first();
        QCOMPARE(page->pictures.first()->name, QStringLiteral("a.png"));
        QCOMPARE(cond->field + '|' + cond->from + '|' + cond->to, QStringLiteral("+ABCD,p1|1|2"));
        const SensorDisplay* d = l.config->sensors->placeData.first()->displays.first();
        QCOMPARE(QStringList({d->comment, d->display_as, d->field, d->multiplier, d->unit, d->valid_range_min,
                              d->valid_range_max})
                     .join(QLatin1Char('|')),
                 QStringLiteral("c|float|f|0.5|V|-1|1"));
        QVERIFY(!d->valueLabel);
    }

    // The secret flag is optional: a profile without it reads as before. Each parameter knows its line.
    void secretFlagAndLineOfAParameter()
    {
        // Counting from 1: the root is on the first line, simple_mode on the second, page on the
        // third, and the two page parameters on the fourth and fifth. The command and its first
        // parameter share the sixth line, and its second parameter follows a newline on the
        // seventh.
        const Loaded l = load("<tracker_config_2>\n<simple_mode>\n<page name='p'>\n"
                              "<parameter type='string' write='+PSWD,p1' secret='true'/>\n"
                              "<parameter type='string' write='+ABCD,p1'/>\n"
                              "<command command='+PSWD'><parameter secret='false'/>\n<parameter/></command>\n"
                              "</page></simple_mode></tracker_config_2>");
        QVERIFY(!l.hasError);
        const ConfigPage* page = l.config->simple->pages.first();
        QCOMPARE(parameterAt(page, 0)->secret, QStringLiteral("true"));
        QCOMPARE(parameterAt(page, 0)->line, qint64(4));
        QCOMPARE(parameterAt(page, 1)->secret, QString());
        QCOMPARE(parameterAt(page, 1)->line, qint64(5));
        const ConfigCommand* c = commandAt(page, 2);
        QCOMPARE(c->parameters.at(0)->secret, QStringLiteral("false"));
        QCOMPARE(c->parameters.at(1)->secret, QString()); // not inherited from anything
        QCOMPARE(c->parameters.at(1)->line, qint64(7));
    }

    // displayOptions counts the options of the first display; pageParameterOptions counts the
    // options of the page's first parameter, or 0 when the page has no items.
    void optionsGoToParameterFirstThenDisplay_data()
    {
        QTest::addColumn<QByteArray>("rowContent");
        QTest::addColumn<int>("displayOptions");
        QTest::addColumn<int>("pageParameterOptions");
        // With no parameter open, both options go to the display, including the one whose id is
        // "default".
        QTest::newRow("option in display")
            << QByteArray("<display><option id='1'/><option id='default'/></display>") << 2 << 0;
        // The parameter was filed on the page that is still open; its option follows it.
        QTest::newRow("option in parameter in display")
            << QByteArray("<display><parameter><option id='1'/></parameter><option id='2'/></display>") << 1 << 1;
    }
    // The row sits in sensors inside a page that is still open, so a parameter in a display can
    // end up on that page.
    void optionsGoToParameterFirstThenDisplay()
    {
        QFETCH(QByteArray, rowContent);
        QFETCH(int, displayOptions);
        QFETCH(int, pageParameterOptions);
        const Loaded l = loadBody("<simple_mode><page><sensors><place_data><row>" + rowContent +
                                  "</row></place_data></sensors></page></simple_mode>");
        QVERIFY(!l.hasError);
        QCOMPARE(l.config->sensors->placeData.first()->displays.first()->options.size(), displayOptions);
        const ConfigPage* page = l.config->simple->pages.first();
        QCOMPARE(page->items.isEmpty() ? 0 : parameterAt(page, 0)->options.size(), pageParameterOptions);
    }

    // Elements without their container: nothing crashes, nothing is filed in a wrong place.
    void elementsWithoutContainerAreDropped_data()
    {
        QTest::addColumn<QByteArray>("body");
        // The rawdata comes before any sensors element, and the later empty sensors does not pick
        // it up.
        QTest::newRow("rawdata before sensors") << QByteArray("<rawdata id='1' schema='C|a'/><sensors/>");
        QTest::newRow("row before sensors") << QByteArray("<row><display field='a'><option id='1'/></display></row>"
                                                          "<sensors/>");
        QTest::newRow("decode_data before sensors") << QByteArray("<decode_data/><place_data/><sensors/>");
        QTest::newRow("display without row") << QByteArray("<sensors/><display field='a'><option id='1'/></display>");
        QTest::newRow("option with nowhere to go") << QByteArray("<option id='1'/><sensors/>");
        QTest::newRow("condition without picture") << QByteArray("<simple_mode><page><condition field='x'/></page>"
                                                                 "</simple_mode><sensors/>");
        // A picture read before any page is dropped, and so is its condition; the page that
        // follows stays empty.
        QTest::newRow("picture without page") << QByteArray("<picture name='a'><condition field='x'/></picture>"
                                                            "<simple_mode><page/></simple_mode><sensors/>");
        // A parameter inside simple_mode but before any page is not filed on the page that comes
        // later.
        QTest::newRow("bare parameter without page")
            << QByteArray("<simple_mode><parameter><option id='1'/></parameter><page/></simple_mode><sensors/>");
        // Here an empty finalize_commands comes first, and the command in the second list must not
        // reach the page.
        QTest::newRow("finalize command without export_data")
            << QByteArray("<sensors/><simple_mode><page><finalize_commands/><finalize_commands>"
                          "<command command='+AAAA'/></finalize_commands></page></simple_mode>");
    }
    void elementsWithoutContainerAreDropped()
    {
        QFETCH(QByteArray, body);
        const Loaded l = loadBody(body);
        QVERIFY(!l.hasError);
        QVERIFY(l.config->sensors);
        QVERIFY(l.config->sensors->decodeData.isEmpty());
        QVERIFY(l.config->sensors->placeData.isEmpty());
        // Only bodies with simple_mode create a page, and each of them has exactly one, so first()
        // is enough.
        if (l.config->simple) {
            const ConfigPage* page = l.config->simple->pages.first();
            QVERIFY(page->items.isEmpty());
            QVERIFY(page->pictures.isEmpty());
        }
    }

    // Unknown wrappers are passed through at any level; an empty tracker_config_2 nested inside
    // the root causes no error either.
    void unknownElementsAreTransparent()
    {
        const Loaded l = loadBody("<group><simple_mode><wrapper><page name='A'><box><parameter/></box></page>"
                                  "</wrapper></simple_mode></group><tracker_config_2/>");
        QVERIFY(!l.hasError);
        QCOMPARE(pageNames(l.config->simple), QStringLiteral("A"));
        QCOMPARE(l.config->simple->pages.first()->items.size(), 1);
    }

    // Simple_Mode does not match simple_mode, so no simple mode is built and no page is filed
    // there.
    void elementNamesAreCaseSensitive()
    {
        const Loaded l = loadBody("<Simple_Mode><page/></Simple_Mode>");
        QVERIFY(!l.config->simple);
    }

    void errorGivesLineColumnAndKeepsWhatWasBuilt()
    {
        // The root, simple_mode and page A fill the first three lines, and eight comments fill
        // lines four to eleven, so page B and the wrong end tag fall on the twelfth.
        QByteArray xml = "<tracker_config_2>\n<simple_mode>\n<page name='A'/>\n";
        for (int i = 4; i < 12; ++i)
            xml += "<!-- line -->\n";
        xml += "    <page name='B'></simple_mode>\n"; // line 12: mismatched end tag
        const Loaded l = load(xml);
        QVERIFY(l.hasError);
        QVERIFY2(QRegularExpression(QStringLiteral("^\\[12:\\d+\\] \\S")).match(l.errorText).hasMatch(),
                 qPrintable(l.errorText));

        // The column is the parser's own, at the error.
        QXmlStreamReader bare(xml);
        while (!bare.atEnd() && !bare.hasError())
            bare.readNext();
        QCOMPARE(l.errorText,
                 QStringLiteral("[%1:%2] %3").arg(bare.lineNumber()).arg(bare.columnNumber()).arg(bare.errorString()));
        // The tree built before the error is kept, including page B, whose start tag was read
        // before the mismatch.
        QVERIFY(l.config);
        QCOMPARE(pageNames(l.config->simple), QStringLiteral("A,B"));
    }

    // 'CS|a' and 'CS' give errors and 'C|a' does not. Each invalid schema is reported once, with
    // the id as read (5, and -1 when the id is absent), and all three rawdata elements stay in the
    // tree.
    void invalidSchemaIsReportedOnceAndKept()
    {
        const Loaded l = loadBody("<sensors><decode_data><rawdata id='5' schema='CS|a'/><rawdata id='6' schema='C|a'/>"
                                  "<rawdata schema='CS'/></decode_data></sensors>");
        QVERIFY(!l.hasError);
        QCOMPARE(schemaErrors, QStringList({QStringLiteral("Ошибка в теге 'schema' rawdata id='5'"),
                                            QStringLiteral("Ошибка в теге 'schema' rawdata id='-1'")}));
        QCOMPARE(l.config->sensors->decodeData.size(), 3);
    }
};

// Generates main() with a QCoreApplication; the .moc include follows because the Q_OBJECT class
// lives in this file.
QTEST_GUILESS_MAIN(TestProfileReader)
#include "tst_profilereader.moc"
