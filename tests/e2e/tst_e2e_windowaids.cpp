// The window as a user meets it, connected to the simulated tracker over the serial line with the sample
// profile: the language choice (the form's, Qt's own and the profile's texts), texts that fit their
// buttons and labels in both languages, scroll wheels that leave unfocused controls alone, password
// fields, the open page in the left column, the firmware button, the wizard's step, the event log panel
// and the ".prms" suffix of parameter files.

#include "e2efixture.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTextBlock>
#include <QWheelEvent>

using e2e::serialType;
using e2e::WizardDriver;

namespace
{

// Builds a new MainWindow for each test in a temporary working directory with no settings file.
// Most tests connect it over a simulated serial line to a TrackerDevice loaded from the sample
// profile. Dialog hooks log every message box, answer it with `answer` when offered, and return
// chosenFile from file dialogs. walkPages shows each page, tab and wizard step in turn and hands
// it to a checker, either cyrillicTexts or truncatedTexts, which return one line per problem
// found. cleanup disconnects, then destroys the window, serial link, device and hooks in that
// order, and goes back to the starting directory.
constexpr int kFormWidth = 959; // the main window's size as the form builds it
constexpr int kFormHeight = 733;

// Indices of twMain's pages as the tests set and compare them.
enum Page { StartPage = 0, SimplePage = 1, ExpertPage = 2, SensorPage = 3, ParamsPage = 5, FirmwarePage = 6 };

// True when any character lies in the Unicode Cyrillic block, U+0400 to U+04FF; empty text gives
// false.
bool hasCyrillic(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF)
            return true;
    return false;
}

QString describe(const QWidget* w)
{
    // Class name and object name, e.g. QPushButton "bConnect", to name the widget in failure
    // lines.
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
}

// Every text a user can read on the widget (not the values typed into editors).
QStringList readableTexts(const QWidget* w)
{
    QStringList texts;
    // Only a top-level widget's title is seen by the user.
    if (w->isWindow())
        texts << w->windowTitle();
    texts << w->toolTip();
    if (auto* label = qobject_cast<const QLabel*>(w))
        texts << label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(w))
        texts << button->text();
    if (auto* box = qobject_cast<const QGroupBox*>(w))
        texts << box->title();
    if (auto* combo = qobject_cast<const QComboBox*>(w)) {
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
    }
    if (auto* tabs = qobject_cast<const QTabWidget*>(w)) {
        for (int i = 0; i < tabs->count(); ++i)
            texts << tabs->tabText(i);
    }
    if (auto* line = qobject_cast<const QLineEdit*>(w))
        texts << line->placeholderText();
    if (auto* table = qobject_cast<const QTableWidget*>(w)) {
        for (int c = 0; c < table->columnCount(); ++c)
            if (table->horizontalHeaderItem(c))
                texts << table->horizontalHeaderItem(c)->text();
    }
    // The log panel's contents count too, so a Russian line written to the log fails the English
    // check.
    if (auto* log = qobject_cast<const QPlainTextEdit*>(w))
        texts << log->toPlainText();
    // Action texts and tips, such as those of an action shown inside a line edit.
    for (const QAction* action : w->actions())
        texts << action->text() << action->toolTip();
    return texts;
}

// The root, when visible, and every visible descendant at any depth. isVisible is false when any
// ancestor is hidden, so widgets on pages not shown are left out.
QList<QWidget*> visibleWidgets(QWidget* root)
{
    QList<QWidget*> shown;
    if (root->isVisible())
        shown << root;
    for (QWidget* w : root->findChildren<QWidget*>())
        if (w->isVisible())
            shown << w;
    return shown;
}

