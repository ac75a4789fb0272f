#pragma once
// Device link over a serial port: frames each command between carriage returns, assembles received
// bytes into lines, runs the initialisation handshake, turns port errors into log entries and
// disconnects.
//
// Threads. Connect, Disconnect, SetPortSettings and the first transmission run in the GUI thread;
// reads, retries and time-outs in the worker (tcBaseExchanger::run). The port itself is driven by a
// SerialPortPump in a thread of its own, which serialises every port operation; a transmission does
// not wait for the worker's read wait. Port errors reach innerSerialError in the GUI thread (queued).

#include "link/tcbaseexchanger.h"

#include <deque>
#include <memory>
#include <mutex>
#include <utility>

namespace velmora
{
class SerialPortPump;
}

class tcSerialExchanger : public tcBaseExchanger
{
    Q_OBJECT
public:
    explicit tcSerialExchanger(QObject* parent = nullptr);
    ~tcSerialExchanger() override;

    // Port name (for example "/dev/ttyUSB0" or "COM3") and baud rate used by the next Connect.
    void SetPortSettings(QString strPortName, int iBaudRate);

    // A frame is CR + command + CR in a 1024-byte buffer with its terminating zero.
    static const int kMaxCommandBytes = 1021;

protected:
    bool event(QEvent* e) override;
    bool IsDataReady() override;
    void WakeWorker() override;
    void Flush() override;
    QString ReadLine() override;

private slots:
    void innerSendCommand(QString strCommand) override;
    void innerSerialError(QSerialPort::SerialPortError error) override;

public slots:
    void Disconnect() override;
    void Connect() override;
    void SendCommand(QString strCommand, int iTimeout) override;

private:
    std::unique_ptr<velmora::SerialPortPump> pPort;
    QString strPortName;
    int iBaudRate = 115200;
    std::atomic<bool> bPortOpen{false};
    QString strLastPortError; // GUI thread
    // Port errors from the pump's thread, handled in the GUI thread (a posted event drains them).
    std::mutex mxErrors;
    std::deque<std::pair<QSerialPort::SerialPortError, QString>> qErrors;
};
