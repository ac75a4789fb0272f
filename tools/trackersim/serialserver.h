#pragma once
// The tracker on a serial line: a pseudo-terminal pair whose slave the host opens like a COM port.
// Commands arrive framed by carriage returns ("\r" + command + "\r"; anything else is refused and
// counted by TrackerDevice::noteRefusedFrame); answers go out as "\r\n"-ended
// lines. Commands are answered only after the initialisation code opened a session (unless
// setRequireHandshake(false)); "AT+TEXT=" + password + "," ends it.

#include "tools/trackersim/streamserver.h"

namespace trackersim
{

class SerialServer : public StreamServer
{
public:
    explicit SerialServer(TrackerDevice& device);
    ~SerialServer() override;

    // Before start(): also make `path` a symbolic link to the slave (replaced if it exists).
    void setLinkPath(const QString& path);
    void setRequireHandshake(bool required);

    // Valid between start() and stop().
    QString slavePath() const;
    QString portName() const; // the link path when one is set, else the slave path

protected:
    bool openEndpoint(QString* error) override;
    void closeEndpoint() override;
    void extractCommands(Connection& c, bool quiet, std::vector<QString>& commands) override;
    QByteArray sensorLine(const QByteArray& block) const override;
    void dropConnection(Connection& c, bool abort) override;
    bool needsSession() const override { return requireHandshake_.load(); }

private:
    mutable std::mutex pathMutex_;
    QString slavePath_;
    QString linkPath_;
    int slaveFd_ = -1; // kept open so the master never sees a hang-up while the host has the port closed
    std::atomic<bool> requireHandshake_{true};
};

} // namespace trackersim
