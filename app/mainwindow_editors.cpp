// The generated parameter editors: one widget per profile item, registered in editorEntries, and the
// change handlers that keep the editors of one tracker field in step across the three modes.

#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/editors/editorbinding.h"
#include "app/editors/editorentry.h"
#include "app/editors/editorfactory.h"
#include "engine/profilefields.h"
#include "forms/simpleform.h"
#include "profile/trackerconfig.h"

#include <QComboBox>
#include <QDebug>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>

namespace
{

// Unit text after an editor; the Maximum horizontal policy keeps it as narrow as its text, so the
// editor gets the rest of the row.
QLabel* makeSuffixLabel(const QString& suffix)
{
    auto* label = new QLabel(suffix);
    label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Minimum);
    return label;
}

// Only a read spec of exactly "none" makes a parameter unreadable; an empty spec counts as
// readable, so its editor also starts disabled.
bool isReadable(const ConfigParameter* parameter)
{
    return parameter->read != QLatin1String("none");
}

} // namespace

QWidget* MainWindow::createParamEditor(const QString& name, ConfigParameter* parameter)
{
    return createFieldEditor(name, parameter, QString());
}

// Makes the widget through the factory, connects the change signal that matches its kind and
// registers an EditorEntry for it. An unknown type returns null before anything is registered or
// the parameter is changed. A widget that is not a line edit, combo box or spin box is still
// registered, but its edits call no handler.
QWidget* MainWindow::createFieldEditor(const QString& name, ConfigParameter* parameter, const QString& commandField)
{
    QWidget* editor = editors::makeParamEditor(name, *parameter);
    if (!editor) {
        qDebug() << "Unkown type" << parameter->type;
        return nullptr;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(editor))
        connect(edit, &QLineEdit::textChanged, this, &MainWindow::onParamLineEditChanged);
    else if (auto* combo = qobject_cast<QComboBox*>(editor))
        connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &MainWindow::onParamComboBoxChanged);
    else if (auto* spin = qobject_cast<QSpinBox*>(editor))
        connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), this, &MainWindow::onParamSpinBoxChanged);

    // A parameter without its own write time-out takes the store delay, here and in the profile.
    if (parameter->writetimeout.isEmpty())
        parameter->writetimeout = QString::number(settings.storeDelay);

    // The entry is filled after the store-delay default above, so writeTimeout is never empty when
    // the parameter had none.
    auto* entry = new EditorEntry;
    entry->name = name;
    entry->readSpec = parameter->read;
    entry->readTimeout = parameter->readtimeout;
    entry->writeTimeout = parameter->writetimeout;
    entry->type = parameter->type;
    entry->widget = editor;
    entry->parameter = parameter;
    // fieldPeers and onValueChanged treat editors with equal keys as one tracker field; command
    // parameters pass a command field such as "CMD,p2" from createCommandElement.
    entry->fieldKey = profilefields::fieldKey(*parameter, commandField);
    // What a reader of the window (a test, the screenshot tool) finds an editor by.
    editor->setProperty("readSpec", entry->readSpec);
    editor->setProperty("fieldKey", entry->fieldKey);
    registerEditorEntry(entry);
    syncSessionValue(*entry);
    return editor;
}

// Empties the entry lookups and the table and Set-button lists; clearing the two QLists deletes no
// widget.
void MainWindow::discardEditors()
{
    clearEditorEntries();
    tableEditors.clear();
    setButtons.clear();
}

void MainWindow::addParamRow(const QString& name, QFormLayout* form, ConfigParameter* parameter)
{
    addFieldRow(name, form, parameter, QString());
}

// A "splitter" item becomes a sunken line with no editor and no entry. Any other item becomes the
// description as caption, then the editor and its suffix side by side. If no editor can be made,
// no row is added.
void MainWindow::addFieldRow(const QString& name, QFormLayout* form, ConfigParameter* parameter,
                             const QString& commandField)
{
    if (parameter->type == QLatin1String("splitter")) {
        auto* line = new QFrame;
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        line->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Maximum);
        form->addRow(line);
        return;
    }
    QWidget* editor = createFieldEditor(name, parameter, commandField);
    if (!editor)
        return;
    auto* caption = new QLabel(parameter->description);
    caption->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    // Readable editors wait for the tracker's answer before the user may touch them.
    if (isReadable(parameter))
        editor->setEnabled(false);
    auto* row = new QHBoxLayout;
    row->addWidget(editor);
    if (!parameter->suffix.isEmpty())
        row->addWidget(makeSuffixLabel(parameter->suffix));
    form->addRow(caption, row);
}

