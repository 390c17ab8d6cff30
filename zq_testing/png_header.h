#pragma once

// zq::testing::pngHeader: the first 33 bytes of a PNG (signature and IHDR chunk, its CRC right)
// stating any size and depth, for tests of what reads a picture's header before its pixels.

#include <QByteArray>

namespace zq::testing {

inline QByteArray pngHeader(quint32 width, quint32 height, quint8 depth = 8, quint8 colourType = 6)
{
    QByteArray chunk("IHDR");
    for (quint32 value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            chunk.append(char((value >> shift) & 0xFF));
    chunk.append(char(depth)).append(char(colourType)).append('\0').append('\0').append('\0');
    quint32 crc = 0xFFFFFFFFu;
    for (char byte : chunk) {
        crc ^= quint8(byte);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    QByteArray out("\x89PNG\r\n\x1a\n\0\0\0\x0d", 12);
    out += chunk;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((crc >> shift) & 0xFF));
    return out;
}

} // namespace zq::testing
