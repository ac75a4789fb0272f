#pragma once
// A hostile tracker behind the HID seam: it answers from a script, and can flood the host with rows,
// stall its writes, send short reports, or fail every read or write (a device pulled out).
// Install with velmora::setHidApi(&api); one device, any serial number opens it.

#include "link/hidseam.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

class HostileHid : public velmora::HidApi
{
public:
    // A report as the device sends it: byte 0 the type, then the payload; read() returns its size.
    static QByteArray report(unsigned char type, const QByteArray& payload, int size = 64)
    {
        QByteArray r(size, '\0');
        r[0] = char(type);
        std::memcpy(r.data() + 1, payload.constData(), size_t(qMin(payload.size(), size - 1)));
        return r;
    }

    // Reports queued after each write of this command text (the n-th list for the n-th write; the last
    // list repeats).
    void replyTo(const QByteArray& command, const QList<QList<QByteArray>>& replies)
    {
        std::lock_guard<std::mutex> lock(mx);
        scripts.insert(command, replies);
    }
    void queue(const QByteArray& r)
    {
        std::lock_guard<std::mutex> lock(mx);
        pending.push_back(r);
        changed.notify_all();
    }
    // While set, every read finds this report (after anything queued).
    void setFlood(const QByteArray& r)
    {
        std::lock_guard<std::mutex> lock(mx);
        flood = r;
        changed.notify_all();
    }
    // Each write blocks this long before it returns.
    void setWriteStallMs(int ms) { writeStallMs = ms; }
    void failReads(bool fail) { bFailReads = fail; }
    void failWrites(bool fail) { bFailWrites = fail; }

    QList<QByteArray> writtenCommands() const
    {
        std::lock_guard<std::mutex> lock(mx);
        return written;
    }
    int writesFinished() const { return iWritesFinished; }
    int floodReads() const { return iFloodReads; }

    std::vector<velmora::HidDeviceRecord> enumerate(unsigned short, unsigned short) override
    {
        velmora::HidDeviceRecord record;
        record.vendorId = 0x0483;
        record.productId = 0x5711;
        record.hasSerialNumber = true;
        record.serialNumber = L"HOSTILE";
        return {record};
    }
    velmora::HidDevice* open(unsigned short, unsigned short, const wchar_t*) override { return &device; }
    int write(velmora::HidDevice*, const unsigned char* data, size_t length) override
    {
        if (bFailWrites)
            return -1;
        if (writeStallMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(int(writeStallMs)));
        const QByteArray command(reinterpret_cast<const char*>(data + 1),
                                 int(qstrnlen(reinterpret_cast<const char*>(data + 1), uint(length - 1))));
        std::lock_guard<std::mutex> lock(mx);
        const int n = written.count(command);
        written.append(command);
        const auto it = scripts.constFind(command);
        if (it != scripts.constEnd() && !it->isEmpty()) {
            for (const QByteArray& r : it->at(qMin(n, it->size() - 1)))
                pending.push_back(r);
        }
        ++iWritesFinished;
        changed.notify_all();
        return int(length);
    }
    int readTimeout(velmora::HidDevice*, unsigned char* data, size_t length, int milliseconds) override
    {
        std::unique_lock<std::mutex> lock(mx);
        changed.wait_for(lock, std::chrono::milliseconds(qMax(0, milliseconds)),
                         [this] { return bFailReads || !pending.empty() || !flood.isEmpty(); });
        if (bFailReads)
            return -1;
        QByteArray r;
        if (!pending.empty()) {
            r = pending.front();
            pending.pop_front();
        } else if (!flood.isEmpty()) {
            r = flood;
            ++iFloodReads;
        } else {
            return 0;
        }
        const size_t n = qMin(length, size_t(r.size()));
        std::memcpy(data, r.constData(), n);
        return int(n);
    }
    void close(velmora::HidDevice*) override {}

private:
    velmora::HidDevice device;
    mutable std::mutex mx;
    std::condition_variable changed;
    std::deque<QByteArray> pending;
    QHash<QByteArray, QList<QList<QByteArray>>> scripts;
    QByteArray flood;
    QList<QByteArray> written;
    std::atomic<int> writeStallMs{0};
    std::atomic<bool> bFailReads{false};
    std::atomic<bool> bFailWrites{false};
    std::atomic<int> iWritesFinished{0};
    std::atomic<int> iFloodReads{0};
};
