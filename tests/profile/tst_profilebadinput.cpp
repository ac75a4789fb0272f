// A profile is outside input: whatever the bytes, the reader returns (error or partial tree) and
// the tree it leaves is freed completely (run under AddressSanitizer for the leak half).
#include "profile/sensorschema.h"
#include "profile/trackerconfigreader.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace
{

// Reads the sample profile from the path built in as VELMORA_SAMPLE_PROFILE, or returns an empty
// array when it cannot be opened; badBytes_data checks for that empty result so the rows cut from
// the sample never quietly become empty input.
QByteArray sampleProfile()
{
    QFile f(QStringLiteral(VELMORA_SAMPLE_PROFILE));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Puts depth copies of open inside a tracker_config_2 root, and when closed is set appends depth
// copies of close plus the root end tag. For example, "<x>", "</x>", 2, true gives
// "<tracker_config_2><x><x></x></x></tracker_config_2>"; with closed false the input simply stops
// with every element still open.
QByteArray nested(const QByteArray& open, const QByteArray& close, int depth, bool closed)
{
    QByteArray xml = "<tracker_config_2>" + open.repeated(depth);
    if (closed)
        xml += close.repeated(depth) + "</tracker_config_2>";
    return xml;
}

// Drops only QtDebugMsg; info, warning, critical and fatal messages still reach stderr, one per
// line, so real failures stay visible while per-element debug chatter is hidden.
void quietDebug(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg)
        fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

// Feeds hostile byte strings, odd paths and unusable devices to TrackerConfigReader, and checks
// that each one ends in the expected error-or-config outcome. The returned tree is held in a
// unique_ptr so that it is freed when each test function ends.
class TestProfileBadInput : public QObject
{
    Q_OBJECT

    QtMessageHandler previousHandler = nullptr;

private slots:
    void initTestCase()
    {
        // Thousands of unknown-element lines would drown the log.
        previousHandler = qInstallMessageHandler(quietDebug);
        // A no-op reporter silences schema errors for the whole run; cleanupTestCase resets it to
        // an empty function.
        setSchemaErrorReporter([](const QString&) {});
    }
    void cleanupTestCase()
    {
        // Puts back the handler saved in initTestCase so output after these tests is no longer
        // filtered.
        qInstallMessageHandler(previousHandler);
        setSchemaErrorReporter({});
    }

    void badBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("outcome"); // "error", "ok" (no error, a config) or "none" (no error, no config)
        const QByteArray sample = sampleProfile();
        // Guards the rows below that slice the sample: without a readable sample they would test
        // empty input twice under misleading names.
        QVERIFY(!sample.isEmpty());

        QTest::newRow("empty") << QByteArray() << "error";
        QTest::newRow("mismatched tags") << QByteArray("<tracker_config_2><simple_mode><page></simple_mode>")
                                         << "error";
        // Half of the sample ends mid-document, so the parser reaches end of input with elements
        // still open.
        QTest::newRow("truncated sample") << sample.left(sample.size() / 2) << "error";
        // indexOf finds the first "<command" and +5 keeps "<comm", so the input stops inside the
        // tag name.
        QTest::newRow("sample cut in a tag") << sample.left(sample.indexOf("<command") + 5) << "error";
        QTest::newRow("garbage") << QByteArray::fromHex("00ff13a7c8e1003c3e26") << "error";
        // The page name holds bytes that cannot be decoded under the declared UTF-8, so decoding
        // must fail and give an error.
        QTest::newRow("invalid UTF-8") << QByteArray("<?xml version='1.0' encoding='UTF-8'?><tracker_config_2>"
                                                     "<simple_mode><page name='\xff\xfe\xc3'/></simple_mode>"
                                                     "</tracker_config_2>")
                                       << "error";
        // Under the declared ISO-8859-1 every byte is a valid character, so the same kind of high
        // byte reads without error.
        QTest::newRow("latin-1 declared") << QByteArray("<?xml version='1.0' encoding='ISO-8859-1'?>"
                                                        "<tracker_config_2><page name='caf\xe9'/></tracker_config_2>")
                                          << "ok";
        const QString utf16 = QStringLiteral("\uFEFF<tracker_config_2><page name='\u0412'/></tracker_config_2>");
        // utf16() gives the string's code units in host byte order, and size() * 2 is their byte
        // count. The leading U+FEFF becomes a byte order mark in that same order, which lets the
        // parser detect UTF-16 without any declaration.
        QTest::newRow("UTF-16 with BOM") << QByteArray(reinterpret_cast<const char*>(utf16.utf16()), utf16.size() * 2)
                                         << "ok";
        // Each entity repeats the one before it 16 times, starting from 32 characters, so &f;
        // would expand to 32 × 16^5 = 33,554,432 characters in a single attribute. The row expects
        // an error instead of that expansion.
        QTest::newRow("entity expansion bomb")
            << QByteArray("<?xml version='1.0'?><!DOCTYPE t [<!ENTITY a 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'>"
                          "<!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'>"
                          "<!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;'>"
                          "<!ENTITY d '&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;'>"
                          "<!ENTITY e '&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;'>"
                          "<!ENTITY f '&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;'>]>"
                          "<tracker_config_2><simple_mode><page name='&f;'/></simple_mode></tracker_config_2>")
            << "error";
        // The row expects an error, so the reference to the SYSTEM entity must not be replaced by
        // outside content.
        QTest::newRow("external entity is not fetched")
            << QByteArray("<?xml version='1.0'?><!DOCTYPE t [<!ENTITY x SYSTEM 'file:///etc/passwd'>]>"
                          "<tracker_config_2><simple_mode><page name='&x;'/></simple_mode></tracker_config_2>")
            << "error";
        // 100000 levels of an element the reader does not know; the row requires no error and a
        // config.
        QTest::newRow("deep unknown nesting") << nested("<x>", "</x>", 100000, true) << "ok";
        // The same depth with no end tags, so the input ends with 100000 open elements and must be
        // reported as an error.
        QTest::newRow("deep unclosed nesting") << nested("<x>", "", 100000, false) << "error";
        // Each of the 5000 repetitions opens a new mode and page inside the previous parameter, so
        // known containers are reopened inside themselves at depth.
        QTest::newRow("deep known nesting") << nested("<simple_mode><page><command><parameter><option/>",
                                                      "</parameter></command></page></simple_mode>", 5000, true)
                                            << "ok";
        QTest::newRow("sensors nested in themselves")
            << nested("<sensors><place_data><row><display>", "</display></row></place_data></sensors>", 5000, true)
            << "ok";
        QTest::newRow("export data nested in itself")
            << nested("<export_data><finalize_commands><command><parameter/>",
                      "</command></finalize_commands></export_data>", 5000, true)
            << "ok";
        // Values beyond int and double range, NaN, and a huge count inside a schema must not fail
        // the read; the row expects a config with no error.
        QTest::newRow("absurd numbers")
            << QByteArray("<tracker_config_2><simple_mode><page id='99999999999999999999999999999'>"
                          "<parameter maxlen='-99999999999999999999' minvalue='1e999' maxvalue='NaN'/></page>"
                          "</simple_mode><sensors><decode_data><rawdata id='-99999999999' schema='L999999999999|a'/>"
                          "</decode_data></sensors></tracker_config_2>")
            << "ok";
        // 1 << 20 = 1,048,576 'n' characters in one attribute value.
        QTest::newRow("megabyte attribute")
            << QByteArray("<tracker_config_2><simple_mode><page name='" + QByteArray(1 << 20, 'n') +
                          "'/></simple_mode></tracker_config_2>")
            << "ok";
        // 50000 unknown empty elements, each with an attribute; the debug handler installed in
        // initTestCase keeps the log short.
        QTest::newRow("many unknown elements")
            << QByteArray("<tracker_config_2>" + QByteArray("<u a='1'/>").repeated(50000) + "</tracker_config_2>")
            << "ok";
        // A second root after the first one closes is not well-formed XML, so the read must fail.
        QTest::newRow("two roots") << QByteArray("<tracker_config_2/><tracker_config_2/>") << "error";
        QTest::newRow("no root element") << QByteArray("<?xml version='1.0'?><!-- nothing -->") << "error";
        // A well-formed document with some other root gives neither an error nor a config, which
        // is the "none" outcome.
        QTest::newRow("other root") << QByteArray("<profile><page/></profile>") << "none";
        QTest::newRow("text only") << QByteArray("tracker_config_2") << "error";
    }
    // The reader parses in its constructor, and takeConfig moves the tree out to the test. For
    // error rows errorText must begin with '[', the position prefix. For the other rows the error
    // text is printed if the check fails, and a config must exist exactly when the outcome is
    // "ok".
    void badBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, outcome);
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        TrackerConfigReader reader(&buffer, QStringLiteral("bad.xml"));
        std::unique_ptr<TrackerConfig> config = reader.takeConfig();
        if (outcome == QLatin1String("error")) {
            QVERIFY(reader.hasError);
            QVERIFY(reader.errorText.startsWith(QLatin1Char('[')));
        } else {
            QVERIFY2(!reader.hasError, qPrintable(reader.errorText));
            QCOMPARE(bool(config), outcome == QLatin1String("ok"));
        }
        // Runs only when a config has a simple mode with at least one page, and checks the name of
        // its first page.
        if (config && config->simple && !config->simple->pages.isEmpty())
            QVERIFY(!config->simple->pages.first()->name.contains(QLatin1String("root:")));
    }

    // A directory and a character device both exist but are not regular files.
    void pathThatIsNoRegularFile_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("directory") << QDir::tempPath();
        QTest::newRow("character device") << QStringLiteral("/dev/zero");
    }
    // Such paths must give an error whose position prefix is "[0:0] ", and no config.
    void pathThatIsNoRegularFile()
    {
        QFETCH(QString, path);
        TrackerConfigReader reader(path);
        QVERIFY(reader.hasError);
        QVERIFY(reader.errorText.startsWith(QLatin1String("[0:0] ")));
        QVERIFY(!reader.config);
    }

    void namedPipeDoesNotBlock()
    {
        // The temporary directory takes the pipe with it when it is removed at the end of the
        // test.
        QTemporaryDir dir;
        const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("fifo.xml")));
        // mkfifo returns 0 on success; the pipe has no writer, so any open that waits for one
        // would block the test.
        QCOMPARE(mkfifo(fifo.constData(), 0600), 0);
        TrackerConfigReader reader(QFile::decodeName(fifo)); // would wait for a writer if it were opened
        QVERIFY(reader.hasError);
        QVERIFY(!reader.config);
    }

    // The QBuffer is never opened, so the reader must refuse the device itself and report an error
    // instead of a tree.
    void deviceThatIsNotOpen()
    {
        QBuffer buffer;
        TrackerConfigReader reader(&buffer, QString());
        QVERIFY(reader.hasError);
        QVERIFY(!reader.config);
    }

    // A file one byte over TrackerConfigReader::maxFileSize must be rejected with an error and no
    // config. Its content starts as a valid root tag, so size is the only thing wrong with it.
    void fileLargerThanTheLimitIsRefusedUnread()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/huge.xml");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<tracker_config_2>");
        QVERIFY(f.resize(TrackerConfigReader::maxFileSize + 1)); // sparse: no disk used
        f.close();
        TrackerConfigReader reader(path);
        QVERIFY(reader.hasError);
        QVERIFY(!reader.config);
    }
};

// Generates main() with a QCoreApplication. The .moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestProfileBadInput)
#include "tst_profilebadinput.moc"
