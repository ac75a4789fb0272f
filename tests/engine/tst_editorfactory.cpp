// The widget-level editor factory and the editor index, on hand-made profile records.

#include "app/editors/editorentry.h"
#include "app/editors/editorfactory.h"
#include "engine/commandtext.h"
#include "engine/profilefields.h"
#include "profile/trackerconfig.h"

#include "hostilepictures.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sys/stat.h>

using namespace editors;

// Checks the widget editor factory, the profile field helpers and the editor index against profile
// records built by hand in each case, with no profile file read. Each slot fills ConfigParameter,
// ConfigCommand, ConfigPage or TrackerConfig objects and hands them to makeParamEditor,
// makeTableEditor, chooseWizardPicture, readWizardPicture, secretFields, showFieldValue or the
// profilefields functions. It then compares the widgets, indexes or lists that come back. Each
// slot ending in _data adds columns and rows, and QtTest runs the slot of the same name once per
// row, fetching that row's values with QFETCH. Widgets made by the factory are held in
// std::unique_ptr, so each case deletes what it created.
class TestEditorFactory : public QObject
{
    Q_OBJECT

private slots:
    void editorFollowsReadAndReadonly_data();
    void editorFollowsReadAndReadonly();
    void optionSelectsLastMatchingValueOrFirst_data();
    void optionSelectsLastMatchingValueOrFirst();
    void unusableNumbersReadAsZeroButNeverLimitText();
    void unknownTypeGetsNoEditor();
    void tableSizesOnlyColumnsWithWidths();
    void commandElementReadSpecs();
    void fieldKeyKnowsUnreadableFields();
    void wizardPictureChoice_data();
    void wizardPictureChoice();
    void malformedNamesAreListedOnce();
    void fieldPositionsBeyondTheBoundNameSpecAndLine_data();
    void fieldPositionsBeyondTheBoundNameSpecAndLine();
    void secretFieldsComeFromMarkedParameters();
    void secretEditorShowsDots();
    void wizardPictureWithinBoundsOnly_data();
    void wizardPictureWithinBoundsOnly();
    void indexFindsByNameSpecAndCommand();
    void showsOnlyValuesItCanHoldExactly_data();
    void showsOnlyValuesItCanHoldExactly();
};

// The last column is whether the editor must refuse edits. Readonly counts for a string even when
// read is "none", but not for an integer whose read is "none". Only the exact text "true" counts
// as set.
void TestEditorFactory::editorFollowsReadAndReadonly_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("readonly");
    QTest::addColumn<bool>("readOnly");

    QTest::newRow("string readable") << "string"
                                     << "+ABCD,p1"
                                     << "" << false;
    QTest::newRow("string readonly") << "string"
                                     << "+ABCD,p1"
                                     << "true" << true;
    QTest::newRow("string none readonly stays readonly") << "string"
                                                         << "none"
                                                         << "true" << true;
    QTest::newRow("integer readonly") << "integer"
                                      << "+ABCD,p1"
                                      << "true" << true;
    // Unlike the string row above, an integer whose read spec is "none" stays editable even with
    // readonly "true".
    QTest::newRow("integer none readonly is editable") << "integer"
                                                       << "none"
                                                       << "true" << false;
    QTest::newRow("readonly flag is case-sensitive") << "integer"
                                                     << "+ABCD,p1"
                                                     << "True" << false;
}

// Default 12 lies inside the 0..100 range, so a spin box can show it unchanged. The editor must
// carry the given name, be enabled and match the type's widget class.
void TestEditorFactory::editorFollowsReadAndReadonly()
{
    QFETCH(QString, type);
    QFETCH(QString, read);
    QFETCH(QString, readonly);
    QFETCH(bool, readOnly);

    ConfigParameter parameter;
    parameter.type = type;
    parameter.read = read;
    parameter.readonly = readonly;
    parameter.defaultvalue = "12";
    parameter.minvalue = "0";
    parameter.maxvalue = "100";
    std::unique_ptr<QWidget> editor(makeParamEditor("P_EXP_0_1", parameter));
    QVERIFY(editor);
    QCOMPARE(editor->objectName(), QString("P_EXP_0_1"));
    QVERIFY(editor->isEnabled());
    // qobject_cast gives null for a spin box, so the else branch takes integers and also fails the
    // case when the widget is neither class.
    if (auto* edit = qobject_cast<QLineEdit*>(editor.get())) {
        QCOMPARE(type, QString("string"));
        QCOMPARE(edit->isReadOnly(), readOnly);
        QCOMPARE(edit->text(), QString("12"));
    } else {
        auto* spin = qobject_cast<QSpinBox*>(editor.get());
        QVERIFY(spin);
        QCOMPARE(type, QString("integer"));
        QCOMPARE(spin->isReadOnly(), readOnly);
        QCOMPARE(spin->value(), 12);
    }
}