// "<widget>: <text>" for every visible text with Cyrillic letters.
QStringList cyrillicTexts(QWidget* root, const QString& where)
{
    QStringList found;
    for (QWidget* w : visibleWidgets(root)) {
        // The language list names each language in itself, so that "Русский" is found from English.
        if (w->objectName() == QLatin1String("cbLanguage"))
            continue;
        for (const QString& text : readableTexts(w))
            if (hasCyrillic(text))
                found << where + QStringLiteral(": ") + describe(w) + QStringLiteral(": ") + text;
    }
    return found;
}

// Every visible button and label whose text is wider than the room it has, and every tab of a page's
// tab bar whose text is cut.
QStringList truncatedTexts(QWidget* root, const QString& where)
{
    QStringList found;
    for (QWidget* w : visibleWidgets(root)) {
        // The widget's own font, so a label with a larger font is measured in that font.
        const QFontMetrics fm = w->fontMetrics();
        if (auto* label = qobject_cast<QLabel*>(w)) {
            // Word-wrapped labels can grow in height instead, and blank labels have nothing to
            // cut, so both are skipped.
            if (label->wordWrap() || label->text().trimmed().isEmpty())
                continue;
            // Rich text is measured by the label itself; plain text by its font.
            const int needed = Qt::mightBeRichText(label->text()) ? label->minimumSizeHint().width()
                                                                  : fm.horizontalAdvance(label->text());
            // Rich text is compared with the whole label width, plain text with the room inside
            // its frame and margins.
            const int room = Qt::mightBeRichText(label->text()) ? label->width() : label->contentsRect().width();
            if (needed > room)
                found << QStringLiteral("%1: %2 \"%3\" needs %4 px, has %5")
                             .arg(where, describe(label), label->text())
                             .arg(needed)
                             .arg(room);
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            // Mnemonic ampersands are not drawn, so "&Save" is measured as "Save". The copy keeps
            // remove() from touching the button's text.
            const QString text = QString(button->text()).remove(QLatin1Char('&'));
            if (text.isEmpty())
                continue;
            // The room the style leaves for the text inside the button's frame and padding.
            QStyleOptionButton option;
            // The option is filled as the button would paint itself, so the style's frame and
            // padding are taken off the room.
            option.initFrom(button);
            option.text = button->text();
            option.icon = button->icon();
            option.iconSize = button->iconSize();
            const int room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
            // An icon adds its width plus 4 px; a 16 px icon next to text 60 px wide needs 80 px.
            const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
            const int needed = fm.horizontalAdvance(text) + icon;
            if (needed > room)
                found << QStringLiteral("%1: %2 \"%3\" needs %4 px, has %5")
                             .arg(where, describe(button), text)
                             .arg(needed)
                             .arg(room);
        } else if (auto* bar = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < bar->count(); ++i) {
                // A tab is cut when its text is wider than the rectangle the bar gives it.
                if (fm.horizontalAdvance(bar->tabText(i)) > bar->tabRect(i).width())
                    found << QStringLiteral("%1: tab \"%2\" is cut").arg(where, bar->tabText(i));
            }
        }
    }
    return found;
}

// Lets the layouts settle after a page switch (no time passes: only posted layout work is done).
void settle()
{
    // Sends the layout requests the switch posted, processes the events that follow, then sends
    // any layout requests those events posted in turn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

void turnWheel(QWidget* target, int steps)
{
    // Aims at the widget's centre. One step is 120 units of angle delta, one wheel notch; positive
    // steps turn away from the user, which raises a spin box and moves a combo box up its list.
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent wheel(at, target->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, 120 * steps), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent delivers at once, so the control's reaction is visible on the next line.
    QApplication::sendEvent(target, &wheel);
}

} // namespace

class TestE2eWindowAids : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void languageChoiceAppliesAtOnceAndIsKept();
    void qtOwnTextsFollowTheLanguage();
    void noCyrillicLeftInEnglish();
    void textsFitAtTheDefaultSize_data();
    void textsFitAtTheDefaultSize();
    void expertTabsAllReachable();
    void wheelLeavesUnfocusedControlsAlone();
    void passwordFieldsShowDotsUntilAsked();
    void leftColumnMarksTheOpenPage();
    void firmwareButtonSaysWhyItIsDisabled();
    void wizardShowsItsStep();
    void logPanelOpensOnNewestLineSearchesAndCopies();
    void paramFileGetsPrmsSuffix();

