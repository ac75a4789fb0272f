// The tracker's command dialogue, the same on all three front ends, seen from the raw wire.

#include "simrig.h"
#include "tools/trackersim/sensorblock.h"

#include <QtTest>

using namespace simtest;
using trackersim::Fault;

class SimProtocolTest : public QObject
{
    Q_OBJECT

private slots:
    void dialogue_data();
    void dialogue();
    // Each of these tests runs once per front end.
    void receivedCommandsKeepOrder_data() { transports(); }
    void receivedCommandsKeepOrder();
    void faults_data();
    void faults();
    void sensorBlocksFollowLayoutsUntilStopped_data() { transports(); }
    void sensorBlocksFollowLayoutsUntilStopped();
    void latencyKeepsAnswersInOrder_data() { transports(); }
    void latencyKeepsAnswersInOrder();

private:
    static void transports()
    {
        QTest::addColumn<QString>("transport");
        for (const char* t : {"serial", "relay", "hid"})
            QTest::newRow(t) << QString(t);
    }
};

// Every case runs on all three transports, named "transport: case". The last column is the
// expected +ABCD fields after the commands.
void SimProtocolTest::dialogue_data()
{
    QTest::addColumn<QString>("transport");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("storeAfter"); // fields of +ABCD afterwards

    // The +ABCD fields as the rig starts; cases that leave +ABCD alone expect these afterwards.
    const QStringList initial{"1", "two", "3"};
    struct Case {
        const char* name;
        QStringList commands;
        QStringList expected;
        QStringList store;
    };
    // 1111 writes +ABCD but ADMN refuses it, while 2222 is accepted by both. An empty field, or a
    // field left off the end, keeps its value.
    const QList<Case> cases{
        {"read", {"AT+ABCD=?"}, {"+RESP:ABCD,1,two,3"}, initial},
        {"write all fields", {"AT+ABCD=1111,9,nine,8,"}, {"+RESP:ABCD,9,nine,8"}, {"9", "nine", "8"}},
        {"empty field keeps value", {"AT+ABCD=1111,,,x"}, {"+RESP:ABCD,1,two,x"}, {"1", "two", "x"}},
        {"master password writes too", {"AT+ABCD=2222,5"}, {"+RESP:ABCD,5,two,3"}, {"5", "two", "3"}},
        {"wrong password", {"AT+ABCD=0000,9,9,9,"}, {"+RESP:ABCD,ERROR,ERROR_PASSWORD"}, initial},
        {"read after write",
         {"AT+ABCD=1111,,7", "AT+ABCD=?"},
         {"+RESP:ABCD,1,7,3", "+RESP:ABCD,1,7,3"},
         {"1", "7", "3"}},
        {"admin command refuses device password",
         {"AT+ADMN=1111,y,", "AT+ADMN=?"},
         {"+RESP:ADMN,ERROR,ERROR_PASSWORD", "+RESP:ADMN,x"},
         initial},
        {"admin command takes master password", {"AT+ADMN=2222,y,"}, {"+RESP:ADMN,y"}, initial},
        {"unknown command",
         {"AT+QQQQ=?", "AT+QQQQ=1111,1,"},
         {"+RESP:QQQQ,ERROR,COMMAND", "+RESP:QQQQ,ERROR,COMMAND"},
         initial},
        {"table rows before answer",
         {"AT+TABL=?"},
         {"#00+RESP:TABL,a,b", "#01+RESP:TABL,c,d", "+RESP:TABL,0"},
         initial},
        {"version", {"AT+TVER=?"}, {"+RESP:TVER,1.0.3,VT-SIM rev.B,01.12.2026"}, initial},
        {"save", {"AT+SAVE=1111"}, {"+RESP:SAVE,OK"}, initial},
        {"save with wrong password", {"AT+SAVE=9"}, {"+RESP:SAVE,ERROR,ERROR_PASSWORD"}, initial},
        {"sensor stop answers its fields", {"AT+SDAD=1111,,0,,,,,,"}, {"+RESP:SDAD,,0,,,,,,"}, initial},
    };
    for (const char* t : {"serial", "relay", "hid"}) {
        for (const Case& c : cases)
            QTest::addRow("%s: %s", t, c.name) << QString(t) << c.commands << c.expected << c.store;
    }
}

