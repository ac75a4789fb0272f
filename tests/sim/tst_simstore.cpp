// The simulator's store built from the sample profile, its state file, its sensor readings and the
// velmora-trackersim program itself.

#include "simrig.h"

#include "profile/sensorschema.h"
#include "profile/trackerconfigreader.h"
#include "tools/trackersim/devicemodel.h"

#include <QBuffer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace simtest;

namespace
{

// Builds the path from VELMORA_SOURCE_DIR by adjacent string-literal concatenation, so the macro
// must expand to a string literal; every test that reads the sample profile goes through here.
QString sampleProfile()
{
    return QStringLiteral(VELMORA_SOURCE_DIR "/resources/profiles/cmdprofile.xml");
}

} // namespace

class SimStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void sampleProfileGivesEveryCommandItsDefaults_data();
    void sampleProfileGivesEveryCommandItsDefaults();
    void sampleProfileTables();
    void standAloneParametersNameTheirCommands();
    void readsTheNestingAsWritten_data();
    void readsTheNestingAsWritten();
    void agreesWithTheConfiguratorOnTheSampleProfile();
    void missingProfileIsAnError();
    void stateFileKeepsSavedStoreOnly();
    void sampleSensorReadingsLieInTheirDisplayRanges();
    void passwordsAreMaskedForTheTrace_data();
    void passwordsAreMaskedForTheTrace();
    void programServesTheRelayUntilTerminated();
};

// Each row names a command, the default fields expected for it and whether it needs the admin
// password; "+FRST" expects no fields at all, which changes the shape of the expected reply below.
void SimStoreTest::sampleProfileGivesEveryCommandItsDefaults_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<bool>("admin");
    QTest::newRow("command element") << "+SRVA" << QStringList{"0", "", "20300"} << false;
    QTest::newRow("second command element") << "+SRVB" << QStringList{"0", "", "20300"} << false;
    QTest::newRow("admin command") << "+PSWD" << QStringList{""} << true;
    QTest::newRow("command without parameters") << "+FRST" << QStringList{} << true;
    QTest::newRow("finalize command") << "+LEDB" << QStringList{"2", "", "3"} << false;
}

// Besides the per-row defaults, every row also checks that the profile yields three sensor layouts
// and that the device lists no command twice.
void SimStoreTest::sampleProfileGivesEveryCommandItsDefaults()
{
    QFETCH(QString, command);
    QFETCH(QStringList, fields);
    QFETCH(bool, admin);
    trackersim::DeviceModel model;
    QString error;
    QVERIFY2(trackersim::loadDeviceModel(sampleProfile(), &model, &error), qPrintable(error));
    const trackersim::CommandSpec* spec = model.find(command);
    QVERIFY(spec);
    QCOMPARE(spec->defaults, fields);
    QCOMPARE(spec->admin, admin);
    QCOMPARE(model.sensorLayouts.size(), 3);
    trackersim::TrackerDevice device(model);
    const QStringList names = device.commandNames();
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), names.size()); // each command once

    // The reply name drops the leading '+'. With fields, "+SRVA" and {"0","","20300"} give
    // "+RESP:SRVA,0,,20300"; with none, "+FRST" gives "+RESP:FRST,OK".
    const QString name4 = command.mid(1);
    const QByteArray expected =
        fields.isEmpty() ? "+RESP:" + name4.toLatin1() + ",OK" : ("+RESP:" + name4 + "," + fields.join(',')).toUtf8();
    // Only the last reply line is compared, so table rows sent before the answer, as in the GEOF
    // test, do not disturb it.
    QCOMPARE(device.handle("AT" + command + "=?", trackersim::Transport::Hid).lines.last(), expected);
}