// The options hold values "1", "2", "1", so the default value column decides which of the three
// combo items must start selected.
void TestEditorFactory::optionSelectsLastMatchingValueOrFirst_data()
{
    QTest::addColumn<QString>("defaultValue");
    QTest::addColumn<int>("index");
    // "1" matches items 0 and 2. The expected index 2 shows that the later match wins.
    QTest::newRow("last of two matches") << "1" << 2;
    QTest::newRow("single match") << "2" << 1;
    // "9" matches no item, so the first item, index 0, is expected.
    QTest::newRow("no match") << "9" << 0;
}

void TestEditorFactory::optionSelectsLastMatchingValueOrFirst()
{
    QFETCH(QString, defaultValue);
    QFETCH(int, index);

    ConfigParameter parameter;
    parameter.type = "option";
    parameter.defaultvalue = defaultValue;
    // Value and text pairs with the value "1" used twice, so that duplicate values can only be
    // told apart by their position and text.
    const char* values[][2] = {{"1", "one"}, {"2", "two"}, {"1", "uno"}};
    for (const auto& v : values)
        parameter.options.append(new ConfigOption{QString(), v[0], v[1]});
    std::unique_ptr<QWidget> editor(makeParamEditor("x", parameter));
    auto* combo = qobject_cast<QComboBox*>(editor.get());
    QVERIFY(combo);
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->currentIndex(), index);
    // Item 2 keeps its own value as item data and its own text as its label, so a repeated value
    // is not merged into the earlier item.
    QCOMPARE(combo->itemData(2).toString(), QString("1"));
    QCOMPARE(combo->itemText(2), QString("uno"));
}

// Unparsable numbers fall back to zero: minimum "low" gives 0 while maximum "50" is kept, and
// default "abc" gives a value of 0. An unparsable maxlen "many" must set no length limit, whereas
// maxlen "4" gives maxLength 4.
void TestEditorFactory::unusableNumbersReadAsZeroButNeverLimitText()
{
    ConfigParameter number;
    number.type = "integer";
    number.minvalue = "low";
    number.maxvalue = "50";
    number.defaultvalue = "abc";
    std::unique_ptr<QWidget> spinWidget(makeParamEditor("n", number));
    auto* spin = qobject_cast<QSpinBox*>(spinWidget.get());
    QVERIFY(spin);
    QCOMPARE(spin->minimum(), 0);
    QCOMPARE(spin->maximum(), 50);
    QCOMPARE(spin->value(), 0);

    ConfigParameter text;
    text.type = "string";
    text.maxlen = "many";
    text.defaultvalue = "keep me";
    std::unique_ptr<QWidget> editWidget(makeParamEditor("s", text));
    auto* edit = qobject_cast<QLineEdit*>(editWidget.get());
    QVERIFY(edit);
    QCOMPARE(edit->text(), QString("keep me"));
    // A text longer than the default, 24 characters, is set after creation, so a small limit taken
    // from "many" would show up here as a cut text.
    edit->setText("a value the tracker sent");
    QCOMPARE(edit->text(), QString("a value the tracker sent"));

    text.maxlen = "4";
    std::unique_ptr<QWidget> limitedWidget(makeParamEditor("s", text));
    QCOMPARE(qobject_cast<QLineEdit*>(limitedWidget.get())->maxLength(), 4);
}

// Type names are matched exactly: "splitter", the empty type and "String" with a capital letter
// each give a null editor.
void TestEditorFactory::unknownTypeGetsNoEditor()
{
    ConfigParameter parameter;
    for (const char* type : {"splitter", "", "String"}) {
        parameter.type = type;
        QVERIFY2(!makeParamEditor("x", parameter), type);
    }
}

