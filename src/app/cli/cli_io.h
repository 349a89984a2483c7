#pragma once
// What every ruvo-cli command shares: reading UTF-8 text input, writing output, reporting
// errors (memory running out among them); the exit codes.

#include "conversion/text_input.h"
#include "notation/vowel_table.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace ruvo::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

/// Prints "ruvo-cli: MESSAGE" on stderr.
void printError(const QString &message);

/// Writes text to stdout as UTF-8, unbuffered by Qt. A failed write is remembered for
/// finishOutput().
void writeOut(QStringView text);
void writeOutBytes(const QByteArray &bytes);
/// Flushes stdout (for output that must show at once, such as trace lines); a failure is
/// remembered for finishOutput().
void flushOut();

/// Gives file descriptors 0, 1 and 2 something to stand for when the program was started
/// with one of them closed, before anything else opens a file: otherwise the next file
/// opened (a settings file, a lock, a temporary file) would get the number and the output
/// would land in it. A closed standard output becomes one that refuses every write, so the
/// output's check reports it; a closed standard input one that gives no input.
void guardStandardStreams();

/// The program's arguments as given, bytes that are no UTF-8 kept (file names open by their
/// bytes).
QStringList commandLineArguments(int argc, char **argv);

/// The end of every command: flushes stdout and checks that all of the output was written.
/// A failed write prints "write error: REASON" (the system's reason) and gives exit code 1;
/// a reader that went away (a closed pipe) ends the program quietly by SIGPIPE, as it would
/// have at the write. Returns `exitCode` otherwise.
int finishOutput(int exitCode);

/// Memory ran out while the command was doing `activity` ("reading FILE"). runCommandLine
/// reports it as "ruvo-cli: out of memory ACTIVITY" with exit code 1; any other
/// std::bad_alloc as "ruvo-cli: COMMAND: out of memory".
class OutOfMemory : public std::bad_alloc {
public:
    explicit OutOfMemory(QString activity) : m_activity(std::move(activity)) {}
    const QString &activity() const { return m_activity; }
    const char *what() const noexcept override { return "out of memory"; }

private:
    QString m_activity;
};

/// Runs `work`; memory running out inside it becomes OutOfMemory(activity). The activity's
/// text is made before the work, while there is memory for it.
template <typename Work> decltype(auto) whileDoing(const QString &activity, Work &&work) {
    try {
        return std::forward<Work>(work)();
    } catch (const OutOfMemory &) {
        throw;
    } catch (const std::bad_alloc &) {
        throw OutOfMemory(activity);
    }
}

/// How the messages name FILE: the path, or "standard input" for "-" and none.
QString inputName(const QString &path);

/// Reads FILE ("-" or empty: standard input) as a text file (see decodeTextFile: UTF-8, a
/// leading BOM dropped, every line break CR LF). FILE is opened by its bytes
/// (files/native_path.h), so a name that is no UTF-8 opens too. A file larger than
/// `limitBytes` is refused: a regular file before it is read, a pipe or a device (which may
/// never end) once that much has been read. On failure prints the reason and returns nullopt;
/// memory running out throws OutOfMemory("reading FILE").
std::optional<QString> readTextInput(const QString &path,
                                     qsizetype limitBytes = kTextInputLimitBytes);

/// Reads FILE as readTextInput() does and converts it on the way to the note list's lines
/// (NoteLineConverter: each entry in UTF-8 and an LF), in parts on several threads
/// (ParallelNoteLines): the lines in order, in blocks. The same messages as readTextInput()
/// for the same inputs, nothing written before the whole input is known to be good. The
/// conversion is part of the reading: memory running out in either throws
/// OutOfMemory("reading FILE").
std::optional<std::vector<QByteArray>> readNoteLines(const QString &path, QStringView stripSet,
                                                     const VowelTable &table, QStringView pauseCode,
                                                     qsizetype limitBytes = kTextInputLimitBytes);

} // namespace ruvo::cli
