// The queue driver's order of work: merged reads, bare names first, ordered runs, the progress bar.

#include "engine/commandqueue.h"

#include <QtTest>

using namespace commandqueue;

namespace
{

// Works the queue the way the driver does, one command per CommandReady, and returns what was sent.
QStringList drain(QStringList commands, QStringList timeouts, bool orderedRun, QStringList* sentTimeouts = nullptr)
{
    // Only Send steps add to the result, and the loop stops after 100 steps, so a queue that never
    // shrinks ends the test with a marker list instead of hanging.
    QStringList sent;
    for (int guard = 0; guard < 100; ++guard) {
        // The bare index is worked out again from the current queue before every step, as the
        // driver does, and "1234" is the password that the rows expect inside store commands such
        // as "AT+SAVE=1234".
        const Step step = takeStep(commands, timeouts, nextBareIndex(commands, orderedRun), "1234");
        // A step that is neither Empty nor Send adds nothing to the result, but the loop goes on,
        // so dropped entries use up a pass without sending anything.
        if (step.kind == Step::Empty)
            return sent;
        if (step.kind == Step::Send) {
            sent.append(step.text);
            if (sentTimeouts)
                sentTimeouts->append(QString::number(step.timeoutMs));
        }
        // Every step must remove an entry and its time-out together. If the two lists differ in
        // length, the single-entry marker list makes the caller's QCOMPARE fail and shows why.
        if (commands.size() != timeouts.size())
            return {"lists out of step"};
    }
    return {"queue never drained"};
}

// Gives n empty time-outs, for rows that check only the order of the commands.
QStringList blanks(int n)
{
    return QStringList(QVector<QString>(n).toList());
}

} // namespace

class TestCommandQueue : public QObject
{
    Q_OBJECT

private slots:
    void nextBareIndexOrders_data();
    void nextBareIndexOrders();
    void removeQueuedByPrefix_data();
    void removeQueuedByPrefix();
    void driverOrder_data();
    void driverOrder();
    void timeoutsTravelWithTheirEntries();
    void fullCommandFromTheHeadIsRememberedForRetry();
    void progress_data();
    void progress();
};

void TestCommandQueue::nextBareIndexOrders_data()
{
    QTest::addColumn<QStringList>("queue");
    QTest::addColumn<bool>("orderedRun");
    QTest::addColumn<int>("index");

    // The rows pin down the rule: the index of the first bare name ("+XXXX" without a comma, or
    // "none") is returned, and -1 means nothing may jump the head.
    QTest::newRow("empty") << QStringList{} << false << -1;
    QTest::newRow("bare name at the head") << QStringList{"+ABCD", "+EFGH,p1"} << false << 0;
    QTest::newRow("bare name behind a read spec") << QStringList{"+EFGH,p1", "+ABCD"} << false << 1;
    QTest::newRow("bare name behind a full command") << QStringList{"AT+SAVE=1", "+ABCD"} << false << 1;
    // "none" at index 1 is found before "+ABCD" at index 2, so 1 is returned and the entry is
    // taken without a send.
    QTest::newRow("none counts as bare") << QStringList{"+EFGH,p1", "none", "+ABCD"} << false << 1;
    QTest::newRow("only read specs and commands") << QStringList{"+EFGH,p1", "AT+X=1"} << false << -1;
    // In an ordered run, a full command or a bare name at the head gives -1, so the head goes
    // first and queue order is kept.
    QTest::newRow("ordered: full command at the head goes first") << QStringList{"AT+SAVE=1", "+ABCD"} << true << -1;
    QTest::newRow("ordered: bare name at the head goes first") << QStringList{"+ABCD", "+EFGH"} << true << -1;
    // A read spec at the head does not hold an ordered run back: the scan passes "AT+X=1" and
    // returns 2 for "+ABCD".
    QTest::newRow("ordered: read spec at the head lets bare names pass")
        << QStringList{"+EFGH,p1", "AT+X=1", "+ABCD"} << true << 2;
}

void TestCommandQueue::nextBareIndexOrders()
{
    QFETCH(QStringList, queue);
    QFETCH(bool, orderedRun);
    QFETCH(int, index);
    QCOMPARE(nextBareIndex(queue, orderedRun), index);
}