private:
    void newWindow(const QString& lang = QStringLiteral("ru"));
    void chooseLanguage(const QString& lang);
    void connectWindow();
    QPushButton* button(const char* name) const { return e2e::button(*window, name); }
    QTabWidget* mainPages() const { return window->findChild<QTabWidget*>(QStringLiteral("twMain")); }
    void showPage(int page);
    // Runs `check` with a name on every page of the connected window and in every step of the wizard.
    void walkPages(const std::function<void(QWidget* root, const QString& where)>& check);

    // Working directory before the tests, restored after each one.
    QString startDir;
    // One temporary directory for the whole run, serving as working directory, settings location
    // and target for saved files.
    QTemporaryDir tmp;
    std::unique_ptr<trackersim::TrackerDevice> device;
    std::unique_ptr<trackersim::SerialServer> serial;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<velmora::ScopedDialogHooks> hooks;
    // What the file-dialog hook returns as the chosen name.
    QString chosenFile;
    // Every message box shown since init.
    QList<velmora::MessageRequest> boxes;
    // The reply for a box that offers this button; any other box gets Ok.
    QMessageBox::StandardButton answer = QMessageBox::No;
};

void TestE2eWindowAids::initTestCase()
{
    // The settings file lives in the working directory: each test gets a fresh one.
    startDir = QDir::currentPath();
}

void TestE2eWindowAids::init()
{
    QVERIFY(tmp.isValid());
    QVERIFY(QDir::setCurrent(tmp.path()));
    // The directory is shared by all tests, so without this a language stored by one test would
    // carry into the next.
    QFile::remove(QStringLiteral("velmora_config.ini"));
    boxes.clear();
    answer = QMessageBox::No;
    chosenFile.clear();
    hooks = std::make_unique<velmora::ScopedDialogHooks>(
        [this](QWidget*, const velmora::MessageRequest& r) {
            boxes << r;
            // With answer No, a box offering Yes and No gets No, and a box offering only Ok gets
            // Ok.
            return r.buttons.testFlag(answer) ? answer : QMessageBox::Ok;
        },
        [this](QWidget*, const velmora::FileRequest&) { return chosenFile; });
}

void TestE2eWindowAids::cleanup()
{
    if (window)
        e2e::disconnectIfConnected(*window);
    window.reset();
    serial.reset();
    device.reset();
    hooks.reset();
    QDir::setCurrent(startDir);
}

