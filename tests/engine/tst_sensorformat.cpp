// Sensor cell texts: every display kind, multipliers, units, ranges and select options; the grid's
// geometry and the texts a whole block produces.
#include "engine/sensorformat.h"
#include "engine/sensorview.h"

#include <QtTest>

using velmora::SensorCellFormat;

Q_DECLARE_METATYPE(SensorCellFormat)

namespace
{

// Builds a format from the display kind, multiplier and unit; the unit defaults to "V", so most
// rows end in " V".
SensorCellFormat cell(const QString& displayAs, const QString& multiplier = QString(),
                      const QString& unit = QStringLiteral("V"))
{
    SensorCellFormat f;
    f.displayAs = displayAs;
    f.multiplier = multiplier;
    f.unit = unit;
    return f;
}

// Takes the format by value and returns the changed copy; an empty bound string, as in several
// rows, sets no limit on that side.
SensorCellFormat ranged(SensorCellFormat f, const QString& min, const QString& max)
{
    f.rangeMin = min;
    f.rangeMax = max;
    return f;
}

// Options "1" gives ON and "default" gives OFF. An extra option is appended after them, so it is
// checked later and, as the "later option wins" row shows, can override "1".
SensorCellFormat onOff(const QString& extraId = QString(), const QString& extraText = QString())
{
    SensorCellFormat f = cell(QStringLiteral("select"), QString(), QString());
    f.options = {{QStringLiteral("1"), QStringLiteral("ON")}, {QStringLiteral("default"), QStringLiteral("OFF")}};
    if (!extraId.isEmpty())
        f.options.append({extraId, extraText});
    return f;
}

// A profile's sensors element built by hand: layout 1 "cS|temp,volt", layout -1 "C4|addr",
// layout 0 "CSc4|state,volt,addr", rows {splitter "Power", volt, volt again in tenths} and {state, addr}.
struct SensorFixture {
    SensorsConfig sensors;
    SensorFixture()
    {
        // The schema lists type letters before '|' and field names after. Layout 1 has a signed
        // byte "temp" and an unsigned 16-bit "volt", so a block needs 1 + 1 + 2 = 4 bytes.
        addLayout(1, "cS|temp,volt");
        addLayout(-1, "C4|addr");
        addLayout(0, "CSc4|state,volt,addr");
        // Layout 7 has an empty schema, used by the rows that expect no bytes and no texts.
        addLayout(7, "");
        SensorRow* power = addRow();
        addDisplay(power, "splitter", "Power", "temp");
        addDisplay(power, "decimal", "Voltage", "volt", "mV");
        // A second display of "volt" with multiplier 0.1. findSensorDisplay returns the first
        // "volt" display, and block texts show the mV one rather than this.
        addDisplay(power, "decimal", "Voltage, tenths", "volt", "x0.1")->multiplier = "0.1";
        SensorRow* link = addRow();
        SensorDisplay* state = addDisplay(link, "select", "State", "state", "");
        state->options.append(new ConfigOption{"1", "", "ON"});
        state->options.append(new ConfigOption{"default", "", "OFF"});
        addDisplay(link, "ip", "Address", "addr", "");
    }
    void addLayout(int id, const char* schema)
    {
        auto* layout = new RawDataFormat;
        layout->id = id;
        layout->schema = QString::fromLatin1(schema);
        sensors.decodeData.append(layout);
    }
    SensorRow* addRow()
    {
        sensors.placeData.append(new SensorRow);
        return sensors.placeData.last();
    }
    SensorDisplay* addDisplay(SensorRow* row, const char* kind, const char* comment, const char* field,
                              const char* unit = "")
    {
        auto* d = new SensorDisplay;
        d->display_as = QString::fromLatin1(kind);
        d->comment = QString::fromLatin1(comment);
        d->field = QString::fromLatin1(field);
        d->unit = QString::fromLatin1(unit);
        row->displays.append(d);
        return d;
    }
};

using Texts = QVector<QPair<QString, QString>>;

Texts plain(const QVector<velmora::SensorLabelText>& texts)
{
    Texts out;
    for (const auto& t : texts)
        out.append({t.field, t.text});
    return out;
}

} // namespace

