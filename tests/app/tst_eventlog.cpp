// The event log: line format, one line per event, newest line on top of the panel, append-only file.

#include "app/eventlog.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>

// Tests EventLog through its static helpers (formatLine, oneLine, cutLong) and through live
// instances attached to a label and a plain-text panel with a file path set. Each write turns its
// text into one timestamped line, which goes to the file and, after a refresh, to the label and
// panel. For that reason, tests either wait with QTRY or call flush before looking at the widgets.
// The file is read back raw to check the CR LF endings, the order of lines and the permissions.
// Each test uses its own QTemporaryDir, so logs never carry over between tests.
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
    void everyTextBecomesOneLine_data();
    void everyTextBecomesOneLine();
    void longTextIsCutAndMarked();
    void panelKeepsTheNewestLinesOnly();
    void newFileIsReadableByItsOwnerOnly();
};

void tst_EventLog::lineCarriesTheTimeOfDay_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");
    // Each part of the time is zero-padded to two digits inside brackets, followed by one blank
    // and the text unchanged.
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
    // Each CR and each LF becomes one blank on its own, so CR LF gives two blanks and a trailing
    // break leaves trailing blanks.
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
    // An empty text leaves the label, panel and file untouched; the file is not even created.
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

    QTRY_VERIFY(label.text().endsWith(QStringLiteral("] third"))); // label and panel show them at the refresh
    QCOMPARE(panel.blockCount(), 3);
    // The panel's first line is the last one written.
    const QStringList shown = panel.toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(shown.size(), 3);
    QVERIFY(shown.at(0).endsWith(QStringLiteral("] third")));
    QVERIFY(shown.at(1).endsWith(QStringLiteral("] second")));
    QVERIFY(shown.at(2).endsWith(QStringLiteral("] first")));
    QCOMPARE(panel.blockCount(), 3);

    QFile file(log.filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    // File lines end in CR LF, and splitting on LF alone leaves each CR at the end of its piece.
    QVERIFY(content.endsWith("\r\n"));
    // left(size - 2) drops the final CR LF, which is why the third piece ends without "\r".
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
        // This older line, with its CR LF ending, must survive unchanged ahead of the new one.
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
    // The folder does not exist, so the file cannot be opened, yet the label and panel still
    // receive the line.
    log.setFilePath(dir.filePath(QStringLiteral("no-such-folder/main.log")));
    log.write(QStringLiteral("shown anyway"));
    QTRY_VERIFY(label.text().endsWith(QStringLiteral("shown anyway")));
    QVERIFY(panel.toPlainText().endsWith(QStringLiteral("shown anyway")));
}

void tst_EventLog::everyTextBecomesOneLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("logged");
    // An answer carrying a carriage return must not forge a second entry in the file.
    QTest::newRow("forged entry") << "Recieve: +RESP:TVER,1\r[00:00:00] Message: all fine"
                                  << "Recieve: +RESP:TVER,1 [00:00:00] Message: all fine";
    QTest::newRow("line feed") << "a\nb"
                               << "a b";
    QTest::newRow("CR LF") << "a\r\nb"
                           << "a  b";
}

