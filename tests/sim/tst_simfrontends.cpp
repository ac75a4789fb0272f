// What each front end adds to the dialogue: the serial session and framing, the relay's frames and
// credentials, the HID device list, reports and threads.

#include "simrig.h"

#include <QTemporaryDir>
#include <QtTest>

#include <thread>

using namespace simtest;

class SimFrontEndsTest : public QObject
{
    Q_OBJECT

private slots:
    // serial
    void serialAnswersOnlyInsideASession();
    void serialLinkPathFollowsTheSlave();
    void serialCommandsArriveInPieces();
    void serialRefusesWhatIsNoFrame_data();
    void serialRefusesWhatIsNoFrame();
    void serialWithoutHandshakeAnswersAtOnce();
    void serialCloseLinkRemovesTheTerminal();
    // relay
    void relayChecksTrackerIdAndPassword_data();
    void relayChecksTrackerIdAndPassword();
    void relayCutsFramesAtThePrefix();
    void relayRefusesWhatIsNoFrame_data();
    void relayRefusesWhatIsNoFrame();
    void relayJoinsAFrameSplitOverWrites();
    void relayServesSeveralClients();
    void relayCloseLinkResetsConnections();
    void heldAnswersWaitForTheirRelease_data();
    void heldAnswersWaitForTheirRelease();
    // HID
    void hidListsTrackersAndForeignDevices();
    void hidOpensTheChosenTracker();
    void hidReadBlocksWhileAnotherThreadWrites();
    void hidFullReportsCarryNoTerminator();
    void hidRefusesWhatIsNoCommandReport_data();
    void hidRefusesWhatIsNoCommandReport();
    void hidDeviceLogAndRawReports();
    void hidPacedDeviceKeepsOrder();
};

// The initialisation code opens a session. Commands sent outside a session are logged by the
// device but get no reply.
void SimFrontEndsTest::serialAnswersOnlyInsideASession()
{
    trackersim::TrackerDevice device(testModel());
    configureTestDevice(device);
    trackersim::SerialServer server(device);
    QVERIFY(server.start());
    SerialClient client(server.slavePath());
    QVERIFY(client.isOpen());

    client.send("AT+ABCD=?"); // before the initialisation code: heard, not answered
    client.send("5184072");
    // The first line read is the prompt, so the early ABCD got no answer at all.
    const QByteArray ready = client.readLine();
    QVERIFY2(ready.contains('>'), ready.constData());
    client.send("AT+ABCD=?");
    QCOMPARE(client.readLine(), QByteArray("+RESP:ABCD,1,two,3"));

    client.send("AT+TEXT=0000,"); // wrong password: the session goes on
    QCOMPARE(client.readLine(), QByteArray("+RESP:TEXT,ERROR,ERROR_PASSWORD"));
    // The accepted TEXT command is what closes the session; the following ADMN goes unanswered
    // until the code is sent again.
    client.send("AT+TEXT=1111,");
    QCOMPARE(client.readLine(), QByteArray("+RESP:TEXT,OK"));
    client.send("AT+ADMN=?"); // session ended
    client.send("5184072");
    QVERIFY(client.readLine().contains('>'));
    // Every command reaches the device log, answered or not, including both initialisation codes.
    QCOMPARE(device.receivedCommands(), QStringList({"AT+ABCD=?", "5184072", "AT+ABCD=?", "AT+TEXT=0000,",
                                                     "AT+TEXT=1111,", "AT+ADMN=?", "5184072"}));
}

// While the server runs, the link points at the pseudo-terminal slave and is used as the port
// name. The client opens the port through the link.
void SimFrontEndsTest::serialLinkPathFollowsTheSlave()
{
    QTemporaryDir dir;
    const QString link = dir.filePath("ttyTRK");
    QFile::link("/nonexistent", link); // a stale link is replaced
    trackersim::TrackerDevice device(testModel());
    trackersim::SerialServer server(device);
    server.setLinkPath(link);
    QVERIFY(server.start());
    QCOMPARE(QFileInfo(link).symLinkTarget(), server.slavePath());
    QCOMPARE(server.portName(), link);
    SerialClient client(link);
    client.send("5184072");
    QVERIFY(client.readLine().contains('>'));
    server.stop();
    // isSymLink is false for a missing path as well, so this checks that stop removed the link.
    QVERIFY(!QFileInfo(link).isSymLink());
}