void SimStoreTest::sampleProfileTables()
{
    trackersim::DeviceModel model;
    QVERIFY(trackersim::loadDeviceModel(sampleProfile(), &model, nullptr));
    trackersim::TrackerDevice device(model);
    const trackersim::Reply reply = device.handle("AT+GEOF=?", trackersim::Transport::Serial);
    // Sixteen table rows come first and the answer comes last. Row prefixes count from #00 while
    // the row's first field counts from 1, so the sixteenth row, at index 15, is "#15" carrying
    // field 16.
    QCOMPARE(reply.lines.size(), 17); // maxindex rows, then the answer
    QCOMPARE(reply.lines.first(), QByteArray("#00+RESP:GEOF,1,1.1,1.2,1.3"));
    QVERIFY(reply.lines.at(15).startsWith("#15+RESP:GEOF,16,"));
    QCOMPARE(reply.lines.last(), QByteArray("+RESP:GEOF,1,,,500"));
}

void SimStoreTest::standAloneParametersNameTheirCommands()
{
    // The parameters stand outside any command element and name their commands as "+NAME,pN" in
    // read and write. The first puts 7 in slot 2 of +XYZW and slot 1 of +QRST, giving {"","7"} and
    // {"7","",""}. The second names only +QRST slot 3, with no default, and its passwordmode makes
    // +QRST an admin command.
    QByteArray xml("<tracker_config_2><simple_mode><page name='p'>"
                   "<parameter read='+XYZW,p2' write='+XYZW,p2;+QRST,p1' defaultvalue='7'/>"
                   "<parameter read='none' write='+QRST,p3' passwordmode='Admin'/>"
                   "</page></simple_mode></tracker_config_2>");
    QBuffer buffer(&xml);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    trackersim::DeviceModel model;
    QVERIFY(trackersim::readDeviceModel(buffer, &model, nullptr));
    QVERIFY(model.find("+XYZW") && model.find("+QRST"));
    QCOMPARE(model.find("+XYZW")->defaults, QStringList({"", "7"}));
    QCOMPARE(model.find("+QRST")->defaults, QStringList({"7", "", ""}));
    QVERIFY(model.find("+QRST")->admin);
    QVERIFY(!model.find("+XYZW")->admin);
}

// The device reads its profile by the elements' nesting, on its own: what lies outside its place is no
// part of the device, and a broken document is no device at all.
void SimStoreTest::readsTheNestingAsWritten_data()
{
    QTest::addColumn<QByteArray>("xml");
    // The value is compared against each command rendered as name, '=', and its defaults joined by
    // ','. Commands are joined by ';' in model order.
    QTest::addColumn<QString>("commands"); // name=defaults;... in model order, or "error"
    QTest::newRow("fields in parameter order")
        << QByteArray("<tracker_config_2><expert_mode><page><command command='+ABCD'>"
                      "<parameter defaultvalue='1'/><parameter/><parameter defaultvalue='3'/>"
                      "</command></page></expert_mode></tracker_config_2>")
        << "+ABCD=1,,3";
    // Expert gives {"e1",""} and simple gives {"s1","s2"}. Expert wins where it has a value and
    // simple fills the empty slot, giving "e1,s2".
    QTest::newRow("expert defaults win, simple fills gaps")
        << QByteArray("<tracker_config_2><simple_mode><page><command command='+ABCD'><parameter defaultvalue='s1'/>"
                      "<parameter defaultvalue='s2'/></command></page></simple_mode>"
                      "<expert_mode><page><command command='+ABCD'><parameter defaultvalue='e1'/><parameter/>"
                      "</command></page></expert_mode></tracker_config_2>")
        << "+ABCD=e1,s2";
    // Only the later expert_mode survives, so +OLDC is absent and +NEWC, which has no parameters,
    // renders with nothing after '='.
    QTest::newRow("a second mode element replaces the first")
        << QByteArray("<tracker_config_2><expert_mode><page><command command='+OLDC'/></page></expert_mode>"
                      "<expert_mode><page><command command='+NEWC'/></page></expert_mode></tracker_config_2>")
        << "+NEWC=";
    QTest::newRow("page outside a mode is no part of the device")
        << QByteArray("<tracker_config_2><page><command command='+LOST'/></page>"
                      "<expert_mode><page><command command='+KEPT'/></page></expert_mode></tracker_config_2>")
        << "+KEPT=";
    // A finalize line for a command already known leaves its default 1 in place, while +NETR,
    // known only from finalize, gets its fields 1 and 2 from the "+RESP:" text.
    QTest::newRow("finalize command adds a command with its fields")
        << QByteArray("<tracker_config_2><expert_mode><page><command command='+ABCD'><parameter defaultvalue='1'/>"
                      "</command></page></expert_mode><export_data><finalize_commands>"
                      "<command command='+RESP:ABCD,9'/><command command='+RESP:NETR,1,2'/>"
                      "</finalize_commands></export_data></tracker_config_2>")
        << "+ABCD=1;+NETR=1,2";
    // The loose parameter's "p3" puts 3 in the third slot of the +ABCD already read, leaving the
    // second slot empty.
    QTest::newRow("parameter after its command ended stands alone")
        << QByteArray("<tracker_config_2><expert_mode><page><command command='+ABCD'><parameter defaultvalue='1'/>"
                      "</command><parameter read='+ABCD,p3' defaultvalue='3'/></page></expert_mode>"
                      "</tracker_config_2>")
        << "+ABCD=1,,3";
    QTest::newRow("another root") << QByteArray("<tracker_config_1><expert_mode/></tracker_config_1>") << "error";
    QTest::newRow("malformed") << QByteArray("<tracker_config_2><expert_mode></tracker_config_2>") << "error";
}

