#pragma once
// One simulated tracker behind a serial, HID or relay link, and what the session tests share: the sample
// profile's path and whether a session has nothing left to do.
#include "engine/session.h"
#include "link/hidseam.h"
#include "tools/trackersim/devicemodel.h"
#include "tools/trackersim/serialserver.h"
#include "tools/trackersim/simhid.h"
#include "tools/trackersim/tcpserver.h"
#include "tools/trackersim/trackerdevice.h"

#include <QCoreApplication>

#include <memory>

namespace sessiontest
{

const int waitMs = 60000; // generous: the whole sample profile is read in well under a second here
const QString relayId = QStringLiteral("100200300");
const QString relayPassword = QStringLiteral("860274");

inline QString samplePath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/cmdprofile.xml");
}

// One simulated tracker behind the link of the given kind.
class SimulatedTracker
{
public:
    SimulatedTracker(LinkKind kind, trackersim::SimHidApi& hid, const std::wstring& hidSerial) : kind(kind)
    {
        trackersim::DeviceModel model;
        QString error;
        loaded = trackersim::loadDeviceModel(samplePath(), &model, &error);
        device = std::make_unique<trackersim::TrackerDevice>(model);
        switch (kind) {
        case LinkKind::Serial:
            serial = std::make_unique<trackersim::SerialServer>(*device);
            started = serial->start(&error);
            if (started)
                settings.portName = serial->portName();
            break;
        case LinkKind::Relay:
            relay = std::make_unique<trackersim::TcpServer>(*device);
            relay->setPort(0);
            relay->setCredentials(relayId, relayPassword);
            started = relay->start(&error);
            settings.relayHost = QStringLiteral("127.0.0.1");
            settings.relayPort = QString::number(relay->port());
            settings.trackerId = relayId;
            settings.socketPassword = relayPassword;
            break;
        case LinkKind::Hid:
            hid.addTracker(*device, hidSerial);
            velmora::setHidApi(&hid);
            settings.hidSerialNumber = QString::fromStdWString(hidSerial);
            started = true;
            break;
        }
        this->error = error;
    }
    ~SimulatedTracker()
    {
        if (serial)
            serial->stop();
        if (relay)
            relay->stop();
    }

    LinkKind kind;
    std::unique_ptr<trackersim::TrackerDevice> device;
    std::unique_ptr<trackersim::SerialServer> serial;
    std::unique_ptr<trackersim::TcpServer> relay;
    LinkSettings settings;
    bool loaded = false;
    bool started = false;
    QString error;
};

inline bool idle(ParameterSession& session)
{
    return session.state() == SessionState::Connected && session.runner().isIdle() && session.links().isReady();
}

} // namespace sessiontest
