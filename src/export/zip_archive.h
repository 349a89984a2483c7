#pragma once
// A zip archive written as its entries are made, for the compressed MusicXML file. Written here
// with zlib's deflate and CRC-32: QtCore keeps its zip writer private, and the file needs only
// the plain parts of the format (no zip64, no encryption, no extra fields). An entry of known
// bytes carries its sizes in its header; an entry written in pieces is deflated as they come
// and followed by a data descriptor with its CRC and sizes, so that no entry is ever held
// whole in memory.

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <cstdint>
#include <vector>
#include <zlib.h>

namespace ruvo {

class ZipWriter {
public:
    explicit ZipWriter(QIODevice &out);
    ~ZipWriter();
    ZipWriter(const ZipWriter &) = delete;
    ZipWriter &operator=(const ZipWriter &) = delete;

    /// Adds a whole entry, `store`d as it is (the "mimetype" file must be) or deflated.
    bool add(const QString &name, const QByteArray &bytes, bool store = false);

    /// Starts a deflated entry whose bytes come through the device that entryDevice() gives,
    /// until endEntry().
    bool beginEntry(const QString &name);
    /// The open entry as a device to write to (valid until endEntry()).
    QIODevice &entryDevice();
    bool endEntry();

    /// The central directory and its end; false when any step failed, or the archive passed
    /// the 4 GiB that a zip without zip64 can hold.
    bool finish();

private:
    struct Header {
        std::uint16_t flags = 0;
        std::uint16_t method = 0;
        std::uint32_t crc = 0;
        std::uint32_t compressedSize = 0;
        std::uint32_t size = 0;
        std::uint32_t offset = 0;
        QByteArray name;
    };
    class EntryDevice;

    /// Marks the archive failed; returns false.
    bool fail() {
        m_failed = true;
        return false;
    }
    bool write(const QByteArray &bytes);
    bool writeLocalHeader(const Header &header);
    /// Deflates `size` bytes of the open entry (Z_FINISH at its end) and writes what comes out.
    bool deflatePiece(const char *data, qint64 size, bool last);

    QIODevice &m_out;
    qint64 m_offset = 0;
    bool m_failed = false;
    std::vector<Header> m_headers;
    // the entry being written in pieces
    bool m_inEntry = false;
    z_stream m_stream{};
    std::uint64_t m_entryBytes = 0;
    std::uint64_t m_entryCompressed = 0;
    std::uint32_t m_entryCrc = 0;
    EntryDevice *m_device = nullptr;
};

} // namespace ruvo