// Builds the same editor as a form row, without a caption, in a zero-margin holder; returns null
// when no editor can be made.
QWidget* MainWindow::createParamWidget(const QString& name, ConfigParameter* parameter)
{
    QWidget* editor = createParamEditor(name, parameter);
    if (!editor)
        return nullptr;
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(editor);
    if (isReadable(parameter))
        editor->setEnabled(false);
    if (!parameter->suffix.isEmpty())
        layout->addWidget(makeSuffixLabel(parameter->suffix));
    return holder;
}

// A group box titled by the command's description: one form row per parameter, an optional table,
// then the button bar. Both buttons take the element's name as their object name.
QGroupBox* MainWindow::createCommandElement(const QString& name, ConfigCommand* command)
{
    auto* box = new QGroupBox(command->description);
    auto* form = new QFormLayout(box);
    qDebug().noquote() << "Create command element: " + name + "; command: " + command->command;

    for (int k = 0; k < command->parameters.size(); ++k) {
        ConfigParameter* parameter = command->parameters.at(k);
        // The profile's own read spec of each command parameter is replaced by one derived from
        // the command and the parameter's index.
        parameter->read = profilefields::commandParameterReadSpec(*command, k);
        // Positions count from one, so the parameter at k = 1 of command C gets the field "C,p2".
        const QString field = command->command + QStringLiteral(",p") + QString::number(k + 1);
        addFieldRow(editors::commandParameterName(name, k), form, parameter, field);
    }

    auto* bar = new QWidget;
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->addStretch();
    // Get appears unless polldata is exactly "false", and only when the command has parameters.
    // Set appears unless exportdata is exactly "false", so an empty value still shows it.
    if (command->polldata != QLatin1String("false") && !command->parameters.isEmpty()) {
        auto* get = new QPushButton(tr("Считать"));
        get->setObjectName(name);
        connect(get, &QPushButton::clicked, this, &MainWindow::on_get_button_clicked);
        barLayout->addWidget(get);
    }
    if (command->exportdata != QLatin1String("false")) {
        auto* set = new QPushButton(tr("Установить"));
        set->setObjectName(name);
        set->setAccessibleDescription(command->command);
        connect(set, &QPushButton::clicked, this, &MainWindow::on_set_button_clicked);
        barLayout->addWidget(set);
        setButtons.append(set);
    }

    if (command->pollprocessor == QLatin1String("table")) {
        QTableWidget* table = editors::makeTableEditor(*command);
        table->setProperty("command", command->command);
        tableEditors.append(table);
        form->addRow(table);
    }
    form->addRow(bar);
    box->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Maximum);
    return box;
}

EditorEntry* MainWindow::findEditorEntry(const QString& objectName) const
{
    return editorIndex.byName(objectName);
}

// Uses the first editor registered under the read spec. A combo box gives its item data, not its
// shown text; a spin box gives its text with any prefix and suffix. No editor gives "NONE";
// another widget type gives an empty string.
QString MainWindow::valueByReadSpec(const QString& readSpec) const
{
    const QList<EditorEntry*>& entries = editorIndex.byReadSpec(readSpec);
    if (entries.isEmpty())
        return QStringLiteral("NONE");
    QWidget* widget = entries.first()->widget;
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        return combo->currentData().toString();
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text();
    if (auto* spin = qobject_cast<QSpinBox*>(widget))
        return spin->text();
    return QString();
}

// Editors showing the same tracker field as the sender, the sender itself left out. Editors of fields
// that cannot be read follow each other too when the field is known (a command position or a write
// spec); "none" alone does not make two parameters one.
QList<EditorEntry*> MainWindow::fieldPeers(const EditorEntry* source) const
{
    QList<EditorEntry*> peers = editorIndex.byField(source->fieldKey);
    // Drops every occurrence of the sender, so it never gets its own value back.
    peers.removeAll(const_cast<EditorEntry*>(source));
    return peers;
}