void TestE2eWindowAids::newWindow(const QString& lang)
{
    // The tests expect Russian when nothing is stored, so only another language is written, before
    // the window reads the file.
    if (lang != QLatin1String("ru")) {
        QSettings file(QStringLiteral("./velmora_config.ini"), QSettings::IniFormat);
        file.setValue(QStringLiteral("Base/Lang"), lang);
    }
    e2e::newWindow(window, tmp);
    // Sized as the form builds it, so the fit checks measure the default layout.
    window->resize(kFormWidth, kFormHeight);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestE2eWindowAids::chooseLanguage(const QString& lang)
{
    auto* box = window->findChild<QComboBox*>(QStringLiteral("cbLanguage"));
    QVERIFY(box);
    const int index = box->findData(lang);
    QVERIFY(index >= 0);
    box->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt sends only for user choices, so it is
    // emitted by hand to run the window's handling as a user's pick would.
    emit box->activated(index);
}

void TestE2eWindowAids::connectWindow()
{
    e2e::newDevice(device, e2e::samplePath());
    // Failures inside the e2e helpers only return from them, so each step checks before going on.
    if (QTest::currentTestFailed())
        return;
    e2e::takePasswordsOf(*device, *window);
    e2e::serveOverSerial(serial, *device, *window);
    if (QTest::currentTestFailed())
        return;
    e2e::chooseProfile(*window, e2e::samplePath());
    e2e::connectAndWaitUntilIdle(*window, serialType);
}

void TestE2eWindowAids::showPage(int page)
{
    mainPages()->setCurrentIndex(page);
    settle();
}

void TestE2eWindowAids::walkPages(const std::function<void(QWidget*, const QString&)>& check)
{
    // The start page is checked before connecting, as a user first sees it.
    showPage(StartPage);
    check(window.get(), QStringLiteral("start page"));

    connectWindow();
    if (QTest::currentTestFailed())
        return;
    // The log panel is opened so its texts are checked along with every page.
    button("bLogShow")->click();
    settle();

    const QList<QPair<const char*, QString>> modes = {{"bSimpleMode", QStringLiteral("twSimpleMode")},
                                                      {"bExpertMode", QStringLiteral("twExpertMode")}};
    for (const auto& mode : modes) {
        button(mode.first)->click();
        auto* tabs = window->findChild<QTabWidget*>(mode.second);
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            settle();
            // Each tab is named by its tab widget and index, e.g. "twExpertMode tab 2".
            check(window.get(), mode.second + QStringLiteral(" tab ") + QString::number(i));
        }
    }
    button("bSensorData")->click();
    settle();
    check(window.get(), QStringLiteral("sensors"));
    button("bParams")->click();
    settle();
    check(window.get(), QStringLiteral("parameter files"));
    // The firmware page as it stands with a file chosen (its button needs a USB connection).
    window->findChild<QLineEdit*>(QStringLiteral("leFwFileName"))->setText(tmp.filePath("image.bin"));
    showPage(FirmwarePage);
    check(window.get(), QStringLiteral("firmware"));

    // The lambda receives the wizard form, sizes it to 805 by 574, checks each step and rejects
    // the form. The test then waits up to 30 s for done().
    WizardDriver driver([&](SimpleForm* form) {
        form->resize(805, 574);
        QTabWidget* steps = form->tabWidget();
        for (int i = 0; i < steps->count(); ++i) {
            steps->setCurrentIndex(i);
            settle();
            check(form, QStringLiteral("wizard step ") + QString::number(i));
        }
        form->reject();
    });
    button("bWizardMode")->click();
    QTRY_VERIFY_WITH_TIMEOUT(driver.done(), 30000);
}

void TestE2eWindowAids::languageChoiceAppliesAtOnceAndIsKept()
{
    newWindow();
    QCOMPARE(button("bConnect")->text(), QStringLiteral("Подключить"));
    auto* box = window->findChild<QComboBox*>(QStringLiteral("cbLanguage"));
    QVERIFY(box && box->isVisible());
    // Without a stored setting the list starts on Russian.
    QCOMPARE(box->currentData().toString(), QStringLiteral("ru"));

    chooseLanguage(QStringLiteral("en"));
    // The choice takes effect at once, without a restart.
    QCOMPARE(button("bConnect")->text(), QStringLiteral("Connect"));
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("lLanguage"))->text(), QStringLiteral("Language"));
    {
        const QSettings file(QStringLiteral("./velmora_config.ini"), QSettings::IniFormat);
        QCOMPARE(file.value(QStringLiteral("Base/Lang")).toString(), QStringLiteral("en"));
        // Only the language is written; the other fields still wait for "Сохранить".
        QVERIFY(!file.contains(QStringLiteral("Base/ConnType")));
    }

    // The next start comes up in the chosen language, and "Сброс" keeps it.
    window.reset();
    // Writes "en" before the window is built, as a setting stored by the earlier run would be.
    newWindow(QStringLiteral("en"));
    QCOMPARE(button("bConnect")->text(), QStringLiteral("Connect"));
    QCOMPARE(window->findChild<QComboBox*>(QStringLiteral("cbLanguage"))->currentData().toString(),
             QStringLiteral("en"));
    button("bSettingsReset")->click();
    // The settings reset leaves the language as chosen.
    QCOMPARE(button("bConnect")->text(), QStringLiteral("Connect"));

    chooseLanguage(QStringLiteral("ru"));
    QCOMPARE(button("bConnect")->text(), QStringLiteral("Подключить"));
}

