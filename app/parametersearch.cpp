/*
 * Filters the expert-mode pages by a search text and an "only changed" box. Each edit of the text
 * or toggle of the box reruns apply. Apply takes the profile from a callback, finds each item's
 * widgets on its tab by the names the editor factory generates, and hides items and whole tabs
 * with no match. A second callback tells whether an editor, given by name, was changed; the count
 * label shows how many items are visible.
 */
#include "app/parametersearch.h"

#include "app/editors/editorfactory.h"
#include "profile/trackerconfig.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

namespace velmora
{

namespace
{

// The widget that holds a whole item of a page: the command element's box, or the parameter's holder.
QWidget* commandElementWidget(QWidget* page, const QString& name, int parameters)
{
    // The command's own element is looked for first, then each parameter editor in turn; from the
    // first one found, the walk goes up to the nearest group box below the page. If nothing is
    // found, or no group box lies on the way, the result is null.
    QWidget* part = page->findChild<QWidget*>(name);
    for (int k = 0; !part && k < parameters; ++k)
        part = page->findChild<QWidget*>(editors::commandParameterName(name, k));
    for (QWidget* w = part; w && w != page; w = w->parentWidget()) {
        if (qobject_cast<QGroupBox*>(w))
            return w;
    }
    return nullptr;
}

QWidget* parameterWidget(QWidget* page, const QString& name)
{
    QWidget* editor = page->findChild<QWidget*>(name);
    // The editor's parent is taken as the holder that is hidden or shown.
    return editor ? editor->parentWidget() : nullptr;
}

} // namespace

// Either callback may be empty: apply then sees no profile, or treats no item as changed.
ParameterSearch::ParameterSearch(QTabWidget* pages, ProfileFunction profile, ChangedFunction changed, QWidget* parent)
    : QWidget(parent), pages(pages), profile(std::move(profile)), changed(std::move(changed))
{
    setObjectName(QStringLiteral("wParamSearch"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    text = new QLineEdit(this);
    text->setObjectName(QStringLiteral("leParamSearch"));
    onlyChanged = new QCheckBox(this);
    // Called once both the line edit and the check box exist, since it sets texts on both.
    retranslate();
    onlyChanged->setObjectName(QStringLiteral("cbOnlyChanged"));
    count = new QLabel(this);
    count->setObjectName(QStringLiteral("lSearchCount"));
    layout->addWidget(text, 1);
    layout->addWidget(onlyChanged);
    layout->addWidget(count);
    connect(text, &QLineEdit::textChanged, this, &ParameterSearch::apply);
    connect(onlyChanged, &QCheckBox::toggled, this, &ParameterSearch::apply);
}

void ParameterSearch::retranslate()
{
    text->setPlaceholderText(tr("Поиск параметра по названию или команде"));
    onlyChanged->setText(tr("Только изменённые после чтения (не сохранённые)"));
}

void ParameterSearch::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void ParameterSearch::apply()
{
    const TrackerConfig* config = profile ? profile() : nullptr;
    // An empty needle matches every text, so the "only changed" box alone can still filter.
    const QString needle = text->text().trimmed();
    const bool filtering = !needle.isEmpty() || onlyChanged->isChecked();
    const auto contains = [&needle](const QString& haystack) {
        return needle.isEmpty() || haystack.contains(needle, Qt::CaseInsensitive);
    };
    const auto isChanged = [this](const QString& name) { return changed && changed(name); };

    matches = 0;
    int firstPageWithMatch = -1;
    // Only tabs that have a page in the profile are handled, e.g. 5 tabs and 4 pages give 4, and
    // the fifth tab is left as it is. Without a profile no page is handled, and a filter then
    // shows "Найдено: 0".
    const int pageCount = config && config->expert ? std::min<int>(pages->count(), config->expert->pages.size()) : 0;
    for (int p = 0; p < pageCount; ++p) {
        QWidget* page = pages->widget(p);
        const ConfigPage* configPage = config->expert->pages.at(p);
        int shown = 0;
        for (int i = 0; i < configPage->items.size(); ++i) {
            const ConfigItem* item = configPage->items.at(i);
            QWidget* widget = nullptr;
            bool match = false;
            if (item->kind == ConfigItem::CommandKind) {
                const auto* command = static_cast<const ConfigCommand*>(item);
                const QString name = editors::commandElementName(editors::Mode::Expert, p, i);
                widget = commandElementWidget(page, name, command->parameters.size());
                // A command matches on its description, its command text or any parameter's
                // description; it counts as changed when any one of its parameter editors was
                // changed.
                bool textMatch = contains(command->description) || contains(command->command);
                bool anyChanged = false;
                for (int k = 0; k < command->parameters.size(); ++k) {
                    const ConfigParameter* parameter = command->parameters.at(k);
                    textMatch = textMatch || contains(parameter->description);
                    anyChanged = anyChanged || isChanged(editors::commandParameterName(name, k));
                }
                match = textMatch && (!onlyChanged->isChecked() || anyChanged);
            } else {
                const auto* parameter = static_cast<const ConfigParameter*>(item);
                const QString name = editors::parameterWidgetName(editors::Mode::Expert, p, i);
                widget = parameterWidget(page, name);
                const bool textMatch =
                    contains(parameter->description) || contains(parameter->read.left(5)) || contains(parameter->write);
                match = textMatch && (!onlyChanged->isChecked() || isChanged(name));
            }
            // Items whose widget is not found are neither hidden nor counted.
            if (!widget)
                continue;
            // With no filter every item is shown and counted, so the count is kept but not
            // displayed.
            widget->setVisible(!filtering || match);
            if (!filtering || match) {
                ++shown;
                ++matches;
            }
        }
        // A tab is hidden only while a filter is active and none of its items is shown.
        pages->setTabVisible(p, !filtering || shown > 0);
        if (shown > 0 && firstPageWithMatch < 0)
            firstPageWithMatch = p;
    }
    // When the current tab was hidden, the view moves to the first tab with a match.
    if (filtering && firstPageWithMatch >= 0 && !pages->isTabVisible(pages->currentIndex()))
        pages->setCurrentIndex(firstPageWithMatch);
    count->setText(filtering ? tr("Найдено: %1").arg(matches) : QString());
}

} // namespace velmora
