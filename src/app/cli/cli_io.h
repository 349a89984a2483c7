#pragma once
// What every ruvo-cli command shares: reading UTF-8 text input, writing output, reporting
// errors; the exit codes.

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <optional>

namespace ruvo::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

/// Prints "ruvo-cli: MESSAGE" on stderr.
void printError(const QString &message);

/// Writes text to stdout as UTF-8, unbuffered by Qt.
void writeOut(QStringView text);
void writeOutBytes(const QByteArray &bytes);

/// Reads FILE ("-" or empty: standard input) as a text file (see decodeTextFile: UTF-8, a
/// leading BOM dropped, every line break CR LF). On failure prints the reason and returns
/// nullopt.
std::optional<QString> readTextInput(const QString &path);

} // namespace ruvo::cli