void TestCommandQueue::removeQueuedByPrefix_data()
{
    QTest::addColumn<QStringList>("queue");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QStringList>("left");

    // Entries "+ABCD", "+ABCD,p2" and "+ABCD,p1" start with the prefix and go. "AT+ABCD=1,2," does
    // not start with it and stays, as does "+EFGH,p1".
    QTest::newRow("every read of one command")
        << QStringList{"+ABCD", "+EFGH,p1", "+ABCD,p2", "AT+ABCD=1,2,", "+ABCD,p1"} << "+ABCD"
        << QStringList{"+EFGH,p1", "AT+ABCD=1,2,"};
    QTest::newRow("nothing matches") << QStringList{"+EFGH"} << "+ABCD" << QStringList{"+EFGH"};
    QTest::newRow("all") << QStringList{"+ABCD,p1", "+ABCD,p2"} << "+ABCD" << QStringList{};
}

void TestCommandQueue::removeQueuedByPrefix()
{
    QFETCH(QStringList, queue);
    QFETCH(QString, prefix);
    QFETCH(QStringList, left);
    // Each time-out is built from its own entry, so the check below fails if removal drops a
    // different index from the two lists.
    QStringList timeouts;
    for (const QString& entry : queue)
        timeouts.append("t" + entry); // each time-out names its entry, so a shift shows
    commandqueue::removeQueuedByPrefix(queue, timeouts, prefix);
    QCOMPARE(queue, left);
    QStringList expectedTimeouts;
    for (const QString& entry : left)
        expectedTimeouts.append("t" + entry);
    QCOMPARE(timeouts, expectedTimeouts);
}

void TestCommandQueue::driverOrder_data()
{
    QTest::addColumn<QStringList>("queue");
    QTest::addColumn<bool>("orderedRun");
    QTest::addColumn<QStringList>("sent");

    // Traced: "+ABCD" at the head is bare and sent as a read. "none" is then the first bare name
    // and is taken silently, and "+IJKL" follows. Last, the head "+EFGH,p1" is sent once, and
    // "+EFGH,p2" merges into it.
    QTest::newRow("bare names first, reads merged, none dropped")
        << QStringList{"+ABCD", "+EFGH,p1", "+EFGH,p2", "none", "+IJKL"} << false
        << QStringList{"AT+ABCD=?", "AT+IJKL=?", "AT+EFGH=?"};
    // The bare "+ABCD" at index 2 is taken, and both read specs of the same command leave with it,
    // so one query is sent.
    QTest::newRow("a bare name absorbs the read specs of its command")
        << QStringList{"+ABCD,p1", "+ABCD,p3", "+ABCD"} << false << QStringList{"AT+ABCD=?"};
    // The queue has no bare name, so the write at the head goes first. The read spec behind it
    // becomes the read-back query.
    QTest::newRow("write queued during a run is read back after it")
        << QStringList{"AT+ABCD=1234,abc,2,,", "+ABCD,p1"} << false << QStringList{"AT+ABCD=1234,abc,2,,", "AT+ABCD=?"};
    // An ordered run sends everything in queue order. The bare "+EFGH" becomes a read in its
    // place, ahead of the write to the same command.
    QTest::newRow("ordered run keeps full commands in queue order")
        << QStringList{"AT+SAVE=1234", "AT+ABCD=1234,,,7", "+EFGH", "AT+EFGH=1234,1"} << true
        << QStringList{"AT+SAVE=1234", "AT+ABCD=1234,,,7", "AT+EFGH=?", "AT+EFGH=1234,1"};
    // A bare "+SAVE" picked from behind the head becomes the store command with the password. At
    // the head of an ordered run, as in the next row, it is sent as a read query.
    QTest::newRow("+SAVE picked as a bare name stores")
        << QStringList{"+EFGH,p1", "+SAVE"} << false << QStringList{"AT+SAVE=1234", "AT+EFGH=?"};
    QTest::newRow("+SAVE at the head of an ordered run is read")
        << QStringList{"+SAVE"} << true << QStringList{"AT+SAVE=?"};
    // "+AB", "", ",p1" and "+ABCDE,p1" yield no command and are used up without a send. Only
    // "+EFGH" is sent.
    QTest::newRow("malformed names are dropped, not garbled")
        << QStringList{"+AB", "", ",p1", "+ABCDE,p1", "+EFGH"} << false << QStringList{"AT+EFGH=?"};
    // "+AB" is dropped, not treated as a prefix of "+ABCD", so the "+ABCD,p1" read still goes out.
    QTest::newRow("short bare name does not swallow longer names")
        << QStringList{"+AB", "+ABCD,p1"} << false << QStringList{"AT+ABCD=?"};
    QTest::newRow("only none") << QStringList{"none", "none"} << false << QStringList{};
}

void TestCommandQueue::driverOrder()
{
    QFETCH(QStringList, queue);
    QFETCH(bool, orderedRun);
    QFETCH(QStringList, sent);
    // Blank time-outs of matching length keep the two lists in step, so only the sent texts are
    // compared.
    QCOMPARE(drain(queue, blanks(queue.size()), orderedRun), sent);
}

