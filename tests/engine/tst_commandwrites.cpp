// What the "Установить" button and the save put in the queue, from plain editor values.

#include "engine/commandwrites.h"

#include <QtTest>

using namespace commandwrites;

// Registers the vector type with Qt's meta-type system so addColumn and QFETCH can carry it as a
// column value.
Q_DECLARE_METATYPE(QVector<commandwrites::ElementField>)

class TestCommandWrites : public QObject
{
    Q_OBJECT

private slots:
    void setCommands_data();
    void setCommands();
    void fieldWrites_data();
    void fieldWrites();
    void commandElements_data();
    void commandElements();
};

void TestCommandWrites::setCommands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QVector<ElementField>>("fields");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("writeTimeout");
    QTest::addColumn<QString>("readBack");
    QTest::addColumn<QString>("readTimeout");

    // Going by the results, an ElementField holds read spec, read timeout, write timeout,
    // read-only flag and value, in that order. The expected 810 and 310 come from the two writable
    // fields, never from the read-only field's 820 and 320. The read-only field's value 9 is not
    // written: its slot goes out empty ("2,,").
    const ElementField text{"+ABCD,p1", "300", "800", false, "abc"};
    const ElementField option{"+ABCD,p2", "310", "810", false, "2"};
    const ElementField readOnlyInteger{"+ABCD,p3", "320", "820", true, "9"};
    QTest::newRow("string, option, read-only integer")
        << "+ABCD" << QVector<ElementField>{text, option, readOnlyInteger} << "AT+ABCD=pw,abc,2,,"
        << "810"
        << "+ABCD"
        << "310";
    // With no fields the text is the password and its comma, and no read-back is planned, so both
    // timeouts stay empty.
    QTest::newRow("no parameters: password alone, no read-back") << "+ABCD" << QVector<ElementField>{} << "AT+ABCD=pw,"
                                                                 << ""
                                                                 << ""
                                                                 << "";
    const ElementField unread{"none", "", "500", false, "1"};
    // With read spec "none" the values are written but no read-back follows. The write timeout 500
    // still applies, while the read timeout stays empty.
    QTest::newRow("never read: write without read-back")
        << "+EFGH" << QVector<ElementField>{unread, unread} << "AT+EFGH=pw,1,1,"
        << "500"
        << ""
        << "";
    // A command whose fields are all read-only is still sent with empty slots. The read-back is
    // named after the command itself, with no read timeout.
    QTest::newRow("all read-only: empty fields under the element's own name")
        << "+ABCD" << QVector<ElementField>{readOnlyInteger} << "AT+ABCD=pw,,"
        << ""
        << "+ABCD"
        << "";
    const ElementField comma{"+ABCD,p1", "", "", false, "a,b"};
    QTest::newRow("value with a comma is refused") << "+ABCD" << QVector<ElementField>{comma} << ""
                                                   << ""
                                                   << ""
                                                   << "";
    // "+ABC" fails the four-character name rule, so nothing is composed.
    QTest::newRow("malformed name is refused") << "+ABC" << QVector<ElementField>{} << ""
                                               << ""
                                               << ""
                                               << "";
}

void TestCommandWrites::setCommands()
{
    QFETCH(QString, command);
    QFETCH(QVector<ElementField>, fields);
    QFETCH(QString, text);
    QFETCH(QString, writeTimeout);
    QFETCH(QString, readBack);
    QFETCH(QString, readTimeout);
    const SetCommand set = composeSetCommand(command, "pw", fields);
    QCOMPARE(set.text, text);
    // A result carries either a text or a refusal reason, never both and never neither.
    QCOMPARE(set.text.isEmpty(), !set.reason.isEmpty());
    QCOMPARE(set.writeTimeout, writeTimeout);
    QCOMPARE(set.readBackName, readBack);
    QCOMPARE(set.readTimeout, readTimeout);
}

