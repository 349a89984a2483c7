#pragma once
// The melody sung live on the audio output, behind an interface that the window calls: the
// window links none of the voice's rendering nor espeak-ng, which stay in its backends module.

#include "conversion/conversion.h"
#include "conversion/note_list.h"
#include "export/performance.h"
#include "export/sung_melody.h"

#include <QString>
#include <memory>

namespace ruvo {

/// A song sounding on the audio output; it falls silent when it is destroyed.
class LiveSong {
public:
    virtual ~LiveSong() = default;
    /// The note list's entry whose syllable is heard now; -1 before the first and after the
    /// last.
    virtual int soundingEntry() const = 0;
    /// True once the voice has sung its last sound.
    virtual bool finished() const = 0;
};

/// A song that started, or why it could not.
struct SongStart {
    std::unique_ptr<LiveSong> song; ///< null: it could not start (error says why)
    QString error;                  ///< Russian, for the window's message
};

class SongSinger {
public:
    virtual ~SongSinger() = default;
    /// Starts singing `notes` with `voice`, each entry singing the syllable of `poem` (the text
    /// as it was converted) that `sources` says it came from, on the MIDI mode's times of
    /// `settings`. Returns at once: the voice renders ahead on a thread of its own. A melody
    /// that sings no note gives a song already finished.
    virtual SongStart sing(const NoteList &notes, QString poem, EntrySources sources,
                           const MelodySettings &settings, SingingVoice voice) = 0;
};

} // namespace ruvo
