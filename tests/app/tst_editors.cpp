// The generated editors and mode pages in the real window, on a small profile of our own, without a
// link: the pages are built the way the connect step builds them and answers are applied directly.

#include "app/mainwindow.h"

#include "app/dialogs.h"
#include "app/editors/editorentry.h"
#include "forms/simpleform.h"
#include "profile/trackerconfigreader.h"

#include "hostilepictures.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The window's own state, read and driven the way its slots see it.
class MainWindowProbe
{
public:
    explicit MainWindowProbe(MainWindow& w) : window(w) {}
    void adopt(TrackerConfig* config) { window.currentProfile = config; }
    TrackerConfig* profile() const { return window.currentProfile; }
    void buildSimple() { window.on_bSimpleMode_clicked(); }
    void buildExpert() { window.on_bExpertMode_clicked(); }
    void buildWizard() { window.on_bWizardMode_clicked(); }
    void applyAnswer(const QString& line) { window.applyAnswer(line); }
    void disconnected() { window.OnDisconnectResult(); }
    QStringList queue() const { return window.pendingCommands; }
    void clearQueue() { window.clearQueue(); }
    const QList<EditorEntry*>& entries() const { return window.editorEntries; }
    const QList<QTableWidget*>& tables() const { return window.tableEditors; }
    const QList<QPushButton*>& setButtons() const { return window.setButtons; }
    SimpleForm* wizard() const { return window.wizardWindow; }
    const QList<QLabel*>& pictures() const { return window.wizardPictures; }
    QWidget* editor(const QString& name) const
    {
        const EditorEntry* e = window.findEditorEntry(name);
        return e ? e->widget : nullptr;
    }

private:
    MainWindow& window;
};

namespace
{

const char* profileText = R"(<?xml version="1.0" encoding="UTF-8"?>
<tracker_config_2>
  <wizard_mode>
    <page id="0" name="Server">
      <picture name="tcp.png"><condition field="+SRVA,p1" from="0" to="0"/></picture>
      <picture name="udp.png">
        <condition field="+SRVA,p1" from="1" to="1"/>
        <condition field="+SRVA,p3" from="1" to="100"/>
      </picture>
      <picture name="fallback.png"><condition field="default" from="" to=""/></picture>
      <parameter description="Protocol" type="option" read="+SRVA,p1" write="+SRVA,p1" defaultvalue="0">
        <option id="0" value="0" text="TCP"/>
        <option id="1" value="1" text="UDP"/>
      </parameter>
      <parameter description="Port" type="integer" read="+SRVA,p3" minvalue="0" maxvalue="65535" defaultvalue="50"/>
    </page>
    <page id="1" name="Interval">
      <parameter description="Interval" type="integer" read="+EFGH,p1" minvalue="0" maxvalue="999" defaultvalue="5"/>
    </page>
    <page id="2" name="Notes">
      <picture name="notes.png"/>
      <parameter description="Note" type="string" read="none"/>
    </page>
  </wizard_mode>
  <simple_mode>
    <page id="0" name="Main">
      <command command="+ABCD" description="Abcd" readtimeout="700">
        <parameter description="First" type="string"/>
        <parameter description="Second" type="string"/>
        <parameter description="Third" type="integer" minvalue="0" maxvalue="99"/>
      </command>
      <parameter description="Interval" type="integer" read="+EFGH,p1" readtimeout="300" minvalue="0" maxvalue="999"/>
      <parameter type="splitter" description="Heading"/>
      <parameter type="splitter"/>
      <command command="+OUTP" description="Output" polldata="false">
        <parameter description="State" type="string"/>
      </command>
      <parameter description="Protocol" type="option" read="+SRVA,p1" write="+SRVA,p1" defaultvalue="0">
        <option id="0" value="0" text="TCP"/>
        <option id="1" value="1" text="UDP"/>
      </parameter>
      <parameter description="Free text" type="string" read="none" defaultvalue="a"/>
    </page>
  </simple_mode>
  <expert_mode>
    <page id="0" name="All">
      <command command="+ABCD" description="Abcd">
        <parameter description="First" type="string"/>
        <parameter description="Second" type="string"/>
        <parameter description="Third" type="integer" minvalue="0" maxvalue="99"/>
      </command>
      <command command="+OUTP" description="Output" polldata="false">
        <parameter description="State" type="string"/>
      </command>
      <command command="+RSET" description="Reset"/>
      <command command="+NOEX" description="Read only" exportdata="false">
        <parameter description="Value" type="string"/>
      </command>
      <command command="+BARE" description="Neither" polldata="false" exportdata="false">
        <parameter description="Value" type="string"/>
      </command>
      <command command="+GEOF" description="Zones" pollprocessor="table" table_headers="A,B,C" table_width="50,60">
        <parameter description="Zone" type="string"/>
      </command>
      <parameter description="Interval" type="integer" read="+EFGH,p1" minvalue="0" maxvalue="999"/>
      <parameter description="Other free text" type="string" read="none" defaultvalue="b"/>
    </page>
  </expert_mode>
</tracker_config_2>
)";

