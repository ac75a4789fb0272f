// Command texts, spec parsing and answer splitting: the strings that go on the wire and the fields that
// come back.

#include "engine/commandtext.h"

#include <QtTest>

using namespace commandtext;

// Test class for the commandtext functions, built from data-driven pairs: each _data slot adds
// named rows of columns, and the matching slot runs once per row, fetching that row's columns.
class TestCommandText : public QObject
{
    Q_OBJECT

private slots:
    void commandTexts_data();
    void commandTexts();
    void composersRefuseGarbledCommands_data();
    void composersRefuseGarbledCommands();
    void commandNames_data();
    void commandNames();
    void fieldSpecs_data();
    void fieldSpecs();
    void writeSpecsSplitAtSemicolons_data();
    void writeSpecsSplitAtSemicolons();
    void answerFieldsByReadSpec_data();
    void answerFieldsByReadSpec();
    void errorAnswers_data();
    void errorAnswers();
    void userDecisionWords_data();
    void userDecisionWords();
    void relayRefusals_data();
    void relayRefusals();
    void tableRows_data();
    void tableRows();
};

// The password and each value are each followed by one comma. {"abc","2",""} gives "1234," +
// "abc," + "2," + "," = "1234,abc,2,,". An empty list leaves only "1234,".
void TestCommandText::commandTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("read") << readCommand("+ABCD") << "AT+ABCD=?";
    QTest::newRow("write three values, last empty")
        << writeCommand("+ABCD", "1234", {"abc", "2", ""}) << "AT+ABCD=1234,abc,2,,";
    QTest::newRow("write one value") << writeCommand("+ABCD", "1234", {"7"}) << "AT+ABCD=1234,7,";
    QTest::newRow("write without values") << writeCommand("+ABCD", "1234", {}) << "AT+ABCD=1234,";
    QTest::newRow("write with empty password") << writeCommand("+ABCD", "", {"x"}) << "AT+ABCD=,x,";
    // The value lands at position n because n commas separate it from the password, with no
    // trailing comma. Position 3 gives "1234,,,7", position 1 gives "pw,x", and an empty value at
    // position 2 gives "pw,,".
    QTest::newRow("field 3") << fieldWriteCommand("+ABCD", "1234", 3, "7") << "AT+ABCD=1234,,,7";
    QTest::newRow("field 1") << fieldWriteCommand("+EFGH", "pw", 1, "x") << "AT+EFGH=pw,x";
    QTest::newRow("field 2, empty value") << fieldWriteCommand("+EFGH", "pw", 2, "") << "AT+EFGH=pw,,";
    // Replay turns an answer back into a write. "+RESP:" is dropped, "AT" and "=" go around the
    // name, the password comes first, and the answer's fields follow unchanged, so a trailing
    // comma stays.
    QTest::newRow("replay") << replayCommand("+RESP:ABCD,1,,3", "1234") << "AT+ABCD=1234,1,,3";
    QTest::newRow("replay of a file line keeps its trailing comma")
        << replayCommand("+RESP:ABCD,1,,3,", "1234") << "AT+ABCD=1234,1,,3,";
    QTest::newRow("replay without fields") << replayCommand("+RESP:ABCD", "pw") << "AT+ABCD=pw,";
    // Everything from a second colon on is dropped, so "12:30,5" keeps only "12".
    QTest::newRow("replay stops at a second colon") << replayCommand("+RESP:ABCD,12:30,5", "pw") << "AT+ABCD=pw,12";
    QTest::newRow("store") << storeCommand("1234") << "AT+SAVE=1234";
    QTest::newRow("store with empty password") << storeCommand("") << "AT+SAVE=";
}

void TestCommandText::commandTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

