/*
 * Simulates a USB HID tracker on top of a TrackerDevice. A text report written by the host goes to
 * TrackerDevice::handle, and the reply lines become text reports queued with due times, which
 * faults may reshape or drop. read() hands out queued reports once they are due and, while
 * streaming, adds sensor reports every interval. One mutex and condition variable per tracker
 * guard the queue, plug state, streaming and pacing; lastDue_ only moves forward, so reports leave
 * in the order they were queued. SimHidApi serves enumerate, open, write, read and close over its
 * trackers and foreign records.
 */
#include "tools/trackersim/simhid.h"

#include "tools/trackersim/sensorblock.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace trackersim
{

namespace
{

const unsigned char typeLog = 5;
const unsigned char typeText = 6;
const unsigned char typeBootA = 7;
const unsigned char typeBootB = 8;
const unsigned char typeSensor = 9;
const int payloadSize = 63;
const int maxWrittenReports = 100000;
const QByteArray garbageText("\x13\xfe#~@@ garbage \x7f\x01", 18);

// The report starts zeroed, so a payload shorter than 63 bytes leaves zero bytes after it, which
// write() requires of incoming text reports. Longer payloads are cut.
HidTracker::Report makeReport(unsigned char type, const QByteArray& payload)
{
    HidTracker::Report r{};
    r[0] = type;
    std::memcpy(r.data() + 1, payload.constData(), size_t(std::min<int>(payload.size(), payloadSize)));
    return r;
}

// The handle the host holds; it only points at the tracker it was opened on.
struct SimHandle : velmora::HidDevice {
    explicit SimHandle(HidTracker* t) : tracker(t) {}
    HidTracker* tracker;
};

} // namespace

HidTracker::HidTracker(TrackerDevice& device, const std::wstring& serialNumber) : device_(device), serial_(serialNumber)
{
}

velmora::HidDeviceRecord HidTracker::record() const
{
    velmora::HidDeviceRecord r;
    r.vendorId = vendorId;
    r.productId = productId;
    r.hasSerialNumber = true;
    r.serialNumber = serial_;
    r.manufacturer = L"Velmora";
    r.product = L"VT-SIM tracker";
    return r;
}

void HidTracker::setPaced(bool paced)
{
    std::lock_guard<std::mutex> lock(mutex_);
    paced_ = paced;
}

// Besides refusing further I/O, this drops the queued reports and the stream, and wakes waiting
// reads so they return -1. plug() restores neither.
void HidTracker::unplug()
{
    std::lock_guard<std::mutex> lock(mutex_);
    plugged_ = false;
    streaming_ = false;
    queue_.clear();
    changed_.notify_all();
}

void HidTracker::plug()
{
    std::lock_guard<std::mutex> lock(mutex_);
    plugged_ = true;
}

bool HidTracker::isPlugged() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return plugged_;
}

int HidTracker::openHandles() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return openHandles_;
}

bool HidTracker::isStreaming() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return streaming_;
}

void HidTracker::sendDeviceLog(const QByteArray& text)
{
    queueReport(makeReport(typeLog, text));
}

void HidTracker::sendLine(const QByteArray& text)
{
    queueReport(makeReport(typeText, text));
}

// A report due now still waits behind every queued reply, because its due time is never earlier
// than lastDue_.
void HidTracker::queueReport(const Report& report)
{
    std::lock_guard<std::mutex> lock(mutex_);
    lastDue_ = std::max(lastDue_, Clock::now());
    queue_.push_back(Pending{lastDue_, report, false});
    changed_.notify_all();
}

QList<QByteArray> HidTracker::writtenReports() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return written_;
}

void HidTracker::clearWrittenReports()
{
    std::lock_guard<std::mutex> lock(mutex_);
    written_.clear();
}

void HidTracker::opened()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++openHandles_;
}

void HidTracker::closed()
{
    std::lock_guard<std::mutex> lock(mutex_);
    --openHandles_;
    changed_.notify_all();
}

