#include "playback/compressed_bytes.h"

#include <algorithm>

namespace ruvo {

namespace {
/// zlib's fastest level: a block is compressed once and read a few times.
constexpr int kCompressionLevel = 1;
} // namespace

void CompressedBytes::append(QByteArrayView bytes) {
    if (m_open.size() >= kBlockBytes)
        closeBlock();
    // grows as any byte string does, but no further than the block needs
    const qsizetype needed = m_open.size() + bytes.size();
    if (needed > m_open.capacity())
        m_open.reserve(std::max(needed, std::min(2 * m_open.capacity() + 64, kBlockBytes + 64)));
    m_open.append(bytes);
    m_size += bytes.size();
}

void CompressedBytes::closeBlock() {
    const QByteArray compressed = qCompress(m_open, kCompressionLevel);
    // a copy of its own size: qCompress leaves room for the worst case
    m_compressed.emplace_back(compressed.constData(), compressed.size());
    m_open.truncate(0); // keeps its room for the next block
}

void CompressedBytes::clear() {
    m_compressed.clear();
    m_open = QByteArray();
    m_size = 0;
}

QByteArray CompressedBytes::block(qsizetype index) const {
    if (index < static_cast<qsizetype>(m_compressed.size()))
        return qUncompress(m_compressed[static_cast<std::size_t>(index)]);
    return m_open;
}

QByteArray CompressedBytes::toByteArray() const {
    QByteArray bytes;
    bytes.reserve(m_size);
    for (qsizetype i = 0; i < blockCount(); ++i)
        bytes.append(block(i));
    return bytes;
}

qsizetype CompressedBytes::storedBytes() const {
    qsizetype bytes = m_open.capacity();
    for (const QByteArray &block : m_compressed)
        bytes += block.size();
    return bytes;
}

} // namespace ruvo
