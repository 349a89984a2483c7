#include "export/live_singer.h"

#include "platform/virtual/virtual_sound_services.h"

#include <algorithm>
#include <system_error>

namespace ruvo {

namespace {

/// How long the voice may sound after its last note's end: its breath and last consonants.
constexpr std::uint32_t kAfterLastNoteMs = 600;

/// A song on `audio`: its source is in the mix from its making to its end.
class AudioSong final : public LiveSong {
public:
    AudioSong(std::shared_ptr<AudioOutput> audio, std::vector<SungNote> notes,
              std::shared_ptr<SungVoiceSource> source)
        : m_audio(std::move(audio)), m_notes(std::move(notes)), m_source(std::move(source)),
          m_rate(m_audio->sampleRate()) {
        m_audio->addSource(m_source);
    }
    ~AudioSong() override { m_audio->removeSource(m_source); }
    AudioSong(const AudioSong &) = delete;
    AudioSong &operator=(const AudioSong &) = delete;

    int soundingEntry() const override {
        if (finished())
            return -1;
        const std::int64_t frame = m_source->startFrame() + m_source->framesGiven();
        const auto ms = static_cast<std::uint32_t>(frame * 1000 / m_rate);
        // the last note whose vowel has begun; its consonants before it belong to it too, but
        // the syllable is lit as its note is struck
        const auto after = std::upper_bound(
            m_notes.begin(), m_notes.end(), ms,
            [](std::uint32_t at, const SungNote &note) { return at < note.onsetMs; });
        return after == m_notes.begin() ? -1 : std::prev(after)->entry;
    }
    bool finished() const override { return m_source->finished(); }

private:
    std::shared_ptr<AudioOutput> m_audio;
    std::vector<SungNote> m_notes;
    std::shared_ptr<SungVoiceSource> m_source;
    int m_rate;
};

/// A song of no note: nothing sounds.
class SilentSong final : public LiveSong {
public:
    int soundingEntry() const override { return -1; }
    bool finished() const override { return true; }
};

} // namespace

std::shared_ptr<SungVoiceSource> liveVoiceSource(std::vector<SungNote> notes, SpeechSounds &speech,
                                                 SingingVoice voice, int rate) {
    const std::uint32_t lastMs = notes.back().endMs + kAfterLastNoteMs;
    auto sung = std::make_unique<SungVoice>(std::move(notes), speech, speakingVoiceOf(voice), rate);
    // the silence before the first consonant is not waited for
    sung->startAt(sung->firstSoundFrame());
    const std::int64_t lastFrame = static_cast<std::int64_t>(lastMs) * rate / 1000;
    return std::make_shared<SungVoiceSource>(std::move(sung), lastFrame,
                                             SungVoiceSource::Pace::TakeWhatIsReady);
}

Performance recordedMidiMelody(const NoteList &notes, const EntryLyrics &lyrics,
                               MelodySettings settings) {
    settings.midiMode = true;
    VirtualSoundServices clock;
    return recordMelody(notes, lyrics, settings, clock);
}

SongStart AudioSinger::sing(const NoteList &notes, QString poem, EntrySources sources,
                            const MelodySettings &settings, SingingVoice voice) {
    if (!m_audio->ensureOpen())
        return {nullptr, QStringLiteral("нет вывода звука, на котором петь")};
    if (!m_speech.isAvailable())
        return {nullptr, QStringLiteral("голос не может петь: %1").arg(m_speech.errorText())};
    const EntryLyrics lyrics = entryLyrics(std::move(poem), std::move(sources));
    std::vector<SungNote> sung = sungNotes(recordedMidiMelody(notes, lyrics, settings), voice);
    if (sung.empty())
        return {std::make_unique<SilentSong>(), {}};
    try {
        auto source = liveVoiceSource(sung, m_speech, voice, m_audio->sampleRate());
        return {std::make_unique<AudioSong>(m_audio, std::move(sung), std::move(source)), {}};
    } catch (const std::system_error &) {
        return {nullptr, QStringLiteral("не удалось начать поток голоса")};
    }
}

} // namespace ruvo
