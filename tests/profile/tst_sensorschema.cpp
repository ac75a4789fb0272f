// Sensor schemas: token splitting, field sizes, cutting a payload into fields, numeric values.
#include "profile/sensorschema.h"

#include <QtTest>

#include <climits>

// Lets std::optional<double> serve as a QTest data column in numericValues_data.
Q_DECLARE_METATYPE(std::optional<double>)

class TestSensorSchema : public QObject
{
    Q_OBJECT

private slots:
    void splitSchemaTypes_data()
    {
        QTest::addColumn<QString>("typePart");
        QTest::addColumn<QStringList>("tokens");
        // A token starts at a non-digit and takes every digit that follows, as in "S2" and "Z16".
        QTest::newRow("mixed") << "cS2LZ16" << QStringList({"c", "S2", "L", "Z16"});
        // Digits before the first letter belong to no token and are dropped.
        QTest::newRow("leading digits dropped") << "12S" << QStringList({"S"});
        QTest::newRow("only digits") << "123" << QStringList();
        QTest::newRow("empty") << "" << QStringList();
        // Any non-digit, "-" included, starts a token; the trailing "0" joins "b".
        QTest::newRow("any non-digit starts a token") << "a-b0" << QStringList({"a", "-", "b0"});
        // Arabic-Indic digits are decimal digits too.
        QTest::newRow("other decimal digits")
            << QString::fromUtf8("S\u0661\u0662C") << QStringList({QString::fromUtf8("S\u0661\u0662"), "C"});
    }
    void splitSchemaTypes()
    {
        QFETCH(QString, typePart);
        QFETCH(QStringList, tokens);
        QCOMPARE(::splitSchemaTypes(typePart), tokens);
    }

