/*
 * Owns the serial, HID and relay links and funnels their signals into this object's signals. The
 * constructor creates all three links and wires each one once. Error and message texts pass from
 * every link; every other report passes only when its sender is the link `activeKind` selects.
 * Calls such as commands, connect and disconnect look up the active link afresh each time, so
 * `setActive` redirects later calls without any rewiring. `stopAll` and the destructor stop the
 * workers of all three links, whichever one is active.
 */
#include "engine/linkset.h"

#include "link/tchidexchanger.h"
#include "link/tcserialexchanger.h"
#include "link/tcsocketexchanger.h"

LinkSet::LinkSet(QObject* parent)
    : QObject(parent), serial(std::make_unique<tcSerialExchanger>()), hid(std::make_unique<tcHIDExchanger>()),
      relay(std::make_unique<tcSocketExchanger>())
{
    // Each link is wired once here; the `isActive` check inside each lambda does the selecting, so
    // switching the active link needs no reconnecting.
    wire(serial.get());
    wire(hid.get());
    wire(relay.get());
}

LinkSet::~LinkSet()
{
    // The links are disconnected from this object before their workers stop, so nothing a worker
    // emits while stopping reaches this object or its lambdas.
    for (tcBaseExchanger* each : {link(LinkKind::Hid), link(LinkKind::Serial), link(LinkKind::Relay)}) {
        each->disconnect(this);
        each->StopWorker();
    }
}

void LinkSet::wire(tcBaseExchanger* each)
{
    // Log texts of every link reach the log; everything else only from the active one, so a late report
    // of a link that is not in use changes nothing.
    connect(each, &tcBaseExchanger::Error, this, &LinkSet::error);
    connect(each, &tcBaseExchanger::Message, this, &LinkSet::message);
    // Each lambda captures the link it was wired for and compares that pointer with the active
    // link at the moment the signal is delivered.
    connect(each, &tcBaseExchanger::Recieve, this, [this, each](const QString& line) {
        if (isActive(each))
            emit answer(line);
    });
    connect(each, &tcBaseExchanger::RecieveTableRows, this, [this, each](const QStringList& rows) {
        if (isActive(each))
            emit tableRows(rows);
    });
    connect(each, &tcBaseExchanger::SensorData, this, [this, each](const QByteArray& block) {
        if (isActive(each))
            emit sensorData(block);
    });
    connect(each, &tcBaseExchanger::CommandReady, this, [this, each] {
        if (isActive(each))
            emit commandReady();
    });
    connect(each, &tcBaseExchanger::ReSendCommand, this, [this, each](const QString& text, int timeoutMs) {
        if (isActive(each))
            emit resendRequested(text, timeoutMs);
    });
    connect(each, &tcBaseExchanger::ConnectResult, this, [this, each](bool connected) {
        if (isActive(each))
            emit connectResult(connected);
    });
    connect(each, &tcBaseExchanger::DisconnectResult, this, [this, each] {
        // A report of an earlier connection, arriving after a new one came up, is no reason to drop it.
        if (isActive(each) && !each->IsConnected())
            emit disconnectResult();
    });
}

bool LinkSet::isActive(const QObject* each) const
{
    return each == activeLink();
}

// Only records the kind: no link is connected, disconnected or stopped here, and a link that was
// active before keeps running while `wire` drops its reports.
void LinkSet::setActive(LinkKind kind)
{
    activeKind = kind;
}

tcBaseExchanger* LinkSet::link(LinkKind kind) const
{
    switch (kind) {
    case LinkKind::Serial:
        return serial.get();
    case LinkKind::Hid:
        return hid.get();
    case LinkKind::Relay:
        return relay.get();
    }
    // Reached only for a value outside the three kinds.
    return nullptr;
}

tcBaseExchanger* LinkSet::activeLink() const
{
    return link(activeKind);
}

// All three links get their settings whichever link is active, so a later `setActive` needs no new
// `applySettings`.
void LinkSet::applySettings(const LinkSettings& settings)
{
    serial->SetPortSettings(settings.portName, settings.baudRate);
    hid->SetDevice(settings.hidSerialNumber, settings.afterStoreDelayMs);
    relay->SetServer(settings.relayHost, settings.relayPort, settings.trackerId, settings.socketPassword);
    for (LinkKind kind : {LinkKind::Serial, LinkKind::Hid, LinkKind::Relay})
        link(kind)->SetDevicePassword(settings.devicePassword);
}

QStringList LinkSet::hidTrackers() const
{
    QStringList trackers;
    hid->ListTrackers(trackers);
    return trackers;
}

bool LinkSet::isConnected() const
{
    return activeLink()->IsConnected();
}

bool LinkSet::acceptsCommands() const
{
    // Serial and relay always pass this check. Example: with HID active and its worker stopped,
    // this is false, and `send` returns false without calling `SendCommand`.
    return activeKind != LinkKind::Hid || hid->isRunning();
}

bool LinkSet::isReady() const
{
    return acceptsCommands() && activeLink()->IsReady();
}

void LinkSet::connectActive()
{
    tcBaseExchanger* each = activeLink();
    each->Connect();
    // Connect has reported by now (or, for the relay, will report); a link that did not come up gets
    // no worker.
    if (each->IsConnected())
        each->StartWorker();
}

void LinkSet::disconnectActive()
{
    activeLink()->Disconnect();
}

void LinkSet::stopAll()
{
    // Stops the workers of all three links, not just the active one. The relay is disconnected
    // first, and only when it is running.
    hid->StopWorker();
    serial->StopWorker();
    if (relay->isRunning())
        relay->Disconnect();
    relay->StopWorker();
}

bool LinkSet::send(const QString& text, int timeoutMs)
{
    // Refuses before it touches the link, so a caller can tell a refused command from a sent one.
    if (!acceptsCommands())
        return false;
    activeLink()->SendCommand(text, timeoutMs);
    return true;
}
