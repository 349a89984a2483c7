#include "export/syllable_split.h"

#include "conversion/stress_marks.h"

#include <hyphen.h>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include "platform/audio/library_leaks.h"
// The leak check's hook for a program that splits syllables and plays nothing (the export's
// tests): libhyphen's loader drops a few bytes of its own (library_leaks.h).
extern "C" __attribute__((weak)) const char *__lsan_default_suppressions() {
    return ruvo::kLibraryLeakSuppressions;
}
#endif

namespace ruvo {

namespace {

/// The patterns are in KOI8-R; a word with a letter outside it is left to the rule of thumb.
constexpr int kLongestPatternWord = 100;

/// The KOI8-R byte of a lower-case Cyrillic letter, 0 for any other character.
unsigned char koi8r(QChar c) {
    static const char16_t kLetters[] = u"юабцдефгхийклмнопярстужвьызшэщчъ";
    if (c == u'ё')
        return 0xA3;
    for (int i = 0; i < 32; ++i)
        if (kLetters[i] == c.unicode())
            return static_cast<unsigned char>(0xC0 + i);
    return 0;
}

/// The patterns, loaded once for the program's life; nullptr when the file is missing.
HyphenDict *patterns() {
    static HyphenDict *const dict = hnj_hyphen_load(kRussianHyphenationPatterns);
    return dict;
}

/// For every letter, whether the patterns allow a break after it; empty where they cannot say.
std::vector<bool> patternBreaks(QStringView letters) {
    HyphenDict *dict = patterns();
    const int n = static_cast<int>(letters.size());
    if (!dict || n > kLongestPatternWord)
        return {};
    std::string word;
    for (QChar c : letters) {
        const unsigned char byte = koi8r(c);
        if (byte == 0)
            return {};
        word.push_back(static_cast<char>(byte));
    }
    std::string hyphens(static_cast<std::size_t>(n) + 5, '0');
    char **rep = nullptr;
    int *pos = nullptr;
    int *cut = nullptr;
    // hyphenmin 1: the breaks near the word's ends matter too, between two vowels only
    const int failed = hnj_hyphen_hyphenate3(dict, word.data(), n, hyphens.data(), nullptr, &rep,
                                             &pos, &cut, 1, 1, 1, 1);
    // the library makes each of the three as it needs it, so each is given back on its own
    if (rep) {
        for (int i = 0; i < n; ++i)
            free(rep[i]);
        free(rep);
    }
    free(pos);
    free(cut);
    if (failed)
        return {};
    std::vector<bool> breaks(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        breaks[static_cast<std::size_t>(i)] = (hyphens[static_cast<std::size_t>(i)] - '0') & 1;
    return breaks;
}

bool isSonorant(QChar c) {
    return c == u'р' || c == u'л' || c == u'м' || c == u'н' || c == u'й';
}

bool staysBefore(QChar c) {
    return c == u'й' || c == u'ь' || c == u'ъ';
}

/// The break between the vowels at `a` and `b` by the rule of thumb, before й, ь and ъ are
/// moved to the syllable before.
int ruleBreak(QStringView letters, int a, int b) {
    const int first = a + 1;
    const int clusterSize = b - first;
    int keep = 0; // consonants that stay with the syllable before
    if (clusterSize >= 2 && (isSonorant(letters[first]) || letters[first] == letters[first + 1]))
        keep = 1;
    return first + keep;
}

} // namespace

std::vector<int> syllableBreaks(QStringView letters) {
    std::vector<int> vowels;
    for (int i = 0; i < letters.size(); ++i)
        if (isRussianVowel(letters[i]))
            vowels.push_back(i);
    std::vector<int> breaks;
    if (vowels.size() < 2)
        return breaks;
    const std::vector<bool> allowed = patternBreaks(letters);
    for (std::size_t v = 0; v + 1 < vowels.size(); ++v) {
        const int a = vowels[v];
        const int b = vowels[v + 1];
        int at = -1;
        for (int i = a; i < b && at < 0 && !allowed.empty(); ++i)
            if (allowed[static_cast<std::size_t>(i)])
                at = i + 1;
        if (at < 0)
            at = ruleBreak(letters, a, b);
        // й, ь and ъ end a syllable (тай-на, семь-я, подъ-езд)
        for (int i = at; i < b; ++i)
            if (staysBefore(letters[i]))
                at = i + 1;
        breaks.push_back(at);
    }
    return breaks;
}

} // namespace ruvo