QPushButton* buttonWithText(QWidget* root, const QString& name, const QString& text)
{
    for (QPushButton* b : root->findChildren<QPushButton*>(name))
        if (b->text() == text)
            return b;
    return nullptr;
}

QImage solidImage(Qt::GlobalColor color)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

} // namespace

class TestEditors : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void commandElementButtons_data();
    void commandElementButtons();
    void tableCommandGetsItsTable();
    void simplePageRowsAndReads();
    void expertQueuesOnlyReadCommandsWithParameters();
    void answersFillEveryModeAndEditorsFollowEachOther();
    void unreadableFieldsFollowOnlyTheirOwnField();
    void secondClickSwitchesWithoutRebuilding();
    void wizardNavigationAndCaption();
    void wizardPictureFollowsValues();
    void oversizePictureIsRefusedWithALogLine_data();
    void oversizePictureIsRefusedWithALogLine();
    void disconnectLeavesNothingOfTheProfile();

private:
    QPushButton* get(const QString& name) const { return buttonWithText(window.get(), name, "Считать"); }
    QPushButton* set(const QString& name) const { return buttonWithText(window.get(), name, "Установить"); }
    void buildAll();

    QTemporaryDir tmp;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<velmora::ScopedDialogHooks> hooks;
    std::unique_ptr<MainWindowProbe> probe;
};

void TestEditors::init()
{
    QVERIFY(tmp.isValid());
    hooks = std::make_unique<velmora::ScopedDialogHooks>(
        [](QWidget*, const velmora::MessageRequest&) { return QMessageBox::Ok; },
        [](QWidget*, const velmora::FileRequest&) { return QString(); });
    const QString path = tmp.filePath("profile.xml");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(profileText);
    file.close();
    QVERIFY(solidImage(Qt::red).save(tmp.filePath("tcp.png")));
    QVERIFY(solidImage(Qt::green).save(tmp.filePath("udp.png")));
    QVERIFY(solidImage(Qt::blue).save(tmp.filePath("fallback.png")));
    QVERIFY(solidImage(Qt::yellow).save(tmp.filePath("notes.png")));

    window = std::make_unique<MainWindow>();
    window->eventLog().setFilePath(tmp.filePath("main.log"));
    probe = std::make_unique<MainWindowProbe>(*window);
    TrackerConfigReader reader(path);
    QVERIFY2(!reader.hasError, qPrintable(reader.errorText));
    probe->adopt(reader.takeConfig().release());
    QVERIFY(probe->profile());
}

void TestEditors::cleanup()
{
    if (window)
        probe->disconnected();
    probe.reset();
    window.reset();
    hooks.reset();
}

void TestEditors::buildAll()
{
    probe->buildSimple();
    probe->buildWizard();
    probe->buildExpert();
}

void TestEditors::commandElementButtons_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<bool>("hasGet");
    QTest::addColumn<bool>("hasSet");
    QTest::addColumn<bool>("usableAtOnce");
    QTest::newRow("read and written") << "C_EXP_0_0" << true << true << false;
    QTest::newRow("never read") << "C_EXP_0_1" << false << true << true;
    QTest::newRow("without parameters") << "C_EXP_0_2" << false << true << true;
    QTest::newRow("never written") << "C_EXP_0_3" << true << false << false;
    QTest::newRow("neither") << "C_EXP_0_4" << false << false << true;
}

void TestEditors::commandElementButtons()
{
    QFETCH(QString, element);
    QFETCH(bool, hasGet);
    QFETCH(bool, hasSet);
    QFETCH(bool, usableAtOnce);
    probe->buildExpert();

    QCOMPARE(get(element) != nullptr, hasGet);
    QCOMPARE(set(element) != nullptr, hasSet);
    if (hasSet) {
        QVERIFY(probe->setButtons().contains(set(element)));
        QCOMPARE(set(element)->accessibleDescription().left(1), QString("+"));
    }
    for (const EditorEntry* e : probe->entries()) {
        if (!e->name.startsWith(element + "_"))
            continue;
        QVERIFY2(e->widget->isEnabled() == usableAtOnce, qPrintable(e->name));
        QCOMPARE(e->readSpec == "none", usableAtOnce);
    }
}

