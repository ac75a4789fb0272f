#pragma once
// A one-device HID back end around the simulated boot loader for the benchmark: every written report goes
// to BootLoader::handleReport and its replies queue for readTimeout. With pacing on, it behaves like a
// full-speed USB device whose frames start on a fixed 1 ms grid: one report per frame in each direction.
//
// Thread rules as hidapi's: one thread may read while another writes; all state is under one mutex.

#include "link/hidseam.h"
#include "tools/trackersim/bootloader.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

class BootLoaderHid final : public velmora::HidApi {
public:
    using Clock = std::chrono::steady_clock;

    explicit BootLoaderHid(trackersim::BootLoader& loader) : bootLoader(loader) {}

    // 0 = reports pass at once; otherwise each report takes this long on the bus.
    void setReportPeriod(std::chrono::microseconds period) { reportPeriod = period; }
    // Makes every read fail, as an unplugged device does.
    void setReadFailure(bool fail)
    {
        std::lock_guard<std::mutex> lock(mutex);
        readFails = fail;
    }

    std::vector<velmora::HidDeviceRecord> enumerate(unsigned short, unsigned short) override
    {
        velmora::HidDeviceRecord r;
        r.vendorId = 0x0483;
        r.productId = 0x5711;
        r.hasSerialNumber = true;
        r.serialNumber = L"BOOT0001";
        return {r};
    }
    velmora::HidDevice* open(unsigned short, unsigned short, const wchar_t*) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++opens;
        return new velmora::HidDevice;
    }
    int write(velmora::HidDevice* device, const unsigned char* data, size_t length) override
    {
        if (!device || !data || length == 0)
            return -1;
        Clock::time_point done = Clock::now();
        if (reportPeriod.count() > 0) {
            // Frames start on a fixed grid, as the bus's start-of-frame clock does: the report goes in the
            // first free frame after it was handed over, and the write returns at that frame's end.
            std::unique_lock<std::mutex> lock(mutex);
            const auto frames = (done - epoch) / reportPeriod + 1;
            done = std::max(epoch + frames * reportPeriod, lastOut + reportPeriod);
            lastOut = done;
            lock.unlock();
            std::this_thread::sleep_until(done);
        }
        const auto replies = bootLoader.handleReport(data, length);
        std::lock_guard<std::mutex> lock(mutex);
        writeLengths.push_back(length);
        for (const auto& r : replies) {
            Clock::time_point ready = done;
            if (reportPeriod.count() > 0) {
                ready = std::max(done, lastIn) + reportPeriod;
                lastIn = ready;
            }
            queue.push_back({r, ready});
        }
        if (!replies.empty())
            arrived.notify_all();
        return int(length);
    }
    int readTimeout(velmora::HidDevice* device, unsigned char* data, size_t length, int milliseconds) override
    {
        if (!device || !data)
            return -1;
        std::unique_lock<std::mutex> lock(mutex);
        ++reads;
        if (readFails)
            return -1;
        const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(milliseconds, 0));
        for (;;) {
            const auto now = Clock::now();
            if (!queue.empty() && queue.front().ready <= now) {
                const size_t n = std::min(length, queue.front().report.size());
                std::memcpy(data, queue.front().report.data(), n);
                queue.pop_front();
                return int(n);
            }
            if (now >= deadline)
                return 0;
            auto wake = deadline;
            if (!queue.empty())
                wake = std::min(wake, queue.front().ready);
            arrived.wait_until(lock, wake);
        }
    }
    void close(velmora::HidDevice* device) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++closes;
        delete device;
    }

    std::vector<size_t> writtenLengths() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return writeLengths;
    }
    int closeCount() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return closes;
    }

private:
    struct Pending {
        trackersim::BootLoader::Report report;
        Clock::time_point ready;
    };

    trackersim::BootLoader& bootLoader;
    std::chrono::microseconds reportPeriod{0};
    mutable std::mutex mutex;
    std::condition_variable arrived;
    std::deque<Pending> queue;
    const Clock::time_point epoch = Clock::now();
    Clock::time_point lastOut{};
    Clock::time_point lastIn{};
    std::vector<size_t> writeLengths;
    bool readFails = false;
    int opens = 0;
    int closes = 0;
    int reads = 0;
};