void TestE2eWindowAids::qtOwnTextsFollowTheLanguage()
{
    newWindow();
    // A new box each time, so its button texts come from whatever translation is installed at that
    // moment.
    const auto standardButtonTexts = [] {
        QMessageBox box(QMessageBox::NoIcon, QString(), QString(),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Retry | QMessageBox::Ignore |
                            QMessageBox::Cancel);
        QStringList texts;
        for (QAbstractButton* b : box.buttons())
            texts << b->text();
        return texts;
    };
    QFileDialog files;
    // Qt's own dialog is used, since only it has the fileNameLabel child.
    files.setOption(QFileDialog::DontUseNativeDialog);
    auto* fileNameLabel = files.findChild<QLabel*>(QStringLiteral("fileNameLabel"));
    QVERIFY(fileNameLabel);
    // The LanguageChange event makes the dialog re-read its texts before the label is read.
    const auto fileDialogText = [&files, fileNameLabel] {
        QEvent change(QEvent::LanguageChange);
        QApplication::sendEvent(&files, &change);
        return fileNameLabel->text();
    };

    for (const QString& text : standardButtonTexts())
        QVERIFY2(hasCyrillic(text), qPrintable(text));
    QVERIFY2(hasCyrillic(fileDialogText()), qPrintable(fileDialogText()));

    chooseLanguage(QStringLiteral("en"));
    for (const QString& text : standardButtonTexts())
        QVERIFY2(!hasCyrillic(text), qPrintable(text));
    QVERIFY2(!hasCyrillic(fileDialogText()), qPrintable(fileDialogText()));
}

void TestE2eWindowAids::noCyrillicLeftInEnglish()
{
    newWindow(QStringLiteral("en"));
    QStringList found;
    walkPages([&found](QWidget* root, const QString& where) { found << cyrillicTexts(root, where); });
    if (QTest::currentTestFailed())
        return;
    // A text seen on several pages, such as in the left column, is reported once.
    found.removeDuplicates();
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
}

void TestE2eWindowAids::textsFitAtTheDefaultSize_data()
{
    QTest::addColumn<QString>("lang");
    QTest::newRow("Russian") << QStringLiteral("ru");
    QTest::newRow("English") << QStringLiteral("en");
}

void TestE2eWindowAids::textsFitAtTheDefaultSize()
{
    QFETCH(QString, lang);
    newWindow(lang);
    QStringList found;
    walkPages([&found](QWidget* root, const QString& where) { found << truncatedTexts(root, where); });
    if (QTest::currentTestFailed())
        return;
    found.removeDuplicates();
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
}

void TestE2eWindowAids::expertTabsAllReachable()
{
    newWindow();
    connectWindow();
    if (QTest::currentTestFailed())
        return;
    button("bExpertMode")->click();
    auto* tabs = window->findChild<QTabWidget*>(QStringLiteral("twExpertMode"));
    QTabBar* bar = tabs->tabBar();
    QVERIFY(tabs->count() > 1);
    QVERIFY(bar->isVisible());
    // Without eliding, each tab keeps its whole text, and tabs off the bar are reached with the
    // scroll buttons.
    QCOMPARE(bar->elideMode(), Qt::ElideNone);
    QVERIFY(bar->usesScrollButtons());
    // Each tab can be brought into view and clicked there.
    for (int i = tabs->count() - 1; i >= 0; --i) {
        tabs->setCurrentIndex(i);
        settle();
        QVERIFY2(bar->rect().intersects(bar->tabRect(i)), qPrintable(bar->tabText(i)));
    }
    tabs->setCurrentIndex(0);
    settle();
    const int last = tabs->count() - 1;
    // A real mouse click at each end shows that the tab can be hit where it is drawn.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(0).center());
    QCOMPARE(tabs->currentIndex(), 0);
    tabs->setCurrentIndex(last);
    settle();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(last).center());
    QCOMPARE(tabs->currentIndex(), last);
}

