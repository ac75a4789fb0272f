// velmora-cli's pure parts: the command line and its password sources, parameter names and value checks,
// and the batch report's CSV.
#include "tools/cli/clibatch.h"
#include "tools/cli/cliconfig.h"
#include "tools/cli/clifields.h"

#include "profile/trackerconfig.h"
#include "profile/trackerconfigreader.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Tests the tool's parts that need no tracker: the command line and where its password comes from,
// name and value checks against the profile's fields, the argument list a batch hands each
// tracker, and the report's CSV.
class TestCliParts : public QObject
{
    Q_OBJECT

    std::unique_ptr<TrackerConfig> profile;
    // Built once in initTestCase from the profile and used by every row of namesAndValues.
    QVector<cli::Field> fields;

private slots:
    void initTestCase()
    {
        // The profile is read from the test executable's own directory, so cmdprofile.xml must sit
        // beside it.
        TrackerConfigReader reader(QCoreApplication::applicationDirPath() + QStringLiteral("/cmdprofile.xml"));
        QVERIFY(!reader.hasError);
        // The unique_ptr takes the config, and the test case holds it until the end.
        profile = reader.takeConfig();
        QVERIFY(profile);
        fields = cli::profileFieldList(*profile);
    }

    // The rows rank the sources: an option beats VELMORA_PASSWORD in the environment, which beats
    // the settings file's PasswordDevice, and with none of them the parsed password is the one in
    // the default row.
    void passwordSources_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("expected");
        QTest::newRow("default") << QStringList() << QString() << QString() << "7395";
        QTest::newRow("settings") << QStringList() << QString() << "1111"
                                  << "1111";
        QTest::newRow("environment over settings") << QStringList() << "2222"
                                                   << "1111"
                                                   << "2222";
        QTest::newRow("option over both") << QStringList{"--password", "3333"} << "2222"
                                          << "1111"
                                          << "3333";
    }
    void passwordSources()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, environment);
        QFETCH(QString, settings);
        QFETCH(QString, expected);
        QTemporaryDir tmp;
        const QString ini = tmp.filePath(QStringLiteral("s.ini"));
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Without a settings value the file is still created but stays empty, so the default row
        // also parses a settings file.
        if (!settings.isEmpty())
            file.write(("[PASSW]\nPasswordDevice=" + settings + "\n").toUtf8());
        file.close();
        QProcessEnvironment env;
        if (!environment.isEmpty())
            env.insert(QStringLiteral("VELMORA_PASSWORD"), environment);
        // The options follow the command "info", so options after the command are accepted too.
        const cli::ParseResult parsed =
            cli::parseCommandLine(QStringList{"--serial", "/dev/x", "--settings", ini, "info"} + options, env);
        QVERIFY2(parsed.ok, qPrintable(parsed.error));
        QCOMPARE(parsed.config.session.devicePassword, expected);
        // The session and the link settings must carry the same password.
        QCOMPARE(parsed.config.linkSettings.devicePassword, expected); // the links' closing command
    }

    // The serial after --hid is taken only when a value is there: the command name and a following
    // option are not swallowed as the serial.
    void hidSerialIsOptional_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("command");
        QTest::newRow("none") << QStringList{"--hid", "info"} << QString() << "info";
        QTest::newRow("given") << QStringList{"--hid", "ABC1", "info"} << "ABC1"
                               << "info";
        QTest::newRow("inline") << QStringList{"--hid=ABC1", "read"} << "ABC1"
                                << "read";
        QTest::newRow("before an option") << QStringList{"--hid", "--json", "info"} << QString() << "info";
    }
    void hidSerialIsOptional()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, serial);
        QFETCH(QString, command);
        const cli::ParseResult parsed = cli::parseCommandLine(arguments, QProcessEnvironment());
        QVERIFY2(parsed.ok, qPrintable(parsed.error));
        QCOMPARE(parsed.config.link, LinkKind::Hid);
        QCOMPARE(parsed.config.linkSettings.hidSerialNumber, serial);
        QCOMPARE(parsed.config.command, command);
    }

    void namesAndValues_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");   // empty: the name is refused
        QTest::addColumn<QString>("value"); // empty: the value is refused
        // The key takes the form "+CMD,pN", where N is the number after the dot, so TINT.1 maps to
        // "+TINT,p1".
        QTest::newRow("field") << "TINT.1"
                               << "45"
                               << "+TINT,p1"
                               << "45";
        // The plus sign and the letter case of a name are ignored: "+tint.2" finds "+TINT,p2".
        QTest::newRow("plus and lower case") << "+tint.2"
                                             << "60"
                                             << "+TINT,p2"
                                             << "60";
        // A field's description in the profile names it as well as its command name does.
        QTest::newRow("description") << "Смещение от UTC"
                                     << "-5"
                                     << "+TZON,p1"
                                     << "-5";
        QTest::newRow("simple-mode description") << "Интервал на стоянке"
                                                 << "900"
                                                 << "+TINT,p2"
                                                 << "900";
        // These values lie outside the limits the profile sets for the field, so the field is
        // found but the value is refused.
        QTest::newRow("below minimum") << "TINT.1"
                                       << "4"
                                       << "+TINT,p1"
                                       << "";
        QTest::newRow("above maximum") << "TZON.1"
                                       << "15"
                                       << "+TZON,p1"
                                       << "";
        // A trailing letter makes the value refused, even though "4" alone parses.
        QTest::newRow("no number") << "TINT.1"
                                   << "4x"
                                   << "+TINT,p1"
                                   << "";
        QTest::newRow("option by value") << "ROAM.1"
                                         << "1"
                                         << "+ROAM,p1"
                                         << "1";
        // An option field takes either a listed value or its caption, and checkValue turns the
        // caption into the listed value "1".
        QTest::newRow("option by caption") << "ROAM.1"
                                           << "разрешена"
                                           << "+ROAM,p1"
                                           << "1";
        QTest::newRow("option not listed") << "ROAM.1"
                                           << "7"
                                           << "+ROAM,p1"
                                           << "";
        // 33 characters are longer than the profile allows for APNS.1.
        QTest::newRow("text too long") << "APNS.1" << QString(33, 'a') << "+APNS,p1"
                                       << "";
        // A comma is refused, since the tracker's commands separate their parameters with commas.
        QTest::newRow("text with comma") << "APNS.1"
                                         << "a,b"
                                         << "+APNS,p1"
                                         << "";
        QTest::newRow("read-only") << "TVER.1"
                                   << "2"
                                   << "+TVER,p1"
                                   << "";
        QTest::newRow("unknown") << "ZZZZ.1"
                                 << "1"
                                 << ""
                                 << "";
        // A description matching more than one field is refused like an unknown name.
        QTest::newRow("ambiguous description") << "Протокол"
                                               << "0"
                                               << ""
                                               << "";
    }
    void namesAndValues()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, key);
        QFETCH(QString, value);
        cli::Field field;
        QString error;
        const bool found = cli::findField(fields, name, &field, &error);
        QCOMPARE(found, !key.isEmpty());
        if (!found)
            return;
        QCOMPARE(field.key, key);
        QString checked;
        // checkValue's result must match whether a value is expected. On a refusal the error must
        // begin with the field's name, for example "TINT.1".
        QCOMPARE(cli::checkValue(field, text, &checked, &error), !value.isEmpty());
        if (!value.isEmpty())
            QCOMPARE(checked, value);
        else
            QVERIFY(error.startsWith(field.name));
    }

    // A batch hands each tracker's process its command line without the batch's own options and without
    // any password (those go by the environment, out of the process list).
    void trackerProcessGetsNoPasswordOnItsCommandLine()
    {
        // Mixes the batch's own options (ids, jobs, report, json, tracker id), both passwords and
        // the inline form "--socket-password=sp" with the link and the per-tracker command.
        const QStringList batch{"batch",
                                "--relay",
                                "h:1",
                                "--socket-password=sp",
                                "--ids",
                                "ids.txt",
                                "--jobs",
                                "4",
                                "--report",
                                "r.csv",
                                "--password",
                                "dp",
                                "--master-password",
                                "mp",
                                "--json",
                                "--tracker-id",
                                "9",
                                "set",
                                "TINT.1=5",
                                "--store"};
        // Only the relay address and the command with its own options are left.
        QCOMPARE(cli::trackerArguments(batch), (QStringList{"--relay", "h:1", "set", "TINT.1=5", "--store"}));
    }

    void reportRowsSurviveTheirOwnFile()
    {
        // The fields, in order, are tracker, result, exit code, changes and message. The changes
        // hold commas and quotes, and the message holds a newline.
        const cli::ReportRow row{"860000001", "refused", 1, "TINT.1: 30 -> 77; APNS.1: a -> \"b\"",
                                 "AT+TINT=****,77, -> +RESP:TINT,ERROR,ERROR_PASSWORD\nsecond line"};
        // reportLine and splitCsvLine must round-trip, so quoting keeps commas and quotes inside
        // one cell.
        const QStringList cells = cli::splitCsvLine(cli::reportLine(row));
        QCOMPARE(cells.size(), 5);
        QCOMPARE(cells.at(0), row.tracker);
        QCOMPARE(cells.at(2), QStringLiteral("1"));
        QCOMPARE(cells.at(3), row.changed);
        // The newline becomes "; ", so every row stays on one line of the report, as the batch
        // test's line count needs.
        QCOMPARE(cells.at(4), QStringLiteral("AT+TINT=****,77, -> +RESP:TINT,ERROR,ERROR_PASSWORD; second line"));
    }
};

QTEST_GUILESS_MAIN(TestCliParts)
#include "tst_cliparts.moc"
