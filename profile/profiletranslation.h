#pragma once
// Profile texts in the user's language. A profile may ship Qt Linguist translations beside it, named
// after the profile file: cmdprofile.xml in English is cmdprofile_en.qm in the same folder. Every text
// the window shows from the profile (page names, captions, options, units, sensor names, table headers)
// is a message of the context "Profile"; values, commands and file names are never translated.

#include <QString>
#include <QStringList>

class QTranslator;
struct TrackerConfig;

namespace profiletr
{

// The translation context of every profile text.
inline const char* context()
{
    return "Profile";
}

// The texts a translation may replace, each once, in document order.
QStringList translatableTexts(const TrackerConfig& config);

// Replaces every translatable text the translator knows; the others stay as written.
void translateProfile(TrackerConfig& config, const QTranslator& translator);

// "<folder>/<profile base name>_<lang>.qm" for the profile file at profilePath.
QString translationFile(const QString& profilePath, const QString& lang);

// Loads the profile's translation for lang, if it ships one, and applies it. Returns whether one was
// applied (no file is no fault: the texts stay as written).
bool applyTranslation(TrackerConfig& config, const QString& profilePath, const QString& lang);

} // namespace profiletr
