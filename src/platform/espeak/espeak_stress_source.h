#pragma once
// The stress of Russian words from espeak-ng's Russian dictionary and rules (voice "ru").
//
// espeak-ng keeps its state in globals and is not thread-safe, so the library is started
// once per process, on the first use by any EspeakStressSource, with its synchronous output
// mode and no sound; every call into it is serialised by one lock. The library stays started
// until the process ends. Sources may be made and dropped freely; each keeps its own cache
// of the words it was asked, since verse repeats its words.

#include "interfaces/stress_source.h"

#include <QHash>
#include <QString>
#include <QStringView>
#include <optional>

namespace ruvo {

/// The stressed vowel of a word from espeak-ng's phoneme mnemonics of it ("m|'A|m|a#",
/// phonemes separated by '|', words by spaces), as an index among the word's `vowelLetters`
/// vowels. Vowel phonemes are those naming a vowel; the helper vowel "@-" that espeak-ng puts
/// into consonant clusters and the glide "I^" of a soft sign are no syllables. The last primary
/// stress (') wins, else the last secondary one (,). nullopt when there is no stress or the vowel
/// phonemes do not match the letters one to one.
std::optional<int> stressedVowelFromPhonemes(QStringView phonemes, int vowelLetters);

class EspeakStressSource final : public StressSource {
public:
    /// Starts espeak-ng if no source did yet.
    EspeakStressSource();

    /// Whether espeak-ng started with its Russian voice; otherwise every word is unknown.
    bool isAvailable() const;
    /// Why espeak-ng did not start, or the empty text.
    QString errorText() const;

    /// Clitics ("и", "на", "не", "бы") get no stress, one-vowel words otherwise their vowel,
    /// the others espeak-ng's stress. Results are cached per word.
    std::optional<int> stressedVowel(const QString &lowerWord) override;

    /// espeak-ng's phoneme mnemonics of `text`, for diagnostics; empty when unavailable.
    QString phonemes(const QString &text);

private:
    QHash<QString, std::optional<int>> m_cache;
};

} // namespace ruvo