// Writing one byte at a time makes the device build each frame from many pieces.
void SimFrontEndsTest::serialCommandsArriveInPieces()
{
    Rig rig("serial");
    QVERIFY(rig.ok);
    auto* client = static_cast<SerialClient*>(rig.client.get());
    // Two frames in the form CR command CR, with a CR pair between them. The write answer already
    // shows the new value 5, and so does the later read.
    const QByteArray bytes("\rAT+ABCD=1111,,5,\r\rAT+ABCD=?\r");
    for (char b : bytes)
        client->writeRaw(QByteArray(1, b));
    QCOMPARE(client->readLine(), QByteArray("+RESP:ABCD,1,5,3"));
    QCOMPARE(client->readLine(), QByteArray("+RESP:ABCD,1,5,3"));
    QCOMPARE(rig.device.receivedCommands(), QStringList({"AT+ABCD=1111,,5,", "AT+ABCD=?"}));
    // The closing CR of one frame followed by the opening CR of the next is not counted as a
    // refused frame.
    QCOMPARE(rig.device.refusedFrames(), 0);
}

// Only a carriage return, the command and a carriage return is a frame; the device answers nothing
// else and counts it. The next proper frame is answered again.
void SimFrontEndsTest::serialRefusesWhatIsNoFrame_data()
{
    // Columns: the bytes written, whether they hold a frame that gets answered, and how many
    // refusals the device should count.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<int>("refused");
    QTest::newRow("CR command CR") << QByteArray("\rAT+ABCD=?\r") << true << 0;
    QTest::newRow("ended by LF alone") << QByteArray("AT+ABCD=?\n") << false << 1;
    QTest::newRow("opened by CR, ended by LF") << QByteArray("\rAT+ABCD=?\n") << false << 1;
    QTest::newRow("ended by CR LF") << QByteArray("AT+ABCD=?\r\n") << false << 2;
    // The whole frame before the stray LF is still answered; only the LF is refused.
    QTest::newRow("LF after a whole frame") << QByteArray("\rAT+ABCD=?\r\n") << true << 1;
    QTest::newRow("no opening CR") << QByteArray("AT+ABCD=?\r") << false << 2;
    QTest::newRow("empty frame") << QByteArray("\r\r") << false << 2;
    // 1100 filler bytes make this otherwise well-formed frame too long, so it is refused once and
    // never answered.
    QTest::newRow("longer than the host's buffer")
        << QByteArray("\rAT+ABCD=1111," + QByteArray(1100, 'x') + ",\r") << false << 1;
}

void SimFrontEndsTest::serialRefusesWhatIsNoFrame()
{
    // The test bytes go out first, then a proper ADMN frame. If the bytes held a good frame, its
    // ABCD answer comes before the ADMN answer.
    QFETCH(QByteArray, bytes);
    QFETCH(bool, answered);
    QFETCH(int, refused);
    Rig rig("serial");
    QVERIFY(rig.ok);
    auto* client = static_cast<SerialClient*>(rig.client.get());
    client->writeRaw(bytes);
    client->send("AT+ADMN=?");
    if (answered)
        QCOMPARE(client->readLine(), QByteArray("+RESP:ABCD,1,two,3"));
    QCOMPARE(client->readLine(), QByteArray("+RESP:ADMN,x"));
    QCOMPARE(rig.device.refusedFrames(), refused);
    // Only accepted frames enter the log: the ADMN, plus the ABCD when it was answered.
    QCOMPARE(rig.device.receivedCommands().size(), answered ? 2 : 1);
}

// With the handshake off, the first command is answered without any initialisation code.
void SimFrontEndsTest::serialWithoutHandshakeAnswersAtOnce()
{
    trackersim::TrackerDevice device(testModel());
    trackersim::SerialServer server(device);
    server.setRequireHandshake(false);
    QVERIFY(server.start());
    SerialClient client(server.slavePath());
    client.send("AT+ABCD=?");
    QCOMPARE(client.readLine(), QByteArray("+RESP:ABCD,1,two,3"));
}

// closeLink hangs up the client's end, drops the server's connection count to zero and removes the
// slave device node.
void SimFrontEndsTest::serialCloseLinkRemovesTheTerminal()
{
    Rig rig("serial");
    QVERIFY(rig.ok);
    rig.serial->closeLink();
    // The serial client is used through its FdClient base to wait for the hang-up.
    auto* client = static_cast<FdClient*>(rig.client.get());
    QVERIFY(client->waitForClosed());
    QTRY_COMPARE_WITH_TIMEOUT(rig.serial->connectionCount(), 0, waitMs);
    QVERIFY(!QFile::exists(rig.serial->slavePath()));
}