void SimStoreTest::readsTheNestingAsWritten()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, commands);
    QBuffer buffer(&xml);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    trackersim::DeviceModel model;
    QString error;
    const bool ok = trackersim::readDeviceModel(buffer, &model, &error);
    // Success is required exactly when the row does not say "error". A failure must also come with
    // a non-empty message.
    QCOMPARE(ok, commands != "error");
    if (!ok) {
        QVERIFY(!error.isEmpty());
        return;
    }
    QStringList got;
    for (const trackersim::CommandSpec& c : model.commands)
        got << c.name + "=" + c.defaults.join(',');
    QCOMPARE(got.join(';'), commands);
}

// Two readings written apart agree on the sample profile: every command element the configurator
// shows in expert mode exists in the device with one field per parameter.
void SimStoreTest::agreesWithTheConfiguratorOnTheSampleProfile()
{
    // The profile is read twice, once by the configurator's reader and once by the simulator's
    // loader, and the results are cross-checked.
    TrackerConfigReader reader(sampleProfile());
    std::unique_ptr<TrackerConfig> config = reader.takeConfig();
    QVERIFY(config && config->expert && config->sensors);
    trackersim::DeviceModel model;
    QVERIFY(trackersim::loadDeviceModel(sampleProfile(), &model, nullptr));
    int checked = 0;
    for (const ConfigPage* page : config->expert->pages) {
        for (const ConfigItem* item : page->items) {
            if (item->kind != ConfigItem::CommandKind)
                continue;
            const auto* command = static_cast<const ConfigCommand*>(item);
            const trackersim::CommandSpec* spec = model.find(command->command);
            QVERIFY2(spec, qPrintable(command->command));
            // The device may hold more fields than the configurator lists parameters, but never
            // fewer.
            QVERIFY2(spec->defaults.size() >= command->parameters.size(), qPrintable(command->command));
            for (int k = 0; k < command->parameters.size(); ++k) {
                const QString d = command->parameters.at(k)->defaultvalue;
                // Only parameters that carry a default in the configurator are compared; empty
                // ones leave the device's value unchecked.
                if (!d.isEmpty())
                    QCOMPARE(spec->defaults.at(k), d);
            }
            ++checked;
        }
    }
    // Guards against a profile that yields almost no expert commands, which would let the loop
    // pass without checking anything.
    QVERIFY(checked > 5);
    // Sensor layouts must match the configurator's decode entries one to one, by position, id and
    // schema.
    QCOMPARE(model.sensorLayouts.size(), config->sensors->decodeData.size());
    for (int i = 0; i < model.sensorLayouts.size(); ++i) {
        QCOMPARE(model.sensorLayouts.at(i).id, config->sensors->decodeData.at(i)->id);
        QCOMPARE(model.sensorLayouts.at(i).schema, config->sensors->decodeData.at(i)->schema);
    }
}