// Each command's reply lines are collected up to and including its +RESP: line, so table rows are
// part of the expected list.
void SimProtocolTest::dialogue()
{
    QFETCH(QString, transport);
    QFETCH(QStringList, commands);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, storeAfter);

    Rig rig(transport);
    QVERIFY2(rig.ok, qPrintable(rig.error));
    QStringList lines;
    for (const QString& c : commands) {
        rig.client->send(c);
        // Commands go one at a time, like the host's queue: each waits for its answer.
        for (;;) {
            const QByteArray line = rig.client->readLine();
            QVERIFY2(!line.isNull(), qPrintable("no answer to " + c));
            lines << QString::fromUtf8(line);
            // Lines without the +RESP: prefix, such as the "#00" table rows, are kept and reading
            // goes on.
            if (line.startsWith("+RESP:"))
                break;
        }
    }
    QCOMPARE(lines, expected);
    QCOMPARE(rig.device.fields("+ABCD"), storeAfter);
    // The log holds exactly the commands sent, because the rig cleared the handshake before the
    // test began.
    QCOMPARE(rig.device.receivedCommands(), commands);
}

// All four commands are sent before anything is read. The log must keep their order, and
// readLineStartingWith skips the table rows.
void SimProtocolTest::receivedCommandsKeepOrder()
{
    QFETCH(QString, transport);
    Rig rig(transport);
    QVERIFY(rig.ok);
    const QStringList commands{"AT+ABCD=?", "AT+TABL=?", "AT+ABCD=1111,4,", "AT+ABCD=?"};
    for (const QString& c : commands)
        rig.client->send(c);
    QVERIFY(rig.device.waitForCommands(commands.size(), waitMs));
    QCOMPARE(rig.device.receivedCommands(), commands);
    QCOMPARE(rig.client->readLineStartingWith("+RESP:ABCD"), QByteArray("+RESP:ABCD,1,two,3"));
    QCOMPARE(rig.client->readLineStartingWith("+RESP:TABL"), QByteArray("+RESP:TABL,0"));
    // The write answer already shows the new value 4, and so does the read after it.
    QCOMPARE(rig.client->readLineStartingWith("+RESP:ABCD"), QByteArray("+RESP:ABCD,4,two,3"));
    QCOMPARE(rig.client->readLineStartingWith("+RESP:ABCD"), QByteArray("+RESP:ABCD,4,two,3"));
}

void SimProtocolTest::faults_data()
{
    QTest::addColumn<QString>("transport");
    QTest::addColumn<int>("fault");
    for (const char* t : {"serial", "relay", "hid"}) {
        // The fault goes into the row as an int and is cast back in faults().
        for (Fault f : {Fault::DropAnswer, Fault::DelayAnswer, Fault::Garbage, Fault::OtherCommandLine,
                        Fault::SplitLine, Fault::CloseLink, Fault::RowsOnly})
            QTest::addRow("%s: %s", t, trackersim::faultName(f)) << QString(t) << int(f);
    }
}

