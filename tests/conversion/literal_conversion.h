#pragma once
// The conversion done literally, one step after the other with Qt's own string operations:
// the normal form C with U+0301 as an apostrophe, lower-case, strip each character of the
// strip set in turn, drop what makes no note (all but the vowels, CR, LF and the apostrophes
// right after a vowel), the CR LF pass, ten stressed passes, ten unstressed passes, then the
// split at CR LF. The real conversion must give the
// same note list for every input; the benchmark measures both.

#include "conversion/conversion.h"
#include "notation/vowel_table.h"

#include <QString>
#include <QStringList>

namespace ruvo::testing {

inline QString lowerCaseEachCharacter(const QString &text) {
    QString out;
    for (char32_t c : text.toUcs4()) {
        const char32_t lower = QChar::toLower(c);
        if (QChar::requiresSurrogates(lower)) {
            out.append(QChar(QChar::highSurrogate(lower)));
            out.append(QChar(QChar::lowSurrogate(lower)));
        } else {
            out.append(QChar(static_cast<char16_t>(lower)));
        }
    }
    return out;
}

inline QStringList literalConversion(const QString &text, const QString &stripSet,
                                     const VowelTable &table, const QString &pauseCode) {
    const QString crlf = QStringLiteral("\r\n");
    QString work = text.normalized(QString::NormalizationForm_C);
    work.replace(QChar(0x0301), QChar(u'\''));
    work = lowerCaseEachCharacter(work);
    for (char32_t c : stripSet.toUcs4()) {
        // built by hand: QString::fromUcs4 drops U+FEFF as a byte order mark
        QString one;
        if (QChar::requiresSurrogates(c)) {
            one.append(QChar(QChar::highSurrogate(c)));
            one.append(QChar(QChar::lowSurrogate(c)));
        } else {
            one.append(QChar(static_cast<char16_t>(c)));
        }
        work.remove(one);
    }
    const QString vowels = QStringLiteral("аеёиоуыэюя");
    QString noteCharacters;
    for (QChar c : work)
        if (vowels.contains(c) || c == u'\'' || c == u'\r' || c == u'\n')
            noteCharacters.append(c);
    work.clear();
    for (qsizetype i = 0; i < noteCharacters.size(); ++i)
        if (noteCharacters[i] != u'\'' || (i > 0 && vowels.contains(noteCharacters[i - 1])))
            work.append(noteCharacters[i]);
    work.replace(crlf, pauseCode + crlf);
    for (const auto &row : table.rows())
        work.replace(row.stressedKey, row.stressedCode + crlf);
    for (const auto &row : table.rows())
        work.replace(row.vowel, row.unstressedCode + crlf);

    QStringList entries;
    qsizetype from = 0;
    while (from < work.size()) {
        qsizetype at = work.indexOf(crlf, from);
        if (at < 0)
            at = work.size();
        if (at > from)
            entries.append(work.mid(from, at - from));
        from = at + 2;
    }
    return entries;
}

} // namespace ruvo::testing