// A wrong tracker id gives NOT_CONNECTED and a wrong password gives ERROR_PERMISSION. Empty values
// fail the same way, and the password check is case-sensitive ("Secret").
void SimFrontEndsTest::relayChecksTrackerIdAndPassword_data()
{
    QTest::addColumn<QString>("trackerId");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("right") << "4711"
                           << "secret" << QByteArray("+RESP:ABCD,1,two,3");
    QTest::newRow("wrong id") << "4712"
                              << "secret" << QByteArray("+RESP:ABCD,ERROR,NOT_CONNECTED");
    QTest::newRow("empty id") << ""
                              << "secret" << QByteArray("+RESP:ABCD,ERROR,NOT_CONNECTED");
    QTest::newRow("wrong password") << "4711"
                                    << "Secret" << QByteArray("+RESP:ABCD,ERROR,ERROR_PERMISSION");
    QTest::newRow("empty password") << "4711"
                                    << "" << QByteArray("+RESP:ABCD,ERROR,ERROR_PERMISSION");
}

// A second client connects with the row's credentials; the rig's own client stays connected with
// the right ones.
void SimFrontEndsTest::relayChecksTrackerIdAndPassword()
{
    QFETCH(QString, trackerId);
    QFETCH(QString, password);
    QFETCH(QByteArray, answer);
    Rig rig("relay");
    QVERIFY(rig.ok);
    RelayClient client(rig.tcp->port(), trackerId, password);
    client.send("AT+ABCD=1111,changed,"); // a refused write changes nothing
    const bool accepted = !answer.contains("ERROR");
    // readRawLine leaves the trailing carriage return in the line, unlike readLine.
    QCOMPARE(client.readRawLine(), (accepted ? QByteArray("+RESP:ABCD,changed,two,3") : answer) + "\r");
    client.send("AT+ABCD=?");
    QCOMPARE(client.readLine(), accepted ? QByteArray("+RESP:ABCD,changed,two,3") : answer);
    // After a refusal the first field keeps its configured value "1".
    QCOMPARE(rig.device.fields("+ABCD").first(), accepted ? QString("changed") : QString("1"));
    // Both commands from a refused client count against the credentials, which gives 2.
    QCOMPARE(rig.tcp->refusedCredentials(), accepted ? 0 : 2);
    QCOMPARE(rig.device.refusedFrames(), 0); // well framed, refused by the relay, not for its framing
    // Refused frames never reach the device. An accepted client adds both of its commands to the
    // log.
    QCOMPARE(rig.device.receivedCommands().size(), accepted ? 2 : 0);
}

// Three frames are sent in one write with no separator. Each one is answered, in order, so the
// relay splits the stream at each frame's start.
void SimFrontEndsTest::relayCutsFramesAtThePrefix()
{
    Rig rig("relay");
    QVERIFY(rig.ok);
    auto* client = static_cast<RelayClient*>(rig.client.get());
    // Frames back to back are each whole; the last one ends when nothing follows it.
    client->writeRaw(client->frame("AT+ABCD=?") + client->frame("AT+ADMN=?") + client->frame("AT+TVER=?"));
    QCOMPARE(client->readLine(), QByteArray("+RESP:ABCD,1,two,3"));
    QCOMPARE(client->readLine(), QByteArray("+RESP:ADMN,x"));
    QVERIFY(client->readLine().startsWith("+RESP:TVER,"));
    QCOMPARE(rig.device.receivedCommands(), QStringList({"AT+ABCD=?", "AT+ADMN=?", "AT+TVER=?"}));
    QCOMPARE(rig.device.refusedFrames(), 0);
}

