#pragma once
// A byte string that only grows at its end, kept in blocks that are compressed as they fill: the
// accompaniment cells and the recorded events of a long poem repeat a few patterns, so they take
// a small part of their length. Read back block by block.

#include <QByteArray>
#include <QByteArrayView>
#include <vector>

namespace ruvo {

class CompressedBytes {
public:
    /// Appends `bytes`, which stay together in one block.
    void append(QByteArrayView bytes);

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    void clear();

    /// Number of blocks: the compressed ones and the open one.
    qsizetype blockCount() const { return static_cast<qsizetype>(m_compressed.size()) + 1; }
    /// Block `index` (0 to blockCount() - 1) as it was appended.
    QByteArray block(qsizetype index) const;
    QByteArray toByteArray() const;

    /// Bytes held: the compressed blocks and the open one.
    qsizetype storedBytes() const;

    /// Raw bytes a block gathers before it is compressed.
    static constexpr qsizetype kBlockBytes = qsizetype{256} * 1024;

    friend bool operator==(const CompressedBytes &a, const CompressedBytes &b) {
        return a.toByteArray() == b.toByteArray();
    }

private:
    void closeBlock();

    std::vector<QByteArray> m_compressed; ///< full blocks, qCompress'ed
    QByteArray m_open;                    ///< the block being filled
    qsizetype m_size = 0;
};

} // namespace ruvo
