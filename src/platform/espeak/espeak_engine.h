#pragma once
// The one espeak-ng of the process, shared by the stress of words and the sounds of the voice.
//
// espeak-ng keeps its state in globals and is not thread-safe, so the library is started once
// per process, on the first use, with its synchronous output mode (no sound device: what it
// speaks comes back through its callback) and its phoneme events on; every call into it is
// serialised by one lock. The library stays started until the process ends.

#include "interfaces/speech_sounds.h"

#include <QString>
#include <QStringView>
#include <optional>

namespace ruvo::espeak {

/// Whether espeak-ng started with its Russian voice.
bool available();
/// Why espeak-ng did not start, or the empty text.
QString errorText();
/// espeak-ng's phoneme mnemonics of `text` ("m|'A|m|a#", phonemes separated by '|', words by
/// spaces); empty when unavailable.
QString phonemes(const QString &text);
/// `text` spoken by the Russian voice variant `voiceName` ("ru", "ru+f3") at espeak-ng's pitch
/// `pitch` (0 to 99) with no pitch range (monotone) and speed `wordsPerMinute`, with the samples
/// where its first vowel phoneme begins and ends; nullopt when unavailable or it spoke no vowel.
std::optional<SpokenSyllable> speak(const QString &text, const char *voiceName, int pitch,
                                    int wordsPerMinute);

/// Whether the phoneme mnemonic `phoneme` names a vowel that makes a syllable: the helper vowel
/// "@-" of consonant clusters and the glide "I^" of a soft sign do not.
bool namesVowel(QStringView phoneme);

} // namespace ruvo::espeak