// A composer refuses by returning an empty string. These rows cover names that are not "+" plus
// four characters, commas in a name, value or password that would move later fields, and CR or LF
// that would split the text into a second command line.
void TestCommandText::composersRefuseGarbledCommands_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("read, short name") << readCommand("+ABC");
    QTest::newRow("read, long name") << readCommand("+ABCDE");
    QTest::newRow("read, no plus") << readCommand("ABCDE");
    QTest::newRow("read, none") << readCommand("none");
    QTest::newRow("write, name with comma") << writeCommand("+AB,D", "pw", {"1"});
    QTest::newRow("write, value with comma shifts fields") << writeCommand("+ABCD", "pw", {"a,b"});
    QTest::newRow("write, value with line break") << writeCommand("+ABCD", "pw", {"a\r\nAT+SAVE="});
    QTest::newRow("write, password with comma") << writeCommand("+ABCD", "p,w", {"1"});
    // Fields count from 1, so position 0 is refused.
    QTest::newRow("field write, position 0") << fieldWriteCommand("+ABCD", "pw", 0, "1");
    QTest::newRow("field write, value with comma") << fieldWriteCommand("+ABCD", "pw", 2, "1,2");
    QTest::newRow("field write, empty name") << fieldWriteCommand("", "pw", 1, "1");
    QTest::newRow("replay, not an answer") << replayCommand("AT+ABCD=?", "pw");
    QTest::newRow("replay, short name") << replayCommand("+RESP:ABC,1", "pw");
    QTest::newRow("replay, control character") << replayCommand(QStringLiteral("+RESP:ABCD,1\r"), "pw");
    QTest::newRow("store, password with comma") << storeCommand("1,2");
}

// QVERIFY2 prints whatever text came back, so a composer that accepted a bad row shows what it
// built.
void TestCommandText::composersRefuseGarbledCommands()
{
    QFETCH(QString, text);
    QVERIFY2(text.isEmpty(), qPrintable(text));
}

// The rows pin a name to "+" followed by four characters. Letters, digits and "_" pass. Three or
// five characters fail, as do a missing or doubled plus and a blank, "=", "?", ";" or ":" among
// the four.
void TestCommandText::commandNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");

    QTest::newRow("letters") << "+ABCD" << true;
    QTest::newRow("digits") << "+GPS1" << true;
    QTest::newRow("underscore") << "+A_CD" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("plus only") << "+" << false;
    QTest::newRow("three") << "+ABC" << false;
    QTest::newRow("five") << "+ABCDE" << false;
    QTest::newRow("no plus") << "ABCDE" << false;
    QTest::newRow("blank") << "+AB D" << false;
    QTest::newRow("equals") << "+AB=D" << false;
    QTest::newRow("question mark") << "+ABC?" << false;
    QTest::newRow("semicolon") << "+AB;D" << false;
    QTest::newRow("colon") << "+AB:D" << false;
    QTest::newRow("second plus") << "++ABC" << false;
}

void TestCommandText::commandNames()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QCOMPARE(isCommandName(name), valid);
}

// A spec reads "<name>,p<n>": the name must pass the command-name rule and n must be a decimal
// number of at least 1. "+ABCD,p12" gives command "+ABCD" and position 12. On any failure valid is
// false, command is empty and position is 0.
void TestCommandText::fieldSpecs_data()
{
    QTest::addColumn<QString>("spec");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("position");

    QTest::newRow("first field") << "+ABCD,p1" << true << "+ABCD" << 1;
    QTest::newRow("two digits") << "+ABCD,p12" << true << "+ABCD" << 12;
    QTest::newRow("none") << "none" << false << "" << 0;
    QTest::newRow("empty") << "" << false << "" << 0;
    QTest::newRow("word") << "false" << false << "" << 0;
    QTest::newRow("position 0 would name the command") << "+ABCD,p0" << false << "" << 0;
    QTest::newRow("negative") << "+ABCD,p-1" << false << "" << 0;
    QTest::newRow("no position") << "+ABCD,p" << false << "" << 0;
    QTest::newRow("not a number") << "+ABCD,px" << false << "" << 0;
    QTest::newRow("short name") << "+ABC,p1" << false << "" << 0;
    QTest::newRow("long name") << "+ABCDE,p1" << false << "" << 0;
    // Text before the plus makes the name part fail, so a prefixed spec is rejected.
    QTest::newRow("master marker before the name") << "Admin+ABCD,p1" << false << "" << 0;
}

void TestCommandText::fieldSpecs()
{
    QFETCH(QString, spec);
    QFETCH(bool, valid);
    QFETCH(QString, command);
    QFETCH(int, position);
    const FieldSpec parsed = parseFieldSpec(spec);
    QCOMPARE(parsed.valid, valid);
    QCOMPARE(parsed.command, command);
    QCOMPARE(parsed.position, position);
}

// A write attribute may hold several specs joined by semicolons. A leading semicolon leaves the
// text in one piece. Empty text yields one empty string, not an empty list.
void TestCommandText::writeSpecsSplitAtSemicolons_data()
{
    QTest::addColumn<QString>("write");
    QTest::addColumn<QStringList>("specs");

    QTest::newRow("one") << "+ABCD,p3" << QStringList{"+ABCD,p3"};
    QTest::newRow("two") << "+ABCD,p1;+EFGH,p2" << QStringList{"+ABCD,p1", "+EFGH,p2"};
    QTest::newRow("leading semicolon keeps the text whole") << ";+ABCD,p1" << QStringList{";+ABCD,p1"};
    QTest::newRow("empty") << "" << QStringList{""};
}

