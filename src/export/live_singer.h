#pragma once
// The melody sung live on the program's audio output by espeak-ng's voice (live_song.h): the
// run recorded on the virtual clock first (at once), then the voice rendered ahead on a thread
// of its own and played into the one audio stream from its first consonant on.

#include "export/live_song.h"
#include "export/voice_source.h"
#include "platform/audio/audio_output.h"
#include "platform/espeak/espeak_speech_sounds.h"

#include <memory>
#include <vector>

namespace ruvo {

/// The voice of `notes` from its first consonant on, rendering ahead at `rate` for a live
/// output; throws std::system_error when the system gives no thread.
std::shared_ptr<SungVoiceSource> liveVoiceSource(std::vector<SungNote> notes, SpeechSounds &speech,
                                                 SingingVoice voice, int rate);

/// The melody of a run recorded on the virtual clock in MIDI mode (the times the voice keeps).
Performance recordedMidiMelody(const NoteList &notes, const EntryLyrics &lyrics,
                               MelodySettings settings);

class AudioSinger final : public SongSinger {
public:
    explicit AudioSinger(std::shared_ptr<AudioOutput> audio) : m_audio(std::move(audio)) {}
    SongStart sing(const NoteList &notes, QString poem, EntrySources sources,
                   const MelodySettings &settings, SingingVoice voice) override;

private:
    std::shared_ptr<AudioOutput> m_audio;
    EspeakSpeechSounds m_speech;
};

} // namespace ruvo
