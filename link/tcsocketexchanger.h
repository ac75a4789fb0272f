#pragma once
// Device link through a TCP relay server: each command goes out as "IPSW:<id>:<password>:<command>"
// (no line ending); lines from the server end with a line feed; lines of hexadecimal digit pairs are
// raw sensor data (SensorData), all others answers and table rows.
//
// Threads. Everything runs in the GUI thread: the socket belongs to it and answers are recognised in
// the ready-read handler (the after-store pause included). run() returns at once. There is no
// answer time-out on this link: a command without an answer keeps the link not ready until
// Disconnect. Connect blocks the GUI thread for at most about 3 s (old socket closing) + 5 s (connect).

#include "link/tcbaseexchanger.h"

class QTcpSocket;

class tcSocketExchanger : public tcBaseExchanger
{
    Q_OBJECT
public:
    explicit tcSocketExchanger(QObject* parent = nullptr);
    ~tcSocketExchanger() override;

    void SetServer(QString strHost, QString strPort, QString strTrackerId, QString strSocketPassword);

protected:
    void run() override;
    bool IsDataReady() override;
    QString ReadLine() override;

public slots:
    void innerSocketReadyRead() override;
    void innerSocketConnected() override;
    void innerSocketError(QAbstractSocket::SocketError socketError) override;
    void innerSendCommand(QString strCommand) override;
    void Disconnect() override;
    void Connect() override;
    void SendCommand(QString strCommand, int iTimeout) override;

private:
    QString strHost;
    QString strPort;
    QString strTrackerId;
    QString strSocketPassword;
    QTcpSocket* pSocket = nullptr;
    bool bConnecting = false;     // inside Connect's wait: socket errors end the attempt
    int iDisconnectsReported = 0; // so a failed attempt reports DisconnectResult once
};
