#pragma once
// The search above the expert pages: a text that filters, on every page at once, the command elements
// and parameters whose caption or command name contains it, and a toggle that keeps only the ones with
// values changed since they were read (and not yet stored). Pages without a match lose their tab; when
// the page shown has none, the first page with a match is shown.
//
// It knows the pages by the editors' object names ("C_EXP_<page>_<item>", "P_EXP_<page>_<item>") and
// asks two functions for the rest, so the window can answer them from its editors today and from the
// session later.

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTabWidget;
struct TrackerConfig;

namespace velmora
{

class ParameterSearch : public QWidget
{
    Q_OBJECT
public:
    using ProfileFunction = std::function<const TrackerConfig*()>;
    // True when the editor's value was changed since it was read and is not stored yet.
    using ChangedFunction = std::function<bool(const QString& editorName)>;

    ParameterSearch(QTabWidget* pages, ProfileFunction profile, ChangedFunction changed, QWidget* parent = nullptr);

    // Filters again (after the pages were built or values changed).
    void apply();
    // Command elements and parameters shown by the last filter (all of them without a filter).
    int matchCount() const { return matches; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    QTabWidget* pages;
    ProfileFunction profile;
    ChangedFunction changed;
    QLineEdit* text = nullptr;
    QCheckBox* onlyChanged = nullptr;
    QLabel* count = nullptr;
    int matches = 0;
};

} // namespace velmora
