// Sensor cell texts: every display kind, multipliers, units, ranges and select options.
#include "engine/sensorformat.h"

#include <QtTest>

using velmora::SensorCellFormat;

Q_DECLARE_METATYPE(SensorCellFormat)

namespace {

SensorCellFormat cell(const QString& displayAs, const QString& multiplier = QString(),
                      const QString& unit = QStringLiteral("V"))
{
    SensorCellFormat f;
    f.displayAs = displayAs;
    f.multiplier = multiplier;
    f.unit = unit;
    return f;
}

SensorCellFormat ranged(SensorCellFormat f, const QString& min, const QString& max)
{
    f.rangeMin = min;
    f.rangeMax = max;
    return f;
}

SensorCellFormat onOff(const QString& extraId = QString(), const QString& extraText = QString())
{
    SensorCellFormat f = cell(QStringLiteral("select"), QString(), QString());
    f.options = {{QStringLiteral("1"), QStringLiteral("ON")}, {QStringLiteral("default"), QStringLiteral("OFF")}};
    if (!extraId.isEmpty())
        f.options.append({extraId, extraText});
    return f;
}

} // namespace

class TestSensorFormat : public QObject {
    Q_OBJECT
private slots:
    void formatsCell_data();
    void formatsCell();
    void readsNumbersLittleEndian_data();
    void readsNumbersLittleEndian();
    void buildsModeCommands();
};

void TestSensorFormat::formatsCell_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<SensorCellFormat>("format");
    QTest::addColumn<QString>("expected");

    const QByteArray minus100 = QByteArray::fromHex("9CFF");
    QTest::newRow("decimal with multiplier") << "s" << minus100 << cell("decimal", "0.1") << "-10 V";
    QTest::newRow("decimal below min has no unit")
        << "s" << minus100 << ranged(cell("decimal", "0.1"), "0", "") << QString::fromUtf8("Ниже минимального");
    QTest::newRow("decimal above max") << "S" << QByteArray::fromHex("2C01") << ranged(cell("decimal"), "", "299")
                                       << QString::fromUtf8("Выше максимального");
    QTest::newRow("decimal at max is in range")
        << "S" << QByteArray::fromHex("2C01") << ranged(cell("decimal"), "300", "300") << "300 V";
    QTest::newRow("min checked after max")
        << "c" << QByteArray::fromHex("05") << ranged(cell("decimal"), "10", "1") << QString::fromUtf8("Ниже минимального");
    QTest::newRow("decimal truncates toward zero") << "c" << QByteArray::fromHex("F1") << cell("decimal", "0.1")
                                                   << "-1 V"; // -15 * 0.1 = -1.5
    QTest::newRow("decimal empty multiplier is 1") << "L" << QByteArray::fromHex("40E20100") << cell("decimal")
                                                   << "123456 V";
    QTest::newRow("decimal bad multiplier is 0") << "C" << QByteArray::fromHex("07") << cell("decimal", "x") << "0 V";
    QTest::newRow("decimal beyond 32 bits") << "L" << QByteArray::fromHex("FFFFFFFF") << cell("decimal")
                                            << "-2147483648 V";
    QTest::newRow("decimal of a float field") << "F" << QByteArray::fromHex("0000C03F") << cell("decimal", "10")
                                              << "15 V";
    QTest::newRow("decimal of a type without number") << "x" << QByteArray::fromHex("07") << cell("decimal") << "0 V";
    QTest::newRow("decimal of a short field") << "S" << QByteArray::fromHex("07") << cell("decimal") << "0 V";
    QTest::newRow("float 2.5") << "C" << QByteArray::fromHex("19") << cell("float", "0.1") << "2.5 V";
    QTest::newRow("float 1e+06") << "L" << QByteArray::fromHex("40420F00") << cell("float") << "1e+06 V";
    QTest::newRow("float six digits") << "F" << QByteArray::fromHex("DB0F4940") << cell("float") << "3.14159 V";
    QTest::newRow("float above max") << "F" << QByteArray::fromHex("0000C03F") << ranged(cell("float"), "", "1.4")
                                     << QString::fromUtf8("Выше максимального");
    QTest::newRow("float signed 32") << "l" << QByteArray::fromHex("FEFFFFFF") << cell("float", "0.5") << "-1 V";
    QTest::newRow("hex reverses bytes") << "S" << QByteArray::fromHex("CDAB") << cell("hex") << "0xABCD V";
    QTest::newRow("hex of nothing") << "S" << QByteArray() << cell("hex") << "0x V";
    QTest::newRow("ip") << "c4" << QByteArray::fromHex("0A000001") << cell("ip") << "10.0.0.1 V";
    QTest::newRow("ip unsigned") << "c4" << QByteArray::fromHex("C0A801FF") << cell("ip") << "192.168.1.255 V";
    QTest::newRow("binary") << "C" << QByteArray::fromHex("05") << cell("binary", QString(), "") << "00000101 ";
    QTest::newRow("binary two bytes") << "S" << QByteArray::fromHex("8001") << cell("binary") << "1000000000000001 V";
    QTest::newRow("select match") << "C" << QByteArray::fromHex("01") << onOff() << "ON ";
    QTest::newRow("select default") << "C" << QByteArray::fromHex("02") << onOff() << "OFF ";
    QTest::newRow("select FF is -1") << "C" << QByteArray::fromHex("FF") << onOff("255", "X") << "OFF ";
    QTest::newRow("select -1 matches FF") << "C" << QByteArray::fromHex("FF") << onOff("-1", "NEG") << "NEG ";
    QTest::newRow("select later option wins") << "C" << QByteArray::fromHex("01") << onOff("1", "YES") << "YES ";
    QTest::newRow("select empty field uses key 0") << "C" << QByteArray() << onOff("0", "ZERO") << "ZERO ";
    SensorCellFormat noDefault = cell("select", QString(), "u");
    noDefault.options = {{QStringLiteral("3"), QStringLiteral("three")}};
    QTest::newRow("select without match or default") << "C" << QByteArray::fromHex("01") << noDefault << " u";
    QTest::newRow("text field") << "Z8" << QByteArray("AB\0CDEFG", 8) << cell(QString()) << "AB V";
    QTest::newRow("text field utf8") << "Z8" << QByteArray("\xD0\x96\0\0", 4) << cell(QString(), QString(), "")
                                     << QString::fromUtf8("Ж ");
    QTest::newRow("unknown kind leaves text empty") << "C" << QByteArray::fromHex("07") << cell("gauge") << " V";
    QTest::newRow("empty unit keeps blank") << "C" << QByteArray::fromHex("07") << cell("decimal", "", "") << "7 ";
    QTest::newRow("kinds are case-sensitive") << "C" << QByteArray::fromHex("07") << cell("Decimal") << " V";
}

