/*
 * Finds the stressed vowel of a word by counting vowels in espeak-ng's phonemes and matching that
 * count to the letters. A lookup settles clitics and words with fewer than two vowels from the
 * letters alone, then tries the cache, and only then has the shared engine produce phonemes to
 * parse.
 */
#include "platform/espeak/espeak_stress_source.h"

#include "conversion/stress_marks.h"
#include "platform/espeak/espeak_engine.h"

namespace ruvo {

// For "m|'A|m|a#" and two vowel letters, the mark makes A primary at index 0, a# brings the count
// to 2, and the result is 0.
std::optional<int> stressedVowelFromPhonemes(QStringView phonemes, int vowelLetters) {
    int vowels = 0;
    std::optional<int> primary;
    std::optional<int> secondary;
    char pendingStress = 0;
    for (const auto word : phonemes.tokenize(u' ', Qt::SkipEmptyParts)) {
        for (auto phoneme : word.tokenize(QChar(u'|'), Qt::SkipEmptyParts)) {
            // A stress mark stands before the syllable it stresses, in front of its onset or
            // its vowel, so it holds until the next vowel.
            while (!phoneme.isEmpty() && (phoneme.front() == u'\'' || phoneme.front() == u',')) {
                pendingStress = phoneme.front() == u'\'' ? '\'' : ',';
                phoneme = phoneme.sliced(1);
            }
            if (!espeak::namesVowel(phoneme))
                continue;
            if (pendingStress == '\'')
                primary = vowels;
            else if (pendingStress == ',')
                secondary = vowels;
            // Cleared so that one mark stresses one vowel, not the following ones too.
            pendingStress = 0;
            ++vowels;
        }
    }
    if (vowels != vowelLetters)
        return std::nullopt;
    return primary ? primary : secondary;
}

EspeakStressSource::EspeakStressSource() {
    espeak::available();
}

bool EspeakStressSource::isAvailable() const {
    return espeak::available();
}

QString EspeakStressSource::errorText() const {
    return espeak::errorText();
}

QString EspeakStressSource::phonemes(const QString &text) {
    return espeak::phonemes(text);
}

std::optional<int> EspeakStressSource::stressedVowel(const QString &lowerWord) {
    if (isCliticWord(lowerWord))
        return std::nullopt;
    const int vowels = vowelCount(lowerWord);
    if (vowels <= 1)
        return vowels == 1 ? std::optional<int>(0) : std::nullopt;
    const auto cached = m_cache.constFind(lowerWord);
    if (cached != m_cache.cend())
        return cached.value();
    // Without the engine the phonemes are empty: zero vowels never match the two or more here,
    // giving nullopt.
    const auto stressed = stressedVowelFromPhonemes(phonemes(lowerWord), vowels);
    m_cache.insert(lowerWord, stressed);
    return stressed;
}

} // namespace ruvo
