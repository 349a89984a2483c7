#pragma once
// A zip archive written in one go, for the compressed MusicXML file. Written here with zlib's
// deflate and CRC-32: QtCore keeps its zip writer private, and the file needs only the plain
// parts of the format (no zip64, no encryption, no extra fields).

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <vector>

namespace ruvo {

struct ZipEntry {
    QString name;       ///< the path inside the archive, '/' between folders
    QByteArray bytes;   ///< the file's content
    bool store = false; ///< kept as it is instead of deflated (the "mimetype" file must be)
};

/// Writes `entries`, in order, as a zip archive to `out`. False when a write fails, or an entry
/// or the archive exceeds the 4 GiB that a zip without zip64 can hold.
bool writeZipArchive(const std::vector<ZipEntry> &entries, QIODevice &out);

} // namespace ruvo
