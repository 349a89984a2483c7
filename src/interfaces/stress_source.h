#pragma once
// Where automatic stress marks get the stress of a word.

#include <QString>
#include <optional>

namespace ruvo {

/// Where the stress of a word comes from (a dictionary, a speech synthesizer's rules).
class StressSource {
public:
    virtual ~StressSource() = default;

    /// The stressed vowel of `lowerWord` (small Russian letters only, no hyphen, no mark) as
    /// its index among the word's vowels, counted from 0; nullopt when the word is unstressed
    /// (a preposition, conjunction or particle that leans on its neighbour) or unknown.
    virtual std::optional<int> stressedVowel(const QString &lowerWord) = 0;
};

} // namespace ruvo
