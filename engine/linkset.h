#pragma once
// The three device links of the program (serial line, USB HID, TCP relay), owned here, and which of them
// is active. This is the one place that connects link signals: what the active link reports is forwarded
// as this object's own signals, so the rest of the engine sees only tcBaseExchanger.
//
// Threads: the link set and the link objects live in the GUI thread; what a link's worker emits arrives
// here queued, in emission order (see link/tcbaseexchanger.h).

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class tcBaseExchanger;
class tcHIDExchanger;
class tcSerialExchanger;
class tcSocketExchanger;

enum class LinkKind { Serial, Hid, Relay };

// Everything the three links need before a connect.
struct LinkSettings {
    QString portName; // serial: "/dev/ttyUSB0", "COM3" or a pseudo-terminal path
    int baudRate = 115200;
    QString hidSerialNumber;     // HID: the tracker to open
    int afterStoreDelayMs = 400; // HID: pause after the answer to a command without "?"
    QString relayHost;           // relay: host, port, tracker id and socket password
    QString relayPort;
    QString trackerId;
    QString socketPassword;
    QString devicePassword = QStringLiteral("7395"); // the closing command of every link carries it
};

class LinkSet : public QObject
{
    Q_OBJECT
public:
    explicit LinkSet(QObject* parent = nullptr);
    // Stops every worker before the link objects go (a running thread object must not be destroyed).
    ~LinkSet() override;

    void setActive(LinkKind kind);
    LinkKind active() const { return activeKind; }
    tcBaseExchanger* activeLink() const;
    tcBaseExchanger* link(LinkKind kind) const;
    // The HID link for what only it does: the list of attached trackers and the firmware page's device.
    tcHIDExchanger* hidLink() const { return hid.get(); }

    // Hands the settings to all three links.
    void applySettings(const LinkSettings& settings);
    // Serial numbers of the attached HID trackers, in enumeration order.
    QStringList hidTrackers() const;

    bool isConnected() const;
    // Whether the active link carries commands now: the HID link only while its worker runs.
    bool acceptsCommands() const;
    // Connected, carrying commands, and no command under way.
    bool isReady() const;

    // Connects the active link and, once it is connected, starts its worker. The result comes as
    // connectResult (for the serial and HID links from inside this call).
    void connectActive();
    // Disconnects the active link; disconnectResult follows.
    void disconnectActive();
    // After a disconnect: every worker stopped, a relay socket still open closed.
    void stopAll();
    // Sends one command through the active link; false when it does not carry commands now.
    bool send(const QString& text, int timeoutMs);

signals:
    void error(const QString& text);
    void message(const QString& text);
    void answer(const QString& line);
    void tableRows(const QStringList& rows);
    void sensorData(const QByteArray& block);
    void commandReady();
    void resendRequested(const QString& text, int timeoutMs);
    void connectResult(bool connected);
    void disconnectResult();

private:
    void wire(tcBaseExchanger* link);
    bool isActive(const QObject* link) const;

    std::unique_ptr<tcSerialExchanger> serial;
    std::unique_ptr<tcHIDExchanger> hid;
    std::unique_ptr<tcSocketExchanger> relay;
    LinkKind activeKind = LinkKind::Serial;
};