void SimStoreTest::missingProfileIsAnError()
{
    trackersim::DeviceModel model;
    QString error;
    QVERIFY(!trackersim::loadDeviceModel("/nonexistent/cmdprofile.xml", &model, &error));
    // The error text must name the path that could not be read.
    QVERIFY(error.contains("/nonexistent/cmdprofile.xml"));
}

void SimStoreTest::stateFileKeepsSavedStoreOnly()
{
    QTemporaryDir dir;
    const QString state = dir.filePath("tracker.state");
    {
        Rig rig("relay");
        QVERIFY(rig.ok);
        rig.device.setStateFile(state);
        rig.client->send("AT+ABCD=1111,saved,");
        // Only the first field is written, and the reply still shows "two" and "3" for the other
        // two.
        QCOMPARE(rig.client->readLine(), QByteArray("+RESP:ABCD,saved,two,3"));
        // Writing a value alone creates no state file; only SAVE does.
        QVERIFY(!QFile::exists(state));
        rig.client->send("AT+SAVE=1111");
        QCOMPARE(rig.client->readLine(), QByteArray("+RESP:SAVE,OK"));
        QCOMPARE(rig.device.saveCount(), 1);
        // This change comes after the save, so it must not show up after the restart.
        rig.client->send("AT+ABCD=1111,unsaved,");
        QCOMPARE(rig.client->readLine(), QByteArray("+RESP:ABCD,unsaved,two,3"));
    }
    trackersim::TrackerDevice restarted(testModel());
    restarted.setStateFile(state);
    QString error;
    QVERIFY2(restarted.loadState(&error), qPrintable(error));
    // The restarted device sees the saved value, not the later unsaved one.
    QCOMPARE(restarted.fields("+ABCD"), QStringList({"saved", "two", "3"}));
    QCOMPARE(restarted.fields("+ADMN"), QStringList({"x"}));

    // A save that cannot be written is reported, not answered with OK.
    trackersim::TrackerDevice broken(testModel());
    // The state file's directory does not exist, so the write fails and the reply carries
    // ERROR,STORAGE instead of OK.
    broken.setStateFile(dir.filePath("missing-dir/tracker.state"));
    QCOMPARE(broken.handle("AT+SAVE=7395", trackersim::Transport::Relay).lines,
             QList<QByteArray>{"+RESP:SAVE,ERROR,STORAGE"});
}

// Decoded the way the configurator decodes them, the simulated readings stay inside the ranges the
// sample profile gives for its displays, and they change from block to block.
void SimStoreTest::sampleSensorReadingsLieInTheirDisplayRanges()
{
    TrackerConfigReader reader(sampleProfile());
    std::unique_ptr<TrackerConfig> config = reader.takeConfig();
    QVERIFY(config && config->sensors);
    trackersim::DeviceModel model;
    QVERIFY(trackersim::loadDeviceModel(sampleProfile(), &model, nullptr));
    trackersim::TrackerDevice device(model);
    QMap<QString, QSet<double>> values;
    // Runs 300 ticks so that readings which drift over time get a chance to leave their ranges and
    // to take many values.
    for (int tick = 0; tick < 300; ++tick) {
        const QList<QByteArray> blocks = device.nextSensorBlocks();
        // Each tick yields one block per decode entry of the profile.
        QCOMPARE(blocks.size(), config->sensors->decodeData.size());
        for (const QByteArray& block : blocks) {
            const RawDataFormat* format = findRawDataFormat(config->sensors, block);
            QVERIFY(format);
            // The count starts at 1 for the block's leading byte, which decodeSensorBlock skips
            // through mid(1); the rest must be exactly the sum of the schema's type sizes.
            int size = 1;
            for (const QString& token : splitSchemaTypes(schemaTypePart(format->schema)))
                size += schemaTypeSize(token);
            QCOMPARE(block.size(), size);
            for (const SchemaField& field : decodeSensorBlock(format->schema, block.mid(1))) {
                for (const SensorRow* row : config->sensors->placeData) {
                    for (const SensorDisplay* d : row->displays) {
                        if (d->field != field.name)
                            continue;
                        const std::optional<double> raw = schemaFieldValue(field);
                        if (!raw)
                            continue;
                        // An empty multiplier counts as 1. A raw 250 with multiplier "0.1" is
                        // checked as 25 against the display's bounds.
                        const double v = *raw * (d->multiplier.isEmpty() ? 1.0 : d->multiplier.toDouble());
                        values[field.name].insert(v);
                        // An empty bound means no limit on that side.
                        if (!d->valid_range_min.isEmpty())
                            QVERIFY2(v >= d->valid_range_min.toDouble(), qPrintable(field.name));
                        if (!d->valid_range_max.isEmpty())
                            QVERIFY2(v <= d->valid_range_max.toDouble(), qPrintable(field.name));
                    }
                }
            }
        }
    }
    // These four fields must take more than ten distinct values over the 300 ticks. Other fields
    // may stay constant.
    for (const char* changing : {"uptime", "latitude", "battery", "board_temp"})
        QVERIFY2(values.value(changing).size() > 10, changing);
}

