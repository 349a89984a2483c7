#pragma once
// What every ruvo-cli command shares: reading UTF-8 text input, writing output, reporting
// usage errors with exit code 2.

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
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

/// Byte offset of the first byte that is not valid UTF-8 (overlong forms, surrogates and
/// values above U+10FFFF included), or nullopt when all of `bytes` is valid.
std::optional<qsizetype> firstInvalidUtf8(const QByteArray &bytes);

/// LF, CR LF and a lone CR each become CR LF.
QString toCrLf(QStringView text);

/// Reads FILE ("-" or empty: standard input) as UTF-8, drops a leading BOM and makes every
/// line break CR LF. On failure prints the reason and returns nullopt.
std::optional<QString> readTextInput(const QString &path);

/// Parses `args` (the command's name first) with `parser`; on an unknown option or a missing
/// value prints the reason. At most `maxPositional` positional arguments are accepted.
bool parseArguments(QCommandLineParser &parser, const QStringList &args, int maxPositional);

} // namespace ruvo::cli
