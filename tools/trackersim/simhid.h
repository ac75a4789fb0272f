#pragma once
// The tracker on USB: velmora::HidApi served in-process, so the real HID link and firmware loader run
// against simulated devices. Install it with velmora::setHidApi(&api).
//
// Reports are 64 bytes, byte 0 the type: the host writes type 6 (a command, zero-terminated text) and
// 7 / 8 (boot loader); the device answers type 6 (a text line), 5 (device log) and 9 (63 bytes of
// sensor block). Each tracker has vendor 0x0483, product 0x5711 and a serial number; foreign devices
// (other ids, no serial number) are listed but cannot be opened.
//
// Threads: any thread may call any member. readTimeout() waits on a condition variable while other
// threads write; close() must not overlap a read or write on the same handle (hidapi's rule).

#include "link/hidseam.h"
#include "tools/trackersim/trackerdevice.h"

#if __has_include("tools/trackersim/bootloader.h")
#include "tools/trackersim/bootloader.h"
#define VELMORA_TRACKERSIM_HAS_BOOTLOADER 1
#endif

#include <QByteArray>
#include <QList>

#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace trackersim
{

class HidTracker
{
public:
    static constexpr unsigned short vendorId = 0x0483;
    static constexpr unsigned short productId = 0x5711;
    static constexpr size_t reportSize = 64;
    using Report = std::array<unsigned char, 64>;

    HidTracker(TrackerDevice& device, const std::wstring& serialNumber);
    HidTracker(const HidTracker&) = delete;
    HidTracker& operator=(const HidTracker&) = delete;

    TrackerDevice& device() { return device_; }
    const std::wstring& serialNumber() const { return serial_; }
    velmora::HidDeviceRecord record() const;

#ifdef VELMORA_TRACKERSIM_HAS_BOOTLOADER
    // Reports of type 7 and 8 go to the boot loader; what it returns is queued for the host.
    BootLoader& bootLoader()
    {
        return bootLoader_;
    }
#endif

    // Each report read or written takes at least 1 ms, like a full-speed USB device. Off by default.
    void setPaced(bool paced);

    // Unplugged: reads and writes fail with -1 and open() fails until plug().
    void unplug();
    void plug();
    bool isPlugged() const;
    int openHandles() const;

    // Fault: a read that has begun hangs, past its time-out, until the hold is released (or the device
    // is unplugged), as a wedged USB stack would. Off by default.
    void holdReads(bool hold);
    // Reads hanging in the hold right now.
    int heldReads() const;

    // Queues reports for the host: a device log line (type 5), a text line (type 6), any raw report.
    void sendDeviceLog(const QByteArray& text);
    void sendLine(const QByteArray& text);
    void queueReport(const Report& report);

    // Every report the host wrote, in order, as written (the latest 100000). Reports that are not
    // 64 bytes, of an unknown type, or a command report with bytes after its text's end are refused
    // and counted by TrackerDevice::noteRefusedFrame.
    QList<QByteArray> writtenReports() const;
    void clearWrittenReports();
    bool isStreaming() const;

    // --- used by SimHidApi ---
    int write(const unsigned char* data, size_t length);
    int read(unsigned char* data, size_t length, int milliseconds);
    void opened();
    void closed();

private:
    using Clock = std::chrono::steady_clock;
    struct Pending {
        Clock::time_point due;
        Report report;
        bool failHere = false; // the link dies when the host reaches this report
    };

    void queueReplyLocked(const Reply& reply, Clock::time_point now);
    void queueTextLocked(const QByteArray& text, Clock::time_point due);
    void paceWrite();

    TrackerDevice& device_;
    std::wstring serial_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Pending> queue_;
    Clock::time_point lastDue_;
    Clock::time_point nextInSlot_;
    Clock::time_point nextOutSlot_;
    Clock::time_point nextSensor_;
    bool streaming_ = false;
    bool plugged_ = true;
    bool paced_ = false;
    bool holdReads_ = false;
    int heldReads_ = 0;
    int openHandles_ = 0;
    QList<QByteArray> written_;
#ifdef VELMORA_TRACKERSIM_HAS_BOOTLOADER
    std::mutex bootMutex_;
    BootLoader bootLoader_;
#endif
};

class SimHidApi : public velmora::HidApi
{
public:
    SimHidApi();
    ~SimHidApi() override;

    // A tracker serving `device` (not owned); lives as long as the api. Enumerated in the order added.
    HidTracker& addTracker(TrackerDevice& device, const std::wstring& serialNumber);
    // A device that is listed but is no tracker of ours (other ids, or no serial number).
    void addForeignDevice(const velmora::HidDeviceRecord& record);
    HidTracker* tracker(const std::wstring& serialNumber);
    // Number of open() calls that succeeded so far.
    int openCount() const;

    std::vector<velmora::HidDeviceRecord> enumerate(unsigned short vendorId, unsigned short productId) override;
    velmora::HidDevice* open(unsigned short vendorId, unsigned short productId, const wchar_t* serialNumber) override;
    int write(velmora::HidDevice* device, const unsigned char* data, size_t length) override;
    int readTimeout(velmora::HidDevice* device, unsigned char* data, size_t length, int milliseconds) override;
    void close(velmora::HidDevice* device) override;

private:
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<HidTracker>> trackers_;
    std::vector<velmora::HidDeviceRecord> foreign_;
    std::vector<velmora::HidDeviceRecord> order_; // all devices in enumeration order
    int openCount_ = 0;
};

} // namespace trackersim