// One report per line; a line longer than a report continues in the next one.
void HidTracker::queueTextLocked(const QByteArray& text, Clock::time_point due)
{
    int offset = 0;
    do {
        queue_.push_back(Pending{due, makeReport(typeText, text.mid(offset, payloadSize)), false});
        offset += payloadSize;
    } while (offset < text.size());
}

void HidTracker::queueReplyLocked(const Reply& reply, Clock::time_point now)
{
    using std::chrono::milliseconds;
    // Called with mutex_ held. The reply is due after the device latency but never before earlier
    // output, so a reply queued behind a long delay waits for it.
    auto due = std::max(now + milliseconds(device_.latencyMs()), lastDue_);
    if (reply.endSession)
        streaming_ = false;
    // Sensor mode 0 stops the stream. A positive mode starts it only if it is off and the device
    // has layouts, with the first block due with the reply. A negative mode leaves the stream as
    // it is.
    if (reply.sensorMode == 0) {
        streaming_ = false;
    } else if (reply.sensorMode > 0 && !streaming_ && device_.hasSensorLayouts()) {
        streaming_ = true;
        nextSensor_ = due;
    }
    QList<QByteArray> lines = reply.lines;
    const std::optional<Fault> fault = reply.fault;
    if (fault == Fault::DropAnswer)
        lines.clear();
    else if (fault == Fault::DelayAnswer)
        due += milliseconds(device_.faultDelayMs());
    else if (fault == Fault::Garbage)
        lines = {garbageText};
    else if (fault == Fault::OtherCommandLine)
        lines = {reply.otherLine};
    else if (fault == Fault::RowsOnly && !lines.isEmpty())
        lines.removeLast();
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        // CloseLink sends only the first half of the last line, followed by a failHere marker that
        // makes read() unplug the tracker and return -1.
        if (fault == Fault::CloseLink && i == lines.size() - 1) {
            queueTextLocked(line.left(line.size() / 2), due);
            break;
        }
        if (fault == Fault::SplitLine) {
            // SplitLine sends each line in two parts, splitGapMs apart, with the first part taking
            // the odd byte: a 5-byte line goes out as 3 bytes, then 2.
            const int half = (line.size() + 1) / 2;
            queueTextLocked(line.left(half), due);
            due += milliseconds(device_.splitGapMs());
            queueTextLocked(line.mid(half), due);
            continue;
        }
        queueTextLocked(line, due);
    }
    if (fault == Fault::CloseLink)
        queue_.push_back(Pending{due, Report{}, true});
    lastDue_ = due;
    changed_.notify_all();
}

void HidTracker::paceWrite()
{
    Clock::time_point slot;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!paced_)
            return;
        // Each write takes a slot at least 1 ms after the previous one, so paced writes are spaced
        // 1 ms apart. The sleep happens outside the lock, so reads go on meanwhile.
        slot = std::max(Clock::now(), nextOutSlot_) + std::chrono::milliseconds(1);
        nextOutSlot_ = slot;
    }
    std::this_thread::sleep_until(slot);
}

int HidTracker::write(const unsigned char* data, size_t length)
{
    // Null or empty data and an unplugged tracker fail with -1. Every other report, even one
    // refused below, is first added to the written log.
    if (!data || length == 0)
        return -1;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!plugged_)
            return -1;
        if (written_.size() >= maxWrittenReports)
            written_.removeFirst(); // long firmware uploads keep only the latest reports
        written_.append(QByteArray(reinterpret_cast<const char*>(data), int(length)));
    }
    paceWrite();
    // The device takes exactly one 64-byte report; anything else reaches it but is refused.
    if (length != reportSize) {
        device_.noteRefusedFrame(Transport::Hid, QStringLiteral("report of %1 bytes").arg(length));
        return int(length);
    }
    Report report{};
    std::memcpy(report.data(), data, reportSize);
    const unsigned char type = report[0];
    if (type == typeText) {
        const auto* text = reinterpret_cast<const char*>(report.data() + 1);
        // The command runs up to the first zero in the 63-byte payload. It must be non-empty and
        // followed only by zeros; otherwise the report is counted as refused and nothing is
        // answered.
        const int size = int(qstrnlen(text, payloadSize));
        const bool zeroAfter =
            std::all_of(report.begin() + 1 + size, report.end(), [](unsigned char b) { return b == 0; });
        if (size == 0 || !zeroAfter) {
            device_.noteRefusedFrame(Transport::Hid, size == 0 ? QStringLiteral("empty command report")
                                                               : QStringLiteral("bytes after the command's end"));
            return int(length);
        }
        const QString command = QString::fromUtf8(text, size);
        // handle() runs without mutex_ held, and the tracker may be unplugged meanwhile, so the
        // reply is queued only if it is still plugged.
        const Reply reply = device_.handle(command, Transport::Hid);
        std::lock_guard<std::mutex> lock(mutex_);
        if (plugged_)
            queueReplyLocked(reply, Clock::now());
    }
