// Profile texts in another language: which texts a translation covers, how they are replaced, the
// translation shipped with the sample profile, and the tool that writes a profile's texts for translators.

#include "profile/profiletranslation.h"
#include "profile/trackerconfig.h"
#include "profile/trackerconfigreader.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

namespace
{

// The profile the in-memory tests read. It has the same page name on both modes, a splitter with
// an empty description, a "%" suffix and a table header text holding a comma. Its read, write,
// command and field values must come through translation unchanged.
const char* smallProfile = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<tracker_config_2>
  <simple_mode>
    <page id="0" name="Связь">
      <parameter description="Интервал" type="integer" suffix="с" read="+ABCD,p1" write="+ABCD,p1"/>
      <parameter description="" type="splitter"/>
      <parameter description="Режим" type="option" read="+ABCD,p2" write="+ABCD,p2">
        <option id="1" value="0" text="Выключен"/>
        <option id="2" value="1" text="Включен"/>
      </parameter>
    </page>
  </simple_mode>
  <expert_mode>
    <page id="0" name="Связь">
      <command description="Зоны" command="+ZONE" pollprocessor="table" table_headers="Зона,Радиус (м)">
        <parameter description="Радиус" type="integer" suffix="%"/>
      </command>
    </page>
  </expert_mode>
  <sensors>
    <place_data>
      <row id="0">
        <display comment="Питание" display_as="value" unit="мВ" field="p"/>
      </row>
    </place_data>
  </sensors>
</tracker_config_2>
)xml";

// Parses profile text held in memory through a read-only QBuffer, with a file name given only for
// the reader's sake. Callers check the returned pointer for null before using it.
std::unique_ptr<TrackerConfig> readText(const QByteArray& text)
{
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    TrackerConfigReader reader(&buffer, QStringLiteral("small.xml"));
    return reader.takeConfig();
}

// Knows a fixed set of translations in the profile's context only.
class TableTranslator : public QTranslator
{
public:
    // The table maps a source text, as UTF-8 decoded from the profile, to its translation.
    explicit TableTranslator(QHash<QString, QString> table) : table(std::move(table)) {}
    // Always reports content, since this translator holds no .qm data that could be inspected.
    bool isEmpty() const override { return false; }
    // Comment, disambiguation and count are ignored; only the context and the source text decide
    // the answer.
    QString translate(const char* context, const char* sourceText, const char* = nullptr, int = -1) const override
    {
        // Any context other than profiletr::context() gives a null QString, so texts outside the
        // profile are never translated by this table.
        if (QLatin1String(context) != QLatin1String(profiletr::context()))
            return QString();
        // A text missing from the table also gives a null QString. The tests expect such texts to
        // keep their original wording, as with "Режим".
        return table.value(QString::fromUtf8(sourceText));
    }

private:
    QHash<QString, QString> table;
};

// True as soon as one character lies in the basic Cyrillic block U+0400..U+04FF; an empty string
// gives false.
bool hasCyrillic(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF)
            return true;
    return false;
}

} // namespace

class TestProfileTranslation : public QObject
{
    Q_OBJECT

private slots:
    void textsAreEveryShownTextOnce();
    void translationReplacesKnownTextsOnly();
    void translationFileIsNamedAfterTheProfile_data();
    void translationFileIsNamedAfterTheProfile();
    void sampleProfileInEnglishHasNoCyrillic();
    void toolWritesTextsAndKeepsTranslations();
};

// "Связь" names page 0 in both modes but appears once in the list, so repeated texts are collected
// only the first time they are met.
void TestProfileTranslation::textsAreEveryShownTextOnce()
{
    const std::unique_ptr<TrackerConfig> config = readText(smallProfile);
    QVERIFY(config);
    // Document order of the modes, then the sensors; "%" and empty texts have nothing to translate.
    const QStringList expected = {"Связь", "Интервал",        "с",      "Режим",   "Выключен", "Включен",
                                  "Зоны",  "Зона,Радиус (м)", "Радиус", "Питание", "мВ"};
    // The table headers count as one text, comma included, rather than being split into single
    // headers.
    QCOMPARE(profiletr::translatableTexts(*config), expected);
}

void TestProfileTranslation::translationReplacesKnownTextsOnly()
{
    const std::unique_ptr<TrackerConfig> config = readText(smallProfile);
    QVERIFY(config);
    // The table covers one of the two options and leaves "Режим" and "Зоны" out, so the checks can
    // tell replaced texts from ones left as they were.
    const TableTranslator translator({{"Связь", "Link"},
                                      {"Интервал", "Interval"},
                                      {"с", "s"},
                                      {"Включен", "On"},
                                      {"Зона,Радиус (м)", "Zone,Radius (m)"},
                                      {"Питание", "Power"},
                                      {"мВ", "mV"}});
    profiletr::translateProfile(*config, translator);

    const ConfigPage* simple = config->simple->pages.at(0);
    QCOMPARE(simple->name, QStringLiteral("Link"));
    const auto* interval = static_cast<const ConfigParameter*>(simple->items.at(0));
    QCOMPARE(interval->description, QStringLiteral("Interval"));
    QCOMPARE(interval->suffix, QStringLiteral("s"));
    // Values and command texts are the tracker's: never touched.
    QCOMPARE(interval->read, QStringLiteral("+ABCD,p1"));
    const auto* mode = static_cast<const ConfigParameter*>(simple->items.at(2));
    // This text has no entry in the table, so it keeps the profile's wording.
    QCOMPARE(mode->description, QStringLiteral("Режим")); // no translation known
    QCOMPARE(mode->options.at(0)->text, QStringLiteral("Выключен"));
    QCOMPARE(mode->options.at(1)->text, QStringLiteral("On"));
    // Only the option text changes; its value stays the one the tracker expects.
    QCOMPARE(mode->options.at(1)->value, QStringLiteral("1"));
    const auto* zones = static_cast<const ConfigCommand*>(config->expert->pages.at(0)->items.at(0));
    // One table entry translates every place the text occurs, so the expert page is renamed as
    // well.
    QCOMPARE(config->expert->pages.at(0)->name, QStringLiteral("Link"));
    QCOMPARE(zones->table_headers, QStringLiteral("Zone,Radius (m)"));
    QCOMPARE(zones->command, QStringLiteral("+ZONE"));
    const SensorDisplay* power = config->sensors->placeData.at(0)->displays.at(0);
    QCOMPARE(power->comment, QStringLiteral("Power"));
    QCOMPARE(power->unit, QStringLiteral("mV"));
    QCOMPARE(power->field, QStringLiteral("p"));
}

