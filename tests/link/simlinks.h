#pragma once
// One of the three links connected to the tracker simulator, so the same test runs over a serial
// pseudo-terminal, the TCP relay and simulated USB HID.

#include "link/tchidexchanger.h"
#include "link/tcserialexchanger.h"
#include "link/tcsocketexchanger.h"
#include "linkrecorder.h"
#include "tools/trackersim/serialserver.h"
#include "tools/trackersim/simhid.h"
#include "tools/trackersim/tcpserver.h"

#include <QtTest>

#include <cstring>
#include <memory>

enum class LinkKind { Serial, Relay, Hid };
Q_DECLARE_METATYPE(LinkKind)

// A model with one plain command (+ABCD, two fields) and one table command (+LIST, two rows).
inline trackersim::DeviceModel testModel()
{
    trackersim::DeviceModel model;
    trackersim::CommandSpec abcd;
    abcd.name = "+ABCD";
    abcd.defaults = QStringList{"1", "2"};
    trackersim::CommandSpec list;
    list.name = "+LIST";
    list.defaults = QStringList{"2"};
    list.table = true;
    model.commands = {abcd, list};
    return model;
}

class SimLink
{
public:
    explicit SimLink(LinkKind k) : kind(k), device(testModel())
    {
        device.setVersionFields("1.2.3");
        device.setTableRows("+LIST", {{"a", "1"}, {"b", "2"}});
        switch (kind) {
        case LinkKind::Serial:
            serialServer = std::make_unique<trackersim::SerialServer>(device);
            serialLink = std::make_unique<tcSerialExchanger>();
            pLink = serialLink.get();
            break;
        case LinkKind::Relay:
            tcpServer = std::make_unique<trackersim::TcpServer>(device);
            socketLink = std::make_unique<tcSocketExchanger>();
            pLink = socketLink.get();
            break;
        case LinkKind::Hid:
            hidApi = std::make_unique<trackersim::SimHidApi>();
            tracker = &hidApi->addTracker(device, L"SIM0001");
            velmora::setHidApi(hidApi.get());
            hidLink = std::make_unique<tcHIDExchanger>();
            pLink = hidLink.get();
            break;
        }
        rec.attach(pLink);
    }
    ~SimLink()
    {
        serialLink.reset();
        socketLink.reset();
        hidLink.reset();
        if (serialServer)
            serialServer->stop();
        if (tcpServer)
            tcpServer->stop();
        if (hidApi)
            velmora::setHidApi(nullptr);
    }

    tcBaseExchanger& link() { return *pLink; }
    bool hasRetries() const { return kind != LinkKind::Relay; }

    // Starts the simulated endpoint, connects the link the way the main window does and starts its
    // worker. True when the link reported ConnectResult(true).
    bool connect()
    {
        QString error;
        switch (kind) {
        case LinkKind::Serial:
            if (!serialServer->isRunning() && !serialServer->start(&error))
                return false;
            serialLink->SetPortSettings(serialServer->portName(), 115200);
            break;
        case LinkKind::Relay:
            if (!tcpServer->isRunning() && !tcpServer->start(&error))
                return false;
            socketLink->SetServer("127.0.0.1", QString::number(tcpServer->port()), "100200300", "7395");
            break;
        case LinkKind::Hid:
            hidLink->SetDevice("SIM0001", 200);
            break;
        }
        const int before = rec.count("Connect:1");
        pLink->Connect();
        pLink->StartWorker();
        return rec.waitFor("Connect:1", before + 1);
    }

    // Waits, events running, until the device has received n commands since its last clear.
    bool waitForCommands(int n)
    {
        return QTest::qWaitFor([&] { return device.receivedCommands().size() >= n; }, 20000);
    }

    // A line from the tracker that answers nothing the tracker was asked.
    void sendLine(const QByteArray& line)
    {
        switch (kind) {
        case LinkKind::Serial:
            serialServer->sendRaw(line + "\r\n");
            break;
        case LinkKind::Relay:
            tcpServer->sendRaw(line + "\r\n");
            break;
        case LinkKind::Hid:
            tracker->sendLine(line);
            break;
        }
    }
    // The same line from the tracker `times` times over (a flood).
    void sendLines(const QByteArray& line, int times)
    {
        switch (kind) {
        case LinkKind::Serial:
            serialServer->sendRepeated(line + "\r\n", times);
            break;
        case LinkKind::Relay:
            tcpServer->sendRepeated(line + "\r\n", times);
            break;
        case LinkKind::Hid:
            for (int i = 0; i < times; ++i)
                tracker->sendLine(line);
            break;
        }
    }
    // A raw sensor block as the link's wire carries it (relay: a hex line; HID: a type-9 report).
    void sendSensorBlock(const QByteArray& block)
    {
        if (kind == LinkKind::Relay) {
            tcpServer->sendRaw(block.toHex().toUpper() + "\n");
        } else if (kind == LinkKind::Hid) {
            trackersim::HidTracker::Report report{};
            report[0] = 9;
            std::memcpy(report.data() + 1, block.constData(), size_t(qMin(block.size(), 63)));
            tracker->queueReport(report);
        }
    }

    // Recorded signals with the carriage returns the relay leaves at the lines' ends removed.
    QStringList outcome(const QStringList& prefixes) const { return rec.only(prefixes).replaceInStrings("\r", ""); }

    LinkKind kind;
    trackersim::TrackerDevice device;
    LinkRecorder rec;
    std::unique_ptr<trackersim::SerialServer> serialServer;
    std::unique_ptr<trackersim::TcpServer> tcpServer;
    std::unique_ptr<trackersim::SimHidApi> hidApi;
    trackersim::HidTracker* tracker = nullptr;
    std::unique_ptr<tcSerialExchanger> serialLink;
    std::unique_ptr<tcSocketExchanger> socketLink;
    std::unique_ptr<tcHIDExchanger> hidLink;

private:
    tcBaseExchanger* pLink = nullptr;
};

inline void addLinkKinds(bool serial = true, bool relay = true, bool hid = true)
{
    QTest::addColumn<LinkKind>("kind");
    if (serial)
        QTest::newRow("serial") << LinkKind::Serial;
    if (relay)
        QTest::newRow("relay") << LinkKind::Relay;
    if (hid)
        QTest::newRow("hid") << LinkKind::Hid;
}
