// Parameter values: answer lines and parameter file lines into the values of their command's fields, and
// where each value came from.
#include "engine/parametervalues.h"

#include <QSignalSpy>
#include <QtTest>

// Checks ParameterValues, which files field values by spec, folds "+RESP:" answer lines into them
// and keeps where each value came from. Each case files fields with addField, then feeds lines
// through applyAnswer or edits through setValue. It checks the values, applyAnswer's returned
// count, valueChanged signals and the origin lists. The LineSource argument separates tracker
// answers from parameter file lines, which treat an empty field differently.
class TestParameterValues : public QObject
{
    Q_OBJECT

private slots:
    // Fields start as a, b and c, plus an unrelated +EFGH field, and changes is the count
    // applyAnswer must return. A tracker answer empties a field it gives as empty, while a file
    // line leaves it. "ERROR" followed by more fields makes an error answer, but alone it is a
    // value.
    void applyAnswer_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("fromFile");
        QTest::addColumn<QStringList>("expected"); // +ABCD p1..p3 after the line
        QTest::addColumn<int>("changes");
        QTest::newRow("answer sets every field") << "+RESP:ABCD,x,y,z" << false << QStringList{"x", "y", "z"} << 3;
        QTest::newRow("answer with an empty field empties it")
            << "+RESP:ABCD,x,,z" << false << QStringList{"x", "", "z"} << 3;
        QTest::newRow("file line with an empty field leaves it")
            << "+RESP:ABCD,x,,7," << true << QStringList{"x", "b", "7"} << 2;
        QTest::newRow("line end is no part of the last field") << "+RESP:ABCD,x,y,z\r\n"
                                                               << false << QStringList{"x", "y", "z"} << 3;
        QTest::newRow("short answer leaves the fields it does not reach")
            << "+RESP:ABCD,x" << false << QStringList{"x", "b", "c"} << 1;
        QTest::newRow("another command's answer") << "+RESP:EFGH,1,2,3" << false << QStringList{"a", "b", "c"} << 0;
        QTest::newRow("error answer sets nothing")
            << "+RESP:ABCD,ERROR,PASSWORD" << false << QStringList{"a", "b", "c"} << 0;
        QTest::newRow("a lone ERROR is a value") << "+RESP:ABCD,ERROR" << false << QStringList{"ERROR", "b", "c"} << 1;
        QTest::newRow("no answer line") << "ABCD,1,2,3" << true << QStringList{"a", "b", "c"} << 0;
    }
    void applyAnswer()
    {
        QFETCH(QString, line);
        QFETCH(bool, fromFile);
        QFETCH(QStringList, expected);
        QFETCH(int, changes);
        ParameterValues values;
        values.addField(QStringLiteral("+ABCD,p1"), QStringLiteral("a"));
        values.addField(QStringLiteral("+ABCD,p2"), QStringLiteral("b"));
        values.addField(QStringLiteral("+ABCD,p3"), QStringLiteral("c"));
        values.addField(QStringLiteral("+EFGH,p9"), QStringLiteral("e"));
        QSignalSpy changed(&values, &ParameterValues::valueChanged);
        const int applied = values.applyAnswer(line, fromFile ? ParameterValues::LineSource::File
                                                              : ParameterValues::LineSource::Tracker);
        QCOMPARE(applied, changes);
        QCOMPARE((QStringList{values.value("+ABCD,p1"), values.value("+ABCD,p2"), values.value("+ABCD,p3")}), expected);
        // One change signal per field whose value really changed.
        int differing = 0;
        // 'a' + i rebuilds each field's starting letter: "x,,z" from the tracker differs in all
        // three fields, so three signals are expected.
        for (int i = 0; i < 3; ++i)
            differing += expected.at(i) != QString(QChar('a' + i));
        QCOMPARE(changed.count(), differing);
    }

    // Walks p1 through its origins: Default after addField, Read after a tracker answer, Edited
    // after setValue, and Stored after markWritten then markStored. A field filled from a file
    // line becomes Loaded. notInTracker lists the edited or loaded fields, and writtenNotStored
    // lists fields marked written until markStored.
    void originsTellWhatIsNotStored()
    {
        ParameterValues values;
        values.addField(QStringLiteral("+ABCD,p1"), QStringLiteral("1"));
        values.addField(QStringLiteral("+ABCD,p2"), QStringLiteral("2"));
        QCOMPARE(values.origin("+ABCD,p1"), ParameterValues::Origin::Default);
        values.applyAnswer(QStringLiteral("+RESP:ABCD,5,6"));
        QCOMPARE(values.origin("+ABCD,p1"), ParameterValues::Origin::Read);
        QCOMPARE(values.trackerValue("+ABCD,p1"), QStringLiteral("5"));
        QVERIFY(values.notInTracker().isEmpty());

        values.setValue(QStringLiteral("+ABCD,p1"), QStringLiteral("7"));
        QCOMPARE(values.origin("+ABCD,p1"), ParameterValues::Origin::Edited);
        QCOMPARE(values.notInTracker(), QStringList{"+ABCD,p1"});
        QVERIFY(values.writtenNotStored().isEmpty());

        values.markWritten({QStringLiteral("+ABCD,p1")});
        QCOMPARE(values.writtenNotStored(), QStringList{"+ABCD,p1"});
        values.applyAnswer(QStringLiteral("+RESP:ABCD,7,6")); // the read-back after a write stores nothing
        QCOMPARE(values.writtenNotStored(), QStringList{"+ABCD,p1"});
        // The read-back still updates the tracker value to 7.
        QCOMPARE(values.trackerValue("+ABCD,p1"), QStringLiteral("7"));
        values.markStored();
        QVERIFY(values.writtenNotStored().isEmpty());
        QCOMPARE(values.origin("+ABCD,p1"), ParameterValues::Origin::Stored);

        // From a file, the empty p1 leaves the stored value alone while p2 takes 9.
        values.applyAnswer(QStringLiteral("+RESP:ABCD,,9,"), ParameterValues::LineSource::File);
        QCOMPARE(values.origin("+ABCD,p1"), ParameterValues::Origin::Stored);
        QCOMPARE(values.origin("+ABCD,p2"), ParameterValues::Origin::Loaded);
        QCOMPARE(values.notInTracker(), QStringList{"+ABCD,p2"});
    }

    // Setting an unchanged value, or a key never filed, emits nothing, while a real change emits
    // once and marks the field Edited.
    void setValueOnlySignalsChanges()
    {
        ParameterValues values;
        values.addField(QStringLiteral("+ABCD,p1"), QStringLiteral("1"));
        QSignalSpy changed(&values, &ParameterValues::valueChanged);
        values.setValue(QStringLiteral("+ABCD,p1"), QStringLiteral("1"));
        values.setValue(QStringLiteral("+XXXX,p1"), QStringLiteral("1")); // not filed: ignored
        QCOMPARE(changed.count(), 0);
        values.setValue(QStringLiteral("+ABCD,p1"), QStringLiteral("2"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(values.origin("+ABCD,p1"), ParameterValues::Origin::Edited);
    }
};

// No widgets are needed, so the GUI-less test main is enough.
QTEST_GUILESS_MAIN(TestParameterValues)
#include "tst_parametervalues.moc"