// There are three headers but only two widths, so columns 0 and 1 take 50 and 60. Column 2 keeps
// the width a fresh column gets. The table is also expected to have one row, to be named after the
// command and to accept no edits.
void TestEditorFactory::tableSizesOnlyColumnsWithWidths()
{
    ConfigCommand command;
    command.command = "+ABCD";
    command.table_headers = "A,B,C";
    command.table_width = "50,60";
    std::unique_ptr<QTableWidget> table(makeTableEditor(command));
    // The default column width is measured from a throwaway 1x1 table rather than assumed, so the
    // check holds under any style.
    const int unsized = QTableWidget(1, 1).columnWidth(0);
    QCOMPARE(table->objectName(), QString("+ABCD"));
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->columnCount(), 3);
    QCOMPARE(table->columnWidth(0), 50);
    QCOMPARE(table->columnWidth(1), 60);
    QCOMPARE(table->columnWidth(2), unsized);
    QCOMPARE(table->horizontalHeaderItem(2)->text(), QString("C"));
    QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
}

// Element i of a command reads as the command name plus ",p" and i+1, so index 11 gives
// "+ABCD,p12". Polldata "false" turns the spec into "none". Widget names join a mode prefix and
// the indexes with underscores: wizard mode, page 1, element 3, parameter 2 gives "C_WIZ_1_3_2".
void TestEditorFactory::commandElementReadSpecs()
{
    ConfigCommand command;
    command.command = "+ABCD";
    QCOMPARE(profilefields::commandParameterReadSpec(command, 0), QString("+ABCD,p1"));
    QCOMPARE(profilefields::commandParameterReadSpec(command, 11), QString("+ABCD,p12"));
    command.polldata = "false";
    QCOMPARE(profilefields::commandParameterReadSpec(command, 0), QString("none"));
    QCOMPARE(commandParameterName(commandElementName(Mode::Wizard, 1, 3), 2), QString("C_WIZ_1_3_2"));
    QCOMPARE(parameterWidgetName(Mode::Simple, 0, 10), QString("P_SIMP_0_10"));
}

// fieldKey takes the parameter's own read spec ("+ABCD,p2") over the fallback passed in
// ("+ABCD,p9"). With read "none" it returns the fallback. With an empty fallback it returns
// "+WXYZ,p4", the first write entry after "Admin". With no write entries left it returns an empty
// string.
void TestEditorFactory::fieldKeyKnowsUnreadableFields()
{
    ConfigParameter parameter;
    parameter.read = "+ABCD,p2";
    QCOMPARE(profilefields::fieldKey(parameter, "+ABCD,p9"), QString("+ABCD,p2"));
    parameter.read = "none";
    QCOMPARE(profilefields::fieldKey(parameter, "+ABCD,p3"), QString("+ABCD,p3"));
    parameter.write = "Admin;+WXYZ,p4;+WXYZ,p5";
    QCOMPARE(profilefields::fieldKey(parameter, ""), QString("+WXYZ,p4"));
    parameter.write.clear();
    QCOMPARE(profilefields::fieldKey(parameter, ""), QString());
}

// Column chosen is the index of the picture expected from chooseWizardPicture, or -1 when none
// applies. Picture a needs every one of its conditions to hold. Picture b's "default" condition
// chooses it even when its p1 condition of 9..9 fails.
void TestEditorFactory::wizardPictureChoice_data()
{
    // Pictures: a: +ABCD,p1 in 1..3 and +ABCD,p2 in 5..5; b: +ABCD,p1 in 0..0 then "default"; c: none.
    QTest::addColumn<QString>("p1");
    QTest::addColumn<QString>("p2");
    QTest::addColumn<bool>("withFallback");
    QTest::addColumn<int>("chosen");
    QTest::newRow("all conditions of the first hold") << "2"
                                                      << "5" << true << 0;
    QTest::newRow("one condition fails") << "2"
                                         << "6" << true << 1;
    QTest::newRow("default chooses at once") << "7"
                                             << "7" << true << 1;
    // p1 "NONE" fails a's 1..3 condition, so b is chosen through its "default" condition.
    QTest::newRow("no value reads as zero") << "NONE"
                                            << "5" << true << 1;
    // Without the fallback, b's second condition is another "+ABCD,p1" check with empty bounds,
    // and with p1 at 7 no picture is chosen.
    QTest::newRow("nothing holds") << "7"
                                   << "7" << false << -1;
}