// The relay's frames carry no line ending and nothing stands between them: anything else is refused
// and counted, and the frame that follows is answered.
void SimFrontEndsTest::relayRefusesWhatIsNoFrame_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<int>("refused");
    // The literal uses the rig's id and password, so only the framing differs from row to row.
    const QByteArray frame("IPSW:4711:secret:AT+ABCD=?");
    QTest::newRow("frame") << frame << true << 0;
    QTest::newRow("ended by CR LF") << frame + "\r\n" << false << 1;
    QTest::newRow("ended by LF") << frame + "\n" << false << 1;
    // The leading noise is refused once, and the frame right after it is still answered.
    QTest::newRow("bytes before the frame") << "noise" + frame << true << 1;
    QTest::newRow("no command") << QByteArray("IPSW:4711:secret") << false << 1;
    QTest::newRow("no AT command") << QByteArray("IPSW:4711:secret:HELLO") << false << 1;
    // A serial-style line without the relay prefix is refused as a whole.
    QTest::newRow("bytes and no frame") << QByteArray("AT+ABCD=?\r\n") << false << 1;
}

void SimFrontEndsTest::relayRefusesWhatIsNoFrame()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, answered);
    QFETCH(int, refused);
    Rig rig("relay");
    QVERIFY(rig.ok);
    auto* client = static_cast<RelayClient*>(rig.client.get());
    client->writeRaw(bytes);
    // What came first is judged on its own, after the relay's pause for a frame's end.
    QTRY_COMPARE_WITH_TIMEOUT(rig.device.refusedFrames() + rig.device.receivedCommands().size(),
                              refused + (answered ? 1 : 0), waitMs);
    // Because the test waits first, the ADMN frame is sent only after the earlier bytes have been
    // judged, so the relay never joins the two.
    client->send("AT+ADMN=?");
    if (answered)
        QCOMPARE(client->readLine(), QByteArray("+RESP:ABCD,1,two,3"));
    QCOMPARE(client->readLine(), QByteArray("+RESP:ADMN,x"));
    QCOMPARE(rig.device.refusedFrames(), refused);
    QCOMPARE(rig.device.receivedCommands().size(), answered ? 2 : 1);
}

// A quiet time of 1500 ms lets the relay join pieces into one frame. The frame goes out as bytes
// 0–2, bytes 3–12, then the rest, and is answered once with the write applied.
void SimFrontEndsTest::relayJoinsAFrameSplitOverWrites()
{
    trackersim::TrackerDevice device(testModel());
    configureTestDevice(device);
    trackersim::TcpServer server(device);
    server.setCredentials("4711", "secret");
    server.setQuietMs(1500); // pieces written back to back count as one frame
    QVERIFY(server.start());
    RelayClient client(server.port(), "4711", "secret");
    const QByteArray frame = client.frame("AT+ABCD=1111,a,b,c,");
    client.writeRaw(frame.left(3));
    client.writeRaw(frame.mid(3, 10));
    client.writeRaw(frame.mid(13));
    QCOMPARE(client.readLine(), QByteArray("+RESP:ABCD,a,b,c"));
    QCOMPARE(device.receivedCommands(), QStringList({"AT+ABCD=1111,a,b,c,"}));
}

// Two relay clients talk to the same device. The server counts both connections while they stay
// open.
void SimFrontEndsTest::relayServesSeveralClients()
{
    Rig rig("relay");
    QVERIFY(rig.ok);
    RelayClient second(rig.tcp->port(), "4711", "secret");
    QVERIFY(second.isOpen());
    second.send("AT+ABCD=1111,from second,");
    QCOMPARE(second.readLine(), QByteArray("+RESP:ABCD,from second,two,3"));
    rig.client->send("AT+ABCD=?"); // one tracker: the first client sees the second's write
    QCOMPARE(rig.client->readLine(), QByteArray("+RESP:ABCD,from second,two,3"));
    QTRY_COMPARE_WITH_TIMEOUT(rig.tcp->connectionCount(), 2, waitMs);
}

// After closeLink the client's connection is reset, but the server keeps listening and accepts a
// new client.
void SimFrontEndsTest::relayCloseLinkResetsConnections()
{
    Rig rig("relay");
    QVERIFY(rig.ok);
    rig.client->send("AT+ABCD=?");
    // One exchange first makes sure the connection is fully set up before it is reset.
    QVERIFY(!rig.client->readLine().isNull());
    rig.tcp->closeLink();
    auto* client = static_cast<FdClient*>(rig.client.get());
    QVERIFY(client->waitForClosed());
    QCOMPARE(client->lastErrno, ECONNRESET);
    RelayClient again(rig.tcp->port(), "4711", "secret"); // the server itself goes on
    again.send("AT+ABCD=?");
    QCOMPARE(again.readLine(), QByteArray("+RESP:ABCD,1,two,3"));
}