void TestEditors::tableCommandGetsItsTable()
{
    probe->buildExpert();
    QCOMPARE(probe->tables().size(), 1);
    QTableWidget* table = probe->tables().first();
    QCOMPARE(table->objectName(), QString("+GEOF"));
    QCOMPARE(table->columnCount(), 3);
    QCOMPARE(table->columnWidth(1), 60);
    auto* box = qobject_cast<QGroupBox*>(table->parentWidget());
    QVERIFY(box);
    QCOMPARE(box->title(), QString("Zones"));
}

void TestEditors::simplePageRowsAndReads()
{
    probe->buildSimple();
    auto* tabs = window->findChild<QTabWidget*>("twSimpleMode");
    QCOMPARE(tabs->count(), 1);
    QCOMPARE(tabs->tabText(0), QString("Main"));
    QCOMPARE(window->findChild<QTabWidget*>("twMain")->currentIndex(), 1);

    auto* form = tabs->widget(0)->findChild<QFormLayout*>();
    QVERIFY(form);
    QCOMPARE(form->rowCount(), 7);
    auto* element = qobject_cast<QGroupBox*>(form->itemAt(0, QFormLayout::SpanningRole)->widget());
    QVERIFY(element);
    QVERIFY(get("C_SIMP_0_0") && element->isAncestorOf(get("C_SIMP_0_0")));
    auto* caption = qobject_cast<QLabel*>(form->itemAt(1, QFormLayout::LabelRole)->widget());
    QVERIFY(caption);
    QCOMPARE(caption->text(), QString("Interval"));
    QVERIFY(form->itemAt(1, QFormLayout::FieldRole)->widget()->isAncestorOf(probe->editor("P_SIMP_0_1")));
    auto* heading = qobject_cast<QLabel*>(form->itemAt(2, QFormLayout::SpanningRole)->widget());
    QVERIFY(heading);
    QCOMPARE(heading->text(), QString("Heading"));
    QVERIFY(heading->alignment() & Qt::AlignHCenter);
    auto* line = qobject_cast<QFrame*>(form->itemAt(3, QFormLayout::SpanningRole)->widget());
    QVERIFY(line);
    QCOMPARE(line->frameShape(), QFrame::HLine);
    QCOMPARE(line->frameShadow(), QFrame::Sunken);

    // Reads in item order; the never-read command is not asked for, the unreadable parameter queues
    // "none", which the driver drops.
    QCOMPARE(probe->queue(), QStringList({"+ABCD", "+EFGH,p1", "+SRVA,p1", "none"}));
    QVERIFY(!probe->editor("P_SIMP_0_1")->isEnabled());
    QVERIFY(probe->editor("P_SIMP_0_6")->isEnabled());
    QCOMPARE(probe->entries().first()->name, QString("C_SIMP_0_0_0"));
    QCOMPARE(probe->entries().first()->readSpec, QString("+ABCD,p1"));
    QCOMPARE(probe->entries().first()->readTimeout, QString("700"));
}

void TestEditors::expertQueuesOnlyReadCommandsWithParameters()
{
    probe->buildExpert();
    QCOMPARE(probe->queue(), QStringList({"+ABCD", "+NOEX", "+GEOF", "+EFGH,p1", "none"}));
    QCOMPARE(window->findChild<QTabWidget*>("twMain")->currentIndex(), 2);
}

