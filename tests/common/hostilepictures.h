#pragma once
// Picture files that lie about their size: a small PNG declaring width x height. A reader that believed
// the header would set aside width x height x 4 bytes.

#include <QByteArray>

namespace hostile
{

inline quint32 pngCrc(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(value >> (24 - 8 * i));
    return bytes;
}

inline QByteArray pngChunk(const QByteArray& type, const QByteArray& data)
{
    const QByteArray body = type + data;
    return bigEndian(quint32(data.size())) + body + bigEndian(pngCrc(body));
}

// A well-formed PNG up to its first data chunk (the data is a short deflate stream of zeros, far too
// little for the declared size), then its end.
inline QByteArray pngDeclaring(quint32 width, quint32 height)
{
    // 8 bits, RGBA, deflate, adaptive filter, no interlace
    const QByteArray header = bigEndian(width) + bigEndian(height) + QByteArray::fromHex("0806000000");
    const QByteArray zeros = qCompress(QByteArray(4096, '\0')).mid(4); // without Qt's length prefix
    return QByteArray::fromHex("89504E470D0A1A0A") + pngChunk("IHDR", header) + pngChunk("IDAT", zeros) +
           pngChunk("IEND", QByteArray());
}

} // namespace hostile
