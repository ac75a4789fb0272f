#pragma once
// The tracker's boot loader as the simulated HID device presents it: it takes the control (type 7) and
// firmware data (type 8) reports the host writes, rebuilds the firmware image from the checked segments
// and answers with the reports the host reads back. Faults can be switched on to exercise the host's
// retries and error paths.
//
// Thread rules: every member locks one mutex, so handleReport() may run in the host's writing thread
// while a test reads image() or changes a fault in another.

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace trackersim {

class BootLoader {
public:
    using Report = std::array<unsigned char, 64>;

    // Largest segment the loader takes, in bytes; a segment header carries its first 51 bytes and every
    // continuation report the next 60.
    static constexpr int MaxSegmentBytes = 471;
    static constexpr int HeaderDataBytes = 51;
    static constexpr int ContinuationDataBytes = 60;

    // Loader state codes sent in a kind-2 control reply.
    enum LoaderState : unsigned char {
        WrongPacketType = 1,
        WrongStatus = 2,
        WrongStep = 3,
        SegmentSizeExceed = 4,
        OffsetExceed = 5,
    };

    // What happens to the acknowledgement of a segment (see setAckFault).
    enum class AckFault {
        None,
        BadStatus,   // status 2 instead of 6; the segment is dropped
        WrongOffset, // status 6 but the offset of the following segment; the segment is kept
        Silence,     // no acknowledgement at all; the segment is kept, as when the reply got lost
    };

    BootLoader();

    // One report written by the host (byte 0 = report type, normally 64 bytes); returns the reports to
    // queue for the host, in order. Reports of other types than 7 and 8 are ignored.
    std::vector<Report> handleReport(const unsigned char* report, size_t length);

    // Forgets the received image, the counters and the transfer state; faults and identity stay.
    void reset();

    // --- identity sent in the information reply ---
    void setIdentity(const std::array<unsigned char, 12>& serial, int versionMajor, int versionMinor,
                     const std::string& buildDate);

    // --- fault injection (a count < 0 means "always", 0 switches the fault off) ---
    // Firmware status of the information reply (1 = ready, the default).
    void setInfoStatus(unsigned char status);
    // Answer the start request with a loader-state reply carrying this code instead of the information
    // reply; 0 (the default) answers normally.
    void setStartLoaderState(unsigned char code);
    // Spoils the acknowledgements of the next `count` segments.
    void setAckFault(AckFault fault, int count);
    // Swallows the next `count` replies of any kind (start, segment, finish).
    void setSilence(int count);
    // Status of the finish reply; -1 (the default) answers 0x15 when the whole image arrived intact and
    // 0x16 otherwise.
    void setFinishStatus(int status);
    // Puts `perReply` reports of `reportType` (5 = debug text, zero-terminated) with this text before
    // every reply.
    void setInterleavedReports(int perReply, const std::string& text, unsigned char reportType = 5);

    // --- what arrived ---
    std::vector<unsigned char> image() const; // bytes of all accepted segments, in order
    bool started() const;                     // a start request came
    bool finished() const;                    // a finish request came after the start
    int firmwareType() const;                 // byte 2 of the last start request, -1 before any
    std::string identifier() const;           // the 11-digit identifier of the last start request
    int controlReports() const;               // type-7 reports received
    int dataReports() const;                  // type-8 reports received
    int segmentsAccepted() const;             // segments whose length and CRC matched
    std::vector<std::string> errors() const;  // why reports were refused, for test diagnostics

    // CRC-16/CCITT-FALSE over a segment's bytes (poly 0x1021, init 0xFFFF, no reflection, no final XOR).
    static uint16_t crc16(const unsigned char* data, size_t length);

private:
    std::vector<Report> controlLocked(const unsigned char* report, size_t length);
    std::vector<Report> dataLocked(const unsigned char* report, size_t length);
    std::vector<Report> completeSegmentLocked();
    std::vector<Report> replyLocked(const Report& reply);
    Report loaderStateReport(unsigned char code) const;
    static bool consume(int& counter);

    mutable std::mutex mutex;

    // identity
    std::array<unsigned char, 12> serial;
    int versionMajor = 2;
    int versionMinor = 7;
    std::string buildDate = "Dec 12 2026";

    // faults
    unsigned char infoStatus = 1;
    unsigned char startLoaderState = 0;
    AckFault ackFault = AckFault::None;
    int ackFaultCount = 0;
    int silenceCount = 0;
    int finishStatus = -1;
    int interleavedPerReply = 0;
    std::string interleavedText;
    unsigned char interleavedType = 5;

    // transfer state
    bool bStarted = false;
    bool bFinished = false;
    bool bDamaged = false; // a segment was refused and never made good
    int iFirmwareType = -1;
    std::string strIdentifier;
    std::vector<unsigned char> received;
    // the segment being assembled from its header and continuations
    bool segmentOpen = false;
    uint32_t segmentOffset = 0;
    int segmentLength = 0;
    uint16_t segmentCrc = 0;
    std::vector<unsigned char> segmentData;
    int iControlReports = 0;
    int iDataReports = 0;
    int iSegmentsAccepted = 0;
    std::vector<std::string> errorLog;
};

} // namespace trackersim