// A held answer stays back, with everything after it, until the test lets it go: bytes the test sends
// meanwhile overtake it. Releasing sends what is held; the next matching answer is held again.
void SimFrontEndsTest::heldAnswersWaitForTheirRelease_data()
{
    // Only the two stream servers can hold answers, so HID has no row.
    QTest::addColumn<QString>("transport");
    QTest::newRow("relay") << "relay";
    QTest::newRow("serial") << "serial";
}

void SimFrontEndsTest::heldAnswersWaitForTheirRelease()
{
    QFETCH(QString, transport);
    Rig rig(transport);
    QVERIFY2(rig.ok, qPrintable(rig.error));
    // Both servers share the StreamServer base that holds answers; the rig started exactly one of
    // them.
    trackersim::StreamServer* server = rig.tcp ? static_cast<trackersim::StreamServer*>(rig.tcp.get())
                                               : static_cast<trackersim::StreamServer*>(rig.serial.get());
    // Answers matching "AT+ABCD" are held from here on.
    server->holdAnswers("AT+ABCD");
    rig.client->send("AT+ABCD=?");
    // The device log shows the command arrived even though no answer came back.
    QTRY_COMPARE_WITH_TIMEOUT(rig.device.receivedCommands().size(), 1, waitMs);
    rig.client->send("AT+ADMN=?"); // not held itself, but it does not overtake the held answer
    QTRY_COMPARE_WITH_TIMEOUT(rig.device.receivedCommands().size(), 2, waitMs);
    // sendRaw goes around the hold, so the marker reaches the client before the held answers.
    server->sendRaw("marker\r\n");
    QCOMPARE(rig.client->readLine(), QByteArray("marker"));

    // Release sends the held answers in their original order: the ABCD answer, then the ADMN
    // answer queued behind it.
    server->releaseHeldAnswers();
    QCOMPARE(rig.client->readLine(), QByteArray("+RESP:ABCD,1,two,3"));
    QCOMPARE(rig.client->readLine(), QByteArray("+RESP:ADMN,x"));

    rig.client->send("AT+ABCD=?"); // held again
    QTRY_COMPARE_WITH_TIMEOUT(rig.device.receivedCommands().size(), 3, waitMs);
    server->sendRaw("marker\r\n");
    QCOMPARE(rig.client->readLine(), QByteArray("marker"));
    // stopHolding sends what is still held, and answers after it are no longer held.
    server->stopHolding();
    QCOMPARE(rig.client->readLine(), QByteArray("+RESP:ABCD,1,two,3"));
    rig.client->send("AT+ABCD=?"); // answered at once now
    QCOMPARE(rig.client->readLine(), QByteArray("+RESP:ABCD,1,two,3"));
}

// enumerate(0, 0) lists every device in the order added, including foreign ones. The tracker ids
// 0x0483:0x5711 match both trackers plus the foreign device without a serial number, which makes
// 3.
void SimFrontEndsTest::hidListsTrackersAndForeignDevices()
{
    trackersim::TrackerDevice one(testModel()), two(testModel());
    trackersim::SimHidApi api;
    api.addTracker(one, L"SIM0001");
    velmora::HidDeviceRecord mouse;
    mouse.vendorId = 0x046d;
    mouse.productId = 0xc077;
    mouse.hasSerialNumber = true;
    mouse.serialNumber = L"M1";
    api.addForeignDevice(mouse);
    velmora::HidDeviceRecord noSerial;
    noSerial.vendorId = 0x0483;
    noSerial.productId = 0x5711;
    api.addForeignDevice(noSerial);
    api.addTracker(two, L"SIM0002");

    const auto all = api.enumerate(0, 0);
    QCOMPARE(int(all.size()), 4);
    QVERIFY(all[0].serialNumber == L"SIM0001" && all[0].hasSerialNumber);
    QCOMPARE(all[1].vendorId, (unsigned short)0x046d);
    QVERIFY(!all[2].hasSerialNumber);
    QVERIFY(all[3].serialNumber == L"SIM0002");
    QCOMPARE(int(api.enumerate(0x0483, 0x5711).size()), 3);
    api.tracker(L"SIM0001")->unplug();
    // An unplugged tracker disappears from the list, leaving 2.
    QCOMPARE(int(api.enumerate(0x0483, 0x5711).size()), 2);
    // open refuses a foreign device even with its exact ids, and refuses a serial number that no
    // tracker has.
    QVERIFY(!api.open(0x046d, 0xc077, L"M1"));
    QVERIFY(!api.open(0x0483, 0x5711, L"SIM0009"));
}