#ifdef VELMORA_TRACKERSIM_HAS_BOOTLOADER
    else if (type == typeBootA || type == typeBootB) {
        std::vector<Report> answers;
        {
            std::lock_guard<std::mutex> boot(bootMutex_);
            answers = bootLoader_.handleReport(report.data(), reportSize);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        const auto now = Clock::now();
        for (const Report& a : answers) {
            lastDue_ = std::max(lastDue_, now);
            queue_.push_back(Pending{lastDue_, a, false});
        }
        changed_.notify_all();
    }
#else
    else if (type == typeBootA || type == typeBootB) {
    }
#endif
    else {
        device_.noteRefusedFrame(Transport::Hid, QStringLiteral("report of type %1").arg(type));
    }
    return int(length);
}

// A negative timeout blocks, waking at least hourly to recheck, and zero polls once. A positive
// timeout returns 0 when nothing became due in time. An unplugged tracker, or reaching a failHere
// marker, gives -1.
int HidTracker::read(unsigned char* data, size_t length, int milliseconds)
{
    using namespace std::chrono;
    std::unique_lock<std::mutex> lock(mutex_);
    // While reads are held, each caller counts itself in heldReads_, wakes anyone watching that
    // count, and waits until the hold is released or the tracker is unplugged.
    if (holdReads_) {
        ++heldReads_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !holdReads_ || !plugged_; });
        --heldReads_;
    }
    const bool blocking = milliseconds < 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(0, milliseconds));
    for (;;) {
        if (!plugged_)
            return -1;
        const auto now = Clock::now();
        if (streaming_ && now >= nextSensor_) {
            // The device is asked for blocks without mutex_ held, so streaming_ is checked again
            // after relocking in case the stream stopped meanwhile.
            lock.unlock();
            const QList<QByteArray> blocks = device_.nextSensorBlocks();
            const int interval = device_.sensorIntervalMs();
            lock.lock();
            if (streaming_) {
                lastDue_ = std::max(lastDue_, now);
                for (const QByteArray& block : blocks)
                    queue_.push_back(Pending{lastDue_, makeReport(typeSensor, block), false});
                // A late read does not produce a burst of missed blocks. With a 1000 ms interval,
                // the next block due at 10.0 s and a read at 13.5 s, the following block is due at
                // 13.5 s rather than 11.0 s.
                nextSensor_ = std::max(nextSensor_ + std::chrono::milliseconds(interval), now);
            }
            continue;
        }
        auto wake = blocking ? now + hours(1) : deadline;
        if (!queue_.empty()) {
            const auto ready = paced_ ? std::max(queue_.front().due, nextInSlot_) : queue_.front().due;
            if (ready <= now) {
                const Pending p = queue_.front();
                queue_.pop_front();
                if (p.failHere) {
                    plugged_ = false;
                    streaming_ = false;
                    queue_.clear();
                    changed_.notify_all();
                    return -1;
                }
                if (paced_)
                    nextInSlot_ = now + std::chrono::milliseconds(1);
                // A buffer shorter than a report receives only its first length bytes, and the
                // rest of that report is lost.
                const size_t n = std::min(length, reportSize);
                std::memcpy(data, p.report.data(), n);
                return int(n);
            }
            // The wait ends at the earliest of the deadline, the front report's ready time and the
            // next sensor block. changed_ wakes it sooner when something is queued or the tracker
            // is unplugged.
            wake = std::min(wake, ready);
        }
        if (streaming_)
            wake = std::min(wake, nextSensor_);
        if (!blocking && now >= deadline)
            return 0;
        changed_.wait_until(lock, wake);
    }
}