void tst_EventLog::everyTextBecomesOneLine()
{
    QFETCH(QString, text);
    QFETCH(QString, logged);
    QTemporaryDir dir;
    QLabel label;
    QPlainTextEdit panel;
    EventLog log;
    log.attach(&label, &panel);
    log.setFilePath(dir.filePath(QStringLiteral("main.log")));
    log.write(text);
    // Flushed so the widgets can be checked at once, without QTRY.
    log.flush();

    QVERIFY(label.text().endsWith(QStringLiteral("] ") + logged));
    QCOMPARE(panel.blockCount(), 1);
    QVERIFY(panel.toPlainText().endsWith(QStringLiteral("] ") + logged));
    QFile file(log.filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(file.readAll());
    // Exactly one CR and one LF in the whole file, which are the line's own ending, so the CR
    // inside the text was replaced.
    QCOMPARE(content.count(QLatin1Char('\r')), 1);
    QCOMPARE(content.count(QLatin1Char('\n')), 1);
    QVERIFY(content.endsWith(QStringLiteral("] ") + logged + QStringLiteral("\r\n")));
}

void tst_EventLog::longTextIsCutAndMarked()
{
    QTemporaryDir dir;
    QLabel label;
    QPlainTextEdit panel;
    EventLog log;
    log.attach(&label, &panel);
    log.setFilePath(dir.filePath(QStringLiteral("main.log")));
    // 2 MB of answer with line breaks inside, as a peer may send it.
    QString text = QStringLiteral("Recieve: +RESP:ABCD,");
    // After the 20-character prefix come 200000 pieces of 10 characters, every thousandth ending
    // in CR, for 2000020 characters in all.
    for (int i = 0; i < 200000; ++i)
        text += QStringLiteral("123456789") + QLatin1Char(i % 1000 == 999 ? '\r' : ',');
    log.write(text);
    log.flush();

    // The mark carries the full length before cutting, 2000020 here.
    const QString mark = QStringLiteral("… (обрезано, всего символов: %1)").arg(text.size());
    QFile file(log.filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(file.readAll());
    // Fewer than 500 characters shows that the cut kept only a short prefix of the 2 MB written.
    QVERIFY2(content.size() < 500, qPrintable(QString::number(content.size())));
    // The text is cut first and its line breaks are blanked afterwards, with the mark following
    // the kept prefix directly.
    QVERIFY(content.contains(EventLog::oneLine(text.left(EventLog::kMaxTextChars)) + mark));
    QCOMPARE(content.count(QLatin1Char('\n')), 1);
    QVERIFY(label.text().endsWith(mark));
    QVERIFY(panel.toPlainText().endsWith(mark));

    // A text of the limit's length is left whole.
    const QString whole(EventLog::kMaxTextChars, QLatin1Char('x'));
    // A text exactly at the limit is the boundary case that must come back unchanged.
    QCOMPARE(EventLog::cutLong(whole), whole);
}

void tst_EventLog::panelKeepsTheNewestLinesOnly()
{
    QTemporaryDir dir;
    QPlainTextEdit panel;
    EventLog log;
    // A null label is accepted, and only the panel receives lines.
    log.attach(nullptr, &panel);
    log.setFilePath(dir.filePath(QStringLiteral("main.log")));
    // Twice the panel's limit plus seven, so trimming has to happen more than once.
    const int total = EventLog::kMaxPanelLines * 2 + 7;
    for (int i = 0; i < total; ++i) {
        log.write(QStringLiteral("line %1").arg(i));
        if (i % 100 == 0)
            log.flush(); // one event-loop turn for every hundred lines
    }
    QTRY_VERIFY(panel.toPlainText().startsWith(QLatin1Char('[')) &&
                panel.document()->firstBlock().text().endsWith(QStringLiteral("] line %1").arg(total - 1)));
    QVERIFY2(panel.blockCount() >= EventLog::kMaxPanelLines, qPrintable(QString::number(panel.blockCount())));
    // Up to 1000 lines over the limit are allowed, since trimming may lag behind the writes.
    QVERIFY2(panel.blockCount() <= EventLog::kMaxPanelLines + 1000, qPrintable(QString::number(panel.blockCount())));
    // Newest first, without gaps, down to the oldest line kept.
    QTextBlock block = panel.document()->firstBlock();
    // The index counts down from the newest line, so any gap or reordering fails at the first
    // block out of step.
    for (int i = total - 1; block.isValid(); --i, block = block.next())
        QVERIFY2(block.text().endsWith(QStringLiteral("] line %1").arg(i)), qPrintable(block.text()));
    // The file keeps everything.
    QFile file(log.filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // One LF per line written shows that trimming the panel never touches the file.
    QCOMPARE(file.readAll().count('\n'), total);
}

void tst_EventLog::newFileIsReadableByItsOwnerOnly()
{
    QTemporaryDir dir;
    EventLog log;
    log.setFilePath(dir.filePath(QStringLiteral("main.log")));
    log.write(QStringLiteral("first"));
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QFileDevice::Permissions others =
        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    // Only the read and write bits are compared, so execute bits and platform extras do not
    // matter.
    QCOMPARE(QFile::permissions(log.filePath()) & (ownerOnly | others), ownerOnly);

    // A file that is already there keeps the permissions its owner gave it.
    const QString shared = dir.filePath(QStringLiteral("shared.log"));
    {
        QFile file(shared);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Group read is granted by hand to show that a later write does not tighten an existing file.
    QVERIFY(QFile::setPermissions(shared, ownerOnly | QFileDevice::ReadGroup));
    log.setFilePath(shared);
    log.write(QStringLiteral("second"));
    QCOMPARE(QFile::permissions(shared) & (ownerOnly | others), ownerOnly | QFileDevice::ReadGroup);
}

QTEST_MAIN(tst_EventLog)
#include "tst_eventlog.moc"
