/*
 * Builds a zip archive front to back, so the device need not seek. An entry is checksummed and,
 * unless stored, deflated in memory first, because its local header carries the sizes ahead of the
 * data. The headers are kept and written again as the central directory, followed by the end
 * record that locates it. A failure returns false at once and leaves what was already written in
 * the device.
 */
#include "export/zip_archive.h"

#include <zlib.h>

#include <limits>
#include <optional>

namespace ruvo {

namespace {

constexpr std::uint16_t kVersion = 20; // 2.0: deflate and folders
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
constexpr std::uint16_t kUtf8Names = 1u << 11;
// 1980-01-01 00:00: the archive's content does not depend on when it was made
constexpr std::uint16_t kDosTime = 0;
// Month and day count from 1 and the year from 1980, so this is 33; a plain 0 would name month 0
// and day 0.
constexpr std::uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;

void put16(QByteArray &bytes, std::uint32_t value) {
    bytes.append(static_cast<char>(value & 0xFF));
    bytes.append(static_cast<char>((value >> 8) & 0xFF));
}

// Zip numbers are little-endian: the signature 0x04034b50 comes out as 50 4B 03 04.
void put32(QByteArray &bytes, std::uint32_t value) {
    put16(bytes, value & 0xFFFF);
    put16(bytes, value >> 16);
}

/// Raw deflate (no zlib header) of `bytes`, as zip stores it; empty on failure.
std::optional<QByteArray> deflated(const QByteArray &bytes) {
    z_stream stream{};
    // Negative window bits leave out the zlib header and checksum, which a zip reader does not
    // expect.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        return std::nullopt;
    // deflateBound() is asked after deflateInit2(), so the buffer covers the worst case for these
    // settings and one Z_FINISH call can take the whole input.
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(bytes.size()))),
                   Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.truncate(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        return std::nullopt;
    return out;
}

struct Header {
    std::uint16_t method = kStored;
    std::uint32_t crc = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
    QByteArray name;
};

/// The fields that the local header and the central directory's entry share.
void putCommon(QByteArray &bytes, const Header &h) {
    put16(bytes, kVersion);
    put16(bytes, kUtf8Names);
    put16(bytes, h.method);
    put16(bytes, kDosTime);
    put16(bytes, kDosDate);
    put32(bytes, h.crc);
    put32(bytes, h.compressedSize);
    put32(bytes, h.size);
    put16(bytes, static_cast<std::uint32_t>(h.name.size()));
    put16(bytes, 0); // no extra field
}

constexpr qint64 kZipLimit = std::numeric_limits<std::uint32_t>::max();

} // namespace

bool writeZipArchive(const std::vector<ZipEntry> &entries, QIODevice &out) {
    std::vector<Header> headers;
    qint64 offset = 0;
    const auto write = [&out, &offset](const QByteArray &bytes) {
        offset += bytes.size();
        return out.write(bytes) == bytes.size();
    };
    for (const ZipEntry &entry : entries) {
        Header h;
        h.name = entry.name.toUtf8();
        // Where this local header begins: after a first entry with an 8-byte name and 20 stored
        // bytes, the second starts at 30 + 8 + 20 = 58.
        h.offset = static_cast<std::uint32_t>(offset);
        h.crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef *>(entry.bytes.constData()),
                  static_cast<uInt>(entry.bytes.size())));
        h.size = static_cast<std::uint32_t>(entry.bytes.size());
        QByteArray data = entry.bytes;
        if (!entry.store) {
            const auto packed = deflated(entry.bytes);
            if (!packed)
                return false;
            data = *packed;
            h.method = kDeflated;
        }
        // Checked before this entry is written, so sizes and an offset that wrapped in 32 bits
        // above never reach the archive. The header's own bytes are not counted here; the next
        // entry's check or the directory's catches them.
        if (entry.bytes.size() > kZipLimit || offset + data.size() > kZipLimit)
            return false;
        h.compressedSize = static_cast<std::uint32_t>(data.size());
        QByteArray local;
        put32(local, 0x04034b50);
        putCommon(local, h);
        local.append(h.name);
        if (!write(local) || !write(data))
            return false;
        headers.push_back(h);
    }
    const qint64 directoryStart = offset;
    QByteArray directory;
    for (const Header &h : headers) {
        put32(directory, 0x02014b50);
        put16(directory, kVersion); // made by: MS-DOS attributes, version 2.0
        putCommon(directory, h);
        put16(directory, 0); // no comment
        put16(directory, 0); // disk 0
        put16(directory, 0); // internal attributes
        put32(directory, 0); // external attributes
        put32(directory, h.offset);
        directory.append(h.name);
    }
    // The directory's offset and size are both 32-bit fields; bounding their sum covers both.
    if (directoryStart + directory.size() > kZipLimit)
        return false;
    QByteArray end;
    put32(end, 0x06054b50);
    put16(end, 0); // this disk
    put16(end, 0); // the directory's disk
    put16(end, static_cast<std::uint32_t>(headers.size()));
    put16(end, static_cast<std::uint32_t>(headers.size()));
    put32(end, static_cast<std::uint32_t>(directory.size()));
    put32(end, static_cast<std::uint32_t>(directoryStart));
    put16(end, 0); // no comment
    return write(directory) && write(end);
}

} // namespace ruvo
