#include "conversion/stress_exceptions.h"

#include "conversion/stress_marks.h"

#include "files/file_update.h"
#include "files/problem_text.h"

#include <QDir>
#include <QStringDecoder>

namespace ruvo {

namespace {

bool isRussianLetter(QChar c) {
    return (c >= u'а' && c <= u'я') || c == u'ё';
}

bool isCommentOrBlank(QStringView line) {
    return line.isEmpty() || line.startsWith(u'#');
}

} // namespace

std::optional<StressException> parseStressException(QStringView line) {
    const QString lower = line.trimmed().toString().toLower();
    if (lower.isEmpty())
        return std::nullopt;
    StressException entry;
    entry.marked = lower;
    int vowelIndex = -1;
    QChar previous;
    for (const QChar c : lower) {
        if (isRussianLetter(c)) {
            if (isRussianVowel(c))
                ++vowelIndex;
            entry.word.append(c);
        } else if (c == u'\'') {
            // A mark belongs right after a vowel, once.
            if (!isRussianVowel(previous))
                return std::nullopt;
            entry.vowels.append(vowelIndex);
        } else if (c == u'-') {
            if (!isRussianLetter(previous) && previous != u'\'')
                return std::nullopt;
            entry.word.append(c);
        } else {
            return std::nullopt;
        }
        previous = c;
    }
    if (entry.word.endsWith(u'-') || !isRussianLetter(entry.word.front()))
        return std::nullopt;
    return entry;
}

StressExceptions::StressExceptions(QString folder) : m_folder(std::move(folder)) {}

QString StressExceptions::filePath() const {
    return QDir(m_folder).filePath(QLatin1String(kFileName));
}

namespace {

/// The lines of the list file's text; false with `error` set when it is no UTF-8.
bool splitLines(const QByteArray &bytes, const QString &path, QStringList *lines, QString *error) {
    lines->clear();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError()) {
        if (error)
            *error = QStringLiteral("%1 is not valid UTF-8").arg(path);
        return false;
    }
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    *lines = text.split(u'\n');
    if (!lines->isEmpty() && lines->back().isEmpty())
        lines->removeLast();
    return true;
}

} // namespace

bool StressExceptions::readLines(QStringList *lines, QString *error) const {
    lines->clear();
    // never opens a FIFO or a device that took the file's name
    const files::FileContent content = files::readRegularFile(filePath());
    if (content.state == files::FileContent::State::Missing)
        return true;
    if (content.state == files::FileContent::State::Failed) {
        if (error)
            *error = files::englishText(content.error);
        return false;
    }
    return splitLines(content.bytes, filePath(), lines, error);
}

void StressExceptions::rebuild(const QStringList &lines) {
    m_entries.clear();
    m_problems.clear();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString trimmed = lines.at(i).trimmed();
        if (isCommentOrBlank(trimmed))
            continue;
        auto entry = parseStressException(trimmed);
        if (!entry) {
            m_problems.append(
                QStringLiteral("line %1: \"%2\" is no word with its stress marks; ignored")
                    .arg(i + 1)
                    .arg(trimmed));
            continue;
        }
        // A later line of the same word wins, as when it was added last.
        m_entries.insert(entry->word, *entry);
    }
}

bool StressExceptions::load(QString *error) {
    QStringList lines;
    if (!readLines(&lines, error)) {
        m_entries.clear();
        m_problems.clear();
        return false;
    }
    rebuild(lines);
    return true;
}

const StressException *StressExceptions::find(const QString &lowerWord) const {
    const auto it = m_entries.constFind(lowerWord);
    return it == m_entries.cend() ? nullptr : &it.value();
}

namespace {

/// `lines` with `entry` in place of the first line of the same word (later ones go), or at the
/// end. `replaced` gets the marked form of the line it replaced, when that differed.
QStringList withEntry(const QStringList &lines, const StressException &entry, QString *replaced) {
    QStringList updated;
    bool placed = false;
    for (const QString &line : lines) {
        const auto old = parseStressException(line);
        if (!old || old->word != entry.word) {
            updated.append(line);
            continue;
        }
        if (replaced && replaced->isEmpty() && old->marked != entry.marked)
            *replaced = old->marked;
        if (!placed)
            updated.append(entry.marked);
        placed = true;
    }
    if (!placed)
        updated.append(entry.marked);
    return updated;
}

} // namespace

bool StressExceptions::add(QStringView markedWord, QString *error, QString *replaced) {
    const auto entry = parseStressException(markedWord);
    // a word added without its mark would never be marked again
    if (!entry || entry->vowels.isEmpty()) {
        if (error)
            *error = QStringLiteral("\"%1\" is no Russian word with an apostrophe right after "
                                    "its stressed vowel")
                         .arg(markedWord.toString());
        return false;
    }
    Problem problem;
    const auto failed = [&] {
        if (error)
            *error = files::englishText(problem);
        return false;
    };
    if (!files::makeFolders(m_folder, &problem))
        return failed();

    // Read, change and write under the list's lock: a word another process added meanwhile
    // stays in the list.
    QStringList updated;
    const auto change = [&](const files::FileContent &now, const QString &,
                            Problem *changeError) -> std::optional<QByteArray> {
        QStringList lines;
        QString splitError;
        if (now.state == files::FileContent::State::Read &&
            !splitLines(now.bytes, filePath(), &lines, &splitError)) {
            *changeError = Problem::text(splitError);
            return std::nullopt;
        }
        updated = withEntry(lines, *entry, replaced);
        QByteArray bytes = updated.join(u'\n').toUtf8();
        bytes.append('\n');
        return bytes;
    };
    if (!files::updateFile(filePath(), change, &problem))
        return failed();
    rebuild(updated);
    return true;
}

} // namespace ruvo
