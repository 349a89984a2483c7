#pragma once
// File names as the system keeps them: bytes. Every file the program opens by a name the
// user gave goes through these, so that a name that is no valid UTF-8 still opens, as it does
// in other command-line programs: a byte that does not decode is kept as one of the code
// units U+DC80 to U+DCFF (Python's "surrogateescape") and turned back into that byte on the
// way out. A name that is valid UTF-8 is the plain text it reads as.

#include <QByteArray>
#include <QString>
#include <optional>

namespace ruvo::files {

/// The bytes of `path` for the system's calls.
QByteArray nativePath(const QString &path);

/// `bytes` (a name as the system gave it, or a command-line argument) as text that
/// nativePath turns back into the same bytes.
QString pathFromNative(const QByteArray &bytes);

/// Byte offset of the first byte of `bytes` that is no part of a valid UTF-8 sequence
/// (overlong forms, surrogates and values above U+10FFFF included), or nullopt.
std::optional<qsizetype> firstInvalidUtf8(const QByteArray &bytes);

/// The system's own words for `errorNumber`, as strerror gives them ("No space left on
/// device", "Permission denied").
QString systemReason(int errorNumber);

/// Folder part and name part of a path: "a/b" -> "a", "b"; "b" -> ".", "b"; "/b" -> "/", "b".
QByteArray folderOf(const QByteArray &path);
QByteArray nameOf(const QByteArray &path);

} // namespace ruvo::files
