#pragma once
// The text of a store file: INI sections of key = value lines, UTF-8. The writer quotes a
// value whenever a plain one would not read back exactly; the reader takes what a person
// would write by hand (bare or quoted values, comments, repeated sections) and never fails.

#include <QByteArray>
#include <QSettings>
#include <optional>

namespace ruvo::ini {

/// The offset of the first byte that keeps `text` from being UTF-8 text (a byte that is no
/// part of a valid UTF-8 sequence, or a NUL byte), or nullopt when it is text. A file in
/// another encoding (CP1251, UTF-16) or of random bytes has one near its start.
std::optional<qsizetype> firstBadByte(const QByteArray &text);

/// The values of `text`, keyed "Section/key" ("key" alone in [General]). Lines that are not
/// a section, a key = value pair or a comment are skipped; a later value of a key wins.
QSettings::SettingsMap parse(const QByteArray &text);

/// The text for `values`: one [Section] per section prefix, keys sorted, LF line ends.
/// Names holding a control character are left out: no line could hold them.
QByteArray format(const QSettings::SettingsMap &values);

/// One value as it stands after "key=", quoted and escaped when it has to be.
QString formatValue(const QString &value);

/// One value as written after "key=": quoted parts unescaped, bare parts kept as typed,
/// surrounding blanks and a trailing " ; comment" dropped.
QString parseValue(QStringView text);

} // namespace ruvo::ini
