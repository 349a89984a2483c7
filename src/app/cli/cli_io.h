#pragma once
// What every ruvo-cli command shares: reading UTF-8 text input, writing output, reporting
// errors (memory running out among them); the exit codes.

#include "conversion/text_input.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <new>
#include <optional>
#include <utility>

namespace ruvo::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

/// Prints "ruvo-cli: MESSAGE" on stderr.
void printError(const QString &message);

/// Writes text to stdout as UTF-8, unbuffered by Qt.
void writeOut(QStringView text);
void writeOutBytes(const QByteArray &bytes);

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
/// leading BOM dropped, every line break CR LF). A file larger than `limitBytes` is refused:
/// a regular file before it is read, a pipe or a device (which may never end) once that much
/// has been read. On failure prints the reason and returns nullopt; memory running out throws
/// OutOfMemory("reading FILE").
std::optional<QString> readTextInput(const QString &path,
                                     qsizetype limitBytes = kTextInputLimitBytes);

} // namespace ruvo::cli
