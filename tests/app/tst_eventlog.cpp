// The event log: line format, one line per event, newest line on top of the panel, append-only file.

#include "app/eventlog.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>

class tst_EventLog : public QObject
{
    Q_OBJECT

private slots:
    void lineCarriesTheTimeOfDay_data();
    void lineCarriesTheTimeOfDay();
    void lineBreaksBecomeBlanks_data();
    void lineBreaksBecomeBlanks();
    void emptyTextWritesNothing();
    void panelShowsNewestFirstAndFileKeepsOrder();
    void fileIsOnlyAppended();
    void unwritableFileStillShowsTheLine();
};

void tst_EventLog::lineCarriesTheTimeOfDay_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");
    QTest::newRow("morning") << QTime(7, 5, 9) << "Подключение выполнено."
                             << "[07:05:09] Подключение выполнено.";
    QTest::newRow("evening") << QTime(23, 59, 0) << "Error: x"
                             << "[23:59:00] Error: x";
    QTest::newRow("midnight") << QTime(0, 0, 0) << "a"
                              << "[00:00:00] a";
}

void tst_EventLog::lineCarriesTheTimeOfDay()
{
    QFETCH(QTime, time);
    QFETCH(QString, text);
    QFETCH(QString, line);
    QCOMPARE(EventLog::formatLine(time, text), line);
}

void tst_EventLog::lineBreaksBecomeBlanks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("oneLine");
    QTest::newRow("CR LF") << "first\r\nsecond"
                           << "first  second";
    QTest::newRow("LF") << "a\nb\nc"
                        << "a b c";
    QTest::newRow("CR") << "a\rb"
                        << "a b";
    QTest::newRow("trailing") << "end\r\n"
                              << "end  ";
    QTest::newRow("plain") << "nothing to do"
                           << "nothing to do";
}

void tst_EventLog::lineBreaksBecomeBlanks()
{
    QFETCH(QString, text);
    QFETCH(QString, oneLine);
    QCOMPARE(EventLog::oneLine(text), oneLine);
}

void tst_EventLog::emptyTextWritesNothing()
{
    QTemporaryDir dir;
    QLabel label(QStringLiteral("-"));
    QPlainTextEdit panel;
    EventLog log;
    log.attach(&label, &panel);
    log.setFilePath(dir.filePath(QStringLiteral("main.log")));
    log.write(QString());
    QCOMPARE(label.text(), QStringLiteral("-"));
    QVERIFY(panel.toPlainText().isEmpty());
    QVERIFY(!QFile::exists(log.filePath()));
}

void tst_EventLog::panelShowsNewestFirstAndFileKeepsOrder()
{
    QTemporaryDir dir;
    QLabel label;
    QPlainTextEdit panel;
    EventLog log;
    log.attach(&label, &panel);
    log.setFilePath(dir.filePath(QStringLiteral("main.log")));
    log.write(QStringLiteral("first"));
    log.write(QStringLiteral("second"));
    log.write(QStringLiteral("third"));

    QVERIFY(label.text().endsWith(QStringLiteral("] third")));
    const QStringList shown = panel.toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(shown.size(), 3);
    QVERIFY(shown.at(0).endsWith(QStringLiteral("] third")));
    QVERIFY(shown.at(1).endsWith(QStringLiteral("] second")));
    QVERIFY(shown.at(2).endsWith(QStringLiteral("] first")));
    QCOMPARE(panel.blockCount(), 3);

    QFile file(log.filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    QVERIFY(content.endsWith("\r\n"));
    const QList<QByteArray> lines = content.left(content.size() - 2).split('\n');
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.at(0).endsWith("] first\r"));
    QVERIFY(lines.at(1).endsWith("] second\r"));
    QVERIFY(lines.at(2).endsWith("] third"));
    QVERIFY(lines.at(0).startsWith('['));
}

void tst_EventLog::fileIsOnlyAppended()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("main.log"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("[01:02:03] from an earlier run\r\n");
    }
    EventLog log;
    log.setFilePath(path);
    log.write(QStringLiteral("Сообщение"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(file.readAll());
    QVERIFY(content.startsWith(QStringLiteral("[01:02:03] from an earlier run\r\n[")));
    QVERIFY(content.endsWith(QStringLiteral("] Сообщение\r\n")));
}

void tst_EventLog::unwritableFileStillShowsTheLine()
{
    QTemporaryDir dir;
    QLabel label;
    QPlainTextEdit panel;
    EventLog log;
    log.attach(&label, &panel);
    log.setFilePath(dir.filePath(QStringLiteral("no-such-folder/main.log")));
    log.write(QStringLiteral("shown anyway"));
    QVERIFY(label.text().endsWith(QStringLiteral("shown anyway")));
    QVERIFY(panel.toPlainText().endsWith(QStringLiteral("shown anyway")));
}

QTEST_MAIN(tst_EventLog)
#include "tst_eventlog.moc"