void TestEditorFactory::wizardPictureChoice()
{
    QFETCH(QString, p1);
    QFETCH(QString, p2);
    QFETCH(bool, withFallback);
    QFETCH(int, chosen);

    ConfigPage page;
    auto* a = new ConfigPicture;
    a->conditions = {new PictureCondition{"+ABCD,p1", "1", "3"}, new PictureCondition{"+ABCD,p2", "5", "5"}};
    auto* b = new ConfigPicture;
    b->conditions = {new PictureCondition{"+ABCD,p1", "9", "9"}, new PictureCondition{"default", "", ""}};
    page.pictures = {a, b};
    if (!withFallback)
        b->conditions.at(1)->field = "+ABCD,p1";
    // Stands in for the tracker's values: the p1 spec gives the row's p1, and any other spec gives
    // p2.
    const auto valueOf = [&](const QString& spec) { return spec == "+ABCD,p1" ? p1 : p2; };
    QCOMPARE(chooseWizardPicture(page, valueOf), chosen);

    // A picture with no conditions, put first, is expected as index 0 in every row, so an empty
    // condition list counts as holding.
    page.pictures.prepend(new ConfigPicture);
    QCOMPARE(chooseWizardPicture(page, valueOf), 0);
}

// malformedCommandNames must list each bad name once, in the order met. "+ABCDE" appears twice but
// is listed once, while "+ABCD" and "+TVER" pass. Command names taken from a free parameter's
// specs are checked too: "+XY" from its read spec and "+LONGER" from its second write entry. The
// parameter whose read is "none" adds nothing.
void TestEditorFactory::malformedNamesAreListedOnce()
{
    TrackerConfig config;
    config.expert = new ConfigMode;
    auto* page = new ConfigPage;
    config.expert->pages.append(page);
    for (const char* name : {"+ABCD", "+ABCDE", "ABCD", "+AB,D", "+ABCDE", "+TVER"}) {
        auto* command = new ConfigCommand;
        command->command = name;
        page->items.append(command);
    }
    auto* standAlone = new ConfigParameter;
    standAlone->type = "integer";
    standAlone->read = "+XY,p1";
    standAlone->write = "+WXYZ,p1;+LONGER,p2";
    page->items.append(standAlone);
    auto* none = new ConfigParameter;
    none->type = "string";
    none->read = "none";
    page->items.append(none);

    QCOMPARE(profilefields::malformedCommandNames(config), QStringList({"+ABCDE", "ABCD", "+AB,D", "+XY", "+LONGER"}));
    // isCommandName accepts "+SAVE" but refuses a space or a '?' among the letters.
    QVERIFY(commandtext::isCommandName("+SAVE"));
    QVERIFY(!commandtext::isCommandName("+SA E"));
    QVERIFY(!commandtext::isCommandName("+AB?D"));
}

// Found lists the specs expected to be reported as positions out of range. Position 255 passes and
// 256 is reported, and each write entry is checked on its own. A number too large for any integer
// is still reported. Leading zeros count by value, so p0000000012 is 12, and specs without a
// number report nothing.
void TestEditorFactory::fieldPositionsBeyondTheBoundNameSpecAndLine_data()
{
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("write");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("within") << "+ABCD,p255"
                            << "+ABCD,p1;+EFGH,p007" << QStringList();
    QTest::newRow("one past") << "+ABCD,p256"
                              << "" << QStringList({"+ABCD,p256"});
    QTest::newRow("write of two billion") << "none"
                                          << "+TZON,p2000000000" << QStringList({"+TZON,p2000000000"});
    QTest::newRow("second write") << ""
                                  << "+TZON,p1;+TZON,p300000000" << QStringList({"+TZON,p300000000"});
    QTest::newRow("beyond any integer") << "+ABCD,p99999999999999"
                                        << "" << QStringList({"+ABCD,p99999999999999"});
    QTest::newRow("leading zeros") << "+ABCD,p0000000012"
                                   << "" << QStringList();
    QTest::newRow("no number") << "+ABCD,pX"
                               << "+ABCD" << QStringList();
}