void TestEditors::answersFillEveryModeAndEditorsFollowEachOther()
{
    buildAll();
    probe->applyAnswer("+RESP:ABCD,one,two,7");
    auto* expertSecond = qobject_cast<QLineEdit*>(probe->editor("C_EXP_0_0_1"));
    auto* simpleSecond = qobject_cast<QLineEdit*>(probe->editor("C_SIMP_0_0_1"));
    auto* simpleFirst = qobject_cast<QLineEdit*>(probe->editor("C_SIMP_0_0_0"));
    auto* expertThird = qobject_cast<QSpinBox*>(probe->editor("C_EXP_0_0_2"));
    auto* simpleThird = qobject_cast<QSpinBox*>(probe->editor("C_SIMP_0_0_2"));
    QVERIFY(expertSecond && simpleSecond && simpleFirst && expertThird && simpleThird);
    QCOMPARE(simpleSecond->text(), QString("two"));
    QVERIFY(simpleSecond->isEnabled());
    QCOMPARE(simpleThird->value(), 7);

    expertSecond->setText("typed");
    QCOMPARE(simpleSecond->text(), QString("typed"));
    QCOMPARE(simpleFirst->text(), QString("one"));
    expertThird->setValue(42);
    QCOMPARE(simpleThird->value(), 42);

    // The same stand-alone field in all three modes.
    probe->applyAnswer("+RESP:EFGH,11");
    auto* wizardInterval = qobject_cast<QSpinBox*>(probe->editor("P_WIZ_1_0"));
    auto* expertInterval = qobject_cast<QSpinBox*>(probe->editor("P_EXP_0_6"));
    QVERIFY(wizardInterval && expertInterval);
    QCOMPARE(wizardInterval->value(), 11);
    wizardInterval->setValue(12);
    QCOMPARE(expertInterval->value(), 12);
    QCOMPARE(qobject_cast<QSpinBox*>(probe->editor("P_SIMP_0_1"))->value(), 12);

    probe->applyAnswer("+RESP:SRVA,0,,50");
    auto* simpleProtocol = qobject_cast<QComboBox*>(probe->editor("P_SIMP_0_5"));
    auto* wizardProtocol = qobject_cast<QComboBox*>(probe->editor("P_WIZ_0_0"));
    QVERIFY(simpleProtocol && wizardProtocol);
    simpleProtocol->setCurrentIndex(1);
    QCOMPARE(wizardProtocol->currentData().toString(), QString("1"));
}

void TestEditors::unreadableFieldsFollowOnlyTheirOwnField()
{
    buildAll();
    auto* simpleOut = qobject_cast<QLineEdit*>(probe->editor("C_SIMP_0_4_0"));
    auto* expertOut = qobject_cast<QLineEdit*>(probe->editor("C_EXP_0_1_0"));
    auto* simpleFree = qobject_cast<QLineEdit*>(probe->editor("P_SIMP_0_6"));
    auto* expertFree = qobject_cast<QLineEdit*>(probe->editor("P_EXP_0_7"));
    auto* wizardNote = qobject_cast<QLineEdit*>(probe->editor("P_WIZ_2_0"));
    QVERIFY(simpleOut && expertOut && simpleFree && expertFree && wizardNote);

    // Both show field 1 of "+OUTP", which is never read.
    expertOut->setText("on");
    QCOMPARE(simpleOut->text(), QString("on"));
    // Three different parameters that merely share "none" as read spec.
    simpleFree->setText("mine");
    QCOMPARE(expertFree->text(), QString("b"));
    QCOMPARE(wizardNote->text(), QString());
    QCOMPARE(expertOut->text(), QString("on"));
}

void TestEditors::secondClickSwitchesWithoutRebuilding()
{
    probe->buildSimple();
    const int entries = probe->entries().size();
    probe->clearQueue();
    window->findChild<QTabWidget*>("twMain")->setCurrentIndex(0);

    probe->buildSimple();
    QCOMPARE(probe->entries().size(), entries);
    QCOMPARE(window->findChild<QTabWidget*>("twSimpleMode")->count(), 1);
    QCOMPARE(window->findChild<QTabWidget*>("twMain")->currentIndex(), 1);
    const QString password = window->findChild<QLineEdit*>("lePasswordDevice")->text();
    QCOMPARE(probe->queue(), QStringList({"AT+SDAD=" + password + ",,0,,,,,,"}));
}

void TestEditors::wizardNavigationAndCaption()
{
    probe->buildWizard();
    SimpleForm* wizard = probe->wizard();
    QVERIFY(wizard);
    QVERIFY(!wizard->isVisible()); // built at connect, shown only from its button
    QTabWidget* steps = wizard->tabWidget();
    QCOMPARE(steps->count(), 3);
    QVERIFY(steps->tabBar()->isHidden());
    QCOMPARE(probe->pictures().size(), 3);

    const auto check = [&](int step, bool back, bool next, const QString& name) {
        QCOMPARE(steps->currentIndex(), step);
        QCOMPARE(wizard->backButton()->isEnabled(), back);
        QCOMPARE(wizard->nextButton()->isEnabled(), next);
        QCOMPARE(wizard->windowTitle(), QString("Мастер настройки - ") + name);
        QCOMPARE(wizard->captionLabel()->text(), wizard->windowTitle());
    };
    check(0, false, true, "Server");
    wizard->nextButton()->click();
    check(1, true, true, "Interval");
    wizard->nextButton()->click();
    check(2, true, false, "Notes");
    wizard->backButton()->click();
    check(1, true, true, "Interval");
}

