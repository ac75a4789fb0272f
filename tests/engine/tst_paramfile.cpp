// Parameter file lines: writing, refusing unrepresentable values, reading in either encoding and line end.
#include "engine/paramfile.h"

#include "profile/qtcompat.h"
#include <QtTest>

using velmora::ParamFileValue;

// Registers the vector type with Qt's meta-type system, which QTest::addColumn and QFETCH need for
// a column of this type.
Q_DECLARE_METATYPE(QVector<ParamFileValue>)

class TestParamFile : public QObject
{
    Q_OBJECT
private slots:
    void composesLines_data();
    void composesLines();
    void refusesSeparatorsInValues_data();
    void refusesSeparatorsInValues();
    void decodesLines_data();
    void decodesLines();
    void writesUtf8AndReadsItBack();
    void readsLocal8BitWhenNotUtf8();
    void importTakesOnlyTheGivenCommands_data();
    void importTakesOnlyTheGivenCommands();
};

void TestParamFile::composesLines_data()
{
    // Each value is a triple of spec, value and name: the spec is the command followed by ",pN"
    // for the field position, and the name is what the error text cites in
    // refusesSeparatorsInValues.
    QTest::addColumn<QVector<ParamFileValue>>("values");
    QTest::addColumn<QString>("text");

    // Consecutive entries of one command form one line: "+RESP:", then the command without its
    // plus sign, then each field followed by a comma. Lines are joined by CR LF with none after
    // the last, so ABCD gives "x,2,7," and EFGH gives "0,".
    QTest::newRow("two commands") << QVector<ParamFileValue>{{"+ABCD,p1", "x", "a"},
                                                             {"+ABCD,p2", "2", "b"},
                                                             {"+ABCD,p3", "7", "c"},
                                                             {"+EFGH,p1", "0", "d"}}
                                  << "+RESP:ABCD,x,2,7,\r\n+RESP:EFGH,0,";
    QTest::newRow("parameter not stored keeps its field empty")
        << QVector<ParamFileValue>{{"+ABCD,p1", "x", "a"}, {"+ABCD,p3", "7", "c"}} << "+RESP:ABCD,x,,7,";
    QTest::newRow("first parameter not stored") << QVector<ParamFileValue>{{"+ABCD,p2", "x", "a"}} << "+RESP:ABCD,,x,";
    QTest::newRow("last parameter not stored") << QVector<ParamFileValue>{{"+ABCD,p1", "x", "a"}} << "+RESP:ABCD,x,";
    // p2 is placed at position 2 with an empty field 1 before it; p1 then comes after a position
    // already written, so it is appended as the next field instead of filling the gap.
    QTest::newRow("positions out of order are appended")
        << QVector<ParamFileValue>{{"+ABCD,p2", "x", "a"}, {"+ABCD,p1", "y", "b"}} << "+RESP:ABCD,,x,y,";
    QTest::newRow("spec without position")
        << QVector<ParamFileValue>{{"+ABCD", "x", "a"}, {"+ABCD", "y", "b"}} << "+RESP:ABCD,x,y,";
    QTest::newRow("nothing stored") << QVector<ParamFileValue>{} << "";
    QTest::newRow("empty values keep their commas")
        << QVector<ParamFileValue>{{"+ABCD,p1", "", "a"}, {"+ABCD,p2", "", "b"}} << "+RESP:ABCD,,,";
    // Entries whose spec is "none" are dropped without an error, and the ABCD line is still
    // written.
    QTest::newRow("unreadable entries left out")
        << QVector<ParamFileValue>{{"none", "5", "a"}, {"+ABCD,p1", "1", "b"}, {"none", "6", "c"}} << "+RESP:ABCD,1,";
    // Only neighbouring entries are merged, so ABCD coming back after EFGH starts a third line and
    // restarts its positions, leaving field 1 empty.
    QTest::newRow("same command again after another starts a new line")
        << QVector<ParamFileValue>{{"+ABCD,p1", "1", "a"}, {"+EFGH,p1", "2", "b"}, {"+ABCD,p2", "3", "c"}}
        << "+RESP:ABCD,1,\r\n+RESP:EFGH,2,\r\n+RESP:ABCD,,3,";
    // A trailing carriage return is stripped here, while one inside a value is refused, as
    // refusesSeparatorsInValues shows.
    QTest::newRow("line end kept from an answer dropped")
        << QVector<ParamFileValue>{{"+ABCD,p1", "1", "a"}, {"+ABCD,p2", "x\r", "b"}} << "+RESP:ABCD,1,x,";
    QTest::newRow("values written unchanged")
        << QVector<ParamFileValue>{{"+ABCD,p1", QString::fromUtf8(" ж;\"q\" "), "a"}}
        << QString::fromUtf8("+RESP:ABCD, ж;\"q\" ,");
}

void TestParamFile::composesLines()
{
    QFETCH(QVector<ParamFileValue>, values);
    QFETCH(QString, text);
    const velmora::ParamFileText file = velmora::composeParamFile(values);
    // An empty error marks success, and the text must then match exactly, line ends included.
    QVERIFY(file.error.isEmpty());
    QCOMPARE(file.text, text);
}

void TestParamFile::refusesSeparatorsInValues_data()
{
    // A comma separates fields, a colon follows "RESP", and CR or LF would end a line, so a value
    // holding any of them could not be read back.
    QTest::addColumn<QString>("value");
    QTest::newRow("comma") << "a,b";
    QTest::newRow("colon") << "12:30";
    QTest::newRow("line feed") << "a\nb";
    QTest::newRow("carriage return") << "a\rb";
}

