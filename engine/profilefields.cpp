/*
 * Reads a loaded TrackerConfig without building editors, walking its simple, wizard and expert
 * modes page by page and item by item, and telling command elements (a ConfigCommand with its own
 * parameter list) from stand-alone ConfigParameter items by their kind. prepareProfile writes read
 * specs and write time-outs into the parameters, and modeParameters with fieldKey then turn each
 * editable parameter into a tracker field key. malformedCommandNames and fieldPositionProblems
 * collect, in the order met, the command names commandtext rejects and the field positions above
 * kMaxFieldPosition. findExpertCommand and isStoredExpertCommand look commands up by name in the
 * expert mode only.
 */
#include "engine/profilefields.h"

#include "engine/commandtext.h"
#include "profile/trackerconfig.h"

#include <QCoreApplication>

namespace profilefields
{

namespace
{

// Keeps found free of duplicates: a name commandtext accepts, or one already listed, adds nothing,
// so a name's first occurrence fixes its place.
void noteMalformed(const QString& name, QStringList& found)
{
    if (!commandtext::isCommandName(name) && !found.contains(name))
        found.append(name);
}

// Only the part before the first comma is a command name, so "+ABCD,p2" is checked as "+ABCD".
// Empty and "none" mean the parameter is not read, and are skipped.
void checkSpec(const QString& spec, QStringList& found)
{
    if (spec.isEmpty() || spec == QLatin1String("none"))
        return;
    noteMalformed(spec.section(QLatin1Char(','), 0, 0), found);
}

void checkMode(const ConfigMode* mode, QStringList& found)
{
    if (!mode)
        return;
    for (const ConfigPage* page : mode->pages) {
        for (const ConfigItem* item : page->items) {
            // For a command element only its command name is checked; the parameters it holds are
            // not visited by this loop.
            if (item->kind == ConfigItem::CommandKind) {
                noteMalformed(static_cast<const ConfigCommand*>(item)->command, found);
                continue;
            }
            const auto* parameter = static_cast<const ConfigParameter*>(item);
            // Splitters carry no read or write spec to check.
            if (parameter->type == QLatin1String("splitter"))
                continue;
            checkSpec(parameter->read, found);
            // write holds several specs separated by ';'. Only those starting with '+' name a
            // command, and the others are skipped.
            const QStringList writes = parameter->write.split(QLatin1Char(';'), Qt::SkipEmptyParts);
            for (const QString& write : writes) {
                if (write.startsWith(QLatin1Char('+')))
                    checkSpec(write, found);
            }
        }
    }
}

// The field of parameter k counts from 1, so k = 0 of "+ABCD" gives "+ABCD,p1".
QString commandField(const ConfigCommand& command, int k)
{
    return command.command + QStringLiteral(",p") + QString::number(k + 1);
}

} // namespace

// Only these three types get an editor. Every other type, splitters included, is left out of
// modeParameters and gets no write time-out.
bool isEditableType(const QString& type)
{
    return type == QLatin1String("string") || type == QLatin1String("option") || type == QLatin1String("integer");
}

QString commandParameterReadSpec(const ConfigCommand& command, int k)
{
    // polldata must be exactly "false" to give "none". Any other value, empty included, gives the
    // command field.
    if (command.polldata == QLatin1String("false"))
        return QStringLiteral("none");
    return commandField(command, k);
}

// Tried in this order: a real read spec, then the command field, then the first write spec
// starting with '+'. Example: read "none" with command field "+ABCD,p2" gives "+ABCD,p2"; a
// stand-alone parameter with read "none" and write "X;+EFGH,p1" gives "+EFGH,p1".
QString fieldKey(const ConfigParameter& parameter, const QString& commandField)
{
    if (!parameter.read.isEmpty() && parameter.read != QLatin1String("none"))
        return parameter.read;
    if (!commandField.isEmpty())
        return commandField;
    const QStringList writes = parameter.write.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& write : writes) {
        if (write.startsWith(QLatin1Char('+')))
            return write;
    }
    return QString();
}

QVector<ModeParameter> modeParameters(const ConfigMode* mode)
{
    QVector<ModeParameter> result;
    if (!mode)
        return result;
    for (const ConfigPage* page : mode->pages) {
        for (ConfigItem* item : page->items) {
            if (item->kind == ConfigItem::CommandKind) {
                auto* command = static_cast<ConfigCommand*>(item);
                for (int k = 0; k < command->parameters.size(); ++k) {
                    ConfigParameter* parameter = command->parameters.at(k);
                    if (!isEditableType(parameter->type))
                        continue;
                    // The key of a command parameter falls back to its own field in the command,
                    // so a parameter whose read is "none" still maps to "+NAME,p(k+1)".
                    result.append({parameter, command, k, fieldKey(*parameter, commandField(*command, k))});
                }
                continue;
            }
            auto* parameter = static_cast<ConfigParameter*>(item);
            if (!isEditableType(parameter->type))
                continue;
            // A stand-alone parameter has no command field, so its key comes from read or a '+'
            // write alone and may be empty.
            result.append({parameter, nullptr, 0, fieldKey(*parameter, QString())});
        }
    }
    return result;
}

