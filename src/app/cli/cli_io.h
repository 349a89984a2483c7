#pragma once
// What every ruvo-cli command shares: reading UTF-8 text input, writing output, reporting
// usage errors with exit code 2.

#include <QByteArray>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>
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

/// Parses `args` (the command's name first) with `parser`; on an unknown option or a missing
/// value prints the reason. At most `maxPositional` positional arguments are accepted.
bool parseArguments(QCommandLineParser &parser, const QStringList &args, int maxPositional);

} // namespace ruvo::cli