void TestE2eWindowAids::wheelLeavesUnfocusedControlsAlone()
{
    newWindow();
    connectWindow();
    if (QTest::currentTestFailed())
        return;
    button("bSimpleMode")->click();
    settle();
    auto* page = window->findChild<QTabWidget*>(QStringLiteral("twSimpleMode"))->currentWidget();
    QSpinBox* spin = nullptr;
    // The first usable spin box with a range to move in and the first usable combo box with a
    // second item.
    for (QSpinBox* s : page->findChildren<QSpinBox*>())
        if (s->isVisible() && s->isEnabled() && s->maximum() > s->minimum()) {
            spin = s;
            break;
        }
    QComboBox* combo = nullptr;
    for (QComboBox* c : page->findChildren<QComboBox*>())
        if (c->isVisible() && c->isEnabled() && c->count() > 1) {
            combo = c;
            break;
        }
    QVERIFY(spin && combo);
    // Starts at the lowest value and the first item, so one step upward on the spin box and one
    // downward on the combo box can be seen.
    spin->setValue(spin->minimum());
    combo->setCurrentIndex(0);

    // The window is made active and focus is put on a button, so neither control holds focus.
    QApplication::setActiveWindow(window.get());
    button("bSimpleMode")->setFocus();
    for (QWidget* control : {static_cast<QWidget*>(spin), static_cast<QWidget*>(combo)}) {
        QVERIFY(!control->hasFocus());
        // StrongFocus takes focus by tab and click but not by wheel, unlike WheelFocus.
        QCOMPARE(control->focusPolicy(), Qt::StrongFocus);
        turnWheel(control, -1);
    }
    QCOMPARE(spin->value(), spin->minimum());
    QCOMPARE(combo->currentIndex(), 0);

    // Clicked into, the control takes the wheel.
    for (QWidget* control : {static_cast<QWidget*>(spin), static_cast<QWidget*>(combo)}) {
        // Focus is given with the reason a mouse click gives.
        control->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(control->hasFocus());
        // Upward raises the spin box by one single step; downward moves the combo box to index 1.
        turnWheel(control, control == spin ? 1 : -1);
    }
    QCOMPARE(spin->value(), spin->minimum() + spin->singleStep());
    QCOMPARE(combo->currentIndex(), 1);
}

void TestE2eWindowAids::passwordFieldsShowDotsUntilAsked()
{
    newWindow();
    for (const char* name : {"lePasswordDevice", "lePasswordMaster", "leSocketPassword"}) {
        auto* field = window->findChild<QLineEdit*>(QLatin1String(name));
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        // The action must be a child of the field and also among its actions, which is how it
        // appears inside the field.
        auto* show = field->findChild<QAction*>(QStringLiteral("aShowPassword"));
        QVERIFY2(show, name);
        QVERIFY(field->actions().contains(show));
        // Each trigger toggles between Normal and Password echo.
        show->trigger();
        QCOMPARE(field->echoMode(), QLineEdit::Normal);
        show->trigger();
        QCOMPARE(field->echoMode(), QLineEdit::Password);
    }
    // A password editor made later (a dialog, a generated page) gets the button when it is first shown.
    QLineEdit later;
    later.setEchoMode(QLineEdit::Password);
    // A QLineEdit outside the window gets the action too, once it has password echo and is shown.
    later.show();
    QVERIFY(later.findChild<QAction*>(QStringLiteral("aShowPassword")));
}

