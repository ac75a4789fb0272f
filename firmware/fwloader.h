#pragma once
// The boot-loader protocol that replaces the tracker's firmware: a start request answered by the
// information reply, the image in CRC-checked segments of at most 471 bytes, each acknowledged, and a
// finish request. The raw report I/O, progress, delay and log are left to a subclass (t_hid_fw_loader
// binds them to the HID device), so this class has no device and no widget of its own.
//
// Everything runs synchronously in the caller's thread.

#include <QString>

#include <cstddef>
#include <cstdint>

// CRC-16/CCITT-FALSE (poly 0x1021, init 0xFFFF, MSB first, no reflection, no final XOR) of a segment.
uint16_t fw_crc16(const unsigned char* data, size_t length);

class t_abstract_fw_loader
{
public:
    virtual ~t_abstract_fw_loader() = default;

    // Raw report I/O: bytes read (0 on time-out, negative on failure); bytes written (negative on failure).
    virtual int read(unsigned char* buffer, int length, int timeout_ms) = 0;
    virtual int write(const unsigned char* buffer, int length, int timeout) = 0;
    virtual void progress(int maximum, int value) = 0;
    // The whole upload: 0 on success, non-zero on failure.
    virtual int upload(const unsigned char* image, unsigned int size) = 0;
    virtual void delay(int ms) = 0;
    // printf-style; the formatted text becomes last_message.
    virtual void log(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;

    QString get_last_message() const { return last_message; }

    int write_timeout = 1000; // ms, passed to every write()

protected:
    QString last_message;
};

class t_fw_loader : public t_abstract_fw_loader
{
public:
    static constexpr unsigned char ControlReport = 7;
    static constexpr unsigned char DataReport = 8;
    static constexpr unsigned char DebugReport = 5;

    static constexpr int ReportBytes = 64;      // written per report, type byte included
    static constexpr int ReadBytes = 63;        // asked for per read
    static constexpr int MaxSegmentBytes = 471; // 51 in the header report + 7 continuations of 60
    static constexpr int HeaderDataBytes = 51;
    static constexpr int ContinuationDataBytes = 60;
    static constexpr int SegmentAttempts = 10;
    static constexpr int ReplyTimeoutMs = 1250;
    static constexpr int FinishTimeoutMs = 40000;
    static constexpr int PollMs = 50;
    static constexpr int TransferStartDelayMs = 100;
    // The firmware type is byte 4 of the image, so shorter images are refused before anything is sent.
    static constexpr unsigned int MinImageBytes = 5;
    // The largest image the trackers' flash holds (bytes); the firmware page refuses larger files.
    static constexpr unsigned int MaxImageBytes = 2u * 1024 * 1024;
    // Finish reply status of an accepted image; transfer() returns 0x14 when the finish reply is missing.
    static constexpr int FinishAccepted = 0x15;
    static constexpr int FinishMissing = 0x14;

    // The 11-digit identifier sent in the start request.
    static QByteArray start_identifier();

    int upload(const unsigned char* image, unsigned int size) override;

    // One report: the type byte followed by `length` (at most 64) payload bytes; returns write()'s result.
    int send_packet(unsigned char report_type, const unsigned char* payload, int length, int timeout);
    // Polls read() in 50 ms waits, at most timeout_ms / 50 + 1 times, for a report of report_type;
    // returns its byte count, or -1 when none came or the device failed. Debug reports met on the way are
    // logged, other reports skipped. `buffer` holds at least `length` bytes.
    int receive_packet(unsigned char report_type, unsigned char* buffer, int length, int timeout_ms);
    // Sends the segment that starts at offset and returns its length (at most 471 bytes).
    int send_segment(const unsigned char* image, unsigned int offset, unsigned int size);
    // The segment loop and the finish exchange: the finish status, 0x14 without a finish reply, or -1
    // when a segment failed ten times.
    int transfer(const unsigned char* image, unsigned int size);
    void log_loader_state(const unsigned char* reply);
};