class TestSensorFormat : public QObject
{
    Q_OBJECT
private slots:
    void formatsCell_data();
    void formatsCell();
    void readsNumbersLittleEndian_data();
    void readsNumbersLittleEndian();
    void buildsModeCommands();
    void placesRowsAsColumns();
    void findsFirstDisplayOfField();
    void neededBytesOfBlock_data();
    void neededBytesOfBlock();
    void textsOfBlock_data();
    void textsOfBlock();
};

void TestSensorFormat::formatsCell_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<SensorCellFormat>("format");
    QTest::addColumn<QString>("expected");

    // Little-endian 9C FF is 0xFF9C, which as a signed 16-bit value is -100; times 0.1 gives "-10
    // V".
    const QByteArray minus100 = QByteArray::fromHex("9CFF");
    QTest::newRow("decimal with multiplier") << "s" << minus100 << cell("decimal", "0.1") << "-10 V";
    // An out-of-range text replaces both value and unit; min "0" with an empty max sets only a
    // lower limit.
    QTest::newRow("decimal below min has no unit")
        << "s" << minus100 << ranged(cell("decimal", "0.1"), "0", "") << QString::fromUtf8("Ниже минимального");
    QTest::newRow("decimal above max") << "S" << QByteArray::fromHex("2C01") << ranged(cell("decimal"), "", "299")
                                       << QString::fromUtf8("Выше максимального");
    // Limits are inclusive: 300 with min and max both 300 is in range.
    QTest::newRow("decimal at max is in range")
        << "S" << QByteArray::fromHex("2C01") << ranged(cell("decimal"), "300", "300") << "300 V";
    // Value 5 is both above max 1 and below min 10; the min check runs last, so its text wins.
    QTest::newRow("min checked after max") << "c" << QByteArray::fromHex("05") << ranged(cell("decimal"), "10", "1")
                                           << QString::fromUtf8("Ниже минимального");
    // F1 is -15 as a signed byte, and -1.5 is cut toward zero, not rounded down to -2.
    QTest::newRow("decimal truncates toward zero")
        << "c" << QByteArray::fromHex("F1") << cell("decimal", "0.1") << "-1 V"; // -15 * 0.1 = -1.5
    QTest::newRow("decimal empty multiplier is 1")
        << "L" << QByteArray::fromHex("40E20100") << cell("decimal") << "123456 V";
    // A multiplier that doesn't parse as a number counts as 0, so any value shows 0.
    QTest::newRow("decimal bad multiplier is 0") << "C" << QByteArray::fromHex("07") << cell("decimal", "x") << "0 V";
    // FF FF FF FF as an unsigned L is 4294967295, past the signed 32-bit range, and it shows as
    // -2147483648.
    QTest::newRow("decimal beyond 32 bits")
        << "L" << QByteArray::fromHex("FFFFFFFF") << cell("decimal") << "-2147483648 V";
    // 00 00 C0 3F is the float 1.5; times 10 gives 15.
    QTest::newRow("decimal of a float field")
        << "F" << QByteArray::fromHex("0000C03F") << cell("decimal", "10") << "15 V";
    // Fields without a number, here an unknown type letter or too few bytes for S, show 0 in
    // decimal.
    QTest::newRow("decimal of a type without number") << "x" << QByteArray::fromHex("07") << cell("decimal") << "0 V";
    QTest::newRow("decimal of a short field") << "S" << QByteArray::fromHex("07") << cell("decimal") << "0 V";
    QTest::newRow("float 2.5") << "C" << QByteArray::fromHex("19") << cell("float", "0.1") << "2.5 V";
    // The float kind prints up to six significant digits and switches to exponent form, so 1000000
    // becomes "1e+06".
    QTest::newRow("float 1e+06") << "L" << QByteArray::fromHex("40420F00") << cell("float") << "1e+06 V";
    QTest::newRow("float six digits") << "F" << QByteArray::fromHex("DB0F4940") << cell("float") << "3.14159 V";
    QTest::newRow("float above max") << "F" << QByteArray::fromHex("0000C03F") << ranged(cell("float"), "", "1.4")
                                     << QString::fromUtf8("Выше максимального");
    QTest::newRow("float signed 32") << "l" << QByteArray::fromHex("FEFFFFFF") << cell("float", "0.5") << "-1 V";
    // Hex prints the most significant byte first, so stored CD AB gives 0xABCD; no bytes give a
    // bare "0x".
    QTest::newRow("hex reverses bytes") << "S" << QByteArray::fromHex("CDAB") << cell("hex") << "0xABCD V";
    QTest::newRow("hex of nothing") << "S" << QByteArray() << cell("hex") << "0x V";
    QTest::newRow("ip") << "c4" << QByteArray::fromHex("0A000001") << cell("ip") << "10.0.0.1 V";
    // ip prints each stored byte in order as an unsigned number, so C0 is 192, not -64.
    QTest::newRow("ip unsigned") << "c4" << QByteArray::fromHex("C0A801FF") << cell("ip") << "192.168.1.255 V";
    // The unit always follows a single space, so an empty unit leaves a trailing blank and an
    // empty text leaves a leading one.
    QTest::newRow("binary") << "C" << QByteArray::fromHex("05") << cell("binary", QString(), "") << "00000101 ";
    // Binary keeps the stored byte order, unlike hex: 80 01 gives 10000000 then 00000001, eight
    // digits per byte.
    QTest::newRow("binary two bytes") << "S" << QByteArray::fromHex("8001") << cell("binary") << "1000000000000001 V";
    QTest::newRow("select match") << "C" << QByteArray::fromHex("01") << onOff() << "ON ";
    QTest::newRow("select default") << "C" << QByteArray::fromHex("02") << onOff() << "OFF ";
    // The select key is the signed value: FF in a C field compares as -1, so option "255" misses
    // and "default" applies, while option "-1" in the next row matches.
    QTest::newRow("select FF is -1") << "C" << QByteArray::fromHex("FF") << onOff("255", "X") << "OFF ";
    QTest::newRow("select -1 matches FF") << "C" << QByteArray::fromHex("FF") << onOff("-1", "NEG") << "NEG ";
    QTest::newRow("select later option wins") << "C" << QByteArray::fromHex("01") << onOff("1", "YES") << "YES ";
    QTest::newRow("select empty field uses key 0") << "C" << QByteArray() << onOff("0", "ZERO") << "ZERO ";
    SensorCellFormat noDefault = cell("select", QString(), "u");
    noDefault.options = {{QStringLiteral("3"), QStringLiteral("three")}};
    // With no match and no "default" option the text stays empty, leaving " u".
    QTest::newRow("select without match or default") << "C" << QByteArray::fromHex("01") << noDefault << " u";
    // With an empty kind, a Z field shows its bytes up to the first zero byte as text, decoded as
    // UTF-8 in the next row.
    QTest::newRow("text field") << "Z8" << QByteArray("AB\0CDEFG", 8) << cell(QString()) << "AB V";
    QTest::newRow("text field utf8") << "Z8" << QByteArray("\xD0\x96\0\0", 4) << cell(QString(), QString(), "")
                                     << QString::fromUtf8("Ж ");
    // A kind that isn't matched exactly, by name or by case, leaves the text empty.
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

    // Each type letter sets width and sign, read little-endian: C and c take one byte, S and s
    // two, L and l four, and F a four-byte float. F6 is 246 unsigned and -10 signed.
    QTest::newRow("C") << "C" << QByteArray::fromHex("F6") << true << 246.0;
    QTest::newRow("c") << "c" << QByteArray::fromHex("F6") << true << -10.0;
    QTest::newRow("S") << "S" << QByteArray::fromHex("2C01") << true << 300.0;
    QTest::newRow("s") << "s" << QByteArray::fromHex("FFFF") << true << -1.0;
    QTest::newRow("L") << "L" << QByteArray::fromHex("FFFFFFFF") << true << 4294967295.0;
    QTest::newRow("l") << "l" << QByteArray::fromHex("FFFFFFFF") << true << -1.0;
    QTest::newRow("F") << "F" << QByteArray::fromHex("000020C1") << true << -10.0;
    QTest::newRow("first unit of a counted field") << "S2" << QByteArray::fromHex("01000200") << true << 1.0;
    // Only a capital F is a float. A lower-case f, a Z field and a field shorter than its type
    // give no number.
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
    // The result is "AT+SDAD=", the first argument, two commas, the mode and six more commas; an
    // empty first argument leaves that field empty.
    QCOMPARE(velmora::sensorModeCommand("1234", 3), QStringLiteral("AT+SDAD=1234,,3,,,,,,"));
    QCOMPARE(velmora::sensorModeCommand("1234", 5), QStringLiteral("AT+SDAD=1234,,5,,,,,,"));
    QCOMPARE(velmora::sensorModeCommand(QString(), 0), QStringLiteral("AT+SDAD=,,0,,,,,,"));
}

