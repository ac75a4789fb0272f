// The three window forms: widget tree (name, class, text), layouts, fixed geometry and focus order.

#include "forms/aboutform.h"
#include "forms/simpleform.h"
#include "ui_mainwindow.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QtTest>

#include <memory>

namespace
{

// Stylesheet text that darkBarsShareOneStyle compares character for character with each dark bar's
// styleSheet. A change of spacing, quoting or line break in the form makes that test fail, even if
// the rendered look stays the same.
const char* const kDarkStyle =
    "background-color:qlineargradient(spread:pad, x1:0, y1:0, x2:0.0113636, y2:1, stop:0 rgba(0, 0, 0, 255), "
    "stop:1 rgba(128, 128, 128, 255));\ncolor: rgb(255, 255, 255);";

// The text a user sees on a widget: a button's or label's text, a combo box's items joined by "|",
// a tab page's tab text; empty for anything else.
QString visibleText(QWidget* w)
{
    // The first cast that succeeds decides the result, so a push button or label returns its own
    // text here and never reaches the tab-page check further down.
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    // Items are joined in index order with "|": a box holding A and B gives "A|B", and an empty
    // box gives an empty string. That is why the data table uses "" for combo boxes that start
    // with no items.
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        QStringList items;
        for (int i = 0; i < c->count(); ++i)
            items << c->itemText(i);
        return items.join(QLatin1Char('|'));
    }
    // A tab page sits in the tab widget's internal stack.
    if (w->parentWidget() && w->parentWidget()->parentWidget()) {
        // indexOf returns -1 when w has a tab widget as grandparent but is not one of its pages.
        // That case falls through to the empty result, just like widgets whose parent or
        // grandparent is missing.
        if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget()->parentWidget())) {
            const int index = tabs->indexOf(w);
            if (index >= 0)
                return tabs->tabText(index);
        }
    }
    // Line edits, frames, plain containers, progress bars, menu and status bars all end up here,
    // so their rows in the data table expect "".
    return QString();
}

// Holds one instance of each of the three forms. The main window is built from the generated Ui
// class, and the two dialogs are owned through unique_ptr and built without a parent. The about
// dialog receives the language name "no-such-language".
struct Forms {
    QMainWindow mainWindow;
    Ui::MainWindow ui;
    std::unique_ptr<SimpleForm> wizard{new SimpleForm};
    std::unique_ptr<aboutform> about{new aboutform(nullptr, QStringLiteral("no-such-language"))};
    // setupUi runs in the constructor body, after every member has been constructed. The generated
    // widgets become children of mainWindow and are destroyed with it, while ui keeps only
    // pointers into that tree.
    Forms() { ui.setupUi(&mainWindow); }

    // Maps a form key from the data tables to the widget that is searched. Any key other than
    // "MainWindow" or "SimpleForm" falls through to the about dialog. The "aboutform" rows rely on
    // this, and a misspelt key would search the about dialog without any warning.
    QWidget* root(const QString& form)
    {
        if (form == QLatin1String("MainWindow"))
            return &mainWindow;
        if (form == QLatin1String("SimpleForm"))
            return wizard.get();
        return about.get();
    }
};

} // namespace

// Checks the forms exactly as the generated setup code builds them, with no application logic
// attached. The data-driven tests read one shared Forms. Every test that clicks, emits or compares
// fresh state builds its own Forms, so nothing carries over between tests.
class tst_Forms : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void widgetTree_data();
    void widgetTree();
    void layouts_data();
    void layouts();
    void windowsHaveTheirTitleAndSize();
    void darkBarsShareOneStyle();
    void fixedPropertiesOfTheMainForm();
    void parameterFilePageIsPlacedAbsolutely();
    void focusFollowsTheFormOrder();
    void tabWidgetsStartOnTheirFirstPage();
    void aboutButtonBoxClosesTheDialog();

private:
    // Created in initTestCase and destroyed in cleanupTestCase, so the data-driven rows do not
    // rebuild all three forms for each row. Only lookups are made through it.
    std::unique_ptr<Forms> shared; // read-only checks share one set of forms
};