void TestCommandQueue::timeoutsTravelWithTheirEntries()
{
    QStringList timeouts;
    // Traced: bare "+ABCD" (1500) goes first. "none" leaves with its blank time-out and sends
    // nothing. Then "+EFGH,p1" (300) goes, and then "AT+X=1," (700). Each sent text is matched by
    // the time-out of its own entry.
    const QStringList sent =
        drain({"+EFGH,p1", "none", "+ABCD", "AT+X=1,"}, {"300", "", "1500", "700"}, false, &timeouts);
    QCOMPARE(sent, (QStringList{"AT+ABCD=?", "AT+EFGH=?", "AT+X=1,"}));
    QCOMPARE(timeouts, (QStringList{"1500", "300", "700"}));
}

void TestCommandQueue::fullCommandFromTheHeadIsRememberedForRetry()
{
    QStringList commands{"AT+ABCD=1,5", "+EFGH,p1"};
    QStringList timeouts{"900", ""};
    // With -1 as the bare index, the head is taken. The step keeps the raw entry and its time-out
    // text next to the text sent, so the command can be queued again.
    const Step write = takeStep(commands, timeouts, -1, "pw");
    QCOMPARE(write.kind, Step::Send);
    QVERIFY(write.fullCommand);
    QCOMPARE(write.entry, QString("AT+ABCD=1,5"));
    QCOMPARE(write.timeoutText, QString("900"));
    // The read spec after it has a blank time-out. Taking it leaves both lists empty.
    const Step read = takeStep(commands, timeouts, -1, "pw");
    QCOMPARE(read.text, QString("AT+EFGH=?"));
    QVERIFY(!read.fullCommand);
    QVERIFY(commands.isEmpty());
    QVERIFY(timeouts.isEmpty());
}

void TestCommandQueue::progress_data()
{
    QTest::addColumn<QList<int>>("remaining"); // queue length seen by successive kicks
    QTest::addColumn<QList<int>>("left");      // queue length after each kick took its work
    QTest::addColumn<QList<int>>("totals");
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<QList<bool>>("visible");

    // The rows expect a run of two entries to keep the bar hidden, with total and done both 0.
    QTest::newRow("two entries show no bar") << QList<int>{2, 1, 0} << QList<int>{1, 0, 0} << QList<int>{0, 0, 0}
                                             << QList<int>{0, 0, 0} << QList<bool>{false, false, false};
    // Traced: the first kick sees 5, giving total 5 and done 0. Later kicks see 4, 2, 1 and 0, so
    // done is 5−4=1, 5−2=3, 5−1=4 and 5. The jump from 1 to 3 is a merged read that took two
    // entries.
    QTest::newRow("five entries, merged reads jump")
        << QList<int>{5, 4, 2, 1, 0} << QList<int>{4, 2, 1, 0, 0} << QList<int>{5, 5, 5, 5, 5}
        << QList<int>{0, 1, 3, 4, 5} << QList<bool>{true, true, true, true, true};
    // Traced: after 3 and 2, the kick sees 6 where 1 was left, so 5 entries were added and total
    // becomes 3+5=8. Done is then 8−6=2, then 8−5=3, then 8.
    QTest::newRow("entries added during the run raise the maximum")
        << QList<int>{3, 2, 6, 5, 0} << QList<int>{2, 1, 5, 0, 0} << QList<int>{3, 3, 8, 8, 8}
        << QList<int>{0, 1, 2, 3, 8} << QList<bool>{true, true, true, true, true};
}

void TestCommandQueue::progress()
{
    QFETCH(QList<int>, remaining);
    QFETCH(QList<int>, left);
    QFETCH(QList<int>, totals);
    QFETCH(QList<int>, values);
    QFETCH(QList<bool>, visible);
    // The bar starts default-built, and each kick's result is fed into the next call.
    Progress bar;
    for (int i = 0; i < remaining.size(); ++i) {
        bar = advanceProgress(bar, remaining.at(i));
        QCOMPARE(bar.total, totals.at(i));
        QCOMPARE(bar.done, values.at(i));
        QCOMPARE(bar.visible, visible.at(i));
        QVERIFY(bar.done <= bar.total);
        // The test sets left to what the kick's work left behind. The next call compares it with
        // the new length to spot entries added in between, as in the third row.
        bar.left = left.at(i);
    }
}

// Runs the slots without a widget application.
QTEST_GUILESS_MAIN(TestCommandQueue)
#include "tst_commandqueue.moc"
