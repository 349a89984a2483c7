#include "playback/accompaniment.h"

#include "notation/note_code.h"
#include "notation/rounding.h"

namespace ruvo {

namespace {
const QString kEmptyCell = QStringLiteral("..");
const QString kPauseCells = QStringLiteral("......");
const QString kCRLF = QStringLiteral("\r\n");
} // namespace

void pauseCellsStep(QString &melody, PlaybackState &state) {
    melody += kPauseCells;
    state.bassTrack += kPauseCells;
}

void bassCellStep(int midiNote, PlaybackState &state) {
    state.bassTrack += upperHex(roundToInt(midiNote / 2.0)) + kEmptyCell;
}

void wholeNoteStep(PlaybackState &state) {
    state.noteCell += kEmptyCell;
    state.bassTrack += kEmptyCell;
}

void melodyCellsStep(QString &melody, const PlaybackState &state) {
    melody += state.noteCell + kEmptyCell;
}

void drumStep(PlaybackState &state) {
    state.drumTrack1 += QStringLiteral("24......24......24......");
    state.drumTrack2 += QStringLiteral("........26..............26");
    state.drumTrack3 += QStringLiteral("....2a......2a......2a..");
}

QString assembleTracks(const QString &melody, PlaybackState &state) {
    state.bassTrack = QStringLiteral("1071:") + state.bassTrack;
    const qsizetype length = melody.size();
    const QString drumHeader = QStringLiteral("9000:");
    state.drumTrack1 = drumHeader + state.drumTrack1.left(length);
    state.drumTrack2 = drumHeader + state.drumTrack2.left(length);
    state.drumTrack3 = drumHeader + state.drumTrack3.left(length);
    QString text = QStringLiteral("0030:") + melody + kCRLF + kCRLF;
    text += state.bassTrack + kCRLF + kCRLF;
    text += state.drumTrack1 + kCRLF + state.drumTrack2 + kCRLF + state.drumTrack3 + kCRLF;
    return text;
}

} // namespace ruvo