void HidTracker::holdReads(bool hold)
{
    std::lock_guard<std::mutex> lock(mutex_);
    holdReads_ = hold;
    changed_.notify_all();
}

int HidTracker::heldReads() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return heldReads_;
}

// --- SimHidApi ---

SimHidApi::SimHidApi() = default;
SimHidApi::~SimHidApi() = default;

// Trackers are held by unique_ptr, so handles pointing at them stay valid as the list grows. The
// record joins order_, which fixes the enumeration order.
HidTracker& SimHidApi::addTracker(TrackerDevice& device, const std::wstring& serialNumber)
{
    std::lock_guard<std::mutex> lock(mutex_);
    trackers_.push_back(std::make_unique<HidTracker>(device, serialNumber));
    order_.push_back(trackers_.back()->record());
    return *trackers_.back();
}

void SimHidApi::addForeignDevice(const velmora::HidDeviceRecord& record)
{
    std::lock_guard<std::mutex> lock(mutex_);
    foreign_.push_back(record);
    order_.push_back(record);
}

HidTracker* SimHidApi::tracker(const std::wstring& serialNumber)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& t : trackers_) {
        if (t->serialNumber() == serialNumber)
            return t.get();
    }
    return nullptr;
}

int SimHidApi::openCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return openCount_;
}

// Zero vendor or product ids match anything. A record with the tracker's ids and a tracker's
// serial number is listed only while that tracker is plugged, and this applies to foreign records
// too.
std::vector<velmora::HidDeviceRecord> SimHidApi::enumerate(unsigned short vendorId, unsigned short productId)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<velmora::HidDeviceRecord> list;
    for (const velmora::HidDeviceRecord& r : order_) {
        if ((vendorId && r.vendorId != vendorId) || (productId && r.productId != productId))
            continue;
        bool present = true;
        for (auto& t : trackers_) {
            if (r.vendorId == HidTracker::vendorId && r.productId == HidTracker::productId && r.hasSerialNumber &&
                r.serialNumber == t->serialNumber())
                present = t->isPlugged();
        }
        if (present)
            list.push_back(r);
    }
    return list;
}

// Ids other than the tracker's end the search at once, and a null serial number opens the first
// plugged tracker. openCount_ counts every successful open and is not lowered by close().
velmora::HidDevice* SimHidApi::open(unsigned short vendorId, unsigned short productId, const wchar_t* serialNumber)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& t : trackers_) {
        if (vendorId != HidTracker::vendorId || productId != HidTracker::productId)
            break;
        if (serialNumber && t->serialNumber() != serialNumber)
            continue;
        if (!t->isPlugged())
            continue;
        t->opened();
        ++openCount_;
        return new SimHandle(t.get());
    }
    return nullptr;
}

int SimHidApi::write(velmora::HidDevice* device, const unsigned char* data, size_t length)
{
    auto* handle = dynamic_cast<SimHandle*>(device);
    return handle ? handle->tracker->write(data, length) : -1;
}

int SimHidApi::readTimeout(velmora::HidDevice* device, unsigned char* data, size_t length, int milliseconds)
{
    auto* handle = dynamic_cast<SimHandle*>(device);
    return handle ? handle->tracker->read(data, length, milliseconds) : -1;
}

void SimHidApi::close(velmora::HidDevice* device)
{
    auto* handle = dynamic_cast<SimHandle*>(device);
    if (!handle)
        return;
    handle->tracker->closed();
    delete handle;
}

} // namespace trackersim