// The fault hits exactly the command it was set for; the following command is answered normally.
void SimProtocolTest::faults()
{
    QFETCH(QString, transport);
    QFETCH(int, fault);
    const Fault f = Fault(fault);
    Rig rig(transport);
    QVERIFY(rig.ok);
    // A 1500 ms delay for DelayAnswer and a 400 ms gap between the pieces for SplitLine.
    rig.device.setFaultDelayMs(1500);
    rig.device.setSplitGapMs(400);
    // One fault is armed for an ABCD command; pendingFaults goes to zero once it has fired.
    rig.device.injectFault(f, 1, "ABCD");
    QCOMPARE(rig.device.pendingFaults(), 1);

    // A TABL command does not match, so the fault stays pending.
    rig.client->send("AT+TABL=?"); // not matched: answered normally
    QCOMPARE(rig.client->readLineStartingWith("+RESP:"), QByteArray("+RESP:TABL,0"));
    QCOMPARE(rig.device.pendingFaults(), 1);

    const QByteArray answer("+RESP:ABCD,1,two,3");
    // On the stream transports a split shows up as separate reads; HID is handled in the switch
    // below.
    if (f == Fault::SplitLine && transport != "hid") {
        auto* fd = static_cast<FdClient*>(rig.client.get());
        rig.client->send("AT+ABCD=?");
        // The first chunk arrives within the gap, without the line end.
        const QByteArray first = fd->readChunk(waitMs);
        QVERIFY(!first.isEmpty());
        QVERIFY2(!first.contains('\n'), first.constData()); // the line did not come in one piece
        QByteArray rest = first;
        while (!rest.contains('\n')) {
            const QByteArray more = fd->readChunk(waitMs);
            QVERIFY(!more.isNull());
            rest += more;
        }
        // Joined, the pieces give the whole answer ending in CR LF.
        QCOMPARE(rest, answer + "\r\n");
        QCOMPARE(rig.device.pendingFaults(), 0);
        return;
    }

    rig.client->send("AT+ABCD=?");
    switch (f) {
    // With no ABCD answer, the next line read is the first TABL row.
    case Fault::DropAnswer:
    case Fault::RowsOnly: // a command without rows: nothing at all
        rig.client->send("AT+TABL=?");
        QCOMPARE(rig.client->readLine(), QByteArray("#00+RESP:TABL,a,b"));
        break;
    case Fault::DelayAnswer:
        // Nothing can come before the delay has passed; then the answer comes whole.
        QVERIFY(rig.client->readLine(300).isNull());
        QCOMPARE(rig.client->readLine(), answer);
        break;
    case Fault::Garbage: {
        const QByteArray line = rig.client->readLine();
        QVERIFY(!line.isEmpty());
        QVERIFY(!line.contains("+RESP:"));
        break;
    }
    case Fault::OtherCommandLine: {
        const QByteArray line = rig.client->readLine();
        QVERIFY2(line.startsWith("+RESP:") && !line.startsWith("+RESP:ABCD"), line.constData());
        break;
    }
    case Fault::SplitLine: { // HID: the line comes in two reports
        const QByteArray first = rig.client->readLine();
        QVERIFY(!first.isEmpty() && first.size() < answer.size());
        QCOMPARE(first + rig.client->readLine(), answer);
        break;
    }
    // After a partial answer the link closes: the HID tracker vanishes and its writes fail until
    // it is plugged in again, while a stream link ends its connections.
    case Fault::CloseLink: {
        if (transport == "hid") {
            auto* hid = static_cast<HidClient*>(rig.client.get());
            QByteArray half;
            for (;;) {
                const QByteArray r = hid->readReport();
                if (r.isNull())
                    break;
                // qstrnlen stops at 63, so a full report without a terminator is still read
                // correctly.
                half += QByteArray(r.constData() + 1, int(qstrnlen(r.constData() + 1, 63)));
            }
            QCOMPARE(hid->lastResult, -1);
            QVERIFY(answer.startsWith(half) && half.size() < answer.size());
            QCOMPARE(hid->writeReport(6, "AT+ABCD=?"), -1);
            QVERIFY(rig.hidApi->enumerate(0, 0).empty());
            QVERIFY(!rig.hidApi->open(0x0483, 0x5711, nullptr));
            rig.hid->plug(); // plugged in again: a new handle works
            HidClient again(*rig.hidApi, L"SIM0001");
            QVERIFY(again.isOpen());
            again.send("AT+ABCD=?");
            QCOMPARE(again.readLine(), answer);
        } else {
            // Chunks are read until a read fails. A null chunk without a failure means a timeout
            // while the link is still open.
            auto* fd = static_cast<FdClient*>(rig.client.get());
            QByteArray got;
            while (!fd->lastReadFailed) {
                const QByteArray chunk = fd->readChunk(waitMs);
                if (chunk.isNull() && !fd->lastReadFailed)
                    QFAIL("the link stayed open");
                got += chunk;
            }
            QVERIFY2(answer.startsWith(got) && got.size() < answer.size(), got.constData());
            QTRY_COMPARE_WITH_TIMEOUT(rig.serial ? rig.serial->connectionCount() : rig.tcp->connectionCount(), 0,
                                      waitMs);
            if (rig.serial)
                QVERIFY(!QFile::exists(rig.serial->slavePath()));
        }
        // Both CloseLink paths return early and skip the follow-up command check.
        QCOMPARE(rig.device.pendingFaults(), 0);
        return;
    }
    }
    QCOMPARE(rig.device.pendingFaults(), 0);
    // The next command is not affected.
    rig.client->send("AT+ABCD=?");
    QCOMPARE(rig.client->readLineStartingWith("+RESP:ABCD"), answer);
}