// Shared path of the three change handlers. A null sender or one with no entry is ignored. A field
// the session holds goes through the session; any other field is copied straight into the peers.
// The wizard picture is chosen again in both cases.
void MainWindow::followField(QObject* editor, const QString& value)
{
    // A peer set here runs its own handler: it must not echo the value back to the touched editor.
    if (followingField)
        return;
    const EditorEntry* source = editor ? findEditorEntry(editor->objectName()) : nullptr;
    if (!source)
        return;
    if (parameterSession.values().contains(source->fieldKey)) {
        // The session holds the field's value; its change brings every other editor of the field along
        // (onValueChanged).
        parameterSession.setValue(source->fieldKey, value);
    } else {
        showInPeers(source, value);
    }
    updateWizardPicture();
}

// Each peer's binding takes the value. A peer with no binding, or one that refuses the value,
// keeps its own and is logged.
void MainWindow::showInPeers(const EditorEntry* source, const QString& value)
{
    followingField = true;
    for (EditorEntry* peer : fieldPeers(source)) {
        const std::unique_ptr<editors::EditorBinding> binding = editors::bindingFor(peer->widget);
        if (!binding || !binding->follow(value))
            qDebug() << "Editor" << peer->name << "cannot show" << value << "of" << source->name;
    }
    followingField = false;
}

// Runs when the session changes a field. Every editor with that key follows, the edited one too,
// because the list is not filtered. The method sets the flag itself, so the editors' handlers stop
// in followField and do not write back to the session.
void MainWindow::onValueChanged(const QString& key, const QString& value)
{
    if (followingField)
        return;
    followingField = true;
    for (EditorEntry* entry : editorIndex.byField(key)) {
        const std::unique_ptr<editors::EditorBinding> binding = editors::bindingFor(entry->widget);
        if (!binding || !binding->follow(value))
            qDebug() << "Editor" << entry->name << "cannot show" << value << "of" << key;
    }
    followingField = false;
    updateWizardPicture();
}

void MainWindow::onParamLineEditChanged(QString strValue)
{
    followField(sender(), strValue);
}

void MainWindow::onParamSpinBoxChanged(int value)
{
    followField(sender(), QString::number(value));
}

void MainWindow::onParamComboBoxChanged(int value)
{
    // A combo box passes the chosen item's data, not its displayed text.
    auto* combo = qobject_cast<QComboBox*>(sender());
    // No item chosen is no value: the other editors keep theirs.
    if (!combo || value < 0)
        return;
    followField(combo, combo->itemData(value).toString());
}

// Runs only with a wizard window, a current profile that has a wizard, and bConnect hidden. The
// step index must fit both the pages and the picture labels, which are built one per page in
// order. A negative choice from chooseWizardPicture leaves the label as it is.
void MainWindow::updateWizardPicture()
{
    if (!wizardWindow || !ui->bConnect->isHidden() || !currentProfile() || !currentProfile()->wizard)
        return;
    const int index = wizardWindow->tabWidget()->currentIndex();
    const QList<ConfigPage*>& pages = currentProfile()->wizard->pages;
    if (index < 0 || index >= pages.size() || index >= wizardPictures.size())
        return;
    const ConfigPage* page = pages.at(index);
    const int chosen =
        editors::chooseWizardPicture(*page, [this](const QString& readSpec) { return valueByReadSpec(readSpec); });
    if (chosen < 0)
        return;
    const QString path = currentProfile()->directory + QLatin1Char('/') + page->pictures.at(chosen)->name;
    QLabel* label = wizardPictures.at(index);
    // Every edit comes here; the file is read again only when another picture is chosen.
    if (label->property("picturePath").toString() == path)
        return;
    editors::PictureRefusal refusal = editors::PictureRefusal::None;
    const QImage image = editors::readWizardPicture(path, &refusal);
    // The path is stored before the outcome is known, so a refused file is neither read nor logged
    // again until another picture is chosen.
    label->setProperty("picturePath", path);
    if (refusal == editors::PictureRefusal::None) {
        label->setPixmap(QPixmap::fromImage(image));
        return;
    }
    // Clearing the label removes the previous picture; every refusal other than the two named ones
    // is logged as unreadable.
    label->clear();
    switch (refusal) {
    case editors::PictureRefusal::NotAFile:
        WriteToLog(tr("Рисунок %1 не показан: это не обычный файл.").arg(path));
        break;
    case editors::PictureRefusal::TooLarge:
        WriteToLog(tr("Рисунок %1 не показан: размер больше %2x%2 точек.").arg(path).arg(editors::kMaxPictureSide));
        break;
    default:
        WriteToLog(tr("Рисунок %1 не показан: файл не читается.").arg(path));
        break;
    }
}
