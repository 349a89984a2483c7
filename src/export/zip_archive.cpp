/*
 * Writes a zip archive front to back into a device without ever seeking, so each entry's bytes go
 * out as they are made. Stored entries have their CRC and sizes ready for the local header;
 * deflated ones stream through the entry device into deflatePiece and get theirs in a descriptor
 * after the data. The headers gathered in m_headers become the directory that finish writes last.
 * One z_stream serves all entries, so an entry must end before the next begins, and a failed write
 * sets m_failed, which makes later adds and finish refuse.
 */
#include "export/zip_archive.h"

#include <algorithm>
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
// Year since 1980 from bit 9, month from bit 5, day from bit 0: 0, 1 and 1 give 33.
constexpr std::uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;

void put16(QByteArray &bytes, std::uint32_t value) {
    bytes.append(static_cast<char>(value & 0xFF));
    bytes.append(static_cast<char>((value >> 8) & 0xFF));
}

// Low half first, as zip is little-endian: 0x04034b50 goes out as the bytes 50 4B 03 04.
void put32(QByteArray &bytes, std::uint32_t value) {
    put16(bytes, value & 0xFFFF);
    put16(bytes, value >> 16);
}

constexpr std::uint16_t kDataDescriptor = 1u << 3;
constexpr qint64 kZipLimit = std::numeric_limits<std::uint32_t>::max();

/// Raw deflate (no zlib header), as zip stores it, at the best compression.
bool startDeflate(z_stream &stream) {
    stream = z_stream{};
    return deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8,
                        Z_DEFAULT_STRATEGY) == Z_OK;
}

// Continues the running `crc`, 0 for a new entry. With size 0 it returns `crc` untouched, which
// endEntry's last piece relies on: zlib's crc32 itself would answer a null pointer with the
// starting value 0.
std::uint32_t crcOf(std::uint32_t crc, const char *data, qint64 size) {
    // zlib's lengths are 32-bit: long pieces go in parts
    while (size > 0) {
        const auto part = static_cast<uInt>(std::min<qint64>(size, 1 << 30));
        crc = static_cast<std::uint32_t>(crc32(crc, reinterpret_cast<const Bytef *>(data), part));
        data += part;
        size -= part;
    }
    return crc;
}

} // namespace

/// The open entry of a ZipWriter as a device: what is written to it is deflated at once.
class ZipWriter::EntryDevice final : public QIODevice {
public:
    explicit EntryDevice(ZipWriter &zip) : m_zip(zip) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override {
        return m_zip.deflatePiece(data, size, false) ? size : -1;
    }

private:
    ZipWriter &m_zip;
};

ZipWriter::ZipWriter(QIODevice &out) : m_out(out) {}

// An entry still open here was abandoned: its zlib state is freed, but no descriptor or directory
// is written.
ZipWriter::~ZipWriter() {
    if (m_inEntry)
        deflateEnd(&m_stream);
    delete m_device;
}

bool ZipWriter::write(const QByteArray &bytes) {
    // Counted before writing, so bytes that would carry the archive past 4294967295 are refused
    // before they reach the device, and the offsets kept in 32 bits stay exact.
    m_offset += bytes.size();
    if (m_offset > kZipLimit || m_out.write(bytes) != bytes.size())
        m_failed = true;
    return !m_failed;
}

namespace {

// The run of fields that a local header and a directory record share. The name itself is left to
// the caller, as the directory has further fields before it.
void putCommon(QByteArray &bytes, std::uint16_t flags, std::uint16_t method, std::uint32_t crc,
               std::uint32_t compressedSize, std::uint32_t size, const QByteArray &name) {
    put16(bytes, kVersion);
    put16(bytes, kUtf8Names | flags);
    put16(bytes, method);
    put16(bytes, kDosTime);
    put16(bytes, kDosDate);
    put32(bytes, crc);
    put32(bytes, compressedSize);
    put32(bytes, size);
    put16(bytes, static_cast<std::uint32_t>(name.size()));
    put16(bytes, 0); // no extra field
}

} // namespace

bool ZipWriter::writeLocalHeader(const Header &h) {
    QByteArray local;
    put32(local, 0x04034b50);
    putCommon(local, h.flags, h.method, h.crc, h.compressedSize, h.size, h.name);
    local.append(h.name);
    return write(local);
}

bool ZipWriter::add(const QString &name, const QByteArray &bytes, bool store) {
    if (m_failed || m_inEntry)
        return false;
    if (!store) {
        if (!beginEntry(name))
            return false;
        // The result needs no check: a failed write to the archive sets m_failed, and endEntry
        // then returns false.
        entryDevice().write(bytes);
        return endEntry();
    }
    Header h;
    h.name = name.toUtf8();
    h.offset = static_cast<std::uint32_t>(m_offset);
    h.method = kStored;
    h.crc = crcOf(0, bytes.constData(), bytes.size());
    h.size = h.compressedSize = static_cast<std::uint32_t>(bytes.size());
    // The size is tested first, so a length cut to 32 bits above never reaches the archive.
    if (bytes.size() > kZipLimit || !writeLocalHeader(h) || !write(bytes))
        return fail();
    m_headers.push_back(h);
    return true;
}

