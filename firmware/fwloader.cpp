/*
 * Drives the tracker boot loader's firmware replacement over raw reports that a subclass reads and
 * writes. upload() sends a start request carrying the image's type byte and a fixed identifier,
 * checks the information reply, then hands the image to transfer(). transfer() sends the image
 * segment by segment through send_segment(), waits for each segment's acknowledgement before
 * moving the offset on, and ends with a finish exchange. Every reply is collected by
 * receive_packet() into a caller's 64-byte buffer whose byte 0 is the report type, byte 1 the kind
 * and byte 2 a status.
 */
#include "firmware/fwloader.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned char KindInfo = 1;
constexpr unsigned char KindLoaderState = 2;
constexpr unsigned char KindFinish = 3;
constexpr unsigned char KindStart = 4;
constexpr unsigned char KindAck = 5;
constexpr unsigned char SegmentHeader = 0;
constexpr unsigned char SegmentContinuation = 1;
constexpr unsigned char FirmwareReady = 1;
constexpr unsigned char AckAccepted = 6;
constexpr unsigned char FinishRequestCode = 0x12;

// Positions in the information reply (report bytes).
constexpr int InfoSerialAt = 3;
constexpr int InfoSerialBytes = 12;
constexpr int InfoMajorAt = 15;
constexpr int InfoMinorAt = 17;
constexpr int InfoDateAt = 19;

// Little-endian: 0x01020304 is stored as 04 03 02 01.
void put_le32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

void put_le16(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

uint32_t le32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int le16(const unsigned char* p) { return p[0] | p[1] << 8; }

// A zero-terminated text from a report, bounded by the bytes actually there.
QByteArray report_text(const unsigned char* from, int available)
{
    if (available <= 0)
        return QByteArray();
    // The text ends at the first zero byte, or after `available` bytes when there is none, so a
    // report without a terminator is never read past its end.
    const auto* end = static_cast<const unsigned char*>(std::memchr(from, 0, size_t(available)));
    return QByteArray(reinterpret_cast<const char*>(from), end ? int(end - from) : available);
}

} // namespace

