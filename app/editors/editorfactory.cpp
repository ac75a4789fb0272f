/*
 * Turns profile parameter and command records into Qt editor widgets and names them by mode, page
 * and item, so the main window can later find each editor by object name. makeParamEditor picks a
 * builder from the parameter's type and then sets the size policy and name, while showFieldValue
 * later pushes a value into an editor only when that editor can show it exactly. secretFields
 * walks the simple, expert and wizard modes and gathers the command fields marked secret.
 * chooseWizardPicture and readWizardPicture select a wizard page's picture and load it after
 * checking the file and its declared size.
 */
#include "app/editors/editorfactory.h"

#include "engine/commandtext.h"
#include "profile/trackerconfig.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QImageReader>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QValidator>

namespace editors
{

namespace
{

// Any value outside the three cases falls through to an empty tag.
QString modeTag(Mode mode)
{
    switch (mode) {
    case Mode::Simple:
        return QStringLiteral("SIMP_");
    case Mode::Expert:
        return QStringLiteral("EXP_");
    case Mode::Wizard:
        return QStringLiteral("WIZ_");
    }
    return QString();
}

// Example: prefix "C_EXP_", page 2, item 3 gives "C_EXP_2_3".
QString indexedName(const QString& prefix, int page, int item)
{
    return prefix + QString::number(page) + QLatin1Char('_') + QString::number(item);
}

QWidget* makeLineEdit(const ConfigParameter& parameter)
{
    auto* edit = new QLineEdit;
    // A missing or unusable limit means no limit: a limit of 0 would swallow every value the tracker sends.
    const int maxLength = profileInt(parameter.maxlen);
    if (!parameter.maxlen.isEmpty() && maxLength > 0)
        edit->setMaxLength(maxLength);
    edit->setText(parameter.defaultvalue);
    // A secret (a new password) shows as dots to whoever looks over the user's shoulder.
    if (parameter.secret == QLatin1String("true"))
        edit->setEchoMode(QLineEdit::Password);
    if (parameter.readonly == QLatin1String("true"))
        edit->setReadOnly(true);
    if (parameter.read == QLatin1String("none"))
        edit->setEnabled(true);
    return edit;
}

QWidget* makeComboBox(const ConfigParameter& parameter)
{
    auto* combo = new QComboBox;
    // When no option's value equals the default, the first option stays selected; with duplicate
    // values the last match wins.
    int selected = 0;
    for (int i = 0; i < parameter.options.size(); ++i) {
        const ConfigOption* option = parameter.options.at(i);
        combo->addItem(option->text, option->value);
        if (option->value == parameter.defaultvalue)
            selected = i;
    }
    // An empty option list has no index to select.
    if (combo->count() > 0)
        combo->setCurrentIndex(selected);
    return combo;
}

QWidget* makeSpinBox(const ConfigParameter& parameter)
{
    auto* spin = new QSpinBox;
    // The limits are set before the value so the default is clamped to the profile's range rather
    // than the spin box's initial 0..99. An empty or non-numeric limit counts as 0.
    spin->setMinimum(profileInt(parameter.minvalue));
    spin->setMaximum(profileInt(parameter.maxvalue));
    spin->setValue(profileInt(parameter.defaultvalue));
    if (parameter.readonly == QLatin1String("true"))
        spin->setReadOnly(true);
    // A parameter that cannot be read stays editable even when the profile marks it read-only.
    if (parameter.read == QLatin1String("none"))
        spin->setReadOnly(false);
    return spin;
}

void noteSecretSpec(const QString& spec, QHash<QString, QSet<int>>& found)
{
    // A spec that parseFieldSpec does not accept as valid adds nothing.
    const commandtext::FieldSpec field = commandtext::parseFieldSpec(spec);
    if (field.valid)
        found[field.command].insert(field.position);
}

void collectSecrets(const ConfigMode* mode, QHash<QString, QSet<int>>& found)
{
    if (!mode)
        return;
    const QLatin1String yes("true");
    for (const ConfigPage* page : mode->pages) {
        for (const ConfigItem* item : page->items) {
            // Any item that is not a parameter is treated as a command.
            if (item->kind == ConfigItem::ParameterKind) {
                const auto* parameter = static_cast<const ConfigParameter*>(item);
                if (parameter->secret != yes)
                    continue;
                noteSecretSpec(parameter->read, found);
                for (const QString& spec : commandtext::splitWriteSpecs(parameter->write))
                    noteSecretSpec(spec, found);
                continue;
            }
            const auto* command = static_cast<const ConfigCommand*>(item);
            // Positions count from 1, so the first parameter of a command (k = 0) is recorded as
            // field 1.
            for (int k = 0; k < command->parameters.size(); ++k) {
                if (command->parameters.at(k)->secret == yes)
                    found[command->command].insert(k + 1);
            }
        }
    }
}

} // namespace

QString commandElementName(Mode mode, int page, int item)
{
    return indexedName(QStringLiteral("C_") + modeTag(mode), page, item);
}

QString parameterWidgetName(Mode mode, int page, int item)
{
    return indexedName(QStringLiteral("P_") + modeTag(mode), page, item);
}

QString commandParameterName(const QString& elementName, int k)
{
    return elementName + QLatin1Char('_') + QString::number(k);
}

int profileInt(const QString& text)
{
    // Base 10 is forced, so "08" gives 8; empty or non-numeric text gives 0.
    return text.toInt(nullptr, 10);
}

QWidget* makeParamEditor(const QString& name, const ConfigParameter& parameter)
{
    QWidget* editor = nullptr;
    // The type must match exactly; any other type yields null before a name or size policy is
    // applied.
    if (parameter.type == QLatin1String("string"))
        editor = makeLineEdit(parameter);
    else if (parameter.type == QLatin1String("option"))
        editor = makeComboBox(parameter);
    else if (parameter.type == QLatin1String("integer"))
        editor = makeSpinBox(parameter);
    if (!editor)
        return nullptr;
    editor->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    editor->setObjectName(name);
    return editor;
}

bool showFieldValue(QWidget* editor, const QString& value)
{
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        // A value the editor already shows counts as shown, and no length or validator check is
        // made for it.
        if (edit->text() == value)
            return true;
        // Example: with a maximum length of 8, a 9-character value is refused and the text stays
        // as it was.
        if (value.size() > edit->maxLength())
            return false;
        if (const QValidator* validator = edit->validator()) {
            // validate() may change its argument and position, so it works on a copy and the
            // editor's text is set only after the copy is accepted.
            QString copy = value;
            int pos = 0;
            if (validator->validate(copy, pos) != QValidator::Acceptable)
                return false;
        }
        edit->setText(value);
        return true;
    }
    if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
        bool ok = false;
        // Surrounding blanks are tolerated (" 15" gives 15); the value must also lie within the
        // spin box's current range.
        const int number = value.trimmed().toInt(&ok, 10);
        if (!ok || number < spin->minimum() || number > spin->maximum())
            return false;
        if (spin->value() != number)
            spin->setValue(number);
        return true;
    }
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        for (int i = 0; i < combo->count(); ++i) {
            // Matching uses the option value stored as item data, not the displayed text.
            if (combo->itemData(i).toString() == value) {
                if (combo->currentIndex() != i)
                    combo->setCurrentIndex(i);
                return true;
            }
        }
        return false;
    }
    return false;
}