void SimFrontEndsTest::hidOpensTheChosenTracker()
{
    trackersim::TrackerDevice one(testModel()), two(testModel());
    configureTestDevice(one);
    configureTestDevice(two);
    trackersim::SimHidApi api;
    api.addTracker(one, L"SIM0001");
    api.addTracker(two, L"SIM0002");
    {
        HidClient client(api, L"SIM0002");
        QVERIFY(client.isOpen());
        // openHandles counts the handles that are open on this tracker right now.
        QCOMPARE(api.tracker(L"SIM0002")->openHandles(), 1);
        client.send("AT+ABCD=1111,second,");
        QCOMPARE(client.readLine(), QByteArray("+RESP:ABCD,second,two,3"));
        HidClient first(api, nullptr); // no serial number: the first tracker
        first.send("AT+ABCD=?");
        QCOMPARE(first.readLine(), QByteArray("+RESP:ABCD,1,two,3"));
    }
    // The handles close when both clients go out of scope. openCount stays at 2, so it counts
    // every open ever made, not the handles still live.
    QCOMPARE(api.tracker(L"SIM0002")->openHandles(), 0);
    QCOMPARE(api.openCount(), 2);
    QCOMPARE(two.fields("+ABCD").first(), QString("second"));
    QCOMPARE(one.fields("+ABCD").first(), QString("1"));
    const QList<QByteArray> written = api.tracker(L"SIM0002")->writtenReports();
    QCOMPARE(written.size(), 1);
    // A written report is always 64 bytes. The 22 bytes checked after the id are the 20-character
    // command and two zero bytes of padding.
    QCOMPARE(written.first().size(), 64);
    QCOMPARE(written.first().mid(1, 22), QByteArray("AT+ABCD=1111,second,\0\0", 22));
}

// A reader thread blocks with no timeout (-1) until the main thread's write produces an answer
// report.
void SimFrontEndsTest::hidReadBlocksWhileAnotherThreadWrites()
{
    Rig rig("hid");
    QVERIFY(rig.ok);
    auto* client = static_cast<HidClient*>(rig.client.get());
    QByteArray got;
    int result = 0;
    std::thread reader([&] {
        unsigned char report[64];
        result = rig.hidApi->readTimeout(client->handle(), report, sizeof report, -1); // blocks until a report
        got = QByteArray(reinterpret_cast<char*>(report), 64);
    });
    // The device has seen no command yet, so the reader must still be waiting.
    QVERIFY(rig.device.receivedCommands().isEmpty());
    QCOMPARE(client->writeReport(6, "AT+ADMN=?"), 64);
    reader.join();
    QCOMPARE(result, 64);
    QCOMPARE(int(got.at(0)), 6);
    // The answer text ends at its zero byte, so reading from byte 1 stops at the terminator.
    QCOMPARE(QByteArray(got.constData() + 1), QByteArray("+RESP:ADMN,x"));
    QCOMPARE(client->readReport(0), QByteArray("")); // nothing else: a zero wait times out at once
}

// "AT+ABCD=1111," (13 characters) plus 48 characters plus ",b" makes 63. The answer "+RESP:ABCD,"
// (11) plus 48 plus ",b,3" also makes 63, filling all bytes after the id.
void SimFrontEndsTest::hidFullReportsCarryNoTerminator()
{
    Rig rig("hid");
    QVERIFY(rig.ok);
    auto* client = static_cast<HidClient*>(rig.client.get());
    // A 63-byte command fills the report; so does the 63-character answer.
    const QString value = QString(48, QLatin1Char('v'));
    const QString command = "AT+ABCD=1111," + value + ",b";
    QCOMPARE(command.size(), 63);
    client->send(command);
    const QByteArray r = client->readReport();
    QCOMPARE(r.size(), 64);
    QCOMPARE(r.mid(1), ("+RESP:ABCD," + value + ",b,3").toLatin1());
    QVERIFY(!r.contains('\0'));
    QCOMPARE(rig.device.receivedCommands().last(), command);
    // A longer line goes on in the next report.
    rig.device.setField("+ABCD", 1, value + "xyz");
    client->send("AT+ABCD=?");
    const QByteArray first = client->readLine();
    QCOMPARE(first.size(), 63);
    QCOMPARE(first + client->readLine(), ("+RESP:ABCD," + value + "xyz,b,3").toLatin1());
}