void TestEditors::wizardPictureFollowsValues()
{
    buildAll();
    // Pictures are chosen only while connected.
    window->findChild<QPushButton*>("bConnect")->hide();
    SimpleForm* wizard = probe->wizard();
    QLabel* serverPicture = probe->pictures().at(0);
    const auto shows = [](QLabel* label, Qt::GlobalColor color) {
        const QPixmap shown = label->pixmap(Qt::ReturnByValue);
        return !shown.isNull() && shown.toImage().pixelColor(0, 0) == QColor(color);
    };

    probe->applyAnswer("+RESP:SRVA,0,,60");
    QVERIFY(shows(serverPicture, Qt::red));
    qobject_cast<QComboBox*>(probe->editor("P_SIMP_0_5"))->setCurrentIndex(1);
    QVERIFY(shows(serverPicture, Qt::green));
    qobject_cast<QSpinBox*>(probe->editor("P_WIZ_0_1"))->setValue(500); // port out of the UDP range
    QVERIFY(shows(serverPicture, Qt::blue));

    wizard->nextButton()->click(); // a page without pictures keeps its label as it is
    QVERIFY(probe->pictures().at(1)->pixmap(Qt::ReturnByValue).isNull());
    wizard->nextButton()->click(); // a picture without conditions always holds
    QVERIFY(shows(probe->pictures().at(2), Qt::yellow));
}

void TestEditors::oversizePictureIsRefusedWithALogLine_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("declares 30000x30000") << "huge" << QString("размер больше 4096x4096 точек");
    QTest::newRow("a folder") << "folder" << QString("это не обычный файл");
}

void TestEditors::oversizePictureIsRefusedWithALogLine()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString path = tmp.filePath("notes.png");
    QVERIFY(QFile::remove(path));
    if (kind == "folder") {
        QVERIFY(QDir(tmp.path()).mkdir("notes.png"));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(hostile::pngDeclaring(30000, 30000));
    }
    buildAll();
    window->findChild<QPushButton*>("bConnect")->hide();
    SimpleForm* wizard = probe->wizard();
    wizard->nextButton()->click();
    wizard->nextButton()->click();

    QVERIFY(probe->pictures().at(2)->pixmap(Qt::ReturnByValue).isNull());
    QFile log(window->eventLog().filePath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    const QString line = QString("Рисунок %1 не показан: %2").arg(path, reason);
    QVERIFY2(text.contains(line), qPrintable(text));
    // Every later edit on the page leaves it at that one line.
    qobject_cast<QLineEdit*>(probe->editor("P_WIZ_2_0"))->setText("edited");
    log.seek(0);
    QCOMPARE(QString::fromUtf8(log.readAll()).count(line), 1);

    // The other tests want their picture back.
    QVERIFY(QDir(tmp.path()).rmdir("notes.png") || QFile::remove(path));
    QVERIFY(solidImage(Qt::yellow).save(path));
}

void TestEditors::disconnectLeavesNothingOfTheProfile()
{
    buildAll();
    QVERIFY(!probe->entries().isEmpty());
    QPointer<SimpleForm> wizard = probe->wizard();
    probe->disconnected();

    QVERIFY(!probe->profile());
    QVERIFY(probe->entries().isEmpty());
    QVERIFY(probe->tables().isEmpty());
    QVERIFY(probe->setButtons().isEmpty());
    QVERIFY(probe->pictures().isEmpty());
    QVERIFY(!probe->wizard());
    QVERIFY(probe->queue().isEmpty());
    QTRY_VERIFY(wizard.isNull());
    for (const char* tabs : {"twSimpleMode", "twExpertMode", "twWizardMode"})
        QCOMPARE(window->findChild<QTabWidget*>(tabs)->count(), 0);
    for (QWidget* w : window->findChildren<QWidget*>()) {
        const QString name = w->objectName();
        QVERIFY2(!name.startsWith("C_") && !name.startsWith("P_") && !name.startsWith("+"), qPrintable(name));
    }
}

QTEST_MAIN(TestEditors)
#include "tst_editors.moc"