void TestEditorFactory::fieldPositionsBeyondTheBoundNameSpecAndLine()
{
    QFETCH(QString, read);
    QFETCH(QString, write);
    QFETCH(QStringList, found);
    TrackerConfig config;
    config.simple = new ConfigMode;
    auto* page = new ConfigPage;
    config.simple->pages.append(page);
    auto* standAlone = new ConfigParameter;
    standAlone->type = "integer";
    standAlone->read = read;
    standAlone->write = write;
    standAlone->line = 42;
    page->items.append(standAlone);
    // Parameters inside a command are placed by their order, never by a spec of their own.
    auto* command = new ConfigCommand;
    command->command = "+WXYZ";
    command->parameters.append(new ConfigParameter);
    page->items.append(command);

    const QVector<profilefields::FieldPositionProblem> problems = profilefields::fieldPositionProblems(config);
    QStringList specs;
    for (const profilefields::FieldPositionProblem& problem : problems) {
        specs << problem.spec;
        QCOMPARE(problem.line, qint64(42));
    }
    QCOMPARE(specs, found);
}

// secretFields maps each command name to a set of 1-based positions. A free parameter marked
// "true" adds every write entry's command and position (+PSWD 1, +KEYS 3). A parameter inside a
// command adds its 1-based order among that command's parameters, here 2 and 4. Both simple and
// expert pages are searched, and a size of 3 shows that "TRUE" adds no entry.
void TestEditorFactory::secretFieldsComeFromMarkedParameters()
{
    TrackerConfig config;
    config.simple = new ConfigMode;
    config.expert = new ConfigMode;
    auto* simplePage = new ConfigPage;
    auto* expertPage = new ConfigPage;
    config.simple->pages.append(simplePage);
    config.expert->pages.append(expertPage);
    auto* newPassword = new ConfigParameter;
    newPassword->read = "none";
    newPassword->write = "+PSWD,p1;+KEYS,p3";
    newPassword->secret = "true";
    simplePage->items.append(newPassword);
    auto* plain = new ConfigParameter;
    plain->read = "+ABCD,p1";
    plain->write = "+ABCD,p1";
    plain->secret = "TRUE"; // flags are compared exactly
    simplePage->items.append(plain);
    auto* command = new ConfigCommand;
    command->command = "+APNS";
    for (const char* secret : {"", "true", "false", "true"}) {
        auto* p = new ConfigParameter;
        p->secret = secret;
        command->parameters.append(p);
    }
    expertPage->items.append(command);

    const QHash<QString, QSet<int>> found = secretFields(config);
    QCOMPARE(found.size(), 3);
    QCOMPARE(found.value("+PSWD"), QSet<int>({1}));
    QCOMPARE(found.value("+KEYS"), QSet<int>({3}));
    QCOMPARE(found.value("+APNS"), QSet<int>({2, 4}));
}

// Secret "true" switches a string editor to password echo, and without it the echo mode stays
// Normal.
void TestEditorFactory::secretEditorShowsDots()
{
    ConfigParameter parameter;
    parameter.type = "string";
    parameter.read = "none";
    std::unique_ptr<QWidget> plain(makeParamEditor("P_SIMP_0_0", parameter));
    QCOMPARE(qobject_cast<QLineEdit*>(plain.get())->echoMode(), QLineEdit::Normal);
    parameter.secret = "true";
    std::unique_ptr<QWidget> secret(makeParamEditor("P_SIMP_0_1", parameter));
    QCOMPARE(qobject_cast<QLineEdit*>(secret.get())->echoMode(), QLineEdit::Password);
}

// Kind says how the file at the path is made, and refusal is the PictureRefusal readWizardPicture
// must report. 4096 pixels on a side is accepted, and 4097 on either side is TooLarge. A directory
// or a named pipe is NotAFile, and a missing file or a non-image is Unreadable.
void TestEditorFactory::wizardPictureWithinBoundsOnly_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("refusal");
    QTest::newRow("small png") << "png 8x8" << int(PictureRefusal::None);
    QTest::newRow("largest allowed") << "ppm 4096x1" << int(PictureRefusal::None);
    QTest::newRow("png declaring 30000x30000") << "png 30000x30000" << int(PictureRefusal::TooLarge);
    QTest::newRow("png one pixel too high") << "png 1x4097" << int(PictureRefusal::TooLarge);
    QTest::newRow("ppm one pixel too wide") << "ppm 4097x1" << int(PictureRefusal::TooLarge);
    QTest::newRow("folder") << "folder" << int(PictureRefusal::NotAFile);
    QTest::newRow("named pipe") << "fifo" << int(PictureRefusal::NotAFile);
    QTest::newRow("missing") << "missing" << int(PictureRefusal::Unreadable);
    QTest::newRow("not a picture") << "text" << int(PictureRefusal::Unreadable);
}