void tst_Forms::initTestCase()
{
    // QTEST_MAIN has already created the QApplication when this slot runs, which is required
    // before any widget can be constructed.
    shared.reset(new Forms);
}

void tst_Forms::cleanupTestCase()
{
    // Destroys all three forms once the last test function has run, while the QApplication still
    // exists.
    shared.reset();
}

void tst_Forms::widgetTree_data()
{
    // Columns: the form key passed to Forms::root, the objectName to find, the exact meta-object
    // class name, and the text that visibleText must return.
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text");

    const QString mw = QStringLiteral("MainWindow");
    // Row tags take the form "form/name", for example "MainWindow/bConnect". The prefix keeps tags
    // unique when the same widget name appears in two forms, and a failure report then names both
    // the form and the widget.
    auto row = [](const QString& form, const char* name, const char* cls, const QString& text) {
        QTest::newRow(qPrintable(form + QLatin1Char('/') + QLatin1String(name)))
            << form << QString::fromLatin1(name) << QString::fromLatin1(cls) << text;
    };
    // Each row is independent of its position in the list: widgetTree looks the widget up by name
    // anywhere below the form's root, not by its place in the tree.
    row(mw, "centralWidget", "QWidget", "");
    row(mw, "splitter", "QSplitter", "");
    row(mw, "frame_2", "QFrame", "");
    row(mw, "frameLeft", "QFrame", "");
    row(mw, "bWizardMode", "QPushButton", "Мастер настройки");
    row(mw, "bSimpleMode", "QPushButton", "Простой режим");
    row(mw, "bExpertMode", "QPushButton", "Экспертный режим");
    row(mw, "bSensorData", "QPushButton", "Состояние");
    row(mw, "bParams", "QPushButton", "Параметры");
    row(mw, "bFirmware", "QPushButton", "Прошивка");
    row(mw, "bAbout_2", "QPushButton", "О программе...");
    row(mw, "frame_3", "QFrame", "");
    row(mw, "bDisconnect", "QPushButton", "Отключить");
    row(mw, "bConnect", "QPushButton", "Подключить");
    row(mw, "bAbout", "QPushButton", "О программе...");
    row(mw, "bSaveState", "QPushButton", "Сохранить");
    row(mw, "twMain", "QTabWidget", "");
    // A QWidget row with non-empty text is a tab page. Its text comes from visibleText's tab
    // branch, so renaming the tab in the form changes the expected value here.
    row(mw, "tabStartScreen", "QWidget", "Страница");
    row(mw, "gLabel1", "QLabel", "Тип подключения");
    row(mw, "cbConType", "QComboBox", "COM-порт|HID-устройство|Сокеты");
    row(mw, "gLabel2", "QLabel", "COM-порт");
    row(mw, "cbPortName", "QComboBox", "");
    row(mw, "gLabel3", "QLabel", "Скорость");
    row(mw, "cbPortSpeed", "QComboBox", "");
    row(mw, "hLabel1", "QLabel", "HID-Id");
    row(mw, "cbHidIds", "QComboBox", "");
    row(mw, "sLabel1", "QLabel", "Адрес");
    row(mw, "leAdres", "QLineEdit", "");
    row(mw, "sLabel2", "QLabel", "Порт");
    row(mw, "lePort", "QLineEdit", "");
    row(mw, "gLabel5", "QLabel", "Файл конфигурации");
    row(mw, "widget_2", "QWidget", "");
    row(mw, "leXMLFileName", "QLineEdit", "");
    // Button texts are compared exactly, so "..." here and "Выбрать..." further down must keep
    // their dots as they are.
    row(mw, "bChangeConfig", "QPushButton", "...");
    row(mw, "gLabel6", "QLabel", "Пароль на устройство");
    row(mw, "lePasswordDevice", "QLineEdit", "");
    row(mw, "gLabel7", "QLabel", "Мастер-пароль");
    row(mw, "lePasswordMaster", "QLineEdit", "");
    row(mw, "label_2", "QLabel", "Режим работы");
    row(mw, "cbModeSelect", "QComboBox", "Простой|Экспертный");
    row(mw, "sLabel3", "QLabel", "Пароль");
    row(mw, "leSocketPassword", "QLineEdit", "");
    row(mw, "sLabel4", "QLabel", "Номер трекера");
    row(mw, "leTrackerId", "QLineEdit", "");
    row(mw, "bSettingsReset", "QPushButton", "Сброс");
    row(mw, "bSettingsSave", "QPushButton", "Сохранить");
    row(mw, "tabSimpleMode", "QWidget", "Простой режим");
    row(mw, "twSimpleMode", "QTabWidget", "");
    row(mw, "tab", "QWidget", "Tab 1");
    row(mw, "tabExpertMode", "QWidget", "Экспертный режим");
    row(mw, "twExpertMode", "QTabWidget", "");
    row(mw, "tab_3", "QWidget", "Tab 1");
    row(mw, "tabSensorsData", "QWidget", "Состояние датчиков");
    row(mw, "scrollArea", "QScrollArea", "");
    row(mw, "scrollAreaWidgetContents", "QWidget", "");
    row(mw, "tab_5", "QWidget", "Мастер настройки");
    row(mw, "lWizzardCaption", "QLabel", "TextLabel");
    row(mw, "twWizardMode", "QTabWidget", "");
    row(mw, "tab_2", "QWidget", "Tab 1");
    row(mw, "bWizardBack", "QPushButton", "Назад");
    row(mw, "bWizardNext", "QPushButton", "Далее");
    row(mw, "bWizardCancel", "QPushButton", "Отмена");
    row(mw, "bWizardSave", "QPushButton", "Сохранить");
    row(mw, "tab_4", "QWidget", "Параметры");
    row(mw, "bSaveParamsData", "QPushButton", "Сохранить в файл");
    row(mw, "bLoadParamsData", "QPushButton", "Загрузить из файла");
    row(mw, "tab_6", "QWidget", "Прошивка");
    row(mw, "lFW1", "QLabel", "Выбор файла");
    row(mw, "widget_3", "QWidget", "");
    row(mw, "leFwFileName", "QLineEdit", "");
    row(mw, "bFwSelectFile", "QPushButton", "Выбрать...");
    row(mw, "lFW2", "QLabel", "Загрузка в трекер");
    row(mw, "widget_4", "QWidget", "");
    row(mw, "pbFwWork", "QProgressBar", "");
    row(mw, "bFwLoadToTrack", "QPushButton", "Выполнить");
    row(mw, "lFW3", "QLabel", "Перезагрузка трекера");
    row(mw, "widget_5", "QWidget", "");
    row(mw, "bFwResetTracker", "QPushButton", "Выполнить");
    // The result label starts with no text, so this row checks an empty string, not a placeholder.
    row(mw, "IFWResult", "QLabel", "");
    row(mw, "lFW4", "QLabel", "Загрузка трекера завершена");
    row(mw, "bFwToParams", "QPushButton", "К параметрам");
    row(mw, "frame", "QFrame", "");
    row(mw, "widget", "QWidget", "");
    row(mw, "frame_4", "QFrame", "");
    row(mw, "label", "QLabel", "Лог событий ");
    row(mw, "lLastEvent", "QLabel", "-");
    row(mw, "bLogShow", "QPushButton", "Показать");
    row(mw, "bLogHide", "QPushButton", "Скрыть");
    row(mw, "pteLog", "QPlainTextEdit", "");
    row(mw, "pbSendCommands", "QProgressBar", "");
    // The menu bar and status bar are children of the main window as well, so findChildren finds
    // them by name like any other widget.
    row(mw, "menuBar", "QMenuBar", "");
    row(mw, "statusBar", "QStatusBar", "");

    const QString sf = QStringLiteral("SimpleForm");
    // The wizard form reuses names that also exist inside the main window. Each root is searched
    // on its own, so these rows still find exactly one match.
    row(sf, "lWizzardCaption", "QLabel", "TextLabel");
    row(sf, "twWizardMode", "QTabWidget", "");
    row(sf, "tab_2", "QWidget", "Tab 1");
    row(sf, "bWizardBack", "QPushButton", "Назад");
    row(sf, "bWizardNext", "QPushButton", "Далее");
    row(sf, "bWizardCancel", "QPushButton", "Отмена");
    row(sf, "bWizardSave", "QPushButton", "Сохранить");

    const QString af = QStringLiteral("aboutform");
    // Only the picture label and the button box of the about dialog are listed. Its other labels
    // are not checked here.
    row(af, "lPicture", "QLabel", "");
    row(af, "buttonBox", "QDialogButtonBox", "");
}

