#pragma once
// Device link through a TCP relay server: each command goes out as "IPSW:<id>:<password>:<command>"
// (no line ending); lines from the server end with a line feed; lines of hexadecimal digit pairs are
// raw sensor data (SensorData), all others answers and table rows.
//
// Threads. Everything runs in the GUI thread: the socket belongs to it and answers are recognised in
// the ready-read handler (the after-store pause included). run() returns at once. There is no
// answer time-out on this link: a command without an answer keeps the link not ready until
// Disconnect. Connect blocks the GUI thread for at most about 3 s (old socket closing) + 5 s (connect).
//
// Bounds, as on the serial link: the socket's read buffer holds at most kReadBufferBytes; received bytes
// are cut into lines as they arrive; a line longer than kMaxLineBytes is reported by one Error and its
// bytes are discarded as they come, up to its line feed.

#include "link/tcbaseexchanger.h"

#include <QByteArray>
#include <QQueue>

class QTcpSocket;

class tcSocketExchanger : public tcBaseExchanger
{
    Q_OBJECT
public:
    explicit tcSocketExchanger(QObject* parent = nullptr);
    ~tcSocketExchanger() override;

    void SetServer(QString strHost, QString strPort, QString strTrackerId, QString strSocketPassword);

    static constexpr int kMaxLineBytes = 1023;
    static constexpr int kReadBufferBytes = 64 * 1024;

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
    // Cuts received bytes into complete lines (without their line feeds).
    void TakeInput(const QByteArray& baData);

    QString strHost;
    QString strPort;
    QString strTrackerId;
    QString strSocketPassword;
    QTcpSocket* pSocket = nullptr;
    bool bConnecting = false;     // inside Connect's wait: socket errors end the attempt
    int iDisconnectsReported = 0; // so a failed attempt reports DisconnectResult once
    QByteArray baPartial;         // the line being received
    bool bLineTooLong = false;    // the line being received passed kMaxLineBytes: discard up to its end
    QQueue<QByteArray> qLines;    // complete lines not yet processed
};