void TestE2eWindowAids::leftColumnMarksTheOpenPage()
{
    newWindow();
    connectWindow();
    if (QTest::currentTestFailed())
        return;
    // Each left-column button with the page it opens.
    const QList<QPair<const char*, int>> buttons = {
        {"bSimpleMode", SimplePage}, {"bExpertMode", ExpertPage}, {"bSensorData", SensorPage}, {"bParams", ParamsPage}};
    for (const auto& clicked : buttons) {
        button(clicked.first)->click();
        QCOMPARE(mainPages()->currentIndex(), clicked.second);
        // openPage is true only on the button just clicked and false on the other three.
        for (const auto& each : buttons)
            QVERIFY2(button(each.first)->property("openPage").toBool() == (each.first == clicked.first), each.first);
    }
    // The same click twice keeps the mark.
    button("bParams")->click();
    QVERIFY(button("bParams")->property("openPage").toBool());
}

void TestE2eWindowAids::firmwareButtonSaysWhyItIsDisabled()
{
    newWindow();
    connectWindow();
    if (QTest::currentTestFailed())
        return;
    QPushButton* firmware = button("bFirmware");
    QVERIFY(firmware->isVisible());
    // Over the serial link the button is shown but disabled, and its tip names USB and HID.
    QVERIFY(!firmware->isEnabled());
    QVERIFY2(firmware->toolTip().contains(QStringLiteral("USB")), qPrintable(firmware->toolTip()));
    QVERIFY2(firmware->toolTip().contains(QStringLiteral("HID")), qPrintable(firmware->toolTip()));
    e2e::disconnectIfConnected(*window);

    // Over USB HID the same button works.
    std::unique_ptr<trackersim::SimHidApi> hid;
    // A simulated HID device for the same tracker, picked in the window by the same string.
    e2e::plugInHid(hid, *device, L"VLM000777");
    e2e::chooseHid(*window, QStringLiteral("VLM000777"));
    e2e::connectAndWaitUntilIdle(*window, e2e::hidType);
    QVERIFY(firmware->isEnabled());
    // Once enabled, the tip no longer gives the HID reason.
    QVERIFY(!firmware->toolTip().contains(QStringLiteral("HID")));
    firmware->click();
    QCOMPARE(mainPages()->currentIndex(), int(FirmwarePage));
    e2e::disconnectIfConnected(*window);
    // Clears the window's HID access before the simulated HID object goes out of scope.
    velmora::setHidApi(nullptr);
}

void TestE2eWindowAids::wizardShowsItsStep()
{
    newWindow();
    connectWindow();
    if (QTest::currentTestFailed())
        return;
    QStringList shown;
    WizardDriver driver([&shown](SimpleForm* form) {
        auto* step = form->findChild<QLabel*>(QStringLiteral("lWizardStep"));
        if (!step)
            return;
        const int count = form->tabWidget()->count();
        // The first step, or "<hidden>" when the label is not shown, so a hidden label fails the
        // comparison. If no label is found at all, nothing is recorded and the comparison fails.
        shown << (step->isVisible() ? step->text() : QStringLiteral("<hidden>"));
        // Next through the remaining steps, then one Back.
        for (int i = 1; i < count; ++i) {
            form->nextButton()->click();
            shown << step->text();
        }
        form->backButton()->click();
        shown << step->text();
        form->reject();
    });
    button("bWizardMode")->click();
    QTRY_VERIFY_WITH_TIMEOUT(driver.done(), 30000);
    const int count = e2e::windowProfile(*window)->wizard->pages.size();
    QStringList expected;
    for (int k = 1; k <= count; ++k)
        expected << QStringLiteral("Шаг %1 из %2").arg(k).arg(count);
    // With 4 pages the expected list is "Шаг 1 из 4" up to "Шаг 4 из 4", then "Шаг 3 из 4" after
    // Back.
    expected << QStringLiteral("Шаг %1 из %2").arg(count - 1).arg(count);
    QCOMPARE(shown, expected);
}

