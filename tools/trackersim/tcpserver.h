#pragma once
// The tracker behind a TCP relay on 127.0.0.1. Frames from the host are "IPSW:" + tracker id + ":" +
// socket password + ":" + AT command with no terminator, so the stream is cut at each "IPSW:" (or when
// no byte followed a frame for a short while). Anything else on the stream (a line break, bytes outside
// a frame) is refused and counted by TrackerDevice::noteRefusedFrame. A wrong tracker id is
// refused with "+RESP:NAME,ERROR,NOT_CONNECTED", a wrong socket password with
// "+RESP:NAME,ERROR,ERROR_PERMISSION". Answers are "\r\n"-ended lines, sensor blocks "\n"-ended hex lines.

#include "tools/trackersim/streamserver.h"

#include <cstdint>

namespace trackersim
{

class Fleet;

class TcpServer : public StreamServer
{
public:
    explicit TcpServer(TrackerDevice& device);
    ~TcpServer() override;

    // Before start(). Port 0 picks a free port (read it back with port()).
    void setPort(quint16 port);
    void setCredentials(const QString& trackerId, const QString& socketPassword); // default "100200300", "7395"
    void setQuietMs(int ms); // a frame without terminator is complete after this pause, default 30
    // Before start(): serve every tracker of the fleet (not owned), each frame going to the device of its
    // tracker id; an id outside the fleet is refused as not connected. The server's own device is unused.
    void setFleet(Fleet* fleet);

    quint16 port() const { return port_.load(); }
    // Frames answered with the relay's own refusal (wrong tracker id or socket password).
    int refusedCredentials() const { return refusedCredentials_.load(); }

protected:
    bool openEndpoint(QString* error) override;
    void closeEndpoint() override;
    int listenFd() const override { return listenFd_; }
    void acceptConnections() override;
    void extractCommands(Connection& c, bool quiet, std::vector<QString>& commands) override;
    std::optional<Reply> refuse(Connection& c, QString& command) override;
    QByteArray sensorLine(const QByteArray& block) const override;
    void dropConnection(Connection& c, bool abort) override;
    int quietMs() const override { return quietMs_.load(); }

private:
    int listenFd_ = -1;
    std::atomic<quint16> port_{0};
    std::atomic<int> refusedCredentials_{0};
    std::atomic<int> quietMs_{30};
    QString trackerId_ = QStringLiteral("100200300");
    QString socketPassword_ = QStringLiteral("7395");
    Fleet* fleet_ = nullptr;
};

} // namespace trackersim
