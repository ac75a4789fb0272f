#pragma once
// Device link over USB HID (vendor id 0x0483, product id 0x5711): one 64-byte report of type 6 per
// command; input reports of type 6 are lines, type 5 device log texts (written to
// "hid_exchanger.log" beside the executable), type 9 raw sensor data (emitted as SensorData).
// No handshake: opening the device makes the link ready.
//
// Threads. Connect, ListTrackers, SetDevice and user Disconnect run in the GUI thread, as does the
// first transmission; the worker reads reports, retries and may Disconnect after a read failure.
// The device handle is guarded by rwDevice: reads and writes hold it shared (a read in the worker and
// a write in the GUI thread may overlap, as hidapi allows), closing holds it exclusive, so the handle
// is closed only after the other thread has left its device call. A read waits at most 10 ms, which
// bounds that wait and how long a command recorded after a quiet spell waits for the worker to write it
// (right after a command the worker only looks for reports and waits for the next command instead). Commands are
// written by the worker only; the closing command of a user Disconnect is written by the GUI thread
// after the worker was told to stop; mxWrite keeps the two from overlapping.

#include "link/hidseam.h"
#include "link/tcbaseexchanger.h"

#include <mutex>
#include <shared_mutex>

class tcHIDExchanger : public tcBaseExchanger
{
    Q_OBJECT
public:
    explicit tcHIDExchanger(QObject* parent = nullptr);
    ~tcHIDExchanger() override;

    static const unsigned short kVendorId = 0x0483;
    static const unsigned short kProductId = 0x5711;
    static const int kReportBytes = 64;
    static const int kMaxCommandBytes = 63; // one report carries one command

    // Serial number of the tracker the next Connect opens, and the after-store pause in ms (a value
    // out of range is refused with a Message, see SetAfterStoreDelay).
    void SetDevice(QString strSerialNumber, int iAfterStoreDelay);
    // Appends the serial numbers of attached trackers, in enumeration order.
    void ListTrackers(QStringList& list);
    // One entry "[dd.MM.yy hh:mm:ss] text\r\n" in "hid_exchanger.log"; nothing for an empty text.
    // Control characters in the text become blanks, so an entry is always one line. The file is
    // created readable by its owner only; past kMaxHidLogBytes it becomes "hid_exchanger.log.1" (one
    // old file kept) and a new one starts. A file that cannot be written is reported once by Error.
    void WriteHidLog(QString text);
    static constexpr qint64 kMaxHidLogBytes = 4 * 1024 * 1024;
    // Where the device log goes (default: "hid_exchanger.log" beside the executable).
    void SetHidLogFile(const QString& strPath);
    QString HidLogFile() const;

    // The open device, for a caller that has stopped the worker (StopWorker) and borrows the device
    // (the firmware page). Null when closed. The link keeps owning it; Disconnect closes it.
    velmora::HidDevice* device() const;

protected:
    bool IsDataReady() override;
    void Flush() override;
    QString ReadLine() override;

private slots:
    void innerSendCommand(QString strCommand) override;

public slots:
    void Disconnect() override;
    void Connect() override;
    void SendCommand(QString strCommand, int iTimeout) override;

private:
    void CloseDevice();

    mutable std::shared_mutex rwDevice;
    velmora::HidDevice* pDevice = nullptr;
    std::mutex mxWrite;
    QString strSerialNumber;
    mutable std::mutex mxLog; // the log file settings (GUI thread) against WriteHidLog (worker)
    QString strHidLogPath;
    bool bLogFailureReported = false;
};