QTableWidget* makeTableEditor(const ConfigCommand& command)
{
    // Splitting an empty header text gives one empty header and therefore one column.
    const QStringList headers = command.table_headers.split(QLatin1Char(','));
    const QStringList widths = command.table_width.split(QLatin1Char(','));
    auto* table = new QTableWidget(1, headers.size());
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Widths past the number of headers are ignored, and columns without a width keep their
    // default width.
    for (int i = 0; i < widths.size() && i < headers.size(); ++i)
        table->setColumnWidth(i, profileInt(widths.at(i)));
    for (int i = 0; i < headers.size(); ++i)
        table->setHorizontalHeaderItem(i, new QTableWidgetItem(headers.at(i)));
    table->setObjectName(command.command);
    return table;
}

int chooseWizardPicture(const ConfigPage& page, const std::function<QString(const QString&)>& valueOf)
{
    // The first picture whose conditions all hold wins. A picture with no conditions wins at once
    // (0 held == 0 conditions).
    for (int p = 0; p < page.pictures.size(); ++p) {
        const ConfigPicture* picture = page.pictures.at(p);
        int holding = 0;
        for (const PictureCondition* condition : picture->conditions) {
            // A "default" condition selects this picture as soon as it is reached, whatever the
            // other conditions hold.
            if (condition->field == QLatin1String("default"))
                return p;
            // Example: from "1", to "3" and a current value "2" holds; a value that is not a
            // number counts as 0.
            const int value = profileInt(valueOf(condition->field));
            if (profileInt(condition->from) <= value && value <= profileInt(condition->to))
                ++holding;
        }
        if (holding == picture->conditions.size())
            return p;
    }
    return -1;
}

QHash<QString, QSet<int>> secretFields(const TrackerConfig& config)
{
    QHash<QString, QSet<int>> found;
    // Modes that are null are skipped, and the same field found in several modes is stored once
    // because positions are kept in a set.
    collectSecrets(config.simple, found);
    collectSecrets(config.expert, found);
    collectSecrets(config.wizard, found);
    return found;
}

QImage readWizardPicture(const QString& path, PictureRefusal* refusal)
{
    *refusal = PictureRefusal::None;
    // A device, a pipe or a folder under a picture's name would be read without end or not at all.
    const QFileInfo info(path);
    if (!info.exists()) {
        *refusal = PictureRefusal::Unreadable;
        return QImage();
    }
    if (!info.isFile()) {
        *refusal = PictureRefusal::NotAFile;
        return QImage();
    }
    QImageReader reader(path);
    // A picture whose size cannot be learnt before it is decoded is not decoded at all.
    const QSize declared = reader.size();
    if (!declared.isValid()) {
        *refusal = PictureRefusal::Unreadable;
        return QImage();
    }
    if (declared.width() > kMaxPictureSide || declared.height() > kMaxPictureSide) {
        *refusal = PictureRefusal::TooLarge;
        return QImage();
    }
    QImage image;
    // A read that reports success but yields a null image is refused as unreadable as well.
    if (!reader.read(&image) || image.isNull()) {
        *refusal = PictureRefusal::Unreadable;
        return QImage();
    }
    return image;
}

} // namespace editors