void TestCommandText::writeSpecsSplitAtSemicolons()
{
    QFETCH(QString, write);
    QFETCH(QStringList, specs);
    QCOMPARE(splitWriteSpecs(write), specs);
}

// Answers take the form "+RESP:<name>,<f1>,<f2>,...", and the spec's position counts those fields
// from 1. In "+RESP:ABCD,5,,7", p1 is "5", p2 is an empty field that still counts as found, p3 is
// "7", and p4 is not found.
void TestCommandText::answerFieldsByReadSpec_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("readSpec");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("value");

    const QString line = "+RESP:ABCD,5,,7";
    QTest::newRow("p1") << line << "+ABCD,p1" << true << "5";
    QTest::newRow("p2 empty field counts") << line << "+ABCD,p2" << true << "";
    QTest::newRow("p3") << line << "+ABCD,p3" << true << "7";
    QTest::newRow("p4 beyond the answer") << line << "+ABCD,p4" << false << "";
    QTest::newRow("other command") << line << "+EFGH,p1" << false << "";
    QTest::newRow("none") << line << "none" << false << "";
    // A lone ERROR field reads as an ordinary value; errorAnswers shows that such a line is not an
    // error answer either.
    QTest::newRow("ERROR alone is a value") << "+RESP:ABCD,ERROR"
                                            << "+ABCD,p1" << true << "ERROR";
    QTest::newRow("trailing comma gives an empty last field") << "+RESP:ABCD,1,"
                                                              << "+ABCD,p2" << true << "";
    // A trailing "\r" or "\r\n" is removed before splitting, so the last field reads "20300" or
    // "7" and not the raw line ending.
    QTest::newRow("carriage return left by the relay") << "+RESP:ABCD,1,20300\r"
                                                       << "+ABCD,p2" << true << "20300";
    QTest::newRow("CR LF") << "+RESP:ABCD,1,7\r\n"
                           << "+ABCD,p2" << true << "7";
    QTest::newRow("not an answer") << "ABCD,5"
                                   << "+ABCD,p1" << false << "";
    // Names are compared whole, so "ABC" is not a match for "+ABCD".
    QTest::newRow("short name does not match a longer one") << "+RESP:ABC,5"
                                                            << "+ABCD,p1" << false << "";
}

// got starts as a marker. For rows that are not found it must stay "untouched", which shows
// fieldForReadSpec writes through the pointer only when it returns true.
void TestCommandText::answerFieldsByReadSpec()
{
    QFETCH(QString, line);
    QFETCH(QString, readSpec);
    QFETCH(bool, found);
    QFETCH(QString, value);
    QString got = QStringLiteral("untouched");
    QCOMPARE(fieldForReadSpec(parseAnswer(line), readSpec, &got), found);
    QCOMPARE(got, found ? value : QStringLiteral("untouched"));
}

// The rows show that an error needs the error word in field 1 and a second field for the reason. A
// lone ERROR gives None. A reason starting NOT_CONNECTED gives NotConnected, so NOT_CONNECTED_YET
// does too. COMMAND gives Command. Any other reason, even an empty one after a trailing comma,
// gives Other. ERROR in field 2 alone gives None.
void TestCommandText::errorAnswers_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("error");

    QTest::newRow("normal") << "+RESP:ABCD,5,,7" << int(AnswerError::None);
    QTest::newRow("two parts") << "+RESP:ABCD,ERROR" << int(AnswerError::None);
    QTest::newRow("not connected") << "+RESP:ABCD,ERROR,NOT_CONNECTED" << int(AnswerError::NotConnected);
    QTest::newRow("not connected, longer") << "+RESP:ABCD,ERROR,NOT_CONNECTED_YET" << int(AnswerError::NotConnected);
    QTest::newRow("command") << "+RESP:ABCD,ERROR,COMMAND" << int(AnswerError::Command);
    QTest::newRow("other reason") << "+RESP:ABCD,ERROR,BUSY" << int(AnswerError::Other);
    QTest::newRow("empty reason") << "+RESP:ABCD,ERROR," << int(AnswerError::Other);
    QTest::newRow("ERROR_PASSWORD as field 1") << "+RESP:ABCD,ERROR_PASSWORD,x" << int(AnswerError::Other);
    QTest::newRow("error word in field 2 only") << "+RESP:ABCD,1,ERROR" << int(AnswerError::None);
}