// Builds the kind of file named by the row, then expects the reported refusal and an image that is
// non-null only when nothing was refused.
void TestEditorFactory::wizardPictureWithinBoundsOnly()
{
    QFETCH(QString, kind);
    QFETCH(int, refusal);
    // QTemporaryDir removes the directory and everything in it when the case ends.
    QTemporaryDir tmp;
    const QString path = tmp.filePath("picture");
    // A QVERIFY failure inside the lambda returns only from the lambda, but QtTest still records
    // the case as failed.
    const auto writeFile = [&](const QByteArray& bytes) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    if (kind == "png 8x8") {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(path, "PNG"));
    } else if (kind.startsWith("png ")) {
        // mid(4) drops the "png " prefix, and the rest splits at 'x' into width and height.
        const QStringList size = kind.mid(4).split('x');
        writeFile(hostile::pngDeclaring(size.at(0).toUInt(), size.at(1).toUInt()));
    } else if (kind.startsWith("ppm ")) {
        const QStringList size = kind.mid(4).split('x');
        const int pixels = size.at(0).toInt() * size.at(1).toInt();
        // A binary PPM: the P6 magic, width, height and a maximum of 255, then three bytes per
        // pixel, so 4097x1 writes 12291 pixel bytes.
        writeFile("P6\n" + size.at(0).toLatin1() + ' ' + size.at(1).toLatin1() + "\n255\n" +
                  QByteArray(pixels * 3, '\x40'));
    } else if (kind == "folder") {
        QVERIFY(QDir(tmp.path()).mkdir("picture"));
    } else if (kind == "fifo") {
        // mkfifo makes a named pipe at the path, readable and writable by the owner only, and
        // returns 0 on success.
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == "text") {
        writeFile("no picture at all");
    }

    // For "missing" no branch above ran, so nothing exists at the path.
    PictureRefusal why = PictureRefusal::None;
    const QImage image = readWizardPicture(path, &why);
    QCOMPARE(int(why), refusal);
    QCOMPARE(image.isNull(), refusal != int(PictureRefusal::None));
}

// Seven entries go into one index. Expected lookups: by exact name with no prefix match, by exact
// read spec including "none", by command taken from the read spec, and by field key.
void TestEditorFactory::indexFindsByNameSpecAndCommand()
{
    // Entries are local values and the index is given their addresses, so they stay alive for the
    // whole case.
    const auto entry = [](const char* name, const char* readSpec, const char* fieldKey) {
        EditorEntry e;
        e.name = name;
        e.readSpec = readSpec;
        e.fieldKey = fieldKey;
        return e;
    };
    EditorEntry expert = entry("C_EXP_0_0_1", "+ABCD,p2", "+ABCD,p2");
    EditorEntry simple = entry("C_SIMP_0_0_1", "+ABCD,p2", "+ABCD,p2");
    EditorEntry third = entry("C_EXP_0_0_2", "+ABCD,p3", "+ABCD,p3");
    EditorEntry other = entry("P_EXP_0_1", "+ABCE,p1", "+ABCE,p1");
    EditorEntry none = entry("P_EXP_0_2", "none", "");
    EditorEntry duplicate = entry("C_EXP_0_0_1", "+ZZZZ,p1", "+ZZZZ,p1");
    EditorEntry unreadable = entry("C_SIMP_1_0_0", "none", "+ABCD,p2");
    EditorIndex index;
    for (EditorEntry* e : {&expert, &simple, &third, &other, &none, &duplicate, &unreadable})
        index.add(e);

    // Two entries are added under "C_EXP_0_0_1", and the first one added is the one returned.
    QCOMPARE(index.byName("C_EXP_0_0_1"), &expert);
    QCOMPARE(index.byName("C_EXP_0_0"), nullptr);
    QCOMPARE(index.byReadSpec("+ABCD,p2"), QList<EditorEntry*>({&expert, &simple}));
    QCOMPARE(index.byReadSpec("none"), QList<EditorEntry*>({&none, &unreadable}));
    // Lookup by command takes the part of the read spec before the comma. A read spec of "none"
    // gives no command, so "unreadable" is left out even though its field key names +ABCD.
    QCOMPARE(index.byCommand("+ABCD"), QList<EditorEntry*>({&expert, &simple, &third}));
    QCOMPARE(index.byCommand("none"), QList<EditorEntry*>());
    // Lookup by field key does include "unreadable", and an entry with an empty field key is never
    // found under "".
    QCOMPARE(index.byField("+ABCD,p2"), QList<EditorEntry*>({&expert, &simple, &unreadable}));
    QVERIFY(index.byField("").isEmpty());
    QVERIFY(index.byReadSpec("+ABCD,p4").isEmpty());
    // clear empties the lookups by name and by command alike.
    index.clear();
    QCOMPARE(index.byName("P_EXP_0_1"), nullptr);
    QVERIFY(index.byCommand("+ABCD").isEmpty());
}

