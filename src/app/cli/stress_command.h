#pragma once
// ruvo-cli stress: automatic stress marks and the user's exception list.

#include <QStringList>

namespace ruvo::cli {

/// ruvo-cli stress [--settings DIR] [FILE]: prints FILE (a poem, UTF-8) with an apostrophe
/// right after the stressed vowel of every word that had none, line breaks as LF.
/// ruvo-cli stress [--settings DIR] --add WORD: puts WORD ("за'мок") into the exception list
/// "stress-exceptions.txt" of the settings folder, replacing an entry of the same word.
/// Exit codes: 0 done, 1 the list could not be written or espeak-ng did not start, 2 a usage
/// error, an unreadable or invalid input, or a word that is no marked Russian word.
int runStress(const QStringList &args);

} // namespace ruvo::cli