bool ZipWriter::beginEntry(const QString &name) {
    if (m_failed || m_inEntry || !startDeflate(m_stream))
        return fail();
    m_inEntry = true;
    Header h;
    h.name = name.toUtf8();
    h.offset = static_cast<std::uint32_t>(m_offset);
    // The CRC and sizes are unknown until the data has passed, so this flag sends readers to the
    // descriptor behind it.
    h.flags = kDataDescriptor;
    h.method = kDeflated;
    m_headers.push_back(h);
    m_entryBytes = m_entryCompressed = 0;
    m_entryCrc = 0;
    delete m_device;
    m_device = new EntryDevice(*this);
    return writeLocalHeader(h);
}

// Needs a beginEntry before it; the reference lasts until the next beginEntry or the writer's end.
QIODevice &ZipWriter::entryDevice() {
    return *m_device;
}

bool ZipWriter::deflatePiece(const char *data, qint64 size, bool last) {
    if (m_failed || !m_inEntry)
        return false;
    m_entryCrc = crcOf(m_entryCrc, data, size);
    m_entryBytes += static_cast<std::uint64_t>(size);
    QByteArray out(1 << 16, Qt::Uninitialized);
    // Runs at least once, so that endEntry's empty last piece still reaches Z_FINISH. A piece of
    // 2.5 GiB takes three rounds, and only the round that leaves size at 0 may finish the stream.
    do {
        const auto part = static_cast<uInt>(std::min<qint64>(size, 1 << 30));
        m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
        m_stream.avail_in = part;
        data += part;
        size -= part;
        const int flush = last && size == 0 ? Z_FINISH : Z_NO_FLUSH;
        int result = Z_OK;
        do {
            m_stream.next_out = reinterpret_cast<Bytef *>(out.data());
            m_stream.avail_out = static_cast<uInt>(out.size());
            result = deflate(&m_stream, flush);
            // Z_BUF_ERROR is let through: it only means there was nothing left to do, as when the
            // previous round filled `out` exactly.
            if (result == Z_STREAM_ERROR)
                return fail();
            const qsizetype made = out.size() - static_cast<qsizetype>(m_stream.avail_out);
            m_entryCompressed += static_cast<std::uint64_t>(made);
            if (made > 0 && !write(QByteArray::fromRawData(out.constData(), made)))
                return false;
        } while (m_stream.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
    } while (size > 0);
    return true;
}

bool ZipWriter::endEntry() {
    if (!m_inEntry)
        return false;
    const bool finished = deflatePiece(nullptr, 0, true);
    // Freed and marked closed before any result is looked at, so a failed entry isn't freed again
    // by the destructor.
    deflateEnd(&m_stream);
    m_inEntry = false;
    // write bounds only the compressed bytes; content that shrinks well can pass 32 bits unnoticed
    // there.
    if (!finished || m_entryBytes > static_cast<std::uint64_t>(kZipLimit))
        return fail();
    Header &h = m_headers.back();
    h.crc = m_entryCrc;
    h.size = static_cast<std::uint32_t>(m_entryBytes);
    h.compressedSize = static_cast<std::uint32_t>(m_entryCompressed);
    QByteArray descriptor;
    put32(descriptor, 0x08074b50);
    put32(descriptor, h.crc);
    put32(descriptor, h.compressedSize);
    put32(descriptor, h.size);
    return write(descriptor);
}

bool ZipWriter::finish() {
    if (m_failed || m_inEntry)
        return false;
    // Taken before the directory is written, as write moves m_offset on.
    const qint64 directoryStart = m_offset;
    QByteArray directory;
    for (const Header &h : m_headers) {
        put32(directory, 0x02014b50);
        put16(directory, kVersion); // made by: MS-DOS attributes, version 2.0
        putCommon(directory, h.flags, h.method, h.crc, h.compressedSize, h.size, h.name);
        put16(directory, 0); // no comment
        put16(directory, 0); // disk 0
        put16(directory, 0); // internal attributes
        put32(directory, 0); // external attributes
        put32(directory, h.offset);
        directory.append(h.name);
    }
    QByteArray end;
    put32(end, 0x06054b50);
    put16(end, 0); // this disk
    put16(end, 0); // the directory's disk
    put16(end, static_cast<std::uint32_t>(m_headers.size()));
    put16(end, static_cast<std::uint32_t>(m_headers.size()));
    put32(end, static_cast<std::uint32_t>(directory.size()));
    put32(end, static_cast<std::uint32_t>(directoryStart));
    put16(end, 0); // no comment
    return write(directory) && write(end);
}

} // namespace ruvo