void TestSensorFormat::formatsCell()
{
    QFETCH(QString, type);
    QFETCH(QByteArray, bytes);
    QFETCH(SensorCellFormat, format);
    QFETCH(QString, expected);
    QCOMPARE(velmora::formatSensorCell(type, bytes, format), expected);
}

void TestSensorFormat::readsNumbersLittleEndian_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("has");
    QTest::addColumn<double>("value");

    QTest::newRow("C") << "C" << QByteArray::fromHex("F6") << true << 246.0;
    QTest::newRow("c") << "c" << QByteArray::fromHex("F6") << true << -10.0;
    QTest::newRow("S") << "S" << QByteArray::fromHex("2C01") << true << 300.0;
    QTest::newRow("s") << "s" << QByteArray::fromHex("FFFF") << true << -1.0;
    QTest::newRow("L") << "L" << QByteArray::fromHex("FFFFFFFF") << true << 4294967295.0;
    QTest::newRow("l") << "l" << QByteArray::fromHex("FFFFFFFF") << true << -1.0;
    QTest::newRow("F") << "F" << QByteArray::fromHex("000020C1") << true << -10.0;
    QTest::newRow("first unit of a counted field") << "S2" << QByteArray::fromHex("01000200") << true << 1.0;
    QTest::newRow("lower-case f has no number") << "f" << QByteArray::fromHex("00000000") << false << 0.0;
    QTest::newRow("Z has no number") << "Z4" << QByteArray("1234") << false << 0.0;
    QTest::newRow("short field") << "L" << QByteArray::fromHex("010203") << false << 0.0;
}

void TestSensorFormat::readsNumbersLittleEndian()
{
    QFETCH(QString, type);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, has);
    QFETCH(double, value);
    double v = 0;
    QCOMPARE(velmora::sensorFieldNumber(type, bytes, &v), has);
    if (has)
        QCOMPARE(v, value);
}

void TestSensorFormat::buildsModeCommands()
{
    QCOMPARE(velmora::sensorModeCommand("1234", 3), QStringLiteral("AT+SDAD=1234,,3,,,,,,"));
    QCOMPARE(velmora::sensorModeCommand("1234", 5), QStringLiteral("AT+SDAD=1234,,5,,,,,,"));
    QCOMPARE(velmora::sensorModeCommand(QString(), 0), QStringLiteral("AT+SDAD=,,0,,,,,,"));
}

QTEST_APPLESS_MAIN(TestSensorFormat)
#include "tst_sensorformat.moc"