void TestSensorFormat::placesRowsAsColumns()
{
    SensorFixture f;
    const QVector<velmora::SensorGridCell> cells = velmora::sensorGridCells(f.sensors.placeData);
    // One heading for the splitter, then a caption cell and a value cell for each other display:
    // two displays in the first row and two in the second.
    QCOMPARE(cells.size(), 1 + 2 * 2 + 2 * 2);
    using Cell = velmora::SensorGridCell;
    const Cell& heading = cells.at(0);
    // A splitter gives a bold heading spanning the caption and value columns, and it takes grid
    // row 0 of its column pair.
    QCOMPARE(heading.kind, Cell::Heading);
    QCOMPARE(heading.text, QStringLiteral("<b>Power</b>"));
    QCOMPARE((QList<int>{heading.row, heading.column, heading.columnSpan}), (QList<int>{0, 0, 2}));
    QCOMPARE(cells.at(1).kind, Cell::Caption);
    QCOMPARE((QList<int>{cells.at(1).row, cells.at(1).column}), (QList<int>{1, 0}));
    QCOMPARE(cells.at(2).kind, Cell::Value);
    QCOMPARE(cells.at(2).text, QStringLiteral("-"));
    QCOMPARE((QList<int>{cells.at(2).row, cells.at(2).column}), (QList<int>{1, 1}));
    // Displays of one profile row go down the grid, so the second Voltage value sits at grid row
    // 2, below the heading and the first display.
    QCOMPARE((QList<int>{cells.at(4).row, cells.at(4).column}), (QList<int>{2, 1}));
    // the second profile row becomes grid columns 2 and 3, starting again at grid row 0
    QCOMPARE(cells.at(5).kind, Cell::Caption);
    QCOMPARE(cells.at(5).text, QStringLiteral("State"));
    // Profile row r fills grid columns 2r and 2r+1; without a heading, its first display starts at
    // grid row 0.
    QCOMPARE((QList<int>{cells.at(5).row, cells.at(5).column}), (QList<int>{0, 2}));
    QCOMPARE((QList<int>{cells.at(8).row, cells.at(8).column}), (QList<int>{1, 3}));
    // Each value cell keeps a pointer to its display, here the "addr" display of the second row.
    QCOMPARE(cells.at(8).display, f.sensors.placeData.at(1)->displays.at(1));
}