void SimStoreTest::passwordsAreMaskedForTheTrace_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("masked");
    // A read carries no password, so it passes unchanged. A write or SAVE has its first field
    // after '=' replaced by stars. A bare line without "AT" stays as it is.
    QTest::newRow("read") << "AT+ABCD=?"
                          << "AT+ABCD=?";
    QTest::newRow("write") << "AT+ABCD=7395,1,2,"
                           << "AT+ABCD=****,1,2,";
    QTest::newRow("save") << "AT+SAVE=7395"
                          << "AT+SAVE=****";
    QTest::newRow("init code") << "5184072"
                               << "5184072";
}

void SimStoreTest::passwordsAreMaskedForTheTrace()
{
    QFETCH(QString, command);
    QFETCH(QString, masked);
    QCOMPARE(trackersim::TrackerDevice::maskPassword(command), masked);
}

void SimStoreTest::programServesTheRelayUntilTerminated()
{
    QTemporaryDir dir;
    QProcess program;
    // The program is expected next to the test binary. "--tcp 0" leaves the port choice to the
    // program, which reports it on standard output.
    program.setProgram(QCoreApplication::applicationDirPath() + "/velmora-trackersim");
    program.setArguments({"--profile", sampleProfile(), "--tcp", "0", "--tracker-id", "42", "--socket-password", "pw",
                          "--password", "1234", "--state", dir.filePath("state"), "--fault", "garbage:1:TZON",
                          "--verbose"});
    program.start();
    QVERIFY(program.waitForStarted());
    quint16 port = 0;
    QByteArray output;
    while (!port && program.waitForReadyRead(waitMs)) {
        output += program.readAllStandardOutput();
        const QRegularExpressionMatch m = QRegularExpression("tcp 127\\.0\\.0\\.1:(\\d+)").match(output);
        if (m.hasMatch())
            port = quint16(m.captured(1).toUInt());
    }
    QVERIFY2(port, output.constData());
    RelayClient client(port, "42", "pw");
    client.send("AT+TZON=1234,5,");
    // The --fault option applies only to the first +TZON. The same command sent again gets the
    // normal answer.
    QVERIFY(!client.readLine().startsWith("+RESP:")); // the fault from the command line
    client.send("AT+TZON=1234,5,");
    QCOMPARE(client.readLine(), QByteArray("+RESP:TZON,5"));
    client.send("AT+SAVE=1234");
    QCOMPARE(client.readLine(), QByteArray("+RESP:SAVE,OK"));
    // Terminating must end the program with exit code 0, not as a crash, and it must flush the
    // rest of its verbose trace.
    program.terminate();
    QVERIFY(program.waitForFinished(waitMs));
    QCOMPARE(program.exitCode(), 0);
    output += program.readAllStandardOutput();
    // The trace logs commands with the password masked, and the password 1234 appears nowhere in
    // the output.
    QVERIFY2(output.contains("AT+TZON=****,5,"), output.constData());
    QVERIFY(!output.contains("1234"));
    QFile state(dir.filePath("state"));
    QVERIFY(state.open(QIODevice::ReadOnly));
    // The state file written by SAVE holds the command's reply line.
    QVERIFY(state.readAll().contains("+RESP:TZON,5\n"));
}

QTEST_GUILESS_MAIN(SimStoreTest)
#include "tst_simstore.moc"