uint16_t fw_crc16(const unsigned char* data, size_t length)
{
    // Each byte is XORed into the high byte and then shifted out one bit at a time, with the
    // polynomial XORed in whenever the top bit falls off.
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < length; ++i) {
        crc ^= uint16_t(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

QByteArray t_fw_loader::start_identifier()
{
    // The boot loader does not interpret it; a fixed value, built here so it always has 11 digits.
    return QByteArray::number(qulonglong(0)).rightJustified(11, '0');
}

int t_fw_loader::send_packet(unsigned char report_type, const unsigned char* payload, int length, int timeout)
{
    // The clamp to 0..64 keeps the copy inside the 65-byte report; only 1 + length bytes are
    // written.
    length = std::clamp(length, 0, ReportBytes);
    unsigned char report[1 + ReportBytes] = {};
    report[0] = report_type;
    if (payload)
        std::memcpy(report + 1, payload, size_t(length));
    return write(report, 1 + length, timeout);
}

int t_fw_loader::receive_packet(unsigned char report_type, unsigned char* buffer, int length, int timeout_ms)
{
    // With the 1250 ms reply time-out this gives 26 polls, and with the 40000 ms finish wait it
    // gives 801.
    const int polls = timeout_ms / PollMs + 1;
    for (int i = 0; i < polls; ++i) {
        const int count = read(buffer, length, PollMs);
        if (count < 0)
            return -1; // a failed device will not answer
        if (count == 0)
            continue;
        if (count < length)
            std::memset(buffer + count, 0, size_t(length - count)); // no stale bytes behind a short report
        if (buffer[0] == report_type)
            return count;
        if (buffer[0] == DebugReport)
            log("DBG: %s\n", report_text(buffer + 1, count - 1).constData());
    }
    return -1;
}

int t_fw_loader::send_segment(const unsigned char* image, unsigned int offset, unsigned int size)
{
    if (offset >= size)
        return 0;
    // Example: a 1000-byte image gives segments of 471, 471 and 58 bytes. The last one puts 51
    // bytes in the header report and 7 in a single continuation.
    const int length = int(std::min(size - offset, unsigned(MaxSegmentBytes)));
    const unsigned char* data = image + offset;

    // Payload index = report byte - 1; bytes past the segment's end stay zero.
    unsigned char payload[ReportBytes - 1] = {};
    payload[0] = SegmentHeader;
    // The header payload holds the kind, the offset (4 bytes), the length (2 bytes) and the CRC of
    // the whole segment (2 bytes), then up to 51 data bytes at indexes 9..59.
    put_le32(payload + 1, offset);
    put_le16(payload + 5, uint32_t(length));
    put_le16(payload + 7, fw_crc16(data, size_t(length)));
    std::memcpy(payload + 9, data, size_t(std::min(length, HeaderDataBytes)));
    if (send_packet(DataReport, payload, ReportBytes - 1, write_timeout) < 0)
        return length; // the missing acknowledgement makes this a failed attempt

    // For a full segment, sent takes the values 51, 111 … 411, so seven continuations are sent. A
    // failed write stops the continuations, and the missing or wrong acknowledgement then causes a
    // retry.
    for (int sent = HeaderDataBytes; sent < length; sent += ContinuationDataBytes) {
        std::memset(payload, 0, sizeof payload);
        payload[0] = SegmentContinuation;
        std::memcpy(payload + 1, data + sent, size_t(std::min(length - sent, ContinuationDataBytes)));
        if (send_packet(DataReport, payload, ReportBytes - 1, write_timeout) < 0)
            break;
    }
    return length;
}

void t_fw_loader::log_loader_state(const unsigned char* reply)
{
    // In a loader-state reply, byte 2 is the state code; codes outside 1..5 are logged as plain
    // numbers.
    switch (reply[2]) {
    case 1:
        log("Loader state: WRONG_PACKET_TYPE\n");
        break;
    case 2:
        log("Loader state: WRONG_STATUS\n");
        break;
    case 3:
        log("Loader state: WRONG_STEP\n");
        break;
    case 4:
        log("Loader state: USB_LOADER_SEGMENT_SIZE_EXCEED\n");
        break;
    case 5:
        log("Loader state: USB_LOADER_OFFSET_EXCEED\n");
        break;
    default:
        log("Unkonwd loader state: %d\n", reply[2]);
        break;
    }
}

int t_fw_loader::transfer(const unsigned char* image, unsigned int size)
{
    log("Transferring firmware...\n");
    delay(TransferStartDelayMs);

    unsigned char reply[ReportBytes] = {};
    unsigned int offset = 0;
    while (offset < size) {
        // attempts counts tries of the current segment only. Each retry resends from the same
        // offset, and ten failures of one segment end the whole transfer with -1.
        int attempts = 0;
        for (;;) {
            const int length = send_segment(image, offset, size);
            const int count = receive_packet(ControlReport, reply, ReadBytes, ReplyTimeoutMs);
            if (count < 0) {
                log("Wrong packet type reply. Retry with offset %d (hid_type: %d, res:%d)\n", int(offset), reply[0],
                    count);
            } else if (reply[1] != KindAck) {
                log("Wrong reply. Retry with offset %d (%d)\n", int(offset), reply[1]);
            } else {
                // The acknowledged offset (bytes 3..6) drives the progress report even when it
                // does not match. The offset advances by the segment length only when the status
                // is accepted and the acknowledged offset equals the one sent.
                const uint32_t acked = le32(reply + 3);
                progress(int(size), int(acked));
                if (reply[2] == AckAccepted && acked == offset) {
                    offset += unsigned(length);
                    break;
                }
                log("Wrong reply status (%d) or offset (%d instead of %d)\n", reply[2], int(acked), int(offset));
            }
            if (++attempts >= SegmentAttempts) {
                log("FW_SEND failed due to RETRY_COUNT exceed\n");
                return -1;
            }
        }
    }

    log("FW_SEND OK. Finalizing...\n");
    unsigned char finish[ReportBytes - 1] = {};
    finish[0] = KindFinish;
    finish[1] = FinishRequestCode;
    // The result of the finish write is not checked; a failure shows up as the missing finish
    // reply.
    send_packet(ControlReport, finish, ReportBytes - 1, write_timeout);

    const int count = receive_packet(ControlReport, reply, ReadBytes, FinishTimeoutMs);
    if (count < 0) {
        log("Wring reply packet: %02X, %02X\n", unsigned(count), reply[0]);
        return FinishMissing;
    }
    if (reply[1] != KindFinish) {
        log("Wrong packet type: %02X, %02X\n", reply[1], reply[2]);
        return FinishMissing;
    }
    log("Transfer status: %02X\n", reply[2]);
    // The status byte is returned as it is; upload() treats only FinishAccepted as success.
    return reply[2];
}

int t_fw_loader::upload(const unsigned char* image, unsigned int size)
{
    // The image is checked before any report is sent, so a refused image leaves the device
    // untouched.
    if (!image || size < MinImageBytes) {
        log("FW image too short: %u bytes, no firmware type byte. Nothing sent.\n", image ? size : 0u);
        return 1;
    }
    // Sizes and offsets are later passed to progress() and the log as int, so larger values are
    // refused here.
    if (size > unsigned(INT32_MAX)) {
        log("FW image too large: %u bytes. Nothing sent.\n", size);
        return 1;
    }
    const unsigned char fw_type = image[4];

    log("Sending FW_DAA_TYPE_FIRMWARE packet. fw_type: %d\n", fw_type);
    unsigned char request[ReportBytes - 1] = {};
    request[0] = KindStart;
    request[1] = fw_type;
    const QByteArray id = start_identifier();
    std::memcpy(request + 6, id.constData(), 11); // report bytes 7..17; bytes 3..6 and 18 stay zero
    send_packet(ControlReport, request, ReportBytes - 1, write_timeout);

    log("Waiting reply...\n");
    unsigned char reply[ReportBytes] = {};
    const int count = receive_packet(ControlReport, reply, ReadBytes, ReplyTimeoutMs);
    if (count < 0) {
        log("GOT invalid reply. Size: %d, packet_type: %d", count, reply[0]);
        return 1;
    }
    log("GOT %d bytes reply, hid_type: %d, packet_type: %d\n", count, ControlReport, reply[1]);
    // A loader-state reply means the loader turned down the start request; its code is logged and
    // the upload ends with 1.
    if (reply[1] == KindLoaderState) {
        log_loader_state(reply);
        return 1;
    }
    if (reply[1] != KindInfo) {
        log("Got unknown reply: %d\n", reply[1]);
        return 1;
    }

    const int fw_status = reply[2];
    const QByteArray serial =
        QByteArray(reinterpret_cast<const char*>(reply + InfoSerialAt), InfoSerialBytes).toHex().toUpper();
    // The date is read up to the bytes received, capped at 63; when 19 or fewer bytes arrived, the
    // date comes out empty.
    const QByteArray date = report_text(reply + InfoDateAt, std::min(count, ReadBytes) - InfoDateAt);
    log("Got FW_INFO_REPLY: fw_status: %d; serial: %s; \n", fw_status, serial.constData());
    log("version:%d.%d; date: %s\n", le16(reply + InfoMajorAt), le16(reply + InfoMinorAt), date.constData());
    // Any status other than FirmwareReady ends the upload with 1, after the information has been
    // logged.
    if (fw_status != FirmwareReady)
        return 1;

    log("FW_OK. Ready to transfer data.\n");
    // A -1 from transfer(), FinishMissing and any other finish status all end the upload with 1.
    if (transfer(image, size) == FinishAccepted) {
        log("FW load ok. Rebooting target...");
        return 0;
    }
    log("FW load error. Exiting...");
    return 1;
}