void TestSensorFormat::findsFirstDisplayOfField()
{
    SensorFixture f;
    // The first display of the field, in row-then-display order, is returned; matching is
    // case-sensitive, and an unknown field gives nullptr.
    QCOMPARE(velmora::findSensorDisplay(f.sensors.placeData, "volt"), f.sensors.placeData.at(0)->displays.at(1));
    QCOMPARE(velmora::findSensorDisplay(f.sensors.placeData, "addr"), f.sensors.placeData.at(1)->displays.at(1));
    QCOMPARE(velmora::findSensorDisplay(f.sensors.placeData, "Volt"), nullptr);
    QCOMPARE(velmora::findSensorDisplay(f.sensors.placeData, "nothing"), nullptr);
}

void TestSensorFormat::neededBytesOfBlock_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<int>("needed");
    // The first byte is the layout id, so the result is 1 for it plus the schema's field sizes.
    QTest::newRow("layout 1: id + C + S") << QByteArray::fromHex("01") << 4;
    // FF is read as a signed id, -1, whose "C4" needs four bytes, so 1 + 4 = 5.
    QTest::newRow("layout -1: id + 4 bytes") << QByteArray::fromHex("FF0A") << 5;
    // An empty block is taken as layout 0: 1 for the id, 1 for C, 2 for S and 4 for c4 make 8.
    QTest::newRow("empty block: layout 0") << QByteArray() << 1 + 1 + 2 + 4;
    // An id with no layout, or a layout with an empty schema, needs 0 bytes.
    QTest::newRow("unknown layout") << QByteArray::fromHex("02") << 0;
    QTest::newRow("empty schema") << QByteArray::fromHex("07") << 0;
}