void TestE2eWindowAids::logPanelOpensOnNewestLineSearchesAndCopies()
{
    newWindow();
    // 300 lines are more than one screen, so the scroll position means something.
    for (int i = 1; i <= 300; ++i)
        window->eventLog().write(QStringLiteral("line %1").arg(i));
    window->eventLog().flush(); // the panel takes new lines in batches
    auto* log = window->findChild<QPlainTextEdit*>(QStringLiteral("pteLog"));
    auto* search = window->findChild<QLineEdit*>(QStringLiteral("leLogSearch"));
    QPushButton* copy = button("bLogCopy");
    QVERIFY(search && copy);
    QVERIFY(!search->isVisible());

    button("bLogShow")->click();
    settle();
    QVERIFY(log->isVisible() && search->isVisible() && copy->isVisible());
    QCOMPARE(log->verticalScrollBar()->value(), log->verticalScrollBar()->minimum());
    QVERIFY(log->cursorForPosition(QPoint(2, 2)).block().text().endsWith(QStringLiteral("line 300")));
    // The open panel shows at least ten lines.
    QVERIFY2(log->viewport()->height() >= 10 * log->fontMetrics().lineSpacing(),
             qPrintable(QString::number(log->viewport()->height())));

    // Scrolled away, closed and opened again: back on the newest line.
    log->verticalScrollBar()->setValue(log->verticalScrollBar()->maximum());
    button("bLogHide")->click();
    button("bLogShow")->click();
    settle();
    QCOMPARE(log->verticalScrollBar()->value(), log->verticalScrollBar()->minimum());

    search->setText(QStringLiteral("line 17"));
    emit search->returnPressed();
    QCOMPARE(log->textCursor().selectedText(), QStringLiteral("line 17"));
    QVERIFY(log->textCursor().block().text().endsWith(QStringLiteral("line 179")));
    emit search->returnPressed();
    QVERIFY(log->textCursor().block().text().endsWith(QStringLiteral("line 178")));
    // That match lies below the first screen, so the view has scrolled.
    QVERIFY(log->verticalScrollBar()->value() > log->verticalScrollBar()->minimum());

    // With a selection, Copy puts just the selection on the clipboard; with none, the whole log.
    copy->click();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("line 17"));
    QTextCursor none = log->textCursor();
    none.clearSelection();
    log->setTextCursor(none);
    copy->click();
    QCOMPARE(QApplication::clipboard()->text(), log->toPlainText());
}

void TestE2eWindowAids::paramFileGetsPrmsSuffix()
{
    newWindow();
    connectWindow();
    if (QTest::currentTestFailed())
        return;
    button("bExpertMode")->click();
    button("bParams")->click();
    chosenFile = tmp.filePath(QStringLiteral("backup"));
    button("bSaveParamsData")->click();
    // A name without an extension is written as backup.prms, not as backup, and no box is shown.
    QVERIFY(QFile::exists(tmp.filePath(QStringLiteral("backup.prms"))));
    QVERIFY(!QFile::exists(chosenFile));
    QVERIFY(boxes.isEmpty());

    // A name with its own extension stays as chosen.
    chosenFile = tmp.filePath(QStringLiteral("backup.txt"));
    button("bSaveParamsData")->click();
    QVERIFY(QFile::exists(chosenFile));

    // The suffixed file exists: the user is asked first, and No keeps it.
    QFile old(tmp.filePath(QStringLiteral("backup.prms")));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    chosenFile = tmp.filePath(QStringLiteral("backup"));
    answer = QMessageBox::No;
    button("bSaveParamsData")->click();
    // Exactly one box, asking about the suffixed file. answer is No, so the old content "old" must
    // still be there.
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes.first().text.contains(QStringLiteral("backup.prms")));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old"));
}

QTEST_MAIN(TestE2eWindowAids)
#include "tst_e2e_windowaids.moc"