void SimProtocolTest::sensorBlocksFollowLayoutsUntilStopped()
{
    QFETCH(QString, transport);
    Rig rig(transport);
    QVERIFY(rig.ok);
    // Blocks come every 10 ms. The relay uses mode 5 and the others mode 3, and the answer echoes
    // the fields sent.
    rig.device.setSensorIntervalMs(10);
    const QString mode = transport == "relay" ? "5" : "3";
    rig.client->send("AT+SDAD=1111,," + mode + ",,,,,,");
    QCOMPARE(rig.client->readLine(), QByteArray("+RESP:SDAD,," + mode.toLatin1() + ",,,,,,"));

    // Collect blocks until every layout has been seen twice.
    QMap<int, QList<QByteArray>> seen;
    // Layout id mapped to block size in bytes. The id is read as a signed byte, so -3 is the byte
    // 0xFD.
    const QMap<int, int> sizes{{1, 18}, {2, 6}, {-3, 6}};
    QElapsedTimer timer;
    timer.start();
    while ((seen.value(1).size() < 2 || seen.value(2).size() < 2 || seen.value(-3).size() < 2) &&
           timer.elapsed() < waitMs) {
        QByteArray block;
        // HID blocks come as report id 9 with zero padding. Stream blocks come as lines of
        // uppercase hex pairs.
        if (transport == "hid") {
            const QByteArray r = static_cast<HidClient*>(rig.client.get())->readReport();
            QCOMPARE(r.size(), 64);
            QCOMPARE(int(r.at(0)), 9);
            block = r.mid(1);
        } else {
            QByteArray line = static_cast<FdClient*>(rig.client.get())->FdClient::readLine();
            QVERIFY(!line.isNull());
            if (transport == "relay") {
                QVERIFY2(!line.endsWith('\r'), "a sensor line must end with a line feed alone");
            }
            QVERIFY2(QRegularExpression("^([0-9A-F]{2})+$").match(line).hasMatch(), line.constData());
            block = QByteArray::fromHex(line);
        }
        const int id = qint8(block.at(0));
        QVERIFY2(sizes.contains(id), qPrintable(QString::number(id)));
        if (transport == "hid") {
            QVERIFY(block.mid(sizes[id]).count('\0') == block.size() - sizes[id]); // zero padding
            block = block.left(sizes[id]);
        }
        QCOMPARE(block.size(), sizes[id]);
        seen[id].append(block);
    }
    // The loop must end because every layout was seen twice, not because time ran out.
    QVERIFY(timer.elapsed() < waitMs);
    // Layout 1: signed temperature, two voltages, a counter, a zero-terminated name.
    const QByteArray b = seen[1].first();
    // In layout 1 the name starts at byte 10 and ends with a zero inside bytes 10–17.
    QVERIFY(b.mid(10, 8).contains('\0'));
    QVERIFY(b.mid(10).startsWith("SIM-"));

    rig.client->send("AT+SDAD=1111,,0,,,,,,");
    QList<QByteArray> before;
    // Blocks sent before the stop answer are gathered into before instead of failing the read.
    QCOMPARE(rig.client->readLineStartingWith("+RESP:SDAD", &before), QByteArray("+RESP:SDAD,,0,,,,,,"));
    // Both clients keep sensor output apart from answer lines. Clearing it here means the checks
    // below see only what comes after the stop.
    if (auto* relay = dynamic_cast<RelayClient*>(rig.client.get()))
        relay->sensorLines.clear();
    if (auto* hid = dynamic_cast<HidClient*>(rig.client.get()))
        hid->otherReports.clear();
    // After the stop answer no block comes between a command and its answer.
    for (int i = 0; i < 3; ++i) {
        rig.client->send("AT+ABCD=?");
        QCOMPARE(rig.client->readLine(), QByteArray("+RESP:ABCD,1,two,3"));
    }
    if (auto* relay = dynamic_cast<RelayClient*>(rig.client.get()))
        QVERIFY(relay->sensorLines.isEmpty());
    if (auto* hid = dynamic_cast<HidClient*>(rig.client.get()))
        QVERIFY(hid->otherReports.isEmpty());
}

// Each answer is delayed by 50 ms. All three commands are sent before reading, and the answers
// must come back in the order sent.
void SimProtocolTest::latencyKeepsAnswersInOrder()
{
    QFETCH(QString, transport);
    Rig rig(transport);
    QVERIFY(rig.ok);
    rig.device.setLatencyMs(50);
    rig.client->send("AT+ABCD=?");
    rig.client->send("AT+ADMN=?");
    rig.client->send("AT+TVER=?");
    QCOMPARE(rig.client->readLine(), QByteArray("+RESP:ABCD,1,two,3"));
    QCOMPARE(rig.client->readLine(), QByteArray("+RESP:ADMN,x"));
    QVERIFY(rig.client->readLine().startsWith("+RESP:TVER,"));
}

QTEST_GUILESS_MAIN(SimProtocolTest)
#include "tst_simprotocol.moc"
