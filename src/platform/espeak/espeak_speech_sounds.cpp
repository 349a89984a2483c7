#include "platform/espeak/espeak_speech_sounds.h"

#include "platform/espeak/espeak_engine.h"

namespace ruvo {

namespace {

/// espeak-ng's pitch for the voices, near the top of its scale (about 150 to 300 Hz): the
/// nearer the spoken pitch lies to the sung one, the less the vowel's periods are moved.
constexpr int kSpokenPitch = 90;
/// Words a minute: fast speech, whose consonants take little of a note's time.
constexpr int kSpokenRate = 300;
/// The different syllables kept: a long poem's, as Russian verse has a few thousand.
constexpr qsizetype kKeptSyllables = 4096;

} // namespace

bool EspeakSpeechSounds::isAvailable() const {
    return espeak::available();
}

QString EspeakSpeechSounds::errorText() const {
    return espeak::errorText();
}

std::optional<SpokenSyllable> EspeakSpeechSounds::speak(const QString &letters,
                                                        SpeakingVoice voice) {
    const std::pair<QString, int> key{letters, static_cast<int>(voice)};
    std::lock_guard lock(m_mutex);
    const auto kept = m_spoken.constFind(key);
    if (kept != m_spoken.cend())
        return kept.value();
    if (m_spoken.size() >= kKeptSyllables)
        m_spoken.clear();
    const char *name = voice == SpeakingVoice::High ? "ru+f3" : "ru";
    auto spoken = espeak::speak(letters, name, kSpokenPitch, kSpokenRate);
    m_spoken.insert(key, spoken);
    return spoken;
}

} // namespace ruvo