void tst_Forms::widgetTree()
{
    QFETCH(QString, form);
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, text);

    // findChildren searches recursively by objectName. Requiring exactly one result catches both a
    // missing widget and two widgets in one form that share a name.
    const QList<QWidget*> found = shared->root(form)->findChildren<QWidget*>(name);
    QCOMPARE(found.size(), 1);
    // className() of the meta-object gives the most derived class. The row fails if, for example,
    // a QPushButton becomes another button class, even though visibleText would still return the
    // same text.
    QCOMPARE(QString::fromLatin1(found.first()->metaObject()->className()), className);
    QCOMPARE(visibleText(found.first()), text);
}

void tst_Forms::layouts_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<int>("spacing");
    QTest::addColumn<QList<int>>("margins"); // left, top, right, bottom; empty = not checked

    const QList<int> zero{0, 0, 0, 0};
    // The empty list is the "not checked" marker that layouts() tests with isEmpty().
    const QList<int> any;
    const QString mw = QStringLiteral("MainWindow");
    // Same tag pattern as the widget table. Several layout names such as verticalLayout occur in
    // more than one form, and the prefix keeps the tags distinct.
    auto row = [](const QString& form, const char* name, const char* cls, int spacing, const QList<int>& margins) {
        QTest::newRow(qPrintable(form + QLatin1Char('/') + QLatin1String(name)))
            << form << QString::fromLatin1(name) << QString::fromLatin1(cls) << spacing << margins;
    };
    row(mw, "verticalLayout_7", "QVBoxLayout", 6, zero);
    row(mw, "verticalLayout_13", "QVBoxLayout", 0, zero);
    row(mw, "horizontalLayout_6", "QHBoxLayout", 0, any);
    row(mw, "verticalLayout_9", "QVBoxLayout", 2, zero);
    row(mw, "verticalLayout_12", "QVBoxLayout", 6, any);
    row(mw, "horizontalLayout", "QHBoxLayout", 2, zero);
    row(mw, "verticalLayout_2", "QVBoxLayout", 6, zero);
    row(mw, "verticalLayout_5", "QVBoxLayout", 6, any);
    // lSettings is a form layout, so layouts() compares its verticalSpacing. A QFormLayout's
    // spacing() returns -1 whenever its horizontal and vertical spacings differ.
    row(mw, "lSettings", "QFormLayout", 6, any);
    row(mw, "horizontalLayout_4", "QHBoxLayout", 0, zero);
    row(mw, "horizontalLayout_8", "QHBoxLayout", 6, any);
    row(mw, "verticalLayout", "QVBoxLayout", 6, zero);
    row(mw, "verticalLayout_4", "QVBoxLayout", 6, zero);
    row(mw, "verticalLayout_3", "QVBoxLayout", 6, zero);
    row(mw, "verticalLayout_6", "QVBoxLayout", 0, zero);
    row(mw, "verticalLayout_10", "QVBoxLayout", 6, any);
    row(mw, "glSensorsData", "QGridLayout", 6, any);
    row(mw, "verticalLayout_11", "QVBoxLayout", 6, zero);
    row(mw, "horizontalLayout_5", "QHBoxLayout", 6, any);
    row(mw, "verticalLayout_14", "QVBoxLayout", 0, QList<int>{2, 2, 2, 2});
    row(mw, "horizontalLayout_7", "QHBoxLayout", 0, zero);
    row(mw, "horizontalLayout_9", "QHBoxLayout", 0, zero);
    row(mw, "horizontalLayout_10", "QHBoxLayout", 6, zero);
    row(mw, "verticalLayout_8", "QVBoxLayout", 0, zero);
    row(mw, "horizontalLayout_2", "QHBoxLayout", 0, zero);
    // Margins are given as left, top, right, bottom, so {3, 0, 0, 0} means a 3-pixel left margin
    // and nothing on the other three sides.
    row(mw, "horizontalLayout_3", "QHBoxLayout", 0, QList<int>{3, 0, 0, 0});

    const QString sf = QStringLiteral("SimpleForm");
    row(sf, "verticalLayout", "QVBoxLayout", 0, any);
    // The value -2 marks a layout whose spacing the form leaves to the style. layouts() skips the
    // spacing comparison for these rows.
    row(sf, "horizontalLayout_5", "QHBoxLayout", -2, any);

    const QString af = QStringLiteral("aboutform");
    row(af, "verticalLayout_2", "QVBoxLayout", 0, QList<int>{6, 6, 6, 6});
    row(af, "horizontalLayout", "QHBoxLayout", 10, any);
    row(af, "verticalLayout_3", "QVBoxLayout", -2, any);
    row(af, "verticalLayout", "QVBoxLayout", 2, any);
    row(af, "verticalLayout_4", "QVBoxLayout", 10, any);
}