void TestParamFile::refusesSeparatorsInValues()
{
    QFETCH(QString, value);
    // The bad value sits between two good entries. The whole text must come back empty rather than
    // partial, and the error must name the entry and its command.
    const velmora::ParamFileText file = velmora::composeParamFile(
        {{"+ABCD,p1", "1", "First"}, {"+EFGH,p2", value, QString::fromUtf8("Сервер")}, {"+IJKL,p1", "3", "x"}});
    QVERIFY(file.text.isEmpty());
    QVERIFY2(file.error.contains(QString::fromUtf8("Сервер")), qPrintable(file.error));
    QVERIFY2(file.error.contains("+EFGH"), qPrintable(file.error));
}

void TestParamFile::decodesLines_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("lines");

    // Every row below decodes to these two lines, whatever the line end, a final line end or a
    // leading UTF-8 byte-order mark.
    const QStringList two{"+RESP:ABCD,x,2,7,", "+RESP:EFGH,0,"};
    QTest::newRow("CR LF") << QByteArray("+RESP:ABCD,x,2,7,\r\n+RESP:EFGH,0,") << two;
    QTest::newRow("LF") << QByteArray("+RESP:ABCD,x,2,7,\n+RESP:EFGH,0,") << two;
    QTest::newRow("final line end") << QByteArray("+RESP:ABCD,x,2,7,\r\n+RESP:EFGH,0,\r\n") << two;
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF+RESP:ABCD,x,2,7,\n+RESP:EFGH,0,") << two;
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    // Only a final line end is dropped; an empty line between two others stays as an empty string.
    QTest::newRow("blank line kept") << QByteArray("+RESP:ABCD,1,\r\n\r\n+RESP:EFGH,0,")
                                     << QStringList{"+RESP:ABCD,1,", "", "+RESP:EFGH,0,"};
}

void TestParamFile::decodesLines()
{
    QFETCH(QByteArray, data);
    QFETCH(QStringList, lines);
    QCOMPARE(velmora::decodeParamFileLines(data), lines);
}

void TestParamFile::writesUtf8AndReadsItBack()
{
    const QString text = QString::fromUtf8("+RESP:ABCD,Привет,\r\n+RESP:EFGH,0,");
    const QByteArray bytes = velmora::encodeParamFile(text);
    // The encoded bytes equal plain UTF-8 of the text, so no byte-order mark is written.
    QCOMPARE(bytes, text.toUtf8());
    QCOMPARE(velmora::decodeParamFileLines(bytes),
             (QStringList{QString::fromUtf8("+RESP:ABCD,Привет,"), "+RESP:EFGH,0,"}));
}

void TestParamFile::readsLocal8BitWhenNotUtf8()
{
    // A file from an older build written in the local 8-bit encoding (here Windows-1251).
    if (!velmora::qtcompat::setLocal8BitEncoding("Windows-1251"))
        QSKIP("this Qt build reads local 8-bit text as the system's UTF-8 only");
    // These bytes are not valid UTF-8, so decoding has to fall back to the local 8-bit encoding
    // set above.
    const QByteArray cp1251 = "+RESP:ABCD,\xCF\xF0\xE8\xE2\xE5\xF2,"; // "Привет" in Windows-1251
    const QStringList lines = velmora::decodeParamFileLines(cp1251);
    // The encoding is reset before QCOMPARE, since a failed QCOMPARE returns from the test and
    // would leave Windows-1251 set for the tests after it.
    velmora::qtcompat::setLocal8BitEncoding(QByteArray());
    QCOMPARE(lines, QStringList{QString::fromUtf8("+RESP:ABCD,Привет,")});
}

void TestParamFile::importTakesOnlyTheGivenCommands_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("accepted");
    QTest::addColumn<int>("skipped");
    QTest::addColumn<QStringList>("skippedNames");

    QTest::newRow("stored commands only") << QStringList{"+RESP:ABCD,1,2,", "+RESP:EFGH,3,"}
                                          << QStringList{"+RESP:ABCD,1,2,", "+RESP:EFGH,3,"} << 0 << QStringList{};
    // Every "+RESP:" line of another command is counted, so FRST twice and PSWD once make 3.
    // skippedNames lists each name once, with its plus sign, in first-seen order.
    QTest::newRow("reset and password skipped")
        << QStringList{"+RESP:FRST,", "+RESP:ABCD,1,2,", "+RESP:PSWD,HACKED,", "+RESP:FRST,"}
        << QStringList{"+RESP:ABCD,1,2,"} << 3 << QStringList{"+FRST", "+PSWD"};
    // "junk" and the empty line lack the "+RESP:" form and are not counted. ABCDX is skipped
    // because a name must match whole, not merely begin with "+ABCD".
    QTest::newRow("other lines neither taken nor counted")
        << QStringList{"junk", "", "+RESP:ABCDX,1,"} << QStringList{} << 1 << QStringList{"+ABCDX"};
}

void TestParamFile::importTakesOnlyTheGivenCommands()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, accepted);
    QFETCH(int, skipped);
    QFETCH(QStringList, skippedNames);
    const velmora::ImportSelection selection =
        velmora::selectImportLines(lines, {QStringLiteral("+ABCD"), QStringLiteral("+EFGH")});
    QCOMPARE(selection.accepted, accepted);
    QCOMPARE(selection.skipped, skipped);
    QCOMPARE(selection.skippedNames, skippedNames);
}

QTEST_APPLESS_MAIN(TestParamFile)
#include "tst_paramfile.moc"
