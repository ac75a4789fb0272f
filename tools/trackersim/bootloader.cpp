/*
 * Plays the device side of a firmware transfer over fixed-size reports. handleReport sends type 7
 * reports to controlLocked, which handles start and finish requests. Type 8 reports go to
 * dataLocked, which assembles segments from a header and continuations; a complete segment goes to
 * completeSegmentLocked for its CRC check and acknowledgement. Every reply passes through
 * replyLocked, which can withhold it or put text reports before it. One mutex guards all state,
 * and setters inject identity and faults while getters report the image and counters.
 */
#include "bootloader.h"

#include <algorithm>

namespace trackersim {

namespace {

// Byte 0 of a report picks the handler; any other type gets no reply.
constexpr unsigned char ControlReport = 7;
constexpr unsigned char DataReport = 8;

// Byte 1 of a control report holds the kind, and replies reuse these values.
constexpr unsigned char KindInfo = 1;
constexpr unsigned char KindLoaderState = 2;
constexpr unsigned char KindFinish = 3;
constexpr unsigned char KindStart = 4;
constexpr unsigned char KindAck = 5;

// A finish request must carry this code in byte 2. The finish reply holds 0x15 for a complete
// image and 0x16 otherwise.
constexpr unsigned char FinishRequestCode = 0x12;
constexpr unsigned char FinishAccepted = 0x15;
constexpr unsigned char FinishIncomplete = 0x16;
constexpr unsigned char AckAccepted = 6;
constexpr unsigned char AckRefused = 2;
constexpr unsigned char AckCrcError = 7;

// The host reads 63 bytes of every report, so texts must end before byte 63.
constexpr size_t HostReadBytes = 63;

// Little-endian, so bytes 01 02 03 04 read as 0x04030201.
uint32_t le32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

void putLe32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

void putLe16(unsigned char* p, int v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

// A zeroed report with type, kind and code in bytes 0 to 2; callers fill byte 3 onward.
BootLoader::Report controlReply(unsigned char kind, unsigned char code)
{
    BootLoader::Report r{};
    r[0] = ControlReport;
    r[1] = kind;
    r[2] = code;
    return r;
}

} // namespace

BootLoader::BootLoader() : serial{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x01, 0x23, 0x45, 0x67} {}

// CRC-16 with polynomial 0x1021, initial value 0xFFFF, MSB first and no final XOR, the CCITT-FALSE
// form whose check value for "123456789" is 0x29B1.
uint16_t BootLoader::crc16(const unsigned char* data, size_t length)
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < length; ++i) {
        crc ^= uint16_t(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

// Shared counting rule of the fault settings: 0 is off, a positive count fires that many times,
// and a negative count fires on every call without counting down.
bool BootLoader::consume(int& counter)
{
    if (counter == 0)
        return false;
    if (counter > 0)
        --counter;
    return true;
}

// The lock is held for the whole report, so the *Locked helpers run with the mutex already taken.
// Null input or fewer than two bytes gets no reply.
std::vector<BootLoader::Report> BootLoader::handleReport(const unsigned char* report, size_t length)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!report || length < 2)
        return {};
    if (report[0] == ControlReport)
        return controlLocked(report, length);
    if (report[0] == DataReport)
        return dataLocked(report, length);
    return {};
}

std::vector<BootLoader::Report> BootLoader::controlLocked(const unsigned char* report, size_t length)
{
    ++iControlReports;
    // A short report reads as zero-filled, as the device's fixed-size buffer would.
    Report in{};
    std::copy_n(report, std::min(length, in.size()), in.begin());

    switch (in[1]) {
    // A start resets the transfer even mid-way, dropping the image collected so far.
    case KindStart: {
        bStarted = true;
        bFinished = false;
        bDamaged = false;
        segmentOpen = false;
        received.clear();
        iFirmwareType = in[2];
        // Bytes 7 to 17 are always taken as 11 characters, zeros included.
        strIdentifier.assign(reinterpret_cast<const char*>(&in[7]), 11);
        // With a start loader state set, the start still counts as begun but is answered with that
        // loader-state code instead of the info reply.
        if (startLoaderState)
            return replyLocked(loaderStateReport(startLoaderState));
        // Info layout: status in byte 2, serial in 3..14, major in 15..16, minor in 17..18 and the
        // date from 19.
        Report r = controlReply(KindInfo, infoStatus);
        std::copy(serial.begin(), serial.end(), r.begin() + 3);
        putLe16(&r[15], versionMajor);
        putLe16(&r[17], versionMinor);
        // 63 - 19 - 1 = 43 date bytes at most, so byte 62 stays zero and ends the text within what
        // the host reads.
        const size_t dateBytes = std::min(buildDate.size(), HostReadBytes - 19 - 1);
        std::copy_n(buildDate.begin(), dateBytes, r.begin() + 19);
        return replyLocked(r);
    }
    case KindFinish: {
        if (!bStarted || bFinished) {
            errorLog.push_back("finish request outside a transfer");
            return replyLocked(loaderStateReport(WrongStep));
        }
        if (in[2] != FinishRequestCode) {
            errorLog.push_back("finish request with code " + std::to_string(in[2]));
            return replyLocked(loaderStateReport(WrongStatus));
        }
        bFinished = true;
        // Complete means the last segment passed and none is half assembled.
        const bool intact = !bDamaged && !segmentOpen;
        if (!intact)
            errorLog.push_back("finish request before the image was complete");
        // A forced finish status of 0 or more is sent regardless, though an incomplete image is
        // still logged.
        const int status = finishStatus >= 0 ? finishStatus : (intact ? FinishAccepted : FinishIncomplete);
        return replyLocked(controlReply(KindFinish, static_cast<unsigned char>(status)));
    }
    default:
        errorLog.push_back("control report of unknown kind " + std::to_string(in[1]));
        return replyLocked(loaderStateReport(WrongPacketType));
    }
}

std::vector<BootLoader::Report> BootLoader::dataLocked(const unsigned char* report, size_t length)
{
    ++iDataReports;
    Report in{};
    std::copy_n(report, std::min(length, in.size()), in.begin());

    if (!bStarted || bFinished) {
        errorLog.push_back("data report outside a transfer");
        return replyLocked(loaderStateReport(WrongStep));
    }
    // Header layout: offset in bytes 2..5, length in 6..7, CRC in 8..9 and data from byte 10.
    if (in[1] == 0) {
        // A new header drops any segment still being assembled: the host gave it up.
        segmentOpen = false;
        const uint32_t offset = le32(&in[2]);
        const int segLength = le16(&in[6]);
        // A bad length marks the transfer damaged, so a finish reports incomplete until a later
        // segment is accepted.
        if (segLength == 0 || segLength > MaxSegmentBytes) {
            errorLog.push_back("segment length " + std::to_string(segLength));
            bDamaged = true;
            return replyLocked(loaderStateReport(SegmentSizeExceed));
        }
        // Example with 512 bytes received: offset 512 appends, 100 resends, and 600 is refused as
        // a gap.
        if (offset > received.size()) {
            errorLog.push_back("segment offset " + std::to_string(offset) + " past " +
                               std::to_string(received.size()) + " received bytes");
            bDamaged = true;
            return replyLocked(loaderStateReport(OffsetExceed));
        }
        segmentOpen = true;
        segmentOffset = offset;
        segmentLength = segLength;
        segmentCrc = le16(&in[8]);
        segmentData.assign(in.begin() + 10, in.begin() + 10 + std::min(segLength, int(HeaderDataBytes)));
    } else if (in[1] == 1) {
        if (!segmentOpen) {
            errorLog.push_back("continuation without a segment header");
            return replyLocked(loaderStateReport(WrongStep));
        }
        // Only the bytes still missing are taken, so padding after the segment's end in the last
        // continuation is ignored.
        const int take = std::min(segmentLength - int(segmentData.size()), int(ContinuationDataBytes));
        segmentData.insert(segmentData.end(), in.begin() + 2, in.begin() + 2 + take);
    } else {
        errorLog.push_back("data report of unknown kind " + std::to_string(in[1]));
        return replyLocked(loaderStateReport(WrongPacketType));
    }
    // No reply is sent until the declared length is reached.
    if (int(segmentData.size()) < segmentLength)
        return {};
    return completeSegmentLocked();
}

std::vector<BootLoader::Report> BootLoader::completeSegmentLocked()
{
    // The segment closes before its CRC check, so after a CRC error the host must resend from a
    // header.
    segmentOpen = false;
    Report ack = controlReply(KindAck, AckAccepted);
    putLe32(&ack[3], segmentOffset);

    // On a mismatch, received is left as it was and the acknowledgement carries code 7 with the
    // segment's offset.
    if (crc16(segmentData.data(), segmentData.size()) != segmentCrc) {
        errorLog.push_back("CRC mismatch in the segment at " + std::to_string(segmentOffset));
        bDamaged = true;
        ack[2] = AckCrcError;
        return replyLocked(ack);
    }

    // Offsets up to the received size are taken: a segment sent again after a lost acknowledgement
    // replaces what followed it.
    received.resize(segmentOffset);
    received.insert(received.end(), segmentData.begin(), segmentData.end());
    // An accepted segment clears earlier damage, so a finish after a good resend reports the image
    // complete.
    bDamaged = false;
    ++iSegmentsAccepted;

    // BadStatus undoes the acceptance and answers code 2. WrongOffset reports the segment's end
    // instead of its start. Silence returns before replyLocked, so it also skips the silence
    // counter and interleaved reports while the segment stays accepted.
    if (ackFault != AckFault::None && consume(ackFaultCount)) {
        switch (ackFault) {
        case AckFault::BadStatus:
            received.resize(segmentOffset);
            bDamaged = true;
            --iSegmentsAccepted;
            ack[2] = AckRefused;
            break;
        case AckFault::WrongOffset:
            putLe32(&ack[3], segmentOffset + uint32_t(segmentLength));
            break;
        case AckFault::Silence:
            return {};
        case AckFault::None:
            break;
        }
    }
    return replyLocked(ack);
}

std::vector<BootLoader::Report> BootLoader::replyLocked(const Report& reply)
{
    // Checked first, so a withheld reply also withholds its interleaved reports.
    if (consume(silenceCount))
        return {};
    std::vector<Report> out;
    // Each interleaved report carries the text from byte 1, cut to 61 bytes so byte 62 stays zero.
    for (int i = 0; i < interleavedPerReply; ++i) {
        Report r{};
        r[0] = interleavedType;
        const size_t textBytes = std::min(interleavedText.size(), HostReadBytes - 1 - 1);
        std::copy_n(interleavedText.begin(), textBytes, r.begin() + 1);
        out.push_back(r);
    }
    out.push_back(reply);
    return out;
}

BootLoader::Report BootLoader::loaderStateReport(unsigned char code) const
{
    return controlReply(KindLoaderState, code);
}

// Clears the transfer, counters and errors but keeps the identity, info status and every fault
// setting.
void BootLoader::reset()
{
    std::lock_guard<std::mutex> lock(mutex);
    bStarted = false;
    bFinished = false;
    bDamaged = false;
    iFirmwareType = -1;
    strIdentifier.clear();
    received.clear();
    segmentOpen = false;
    segmentData.clear();
    iControlReports = 0;
    iDataReports = 0;
    iSegmentsAccepted = 0;
    errorLog.clear();
}

void BootLoader::setIdentity(const std::array<unsigned char, 12>& serialNumber, int major, int minor,
                             const std::string& date)
{
    std::lock_guard<std::mutex> lock(mutex);
    serial = serialNumber;
    versionMajor = major;
    versionMinor = minor;
    buildDate = date;
}

void BootLoader::setInfoStatus(unsigned char status)
{
    std::lock_guard<std::mutex> lock(mutex);
    infoStatus = status;
}

void BootLoader::setStartLoaderState(unsigned char code)
{
    std::lock_guard<std::mutex> lock(mutex);
    startLoaderState = code;
}

// The count follows the consume rule, so a negative count applies to every segment.
void BootLoader::setAckFault(AckFault fault, int count)
{
    std::lock_guard<std::mutex> lock(mutex);
    ackFault = fault;
    ackFaultCount = count;
}

void BootLoader::setSilence(int count)
{
    std::lock_guard<std::mutex> lock(mutex);
    silenceCount = count;
}

// A negative status returns to the status computed from the image.
void BootLoader::setFinishStatus(int status)
{
    std::lock_guard<std::mutex> lock(mutex);
    finishStatus = status;
}

void BootLoader::setInterleavedReports(int perReply, const std::string& text, unsigned char reportType)
{
    std::lock_guard<std::mutex> lock(mutex);
    // A negative count is stored as 0.
    interleavedPerReply = std::max(perReply, 0);
    interleavedText = text;
    interleavedType = reportType;
}

std::vector<unsigned char> BootLoader::image() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return received;
}

bool BootLoader::started() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return bStarted;
}

bool BootLoader::finished() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return bFinished;
}

int BootLoader::firmwareType() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return iFirmwareType;
}

std::string BootLoader::identifier() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return strIdentifier;
}

int BootLoader::controlReports() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return iControlReports;
}

int BootLoader::dataReports() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return iDataReports;
}

int BootLoader::segmentsAccepted() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return iSegmentsAccepted;
}

std::vector<std::string> BootLoader::errors() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return errorLog;
}

} // namespace trackersim