// Each row sends a value to an editor that already shows a starting value. Shown is
// showFieldValue's expected result, and after is the value the editor holds afterwards.
void TestEditorFactory::showsOnlyValuesItCanHoldExactly_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("after"); // the editor's value afterwards

    // Before: text "ab", number 5, option value "1" (options "0", "1"; texts "off", "on").
    QTest::newRow("text") << "string"
                          << "abcd" << true << "abcd";
    // "abcde" is five characters against maxlen 4, so it is refused rather than cut short, and
    // "ab" stays.
    QTest::newRow("text too long") << "string"
                                   << "abcde" << false << "ab";
    QTest::newRow("number") << "integer"
                            << "42" << true << "42";
    // 101 is above maxvalue 100, so it is refused rather than clamped, and 5 stays.
    QTest::newRow("number out of range") << "integer"
                                         << "101" << false << "5";
    QTest::newRow("no number") << "integer"
                               << "x" << false << "5";
    QTest::newRow("option by value") << "option"
                                     << "0" << true << "0";
    // The combo is matched by item data, not by the text shown, so "off" is refused.
    QTest::newRow("option text is no value") << "option"
                                             << "off" << false << "1";
    QTest::newRow("option not offered") << "option"
                                        << "2" << false << "1";
}

void TestEditorFactory::showsOnlyValuesItCanHoldExactly()
{
    QFETCH(QString, type);
    QFETCH(QString, value);
    QFETCH(bool, shown);
    QFETCH(QString, after);

    ConfigParameter parameter;
    parameter.type = type;
    parameter.read = "+ABCD,p1";
    parameter.maxlen = "4";
    parameter.minvalue = "0";
    parameter.maxvalue = "100";
    parameter.options = {new ConfigOption{QString(), "0", "off"}, new ConfigOption{QString(), "1", "on"}};
    std::unique_ptr<QWidget> editor(makeParamEditor("P_EXP_0_0", parameter));
    QVERIFY(editor);
    // Reads the editor's value back the same way for each type: the line edit's text, the spin
    // value as a decimal number, or the current item's data.
    const auto valueOf = [&editor]() -> QString {
        if (auto* edit = qobject_cast<QLineEdit*>(editor.get()))
            return edit->text();
        if (auto* spin = qobject_cast<QSpinBox*>(editor.get()))
            return QString::number(spin->value());
        return qobject_cast<QComboBox*>(editor.get())->currentData().toString();
    };
    // A known starting value goes in first, so "after" shows whether a refused value left the
    // editor unchanged.
    QVERIFY(showFieldValue(editor.get(), type == "string" ? "ab" : type == "integer" ? "5" : "1"));

    QCOMPARE(showFieldValue(editor.get(), value), shown);
    QCOMPARE(valueOf(), after);
}

// QTEST_MAIN creates the application object that widgets need, and the moc include is required
// because the Q_OBJECT class is declared in this file.
QTEST_MAIN(TestEditorFactory)
#include "tst_editorfactory.moc"
