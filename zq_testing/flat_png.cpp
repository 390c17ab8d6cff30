/*
 * Writes a PNG by hand: signature, header, one data chunk and the end chunk. A single filtered row
 * is built and fed to zlib once per line of the picture, so memory grows with the row and the
 * compressed output, not with the whole picture.
 */
#include "zq_testing/flat_png.h"

#include <zlib.h>

#include <stdexcept>

namespace zq::testing {

namespace {

void appendBig(QByteArray &out, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xFF));
}

void appendChunk(QByteArray &out, const QByteArray &type, const QByteArray &data)
{
    appendBig(out, quint32(data.size()));
    // The checksum covers the type and the data but not the length, so these two are joined first.
    const QByteArray both = type + data;
    out += both;
    appendBig(out, quint32(crc32(0, reinterpret_cast<const Bytef *>(both.constData()), uInt(both.size()))));
}

} // namespace

QByteArray flatPng(quint32 width, quint32 height, int depth, QColor colour)
{
    // One or two bytes for a depth of 8 or 16. At 16 bits a pixel takes 8 bytes, so a row 100
    // pixels wide takes 1 + 100 * 8 = 801.
    const int channelBytes = depth / 8;
    QByteArray pixel;
    for (int value : {colour.red(), colour.green(), colour.blue(), colour.alpha()}) {
        for (int i = 0; i < channelBytes; ++i)
            pixel.append(char(value)); // 16 bits: the same byte twice, 0xC8C8 for 0xC8
    }
    // Each row with the "Sub" filter: the first pixel, then differences of zero.
    QByteArray row(1 + qsizetype(width) * pixel.size(), '\0');
    row[0] = 1;
    row.replace(1, pixel.size(), pixel);

    z_stream stream{};
    if (deflateInit(&stream, 6) != Z_OK)
        throw std::runtime_error("deflateInit");
    QByteArray compressed;
    QByteArray buffer(1 << 16, '\0');
    const auto pump = [&](int flush) {
        // A completely filled buffer means zlib may hold more output, so it is called again until
        // it leaves room.
        do {
            stream.next_out = reinterpret_cast<Bytef *>(buffer.data());
            stream.avail_out = uInt(buffer.size());
            deflate(&stream, flush);
            compressed.append(buffer.constData(), buffer.size() - qsizetype(stream.avail_out));
        } while (stream.avail_out == 0);
    };
    for (quint32 y = 0; y < height; ++y) {
        // deflate moves the input pointer and count forward, so both are set again for each row.
        stream.next_in = reinterpret_cast<Bytef *>(row.data());
        stream.avail_in = uInt(row.size());
        pump(Z_NO_FLUSH);
    }
    stream.next_in = nullptr;
    stream.avail_in = 0;
    pump(Z_FINISH);
    deflateEnd(&stream);

    QByteArray header;
    appendBig(header, width);
    appendBig(header, height);
    // After the depth come colour type 6 (RGB with alpha), then compression, filter method and
    // interlace, each 0.
    header.append(char(depth)).append(char(6)).append('\0').append('\0').append('\0');
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    appendChunk(out, "IHDR", header);
    appendChunk(out, "IDAT", compressed);
    appendChunk(out, "IEND", {});
    return out;
}

} // namespace zq::testing