void tst_Forms::layouts()
{
    QFETCH(QString, form);
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(int, spacing);
    QFETCH(QList<int>, margins);

    // Layouts are QObject children of their widget or of their parent layout, so a nested layout
    // is found by name through the form's root just like a widget.
    const QList<QLayout*> found = shared->root(form)->findChildren<QLayout*>(name);
    QCOMPARE(found.size(), 1);
    QLayout* layout = found.first();
    QCOMPARE(QString::fromLatin1(layout->metaObject()->className()), className);
    if (spacing != -2) { // -2: the style's default spacing, not fixed by the form
        if (auto* formLayout = qobject_cast<QFormLayout*>(layout))
            QCOMPARE(formLayout->verticalSpacing(), spacing);
        else
            QCOMPARE(layout->spacing(), spacing);
    }
    if (!margins.isEmpty()) {
        const QMargins m = layout->contentsMargins();
        // The four sides are compared as one list, so a failure prints all four values together
        // instead of stopping at the first side that differs.
        QCOMPARE((QList<int>{m.left(), m.top(), m.right(), m.bottom()}), margins);
    }
}

void tst_Forms::windowsHaveTheirTitleAndSize()
{
    // A fresh Forms is used, and no window is ever shown. size() therefore reports the geometry
    // set by the setup code, not one chosen by a window manager.
    Forms forms;
    QCOMPARE(forms.mainWindow.objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(forms.mainWindow.windowTitle(), QStringLiteral("Конфигуратор ВЕЛМОРА"));
    QCOMPARE(forms.mainWindow.size(), QSize(959, 733));
    QCOMPARE(forms.wizard->objectName(), QStringLiteral("SimpleForm"));
    QCOMPARE(forms.wizard->windowTitle(), QStringLiteral("Dialog"));
    QCOMPARE(forms.wizard->size(), QSize(805, 574));
    QCOMPARE(forms.about->objectName(), QStringLiteral("aboutform"));
    QCOMPARE(forms.about->windowTitle(), QStringLiteral("О программе"));
    QCOMPARE(forms.about->size(), QSize(282, 135));
    // The wizard's top layout keeps a left margin of 9, a value the layout table leaves unchecked
    // with "any".
    QCOMPARE(forms.wizard->layout()->contentsMargins().left(), 9);
}

void tst_Forms::darkBarsShareOneStyle()
{
    Forms forms;
    // All three dark bars must carry the same stylesheet text. Giving any one of them its own
    // style breaks this loop.
    for (QFrame* bar : {forms.ui.frameLeft, forms.ui.frame_3, forms.ui.frame_4})
        QCOMPARE(bar->styleSheet(), QString::fromUtf8(kDarkStyle));
}

void tst_Forms::fixedPropertiesOfTheMainForm()
{
    Forms forms;
    Ui::MainWindow& ui = forms.ui;

    QCOMPARE(ui.splitter->orientation(), Qt::Vertical);
    QCOMPARE(ui.splitter->handleWidth(), 3);
    QVERIFY(!ui.splitter->childrenCollapsible());
    // The splitter's parts, in order, are the page frame, the log frame and the command progress
    // bar. Checks by index rely on this order.
    QCOMPARE(ui.splitter->count(), 3);
    QCOMPARE(ui.splitter->widget(0), static_cast<QWidget*>(ui.frame_2));
    QCOMPARE(ui.splitter->widget(1), static_cast<QWidget*>(ui.frame));
    QCOMPARE(ui.splitter->widget(2), static_cast<QWidget*>(ui.pbSendCommands));

    QCOMPARE(ui.frame_2->frameShape(), QFrame::StyledPanel);
    QCOMPARE(ui.frame_2->frameShadow(), QFrame::Raised);
    QCOMPARE(ui.frame->frameShape(), QFrame::Box);
    // The log frame has no height cap in the form itself. Any cap on it has to be set in code
    // after setup.
    QCOMPARE(ui.frame->maximumHeight(), QWIDGETSIZE_MAX);
    QCOMPARE(ui.frame_4->frameShape(), QFrame::Box);
    QCOMPARE(ui.frame_4->maximumHeight(), 25);
    QCOMPARE(ui.frame_4->midLineWidth(), 1);

    // Pages are checked by position: index i of twMain must hold the page whose objectName is
    // pages[i], so reordering tabs in the form fails here.
    QCOMPARE(ui.twMain->count(), 7);
    QVERIFY(ui.twMain->documentMode());
    QVERIFY(ui.twMain->usesScrollButtons());
    QCOMPARE(ui.twMain->tabShape(), QTabWidget::Rounded);
    const QStringList pages{"tabStartScreen", "tabSimpleMode", "tabExpertMode", "tabSensorsData",
                            "tab_5",          "tab_4",         "tab_6"};
    for (int i = 0; i < pages.size(); ++i)
        QCOMPARE(ui.twMain->widget(i)->objectName(), pages.at(i));

    // Rows of the start page as built, before the connection type rearranges them.
    const QStringList fields{"cbConType",        "cbPortName",   "cbPortSpeed",      "cbHidIds",
                             "leAdres",          "lePort",       "widget_2",         "lePasswordDevice",
                             "lePasswordMaster", "cbModeSelect", "leSocketPassword", "leTrackerId"};
    // The row count must match the list exactly, so adding or removing a settings row in the form
    // breaks this test.
    QCOMPARE(ui.lSettings->rowCount(), fields.size());
    // itemAt(row, FieldRole) returns the field side of each row. Row 6 holds the container
    // widget_2, not leXMLFileName, so the comparison is on that container's name.
    for (int r = 0; r < fields.size(); ++r)
        QCOMPARE(ui.lSettings->itemAt(r, QFormLayout::FieldRole)->widget()->objectName(), fields.at(r));
    QCOMPARE(ui.lSettings->labelAlignment(), Qt::AlignRight | Qt::AlignVCenter);
    // Row 3 of formLayout holds IFWResult with no label beside it. The next check requires that
    // label cell to stay empty.
    QCOMPARE(ui.formLayout->itemAt(3, QFormLayout::FieldRole)->widget(), static_cast<QWidget*>(ui.IFWResult));
    QVERIFY(!ui.formLayout->itemAt(3, QFormLayout::LabelRole));

    QVERIFY(ui.pteLog->isReadOnly());
    QCOMPARE(ui.pteLog->minimumHeight(), 100);
    QCOMPARE(ui.pteLog->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(ui.pteLog->frameShape(), QFrame::NoFrame);
    QCOMPARE(ui.pbSendCommands->minimumHeight(), 24);
    QCOMPARE(ui.pbSendCommands->maximumHeight(), 24);
    // The command progress bar starts at 24 and the firmware bar at 0. Both values come straight
    // from the form.
    QCOMPARE(ui.pbSendCommands->value(), 24);
    QCOMPARE(ui.pbFwWork->value(), 0);
    QCOMPARE(ui.scrollArea->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(ui.scrollArea->widgetResizable());
    // The sensor grid is built with no items in it.
    QCOMPARE(ui.glSensorsData->count(), 0);
}

void tst_Forms::parameterFilePageIsPlacedAbsolutely()
{
    Forms forms;
    // The parameters page has no layout, so its buttons keep the geometry from the form.
    // Coordinates are relative to the page: the two 111-pixel buttons sit at x = 10 and x = 130,
    // which leaves a gap of 9 pixels.
    QVERIFY(!forms.ui.tab_4->layout());
    QCOMPARE(forms.ui.bSaveParamsData->geometry(), QRect(10, 10, 111, 23));
    QCOMPARE(forms.ui.bLoadParamsData->geometry(), QRect(130, 10, 111, 23));
}

void tst_Forms::focusFollowsTheFormOrder()
{
    const QStringList expected{
        "bWizardMode",  "bSimpleMode",      "bExpertMode",    "bSensorData",      "bParams",
        "bFirmware",    "bDisconnect",      "bConnect",       "bSaveState",       "twMain",
        "cbConType",    "cbPortName",       "cbPortSpeed",    "cbHidIds",         "leAdres",
        "lePort",       "leXMLFileName",    "bChangeConfig",  "lePasswordDevice", "lePasswordMaster",
        "cbModeSelect", "leSocketPassword", "leTrackerId",    "bSettingsReset",   "bSettingsSave",
        "twSimpleMode", "twExpertMode",     "scrollArea",     "twWizardMode",     "bWizardBack",
        "bWizardNext",  "bWizardCancel",    "bWizardSave",    "bSaveParamsData",  "bLoadParamsData",
        "leFwFileName", "bFwSelectFile",    "bFwLoadToTrack", "bFwResetTracker",  "bFwToParams",
        "bLogShow",     "bLogHide",         "pteLog"};
    Forms forms;
    // Walk the focus chain once around and keep the widgets of the list, in chain order.
    QWidget* first = forms.mainWindow.findChild<QWidget*>(expected.first());
    QVERIFY(first);
    QStringList order;
    QWidget* w = first;
    // Each widget in the chain is visited, including labels, containers and hidden widgets,
    // because the window is never shown. Only names in the expected list are kept, and only their
    // first visit counts, so the result is the relative order of those widgets. The null check
    // ends the loop if the chain is broken.
    do {
        if (expected.contains(w->objectName()) && !order.contains(w->objectName()))
            order << w->objectName();
        w = w->nextInFocusChain();
    } while (w && w != first);
    // Reordering tab stops in the form, or dropping a widget from the chain, changes this list.
    QCOMPARE(order, expected);
}

void tst_Forms::tabWidgetsStartOnTheirFirstPage()
{
    Forms forms;
    // All four tab widgets of the main form must open on page 0.
    for (QTabWidget* tabs : {forms.ui.twMain, forms.ui.twSimpleMode, forms.ui.twExpertMode, forms.ui.twWizardMode})
        QCOMPARE(tabs->currentIndex(), 0);
    // The wizard dialog's tab widget is reached through its own accessor, not by name.
    QCOMPARE(forms.wizard->tabWidget()->currentIndex(), 0);
}

void tst_Forms::aboutButtonBoxClosesTheDialog()
{
    Forms forms;
    auto* box = forms.about->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QVERIFY(box);
    // Ok is the only standard button, so rejection is exercised by emitting the box's rejected
    // signal directly, not by clicking a button.
    QCOMPARE(box->standardButtons(), QDialogButtonBox::Ok);
    // The test expects the Ok click to travel through the box's accepted signal to
    // QDialog::accepted exactly once.
    QSignalSpy accepted(forms.about.get(), &QDialog::accepted);
    box->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(accepted.count(), 1);
    QSignalSpy rejected(forms.about.get(), &QDialog::rejected);
    // Emitting rejected on the box checks that it is wired to the dialog's reject path, even
    // though no Cancel button exists to click.
    emit box->rejected();
    QCOMPARE(rejected.count(), 1);
}

// QTEST_MAIN creates the QApplication the widgets need and runs the private slots in the order
// they are declared.
QTEST_MAIN(tst_Forms)
#include "tst_forms.moc"
