#include "voice/sung_voice.h"

#include "voice/psola.h"
#include "voice/sung_letters.h"

#include <algorithm>
#include <cmath>

namespace ruvo {

namespace {

/// How loud an unstressed syllable is sung beside a stressed one (about -2.5 dB).
constexpr float kUnstressedGain = 0.75f;
/// How loud a vowel is held after its note's end, until the next consonants take over.
constexpr float kHeldLevel = 0.3f;
/// How loud the consonants are beside the vowel: a singer carries the tone on the vowels.
constexpr float kConsonantGain = 0.4f;
/// The different syllables kept spoken at once; a long poem repeats most of its syllables.
constexpr qsizetype kKeptSounds = 512;
/// Below this a sample counts as the silence after a spoken syllable.
constexpr float kSilence = 1.0e-3f;

/// Milliseconds as frames at `rate`.
std::int64_t framesOf(double ms, int rate) {
    return static_cast<std::int64_t>(std::lround(ms * rate / 1000.0));
}

/// A straight ramp of `gain` from `from` at frame `begin` to `to` at frame `end`, applied to the
/// frames of `samples` (which begin at frame `first`) between the two.
void ramp(std::vector<float> &samples, std::int64_t first, std::int64_t begin, std::int64_t end,
          float from, float to) {
    const std::int64_t length = std::max<std::int64_t>(1, end - begin);
    for (std::int64_t f = std::max(begin, first);
         f < end && f - first < static_cast<std::int64_t>(samples.size()); ++f) {
        const float t = static_cast<float>(f - begin) / static_cast<float>(length);
        samples[static_cast<std::size_t>(f - first)] *= from + (to - from) * t;
    }
}

/// Multiplies the frames of `samples` (beginning at `first`) from `begin` to the end by `gain`.
void scaleFrom(std::vector<float> &samples, std::int64_t first, std::int64_t begin, float gain) {
    for (auto f = static_cast<std::size_t>(std::max<std::int64_t>(0, begin - first));
         f < samples.size(); ++f)
        samples[f] *= gain;
}

/// The frames of the consonants after the vowel of `sound`, up to its last sound; none when
/// `letters` end with their vowel (what follows it is the synthesizer's fading out).
int codaFrames(const SyllableSound &sound, const QString &letters) {
    if (letters.isEmpty() || isSungVowel(letters.back()))
        return 0;
    int end = static_cast<int>(sound.samples.size());
    while (end > sound.vowelEnd &&
           std::fabs(sound.samples[static_cast<std::size_t>(end - 1)]) < kSilence)
        --end;
    return end - sound.vowelEnd;
}

/// How the frames between a note's end and the next note's time are shared between the coda
/// of the one and the onset of the other, `room` frames in all: each keeps its own length while
/// both fit, else the coda at most half.
std::pair<std::int64_t, std::int64_t> shareGap(std::int64_t room, std::int64_t coda,
                                               std::int64_t onset) {
    room = std::max<std::int64_t>(0, room);
    if (coda + onset <= room)
        return {coda, onset};
    const std::int64_t keptCoda = std::min(coda, room / 2);
    const std::int64_t keptOnset = std::min(onset, room - keptCoda);
    return {std::min(coda, room - keptOnset), keptOnset};
}

} // namespace

SungVoice::SungVoice(std::vector<SungNote> notes, SpeechSounds &speech, SpeakingVoice voice,
                     int sampleRate)
    : m_notes(std::move(notes)), m_speech(speech), m_voice(voice), m_rate(sampleRate),
      m_maxLead(static_cast<int>(framesOf(250, sampleRate))),
      m_crossfade(static_cast<int>(framesOf(8, sampleRate))) {
    if (!m_notes.empty())
        m_endFrame = frameOf(m_notes.back().endMs);
}

std::int64_t SungVoice::frameOf(std::uint32_t ms) const {
    return framesOf(ms, m_rate);
}

std::int64_t SungVoice::firstSoundFrame() {
    return m_notes.empty() ? 0 : pieceStart(0);
}

std::shared_ptr<const SyllableSound> SungVoice::soundOf(std::size_t i) {
    const QString &letters = m_notes[i].letters;
    const auto kept = m_sounds.constFind(letters);
    if (kept != m_sounds.cend())
        return kept.value();
    if (m_sounds.size() >= kKeptSounds)
        m_sounds.clear();
    std::shared_ptr<const SyllableSound> sound;
    if (const auto spoken = m_speech.speak(letters, m_voice))
        if (auto prepared = prepareSyllable(*spoken, m_rate))
            sound = std::make_shared<const SyllableSound>(std::move(*prepared));
    m_sounds.insert(letters, sound);
    return sound;
}

std::int64_t SungVoice::pieceStart(std::size_t i) {
    const SungNote &note = m_notes[i];
    const auto sound = soundOf(i);
    const std::int64_t onset = sound ? std::min<std::int64_t>(sound->vowelBegin, m_maxLead) : 0;
    if (i == 0)
        return std::max<std::int64_t>(0, frameOf(note.onsetMs) - onset);
    const SungNote &before = m_notes[i - 1];
    const auto beforeSound = soundOf(i - 1);
    const std::int64_t coda = beforeSound ? codaFrames(*beforeSound, before.letters) : 0;
    // the vowel before keeps a little of its end to itself
    const std::int64_t room =
        frameOf(note.onsetMs) - frameOf(before.endMs) - 2 * static_cast<std::int64_t>(m_crossfade);
    return frameOf(note.onsetMs) - shareGap(room, coda, onset).second;
}

void SungVoice::addAt(std::int64_t frame, const std::vector<float> &samples) {
    const std::int64_t end = frame + static_cast<std::int64_t>(samples.size());
    if (end - m_base > static_cast<std::int64_t>(m_waiting.size()))
        m_waiting.resize(static_cast<std::size_t>(end - m_base), 0.0f);
    for (std::int64_t f = std::max(frame, m_base); f < end; ++f)
        m_waiting[static_cast<std::size_t>(f - m_base)] +=
            samples[static_cast<std::size_t>(f - frame)];
    m_endFrame = std::max(m_endFrame, end);
}

void SungVoice::renderNote(std::size_t i) {
    const SungNote &note = m_notes[i];
    const auto sound = soundOf(i);
    if (!sound) {
        ++m_unspoken;
        return;
    }
    const std::int64_t x = m_crossfade;
    const std::int64_t start = pieceStart(i);
    const bool legato = !note.breathAfter && i + 1 < m_notes.size();
    const std::int64_t nextStart = legato ? pieceStart(i + 1) : frameOf(note.endMs);
    const std::int64_t room = legato ? nextStart - frameOf(note.endMs) - x : framesOf(400, m_rate);
    const std::int64_t coda =
        std::min<std::int64_t>(codaFrames(*sound, note.letters), std::max<std::int64_t>(0, room));
    const std::int64_t codaStart = legato ? nextStart - coda : frameOf(note.endMs);
    const float gain = note.stressed ? 1.0f : kUnstressedGain;

    // the consonants before the vowel, their last frames where the room is short, flowing into
    // the vowel
    const std::int64_t onset = frameOf(note.onsetMs) - start;
    if (onset > 0) {
        const auto from = static_cast<std::size_t>(sound->vowelBegin - onset);
        const auto to =
            std::min(sound->samples.size(), static_cast<std::size_t>(sound->vowelBegin + x));
        std::vector<float> consonants(sound->samples.begin() + static_cast<std::ptrdiff_t>(from),
                                      sound->samples.begin() + static_cast<std::ptrdiff_t>(to));
        ramp(consonants, start, start, start + framesOf(3, m_rate), 0.0f, 1.0f);
        ramp(consonants, start, frameOf(note.onsetMs), frameOf(note.onsetMs) + x, 1.0f, 0.0f);
        scaleFrom(consonants, start, start, gain * kConsonantGain);
        addAt(start, consonants);
    }

    // The vowel at the note's pitch: full to the note's end, then held softly into what
    // follows in the phrase, under the consonants up to the next vowel (voiceless consonants
    // and a plosive's burst leave no hole in the line); or let go with a breath, over 40 ms
    // and half way down at the note's end, before the word's last consonants if it has any.
    const std::int64_t breath = framesOf(20, m_rate);
    const std::int64_t end = frameOf(note.endMs);
    std::int64_t vowelStop = end + breath;
    if (legato)
        vowelStop = frameOf(m_notes[i + 1].onsetMs) + x;
    else if (coda > 0)
        vowelStop = codaStart + x;
    const PsolaVowel spoken{&sound->samples, sound->marks};
    const std::int64_t at = frameOf(note.onsetMs);
    std::vector<float> vowel =
        singVowel(spoken, m_rate / note.hz, static_cast<int>(vowelStop - at));
    const std::int64_t attack = onset > 0 || i > 0 ? x : framesOf(20, m_rate);
    ramp(vowel, at, at, at + attack, 0.0f, 1.0f);
    if (legato || coda > 0) {
        // the fall to the held level is half way down at the note's end
        const std::int64_t fall = framesOf(10, m_rate);
        const std::int64_t holdEnd = std::max(end + 1, coda > 0 ? codaStart : nextStart);
        ramp(vowel, at, end - fall, std::min(end + fall, holdEnd), 1.0f, kHeldLevel);
        scaleFrom(vowel, at, std::min(end + fall, holdEnd), kHeldLevel);
        ramp(vowel, at, holdEnd, vowelStop, 1.0f, 0.0f);
    } else {
        ramp(vowel, at, end - breath, vowelStop, 1.0f, 0.0f);
    }
    scaleFrom(vowel, at, at, gain);
    addAt(at, vowel);

    // a word's last consonants, after its vowel
    if (coda > 0) {
        const auto from = static_cast<std::size_t>(std::max<std::int64_t>(0, sound->vowelEnd - x));
        const auto to = static_cast<std::size_t>(sound->vowelEnd + coda);
        std::vector<float> last(sound->samples.begin() + static_cast<std::ptrdiff_t>(from),
                                sound->samples.begin() + static_cast<std::ptrdiff_t>(to));
        const std::int64_t lastAt = codaStart - x;
        ramp(last, lastAt, lastAt, codaStart, 0.0f, 1.0f);
        ramp(last, lastAt, lastAt + static_cast<std::int64_t>(last.size()) - framesOf(5, m_rate),
             lastAt + static_cast<std::int64_t>(last.size()), 1.0f, 0.0f);
        scaleFrom(last, lastAt, lastAt, gain * kConsonantGain);
        addAt(lastAt, last);
    }
}

void SungVoice::render(float *out, int frames) {
    const std::int64_t want = m_base + frames;
    while (m_next < m_notes.size() &&
           frameOf(m_notes[m_next].onsetMs) - m_maxLead - m_crossfade < want) {
        renderNote(m_next);
        ++m_next;
    }
    const auto ready = std::min<std::size_t>(static_cast<std::size_t>(frames), m_waiting.size());
    for (std::size_t i = 0; i < ready; ++i)
        out[i] += m_waiting[i];
    m_waiting.erase(m_waiting.begin(), m_waiting.begin() + static_cast<std::ptrdiff_t>(ready));
    m_base = want;
}

} // namespace ruvo
