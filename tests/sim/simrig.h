/*
 * Builds one simulated tracker and puts it behind the front end named by the transport string:
 * "serial", "relay", or HID for any other value. The constructor configures the device, starts the
 * matching server, opens a client and, for serial, runs the initialisation handshake; ok tells
 * whether every step worked, and error holds what start reported. The device's command log is
 * cleared at the end, so tests see only their own commands. The destructor drops the client before
 * stopping any server.
 */
#pragma once
// One simulated tracker behind one front end, with a raw client connected to it.

#include "simclients.h"

namespace simtest
{

struct Rig {
    explicit Rig(const QString& transport, const trackersim::DeviceModel& model = testModel()) : device(model)
    {
        configureTestDevice(device);
        if (transport == "serial") {
            serial = std::make_unique<trackersim::SerialServer>(device);
            ok = serial->start(&error);
            if (ok) {
                client = std::make_unique<SerialClient>(serial->slavePath());
                // The serial server answers nothing until the initialisation code arrives; a reply
                // holding '>' shows the session is open.
                client->send(trackersim::TrackerDevice::initCode);
                ok = client->readLine().contains('>');
            }
        } else if (transport == "relay") {
            tcp = std::make_unique<trackersim::TcpServer>(device);
            tcp->setCredentials("4711", "secret");
            ok = tcp->start(&error);
            if (ok)
                client = std::make_unique<RelayClient>(tcp->port(), "4711", "secret");
        } else {
            hidApi = std::make_unique<trackersim::SimHidApi>();
            hid = &hidApi->addTracker(device, L"SIM0001");
            client = std::make_unique<HidClient>(*hidApi, L"SIM0001");
            ok = true;
        }
        // A server that started but whose client failed to open still leaves ok false.
        ok = ok && client && client->isOpen();
        device.clearReceivedCommands();
    }
    ~Rig()
    {
        client.reset();
        if (serial)
            serial->stop();
        if (tcp)
            tcp->stop();
    }

    trackersim::TrackerDevice device;
    std::unique_ptr<trackersim::SerialServer> serial;
    std::unique_ptr<trackersim::TcpServer> tcp;
    std::unique_ptr<trackersim::SimHidApi> hidApi;
    // Set only for the HID transport; it points at the tracker entry that addTracker returned from
    // hidApi.
    trackersim::HidTracker* hid = nullptr;
    std::unique_ptr<Client> client;
    bool ok = false;
    QString error;
};

} // namespace simtest
