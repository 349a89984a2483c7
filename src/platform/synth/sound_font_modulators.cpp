#include "platform/synth/sound_font_modulators.h"

#include <QFile>
#include <QtEndian>

#include <cstdint>

namespace ruvo {

namespace {

/// The generator a modulator drives: the chorus send (SoundFont 2.04, 8.1.2).
constexpr std::uint16_t kChorusSend = 15;
/// A modulator source's controller index, its CC flag, direction and polarity (8.2); the
/// remaining bits give its curve, which maps 0 to 0 in every curve of a positive unipolar
/// source.
constexpr std::uint16_t kSourceWithoutCurve = 0x03FF;
/// Controller 93, a MIDI controller, positive, unipolar: 0 while the controller is 0.
constexpr std::uint16_t kController93 = 93 | 0x0080;
constexpr qint64 kModulatorBytes = 10;

/// A chunk's four-character id and its size, from the file's current position.
struct ChunkHeader {
    QByteArray id;
    quint32 size = 0;
};
bool readHeader(QFile &file, ChunkHeader *header) {
    const QByteArray bytes = file.read(8);
    if (bytes.size() != 8)
        return false;
    header->id = bytes.left(4);
    header->size = qFromLittleEndian<quint32>(bytes.constData() + 4);
    return true;
}

/// True when every modulator of a pmod or imod chunk of `size` bytes, read from the file's
/// position, leaves the chorus send at 0 while controller 93 is 0.
bool modulatorsFollowController93(QFile &file, quint32 size) {
    if (size % kModulatorBytes != 0)
        return false;
    const QByteArray list = file.read(size);
    if (list.size() != qsizetype(size))
        return false;
    for (qsizetype at = 0; at < list.size(); at += kModulatorBytes) {
        const char *modulator = list.constData() + at;
        const auto source = qFromLittleEndian<quint16>(modulator);
        const auto destination = qFromLittleEndian<quint16>(modulator + 2);
        const auto amount = qFromLittleEndian<qint16>(modulator + 4);
        const auto amountSource = qFromLittleEndian<quint16>(modulator + 6);
        if (destination != kChorusSend || amount == 0)
            continue;
        if ((source & kSourceWithoutCurve) != kController93 &&
            (amountSource & kSourceWithoutCurve) != kController93)
            return false;
    }
    return true;
}

} // namespace

bool chorusSendFollowsOnlyController93(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    ChunkHeader riff;
    if (!readHeader(file, &riff) || riff.id != "RIFF" || file.read(4) != "sfbk")
        return false;
    const qint64 end = qMin<qint64>(file.size(), qint64(8) + riff.size);
    // the LIST chunks "INFO", "sdta" (the samples, passed over) and "pdta"
    while (file.pos() + 12 <= end) {
        ChunkHeader list;
        if (!readHeader(file, &list))
            return false;
        const qint64 next = file.pos() + list.size + (list.size & 1);
        if (list.id == "LIST" && file.read(4) == "pdta") {
            int lists = 0;
            while (file.pos() + 8 <= next) {
                ChunkHeader chunk;
                if (!readHeader(file, &chunk))
                    return false;
                const qint64 after = file.pos() + chunk.size + (chunk.size & 1);
                if (chunk.id == "pmod" || chunk.id == "imod") {
                    if (!modulatorsFollowController93(file, chunk.size))
                        return false;
                    ++lists;
                }
                if (!file.seek(after))
                    return false;
            }
            return lists == 2;
        }
        if (!file.seek(next))
            return false;
    }
    return false;
}

} // namespace ruvo