void TestSensorFormat::neededBytesOfBlock()
{
    QFETCH(QByteArray, block);
    QFETCH(int, needed);
    SensorFixture f;
    QCOMPARE(velmora::sensorBlockNeededBytes(f.sensors, block), needed);
}

void TestSensorFormat::textsOfBlock_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<Texts>("texts");

    // Texts follow schema order. F6 is temp and 2C 01 = 300 is volt, shown with the first volt
    // display's unit mV. temp's first display is a splitter, so its text is empty, leaving " ".
    QTest::newRow("layout 1, field of a splitter formats nothing")
        << QByteArray::fromHex("01F62C01") << Texts{{"temp", " "}, {"volt", "300 mV"}};
    QTest::newRow("layout id read as signed") << QByteArray::fromHex("FF0A000001") << Texts{{"addr", "10.0.0.1 "}};
    QTest::newRow("unknown layout changes nothing") << QByteArray::fromHex("02F62C01") << Texts{};
    QTest::newRow("layout with empty schema") << QByteArray::fromHex("07F62C01") << Texts{};
    // In an empty block every field is empty. state compares as key 0, which no option names, so
    // "default" gives OFF; volt has no number, so it shows 0; addr gives an empty text.
    QTest::newRow("empty block is layout 0 with empty fields")
        << QByteArray() << Texts{{"state", "OFF "}, {"volt", "0 mV"}, {"addr", " "}};
    // 00 picks layout 0 and 01 sets state to ON. The single byte 2C is too short for S, so volt
    // shows 0, and addr gets no bytes.
    QTest::newRow("short block leaves short fields")
        << QByteArray::fromHex("00012C") << Texts{{"state", "ON "}, {"volt", "0 mV"}, {"addr", " "}};
    QTest::newRow("extra bytes ignored") << QByteArray::fromHex("01F62C01FFFF")
                                         << Texts{{"temp", " "}, {"volt", "300 mV"}};
}

void TestSensorFormat::textsOfBlock()
{
    QFETCH(QByteArray, block);
    QFETCH(Texts, texts);
    SensorFixture f;
    QCOMPARE(plain(velmora::sensorBlockTexts(f.sensors, block)), texts);
}

QTEST_APPLESS_MAIN(TestSensorFormat)
#include "tst_sensorformat.moc"