void TestCommandText::errorAnswers()
{
    QFETCH(QString, line);
    QFETCH(int, error);
    QCOMPARE(int(answerError(parseAnswer(line))), error);
}

// needsUserDecision works on the raw line. ERROR_PASSWORD, ERROR_COMMAND or ERROR_PERMISSION asks
// the user whether it sits in field 1 or field 2. A plain reason does not ask, and the match is
// case-sensitive.
void TestCommandText::userDecisionWords_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("ask");

    QTest::newRow("password") << "+RESP:ABCD,ERROR_PASSWORD" << true;
    QTest::newRow("command") << "+RESP:ABCD,ERROR,ERROR_COMMAND" << true;
    QTest::newRow("permission") << "+RESP:ABCD,1,ERROR_PERMISSION" << true;
    QTest::newRow("plain error") << "+RESP:ABCD,ERROR,NOT_CONNECTED" << false;
    QTest::newRow("case matters") << "+RESP:ABCD,error_password" << false;
}

void TestCommandText::userDecisionWords()
{
    QFETCH(QString, line);
    QFETCH(bool, ask);
    QCOMPARE(needsUserDecision(line), ask);
}

// A table row is one marker character ("#" or ">"), two decimal digits and an answer.
// "#02+RESP:ABCD,x,y" gives row 2, key "+ABCD" and cells {"x","y"}. Invalid text gives row -1, an
// empty key and no cells, including when the answer's name is empty.
void TestCommandText::tableRows_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("cells");

    QTest::newRow("row 2") << "#02+RESP:ABCD,x,y" << true << 2 << "+ABCD" << QStringList{"x", "y"};
    QTest::newRow("row 0, empty cell") << "#00+RESP:EFGH,,z" << true << 0 << "+EFGH" << QStringList{"", "z"};
    QTest::newRow("row 15") << ">15+RESP:ABCD,1" << true << 15 << "+ABCD" << QStringList{"1"};
    QTest::newRow("carriage return") << "#01+RESP:ABCD,1,2\r" << true << 1 << "+ABCD" << QStringList{"1", "2"};
    QTest::newRow("no answer after the prefix") << "#02ABCD,x" << false << -1 << "" << QStringList{};
    QTest::newRow("row number not digits") << "#-1+RESP:ABCD,x" << false << -1 << "" << QStringList{};
    QTest::newRow("empty name would match every table") << "#01+RESP:,x" << false << -1 << "" << QStringList{};
    QTest::newRow("too short") << "#0" << false << -1 << "" << QStringList{};
}

void TestCommandText::tableRows()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, row);
    QFETCH(QString, key);
    QFETCH(QStringList, cells);
    const TableRow parsed = parseTableRow(text);
    QCOMPARE(parsed.valid, valid);
    QCOMPARE(parsed.row, row);
    QCOMPARE(parsed.key, key);
    QCOMPARE(parsed.cells, cells);
}

// These rows separate the relay's own refusals from the tracker's errors, all with ERROR in field
// 1. ERROR_PERMISSION as the reason is a socket password refusal, and NOT_CONNECTED (even with
// "\r") means the tracker is not on the relay. ERROR_PASSWORD, ERROR_PERMISSION in field 1, and a
// line without "+RESP:" all give None.
void TestCommandText::relayRefusals_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("refusal");
    QTest::newRow("wrong socket password") << "+RESP:TVER,ERROR,ERROR_PERMISSION" << int(RelayRefusal::Password);
    QTest::newRow("tracker not on the relay") << "+RESP:TVER,ERROR,NOT_CONNECTED\r" << int(RelayRefusal::NotConnected);
    QTest::newRow("wrong device password") << "+RESP:TVER,ERROR,ERROR_PASSWORD" << int(RelayRefusal::None);
    QTest::newRow("normal answer") << "+RESP:TVER,ERROR_PERMISSION" << int(RelayRefusal::None);
    QTest::newRow("no answer form") << "ERROR,ERROR_PERMISSION" << int(RelayRefusal::None);
}

void TestCommandText::relayRefusals()
{
    QFETCH(QString, line);
    QFETCH(int, refusal);
    QCOMPARE(int(relayRefusal(parseAnswer(line))), refusal);
}

QTEST_GUILESS_MAIN(TestCommandText)
#include "tst_commandtext.moc"