    void schemaTypeSize_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("size");
        // The count defaults to 1. C, c and Z take one byte per unit, S and s two, L, l and F
        // four. So "s3" is 2 × 3 = 6, "l2" is 4 × 2 = 8, and "S0" is 0.
        QTest::newRow("empty") << "" << 1;
        QTest::newRow("C") << "C" << 1;
        QTest::newRow("c4") << "c4" << 4;
        QTest::newRow("S") << "S" << 2;
        QTest::newRow("s3") << "s3" << 6;
        QTest::newRow("L") << "L" << 4;
        QTest::newRow("l2") << "l2" << 8;
        QTest::newRow("F") << "F" << 4;
        QTest::newRow("Z8") << "Z8" << 8;
        QTest::newRow("Z") << "Z" << 1;
        QTest::newRow("S0") << "S0" << 0;
        // Lowercase f and unknown letters take one byte per unit, so "x2" is 2.
        QTest::newRow("lower f is one byte") << "f" << 1;
        QTest::newRow("unknown x2") << "x2" << 2;
        // Arabic-Indic digits give the count 12, and S makes it 12 × 2 = 24 bytes.
        QTest::newRow("Arabic-Indic count") << QString::fromUtf8("S\u0661\u0662") << 24;
        // A count too large for int does not wrap; the size stops at INT_MAX.
        QTest::newRow("absurd count saturates") << "L99999999999999999999" << INT_MAX;
    }
    void schemaTypeSize()
    {
        QFETCH(QString, token);
        QFETCH(int, size);
        QCOMPARE(::schemaTypeSize(token), size);
    }

    void schemaValidity_data()
    {
        QTest::addColumn<QString>("schema");
        QTest::addColumn<bool>("valid");
        // Valid only when the number of type tokens equals the number of comma-separated names.
        // "cS" has two tokens and "temp,volt" two names.
        QTest::newRow("matching") << "cS|temp,volt" << true;
        QTest::newRow("more names") << "LS|a,b,c" << false;
        QTest::newRow("more types") << "LSL|a,b" << false;
        // Empty names still count, so "a,,b" is three names for three C tokens.
        QTest::newRow("empty names count") << "CCC|a,,b" << true;
        QTest::newRow("no bar") << "CS" << false;
        QTest::newRow("empty") << "" << false;
        // "|" gives no type tokens but one empty name, so the counts differ.
        QTest::newRow("only bar") << "|" << false;
        QTest::newRow("one empty name") << "C|" << true;
        // Names end at a second "|", so only "a,b" is counted against the two tokens.
        QTest::newRow("second bar ends the names") << "CS|a,b|c,d,e" << true;
    }
    void schemaValidity()
    {
        QFETCH(QString, schema);
        QFETCH(bool, valid);
        QCOMPARE(isSchemaValid(schema), valid);
    }

    // Fields as "name:type:hex" joined by blanks.
    void decodeSensorBlock_data()
    {
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("fields");
        // c takes the single byte f6, and S takes the next two, 2c 01.
        QTest::newRow("worked example") << "cS|temp,volt" << QByteArray::fromHex("f62c01") << "temp:c:f6 volt:S:2c01";
        QTest::newRow("counted bytes") << "c4|addr" << QByteArray::fromHex("0a000001") << "addr:c4:0a000001";
        QTest::newRow("empty field") << "S0C|x,y" << QByteArray::fromHex("07") << "x:S0: y:C:07";
        // Fields stop at whichever runs out first, types or names, so unmatched names or types
        // yield no field.
        QTest::newRow("more names than types")
            << "LS|a,b,c" << QByteArray::fromHex("010000000200") << "a:L:01000000 b:S:0200";
        QTest::newRow("more types than names")
            << "LSL|a,b" << QByteArray::fromHex("01000000020003000000") << "a:L:01000000 b:S:0200";
        QTest::newRow("empty names kept") << "CCC|a,,b" << QByteArray::fromHex("010203") << "a:C:01 :C:02 b:C:03";
        // L takes four bytes, S gets only the one byte left, and c gets nothing, but each still
        // yields a field.
        QTest::newRow("short payload") << "LSC|a,b,c" << QByteArray::fromHex("0102030405")
                                       << "a:L:01020304 b:S:05 c:C:";
        QTest::newRow("trailing bytes ignored") << "C|a" << QByteArray::fromHex("0102") << "a:C:01";
        // Without a "|" or without any type token, decoding gives no fields at all.
        QTest::newRow("no bar") << "CS" << QByteArray::fromHex("010203") << "";
        QTest::newRow("no tokens") << "|a" << QByteArray::fromHex("01") << "";
        // The huge Z count takes only the two bytes that exist, with no overflow, and C is then
        // left empty.
        QTest::newRow("huge count stays inside")
            << "Z99999999999C|t,c" << QByteArray("ab") << "t:Z99999999999:6162 c:C:";
    }
    void decodeSensorBlock()
    {
        QFETCH(QString, schema);
        QFETCH(QByteArray, payload);
        QFETCH(QString, fields);
        QStringList got;
        // Each field is shown as name:type:hex so one string comparison covers all three parts.
        for (const SchemaField& f : ::decodeSensorBlock(schema, payload))
            got << f.name + ':' + f.type + ':' + QString::fromLatin1(f.bytes.toHex());
        QCOMPARE(got.join(QLatin1Char(' ')), fields);
    }

    void numericValues_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<std::optional<double>>("value");
        using V = std::optional<double>;
        // Values are little-endian, with signed types in two's complement: c f6 is -10, S 2c01 is
        // 0x012c = 300, s 9cff is -100, and F 0000c03f is 1.5.
        QTest::newRow("C") << "C" << QByteArray::fromHex("f6") << V(246);
        QTest::newRow("c") << "c" << QByteArray::fromHex("f6") << V(-10);
        QTest::newRow("S little-endian") << "S" << QByteArray::fromHex("2c01") << V(300);
        QTest::newRow("s") << "s" << QByteArray::fromHex("9cff") << V(-100);
        QTest::newRow("L") << "L" << QByteArray::fromHex("ffffffff") << V(4294967295.0);
        QTest::newRow("l") << "l" << QByteArray::fromHex("feffffff") << V(-2);
        QTest::newRow("F") << "F" << QByteArray::fromHex("0000c03f") << V(1.5);
        QTest::newRow("F negative") << "F" << QByteArray::fromHex("000020c1") << V(-10);
        // A counted field yields only its first unit: S2 with 0100 0200 gives 1.
        QTest::newRow("first unit of a counted field") << "S2" << QByteArray::fromHex("01000200") << V(1);
        QTest::newRow("c4 takes its first byte") << "c4" << QByteArray::fromHex("ff000001") << V(-1);
        // Too few bytes for one unit gives no value instead of a partial one.
        QTest::newRow("short S has none") << "S" << QByteArray::fromHex("01") << V();
        QTest::newRow("short L has none") << "L" << QByteArray::fromHex("010203") << V();
        QTest::newRow("short F has none") << "F" << QByteArray::fromHex("0000") << V();
        QTest::newRow("empty C has none") << "C" << QByteArray() << V();
        // Lowercase f, Z text and unknown letters never have a numeric value.
        QTest::newRow("lower f has none") << "f" << QByteArray::fromHex("0000c03f") << V();
        QTest::newRow("Z has none") << "Z4" << QByteArray("12\0\0", 4) << V();
        QTest::newRow("unknown has none") << "x" << QByteArray::fromHex("01") << V();
    }
    void numericValues()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, bytes);
        QFETCH(std::optional<double>, value);
        // The field is built directly, without decoding any schema.
        QCOMPARE(schemaFieldValue({type, QStringLiteral("f"), bytes}), value);
    }

    void zText_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("text");
        // A Z8 field's text ends at the first zero byte, or after its eight bytes, or where a
        // shorter payload ends, and is read as UTF-8.
        QTest::newRow("ends at zero") << QByteArray::fromHex("4142004344454647") << "AB";
        QTest::newRow("no zero") << QByteArray("ABCDEFGHIJ") << "ABCDEFGH";
        QTest::newRow("utf-8") << QByteArray("\xd0\x92\xd0\xa2\0", 5) << QString::fromUtf8("ВТ");
        QTest::newRow("short") << QByteArray("AB") << "AB";
        QTest::newRow("empty") << QByteArray() << "";
    }
    void zText()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QString, text);
        const QList<SchemaField> fields = ::decodeSensorBlock(QStringLiteral("Z8|name"), payload);
        QCOMPARE(fields.size(), 1);
        QCOMPARE(schemaFieldText(fields.first()), text);
    }

    // The payload's first byte, read as signed, is matched against the format ids.
    void blockIdSelectsFirstMatchingFormatAsSigned()
    {
        SensorsConfig sensors;
        for (int id : {1, -1, 1}) {
            auto* f = new RawDataFormat;
            f->id = id;
            sensors.decodeData.append(f);
        }
        // Two formats share id 1, and the first one in the list wins.
        QCOMPARE(findRawDataFormat(&sensors, QByteArray::fromHex("01aa")), sensors.decodeData.at(0));
        // The byte 0xff reads as -1, so it matches the second format.
        QCOMPARE(findRawDataFormat(&sensors, QByteArray::fromHex("ff")), sensors.decodeData.at(1));
        QCOMPARE(findRawDataFormat(&sensors, QByteArray::fromHex("02")), nullptr);
        // An empty payload and a null sensor config both give nullptr rather than a match.
        QCOMPARE(findRawDataFormat(&sensors, QByteArray()), nullptr);
        QCOMPARE(findRawDataFormat(nullptr, QByteArray::fromHex("01")), nullptr);
    }

    void defaultReporterOnlyWarns()
    {
        // An empty reporter restores the default behaviour. ignoreMessage makes the test fail
        // unless exactly this warning is emitted.
        setSchemaErrorReporter({});
        QTest::ignoreMessage(QtWarningMsg, "bad schema");
        reportSchemaError(QStringLiteral("bad schema"));
    }
};

QTEST_GUILESS_MAIN(TestSensorSchema)
#include "tst_sensorschema.moc"
