/*
 * Walks every shown text of a TrackerConfig with one visitor, so listing texts and translating
 * them always cover the same strings. Modes, sensor displays and finalize commands are visited in
 * a fixed order, and texts without a letter are skipped by both users. translatableTexts collects
 * each such text once in first-seen order; translateProfile replaces each one with its translation
 * from a QTranslator. applyTranslation loads the .qm file named after the profile and the
 * language, and leaves the config untouched when that fails.
 */
#include "profile/profiletranslation.h"

#include "profile/trackerconfig.h"

#include <QFileInfo>
#include <QSet>
#include <QTranslator>

#include <functional>

namespace profiletr
{

namespace
{

using TextVisitor = std::function<void(QString&)>;

void visitOptions(QList<ConfigOption*>& options, const TextVisitor& visit)
{
    for (ConfigOption* option : options)
        visit(option->text);
}

void visitParameter(ConfigParameter& parameter, const TextVisitor& visit)
{
    visit(parameter.description);
    visit(parameter.suffix);
    visitOptions(parameter.options, visit);
}

void visitCommand(ConfigCommand& command, const TextVisitor& visit)
{
    visit(command.description);
    visit(command.table_headers);
    for (ConfigParameter* parameter : command.parameters)
        visitParameter(*parameter, visit);
}

void visitMode(ConfigMode* mode, const TextVisitor& visit)
{
    // Absent modes are skipped, so a profile with only some modes still works.
    if (!mode)
        return;
    for (ConfigPage* page : mode->pages) {
        visit(page->name);
        for (ConfigItem* item : page->items) {
            // Items are cast by their kind field; anything other than a command is treated as a
            // parameter.
            if (item->kind == ConfigItem::CommandKind)
                visitCommand(*static_cast<ConfigCommand*>(item), visit);
            else
                visitParameter(*static_cast<ConfigParameter*>(item), visit);
        }
    }
}

// Every shown text of the profile, in document order of the modes, the sensors and the finalize commands.
void visitTexts(TrackerConfig& config, const TextVisitor& visit)
{
    visitMode(config.wizard, visit);
    visitMode(config.simple, visit);
    visitMode(config.expert, visit);
    if (config.sensors) {
        for (SensorRow* row : config.sensors->placeData) {
            for (SensorDisplay* display : row->displays) {
                visit(display->comment);
                visit(display->unit);
                visitOptions(display->options, visit);
            }
        }
    }
    // Both the export data and its command list may be absent and are checked before use.
    if (config.exportData && config.exportData->finalizeCommands) {
        for (ConfigCommand* command : *config.exportData->finalizeCommands)
            visitCommand(*command, visit);
    }
}

// A text worth translating has a letter in it: numbers, units like "%" and blanks stay as they are.
bool hasLetter(const QString& text)
{
    for (const QChar c : text)
        if (c.isLetter())
            return true;
    return false;
}

} // namespace

QStringList translatableTexts(const TrackerConfig& config)
{
    QStringList texts;
    QSet<QString> seen;
    // The visitor only reads here; the tree is walked through the same code that translates it.
    visitTexts(const_cast<TrackerConfig&>(config), [&](QString& text) {
        // Duplicates are dropped: a description "Speed" on two pages is listed once, at its first
        // place.
        if (hasLetter(text) && !seen.contains(text)) {
            seen.insert(text);
            texts.append(text);
        }
    });
    return texts;
}

void translateProfile(TrackerConfig& config, const QTranslator& translator)
{
    visitTexts(config, [&](QString& text) {
        if (!hasLetter(text))
            return;
        // Looked up in the single context() with the UTF-8 source text; an empty result keeps the
        // original.
        const QString translated = translator.translate(context(), text.toUtf8().constData());
        if (!translated.isEmpty())
            text = translated;
    });
}

QString translationFile(const QString& profilePath, const QString& lang)
{
    const QFileInfo info(profilePath);
    // "/p/tracker.xml" with "de" gives "/p/tracker_de.qm"; completeBaseName keeps inner dots, so
    // "a.b.xml" gives "a.b_de.qm".
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('_') + lang +
           QStringLiteral(".qm");
}

bool applyTranslation(TrackerConfig& config, const QString& profilePath, const QString& lang)
{
    QTranslator translator;
    // An empty language returns false without trying to load a file.
    if (lang.isEmpty() || !translator.load(translationFile(profilePath, lang)))
        return false;
    translateProfile(config, translator);
    return true;
}

} // namespace profiletr