// planFieldWrites returns one FieldWrite per semicolon-separated spec, in order. Queue carries a
// field write. Unchanged is given when the value equals the current one, and its text holds an
// empty value ("AT+ABCD=dev,,,"). NoSpec and Refused carry empty text.
void TestCommandWrites::fieldWrites_data()
{
    QTest::addColumn<QString>("write");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("currentValue");
    QTest::addColumn<QList<int>>("outcomes");
    QTest::addColumn<QStringList>("texts");

    QTest::newRow("changed value lands in field 3")
        << "+ABCD,p3"
        << "7"
        << "5" << QList<int>{FieldWrite::Queue} << QStringList{"AT+ABCD=dev,,,7"};
    QTest::newRow("unchanged value is skipped")
        << "+ABCD,p3"
        << "5"
        << "5" << QList<int>{FieldWrite::Unchanged} << QStringList{"AT+ABCD=dev,,,"};
    // The password comes from passwordFor for each spec's own command, so "+MSTR" gets "master"
    // while "+ABCD" in the same plan gets "dev".
    QTest::newRow("two specs, two commands, per-command password")
        << "+ABCD,p1;+MSTR,p2"
        << "x"
        << "" << QList<int>{FieldWrite::Queue, FieldWrite::Queue} << QStringList{"AT+ABCD=dev,x", "AT+MSTR=master,,x"};
    QTest::newRow("empty write attribute") << ""
                                           << "x"
                                           << "" << QList<int>{FieldWrite::NoSpec} << QStringList{""};
    QTest::newRow("a word instead of a spec") << "false"
                                              << "x"
                                              << "" << QList<int>{FieldWrite::NoSpec} << QStringList{""};
    // The trailing semicolon yields an empty second spec, which is reported as NoSpec and not
    // dropped.
    QTest::newRow("one good spec, one empty")
        << "+ABCD,p1;"
        << "x"
        << "" << QList<int>{FieldWrite::Queue, FieldWrite::NoSpec} << QStringList{"AT+ABCD=dev,x", ""};
    // The line break would start a second command, so the composer refuses the write.
    QTest::newRow("value with a line break is refused") << "+ABCD,p1"
                                                        << "x\nAT+SAVE="
                                                        << "" << QList<int>{FieldWrite::Refused} << QStringList{""};
}

void TestCommandWrites::fieldWrites()
{
    QFETCH(QString, write);
    QFETCH(QString, value);
    QFETCH(QString, currentValue);
    QFETCH(QList<int>, outcomes);
    QFETCH(QStringList, texts);
    const auto passwordFor = [](const QString& command) {
        return command == QLatin1String("+MSTR") ? QStringLiteral("master") : QStringLiteral("dev");
    };
    const QVector<FieldWrite> plan = planFieldWrites(write, value, currentValue, passwordFor);
    // Checking the size first keeps the loop's at(i) within outcomes and texts.
    QCOMPARE(plan.size(), outcomes.size());
    for (int i = 0; i < plan.size(); ++i) {
        QCOMPARE(int(plan.at(i).outcome), outcomes.at(i));
        QCOMPARE(plan.at(i).text, texts.at(i));
    }
}

// Names are compared part by part, split at underscores, not as a string prefix. "C_EXP_0_30_1"
// starts with "C_EXP_0_3" but its fourth part is "30", so it belongs to another element. The mode
// part and the leading letter must match too. A three-part name matches nothing, not even itself.
void TestCommandWrites::commandElements_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("same");

    QTest::newRow("editor of the element") << "C_EXP_0_3_1"
                                           << "C_EXP_0_3" << true;
    QTest::newRow("element of a longer item index") << "C_EXP_0_30_1"
                                                    << "C_EXP_0_3" << false;
    QTest::newRow("other mode") << "C_SIMP_0_3_1"
                                << "C_EXP_0_3" << false;
    QTest::newRow("stand-alone parameter") << "P_EXP_0_3"
                                           << "C_EXP_0_3" << false;
    QTest::newRow("too few parts") << "C_EXP_0"
                                   << "C_EXP_0" << false;
}

void TestCommandWrites::commandElements()
{
    QFETCH(QString, name);
    QFETCH(QString, button);
    QFETCH(bool, same);
    QCOMPARE(sameCommandElement(name, button), same);
}

QTEST_GUILESS_MAIN(TestCommandWrites)
#include "tst_commandwrites.moc"
