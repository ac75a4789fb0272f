// velmora-profile-ts profile.xml out.ts [language]
// Writes the texts of a command profile into a Qt Linguist file for translators. When out.ts exists,
// the translations it already holds are kept (texts no longer in the profile are dropped), so the tool
// also brings a translation up to date after the profile changed. lrelease turns the result into the
// <profile name>_<language>.qm the window loads beside the profile.

#include "profiletsfile.h"

#include "profile/profiletranslation.h"
#include "profile/trackerconfig.h"
#include "profile/trackerconfigreader.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() < 3 || args.size() > 4) {
        err << "usage: velmora-profile-ts profile.xml out.ts [language]\n";
        return 2;
    }
    TrackerConfigReader reader(args.at(1));
    std::unique_ptr<TrackerConfig> config = reader.takeConfig();
    if (reader.hasError || !config) {
        err << "cannot read the profile " << args.at(1) << ": " << reader.errorText << "\n";
        return 1;
    }
    QString language;
    const QHash<QString, QString> known = profilets::readTranslations(args.at(2), &language);
    if (args.size() == 4)
        language = args.at(3);
    const QStringList texts = profiletr::translatableTexts(*config);

    QSaveFile out(args.at(2));
    const QByteArray ts = profilets::composeTs(texts, known, language);
    if (!out.open(QIODevice::WriteOnly) || out.write(ts) != ts.size() || !out.commit()) {
        err << "cannot write " << args.at(2) << ": " << out.errorString() << "\n";
        return 1;
    }
    int translated = 0;
    for (const QString& text : texts)
        translated += known.contains(text) ? 1 : 0;
    QTextStream(stdout) << texts.size() << " texts, " << translated << " translated\n";
    return 0;
}