// One command is exactly one 64-byte report of type 6: its text, a zero byte when shorter than 63
// bytes, zeros to the end. The device refuses and counts anything else; the next report is answered.
void SimFrontEndsTest::hidRefusesWhatIsNoCommandReport_data()
{
    // Each row writes one raw report and tells whether it should be answered; a refused report
    // counts once.
    QTest::addColumn<QByteArray>("report");
    QTest::addColumn<bool>("answered");
    const QByteArray command("\x06"
                             "AT+ABCD=?");
    QTest::newRow("64 bytes") << command.leftJustified(64, '\0') << true;
    // The 10-byte command plus one zero gives an 11-byte report, too short.
    QTest::newRow("short report") << command + QByteArray(1, '\0') << false;
    QTest::newRow("65 bytes") << command.leftJustified(65, '\0') << false;
    // Without the id byte, the text starts at byte 0.
    QTest::newRow("no report id") << QByteArray(command.mid(1)).leftJustified(64, '\0') << false;
    QTest::newRow("bytes after the end") << (command + QByteArray(1, '\0') + "junk").leftJustified(64, '\0') << false;
    QTest::newRow("empty command") << QByteArray("\x06").leftJustified(64, '\0') << false;
}

// Writing through the HID API directly lets a malformed report reach the device unchanged. The
// write reports the full byte count even when the device refuses the report.
void SimFrontEndsTest::hidRefusesWhatIsNoCommandReport()
{
    QFETCH(QByteArray, report);
    QFETCH(bool, answered);
    Rig rig("hid");
    QVERIFY(rig.ok);
    auto* client = static_cast<HidClient*>(rig.client.get());
    QCOMPARE(rig.hidApi->write(client->handle(), reinterpret_cast<const unsigned char*>(report.constData()),
                               size_t(report.size())),
             int(report.size()));
    client->send("AT+ADMN=?");
    if (answered)
        QCOMPARE(client->readLine(), QByteArray("+RESP:ABCD,1,two,3"));
    QCOMPARE(client->readLine(), QByteArray("+RESP:ADMN,x"));
    QCOMPARE(rig.device.refusedFrames(), answered ? 0 : 1);
    // The tracker records the first report exactly as it was written.
    QCOMPARE(rig.hid->writtenReports().first(), report);
}

// A log report, a raw report and a line are queued, and the client reads them back in that order.
// The log report carries id 5, and the raw report arrives untouched.
void SimFrontEndsTest::hidDeviceLogAndRawReports()
{
    Rig rig("hid");
    QVERIFY(rig.ok);
    auto* client = static_cast<HidClient*>(rig.client.get());
    rig.hid->sendDeviceLog("GSM up");
    // The braces zero-initialise the report, so only bytes 0 and 63 are set.
    trackersim::HidTracker::Report raw{};
    raw[0] = 0x42;
    raw[63] = 0x7f;
    rig.hid->queueReport(raw);
    rig.hid->sendLine("+RESP:ABCD,unsolicited");
    const QByteArray log = client->readReport();
    QCOMPARE(int(log.at(0)), 5);
    QCOMPARE(QByteArray(log.constData() + 1), QByteArray("GSM up"));
    const QByteArray other = client->readReport();
    QCOMPARE(int(other.at(0)), 0x42);
    QCOMPARE(int(other.at(63)), 0x7f);
    QCOMPARE(client->readLine(), QByteArray("+RESP:ABCD,unsolicited"));
}

// In paced mode, all 20 writes go out before any read. Each answer echoes its own number, so their
// order can be checked.
void SimFrontEndsTest::hidPacedDeviceKeepsOrder()
{
    Rig rig("hid");
    QVERIFY(rig.ok);
    rig.hid->setPaced(true);
    auto* client = static_cast<HidClient*>(rig.client.get());
    for (int i = 1; i <= 20; ++i)
        client->send(QString("AT+ABCD=1111,%1,").arg(i));
    for (int i = 1; i <= 20; ++i)
        QCOMPARE(client->readLine(), QString("+RESP:ABCD,%1,two,3").arg(i).toLatin1());
}

QTEST_GUILESS_MAIN(SimFrontEndsTest)
#include "tst_simfrontends.moc"
