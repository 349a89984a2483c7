#pragma once
// The user's stress exception list: a plain UTF-8 file "stress-exceptions.txt" in the
// settings folder, one word a line as it should be marked ("за'мок", "замо'к" for the other
// meaning; a word without an apostrophe stays unmarked). Empty lines and lines starting with
// '#' are ignored. Its words win over every other source of stress.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

namespace ruvo {

/// One word of the list: the bare lower-case word and the indices of its stressed vowels.
struct StressException {
    QString word;      ///< small letters and hyphens, no marks: the lookup key
    QString marked;    ///< as written in the file, lower-cased
    QList<int> vowels; ///< indices among the word's vowels, ascending; empty: no stress
};

/// Parses one line: Russian letters, hyphens between letters, apostrophes each right after a
/// vowel (at most one per vowel). Capitals are lower-cased. nullopt for anything else.
std::optional<StressException> parseStressException(QStringView line);

class StressExceptions {
public:
    static constexpr const char *kFileName = "stress-exceptions.txt";

    /// The list kept in `folder` (made on the first add). Nothing is read until load().
    explicit StressExceptions(QString folder);

    QString filePath() const;

    /// Reads the file. A missing file is an empty list. Lines that are no valid word are
    /// skipped and described in problems(). Returns false (with `error` set) when the file
    /// exists but cannot be read or is not UTF-8; the list is then empty.
    bool load(QString *error = nullptr);

    /// "line N: ..." for each skipped line of the last load().
    const QStringList &problems() const { return m_problems; }

    /// The entry for the bare lower-case word `lowerWord`, or nullptr.
    const StressException *find(const QString &lowerWord) const;

    qsizetype size() const { return m_entries.size(); }

    /// Adds `markedWord` ("за'мок", with at least one mark) to the file, replacing the line of
    /// the same word if there is one, so each word stands once. Under the list's lock the file
    /// is re-read and the word applied to what it holds, so a word another process added
    /// meanwhile stays; the whole file is then saved through the program's safe save (never
    /// left half-written, only a regular file replaced). Returns false with `error` naming the
    /// problem (the file and the system's reason) when the word is not valid or the file
    /// cannot be read or written; the file and the list are then unchanged. `replaced` gets
    /// the line it replaced, if any.
    bool add(QStringView markedWord, QString *error = nullptr, QString *replaced = nullptr);

private:
    bool readLines(QStringList *lines, QString *error) const;
    void rebuild(const QStringList &lines);

    QString m_folder;
    QHash<QString, StressException> m_entries;
    QStringList m_problems;
};

} // namespace ruvo