// Each row expects only the final ".xml" to be dropped, then "_" plus the language and ".qm" to be
// appended in the profile's directory. For example, "tracker.v2.xml" with "de" becomes
// "tracker.v2_de.qm".
void TestProfileTranslation::translationFileIsNamedAfterTheProfile_data()
{
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("file");
    QTest::newRow("sample") << "/opt/p/cmdprofile.xml"
                            << "en"
                            << "/opt/p/cmdprofile_en.qm";
    QTest::newRow("dots in the name") << "/opt/p/tracker.v2.xml"
                                      << "de"
                                      << "/opt/p/tracker.v2_de.qm";
}

void TestProfileTranslation::translationFileIsNamedAfterTheProfile()
{
    QFETCH(QString, profile);
    QFETCH(QString, lang);
    QFETCH(QString, file);
    QCOMPARE(profiletr::translationFile(profile, lang), file);
}

void TestProfileTranslation::sampleProfileInEnglishHasNoCyrillic()
{
    // The sample profile is looked up next to the test executable.
    const QString sample = QCoreApplication::applicationDirPath() + QStringLiteral("/cmdprofile.xml");
    TrackerConfigReader reader(sample);
    std::unique_ptr<TrackerConfig> config = reader.takeConfig();
    QVERIFY(config);
    // A language with no translation file makes applyTranslation return false. This row must not
    // stop the "en" call that follows from working.
    QVERIFY(!profiletr::applyTranslation(*config, sample, QStringLiteral("xx"))); // none shipped: as written
    QVERIFY(profiletr::applyTranslation(*config, sample, QStringLiteral("en")));
    QStringList left;
    // After the English translation is applied, every remaining text that still holds Cyrillic is
    // collected. The failure message lists them, joined by " | ".
    for (const QString& text : profiletr::translatableTexts(*config))
        if (hasCyrillic(text))
            left << text;
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QStringLiteral(" | "))));
}

void TestProfileTranslation::toolWritesTextsAndKeepsTranslations()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QFile profile(tmp.filePath(QStringLiteral("small.xml")));
    QVERIFY(profile.open(QIODevice::WriteOnly));
    profile.write(smallProfile);
    profile.close();
    // An older translation: one text still in the profile, one that is gone.
    QFile ts(tmp.filePath(QStringLiteral("small_en.ts")));
    QVERIFY(ts.open(QIODevice::WriteOnly));
    ts.write(R"(<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context><name>Profile</name>
<message><source>Интервал</source><translation>Interval</translation></message>
<message><source>Удалено</source><translation>Removed</translation></message>
</context>
</TS>
)");
    ts.close();

    // The tool takes the profile path and the .ts path and rewrites the .ts file in place.
    QProcess tool;
    tool.start(QCoreApplication::applicationDirPath() + QStringLiteral("/velmora-profile-ts"),
               {profile.fileName(), ts.fileName()});
    // Bounded at 30 seconds so a hanging tool fails the test instead of stalling it.
    QVERIFY(tool.waitForFinished(30000));
    QCOMPARE(tool.exitCode(), 0);
    QVERIFY(ts.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(ts.readAll());
    QVERIFY(text.contains(QStringLiteral("language=\"en\"")));
    QVERIFY(text.contains(QStringLiteral("<name>Profile</name>")));
    // The existing translation must survive, and the exact line break and indentation between
    // source and translation are part of the check.
    QVERIFY(
        text.contains(QStringLiteral("<source>Интервал</source>\n            <translation>Interval</translation>")));
    // A text with no earlier translation is written with an empty translation marked unfinished.
    QVERIFY(text.contains(QStringLiteral("<source>Выключен</source>\n            <translation type=\"unfinished\"/>")));
    QVERIFY(!text.contains(QStringLiteral("Удалено")));
    // 11 messages, one for each text in textsAreEveryShownTextOnce, with the removed text not
    // counted.
    QCOMPARE(text.count(QStringLiteral("<message>")), 11);

    // A profile that cannot be read leaves no file behind.
    QProcess bad;
    // The profile path names a file that was never created, so reading it must fail.
    bad.start(QCoreApplication::applicationDirPath() + QStringLiteral("/velmora-profile-ts"),
              {tmp.filePath(QStringLiteral("missing.xml")), tmp.filePath(QStringLiteral("out.ts"))});
    QVERIFY(bad.waitForFinished(30000));
    QVERIFY(bad.exitCode() != 0);
    // On failure the tool must not create the output file at all.
    QVERIFY(!QFile::exists(tmp.filePath(QStringLiteral("out.ts"))));
}

QTEST_GUILESS_MAIN(TestProfileTranslation)
#include "tst_profiletranslation.moc"