// The read of every command parameter is overwritten from the command's polldata, whether it is
// editable or not. A write time-out already set in the profile is kept. Example: with storeDelayMs
// 1500, an "integer" parameter without writetimeout gets "1500".
void prepareProfile(TrackerConfig& profile, int storeDelayMs)
{
    for (const ConfigMode* mode : {profile.simple, profile.wizard, profile.expert}) {
        if (!mode)
            continue;
        for (const ConfigPage* page : mode->pages) {
            for (ConfigItem* item : page->items) {
                QList<ConfigParameter*> parameters;
                if (item->kind == ConfigItem::CommandKind) {
                    auto* command = static_cast<ConfigCommand*>(item);
                    for (int k = 0; k < command->parameters.size(); ++k)
                        command->parameters.at(k)->read = commandParameterReadSpec(*command, k);
                    parameters = command->parameters;
                } else {
                    parameters.append(static_cast<ConfigParameter*>(item));
                }
                for (ConfigParameter* parameter : parameters) {
                    if (isEditableType(parameter->type) && parameter->writetimeout.isEmpty())
                        parameter->writetimeout = QString::number(storeDelayMs);
                }
            }
        }
    }
}

const ConfigCommand* findExpertCommand(const TrackerConfig* profile, const QString& name)
{
    // A name commandtext rejects never matches, so null comes back before any page is searched.
    // Otherwise the first command with an equal name wins.
    if (!profile || !profile->expert || !commandtext::isCommandName(name))
        return nullptr;
    for (const ConfigPage* page : profile->expert->pages) {
        for (const ConfigItem* item : page->items) {
            if (item->kind != ConfigItem::CommandKind)
                continue;
            const auto* command = static_cast<const ConfigCommand*>(item);
            if (command->command == name)
                return command;
        }
    }
    return nullptr;
}

// Examples: "+RESP:..." gives the key commandtext parses from the answer. "AT+ABCD=1" gives the
// five characters from index 2, "+ABCD". "+ABCD,p2", like any other text, gives its first five
// characters.
QString commandNameIn(const QString& text)
{
    if (text.startsWith(QLatin1String("+RESP:")))
        return commandtext::parseAnswer(text).key;
    if (text.startsWith(QLatin1String("AT+")))
        return text.mid(2, 5);
    return text.left(5);
}

// Unknown or rejected names give false, and so does a command none of whose parameters has
// storedata exactly "true".
bool isStoredExpertCommand(const TrackerConfig* profile, const QString& name)
{
    const ConfigCommand* command = findExpertCommand(profile, name);
    if (!command)
        return false;
    for (const ConfigParameter* parameter : command->parameters) {
        if (parameter->storedata == QLatin1String("true"))
            return true;
    }
    return false;
}

QStringList malformedCommandNames(const TrackerConfig& profile)
{
    QStringList found;
    // The modes are checked simple, expert, wizard, so a name present in several is listed at its
    // place in the first mode that has it.
    checkMode(profile.simple, found);
    checkMode(profile.expert, found);
    checkMode(profile.wizard, found);
    return found;
}

namespace
{

// A spec "+ABCD,p<digits>" whose position lies beyond the bound; other texts are judged elsewhere.
bool positionBeyondBound(const QString& spec)
{
    // The position is all of the text after the first ",p". A spec without it, or with nothing or
    // any non-digit after it, is not judged here.
    const int comma = spec.indexOf(QLatin1String(",p"));
    if (comma < 0)
        return false;
    const QStringView digits = QStringView(spec).mid(comma + 2);
    if (digits.isEmpty())
        return false;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    int first = 0; // leading zeros do not make a position larger
    // The loop stops one short of the end, so "000" keeps a single "0".
    while (first < digits.size() - 1 && digits.at(first) == QLatin1Char('0'))
        ++first;
    // More than three significant digits always exceed 255, so such a spec is rejected before
    // toInt and a long digit string is never converted. Otherwise the value is compared. Example:
    // "+ABCD,p0256" trims to "256", which is above 255.
    return digits.size() - first > 3 || digits.mid(first).toInt() > kMaxFieldPosition;
}

void notePositions(const ConfigParameter& parameter, QVector<FieldPositionProblem>& found)
{
    QStringList specs = parameter.write.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // The read spec is checked first, then each write spec. A read of "none" or empty has no ",p"
    // and passes.
    specs.prepend(parameter.read);
    for (const QString& spec : qAsConst(specs)) {
        if (positionBeyondBound(spec))
            found.append({spec, parameter.line});
    }
}

} // namespace

QStringList fieldPositionsBeyondBound(const TrackerConfig& profile)
{
    QStringList named;
    for (const FieldPositionProblem& problem : fieldPositionProblems(profile))
        named << QCoreApplication::translate("MainWindow", "%1 (строка %2)").arg(problem.spec).arg(problem.line);
    return named;
}

QVector<FieldPositionProblem> fieldPositionProblems(const TrackerConfig& profile)
{
    QVector<FieldPositionProblem> found;
    for (const ConfigMode* mode : {profile.simple, profile.expert, profile.wizard}) {
        if (!mode)
            continue;
        for (const ConfigPage* page : mode->pages) {
            for (const ConfigItem* item : page->items) {
                // Any item not of ParameterKind is taken as a command element, and each of its
                // parameters is checked, splitters and non-editable types included.
                if (item->kind == ConfigItem::ParameterKind) {
                    notePositions(*static_cast<const ConfigParameter*>(item), found);
                    continue;
                }
                for (const ConfigParameter* parameter : static_cast<const ConfigCommand*>(item)->parameters)
                    notePositions(*parameter, found);
            }
        }
    }
    return found;
}

} // namespace profilefields
