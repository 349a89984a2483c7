#pragma once
// A poem read from a text file for the window: UTF-8 as every text file (text_input.h), and,
// for the old Russian text files that predate it, Windows-1251 where the bytes are no UTF-8
// but read as Windows-1251 text.

#include "conversion/text_input.h"
#include "interfaces/problem.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace ruvo {

/// `bytes` as Windows-1251 text, or nullopt when they are none: a byte the code page leaves
/// undefined (0x98), or a control character other than a tab, a form feed and the line breaks
/// (which no text file holds, and every binary file does).
std::optional<QString> decodeWindows1251(const QByteArray &bytes);

/// What reading a poem file gave.
struct PoemFileReading {
    bool ok = false;
    QString text;             ///< every line break CR LF, as the window's text box holds them
    bool windows1251 = false; ///< the file was no UTF-8 and was read as Windows-1251
    Problem error;            ///< why nothing was read, naming the file
};

/// Reads the regular file `path` (symlinks followed) as a poem: UTF-8 with a leading BOM
/// dropped, else Windows-1251 where it reads as such, else refused with the byte offset of its
/// first byte that is not UTF-8. A file larger than `limitBytes` is refused before it is
/// read; a FIFO, a device or a folder is never opened.
PoemFileReading readPoemFile(const QString &path, qsizetype limitBytes = kTextInputLimitBytes);

/// Text as a poem file holds it: UTF-8 without a BOM, every line break CR LF.
QByteArray poemFileBytes(const QString &text);

/// Saves `text` to `path` as poemFileBytes, through the program's safe save (whole or not at
/// all); false with `error` naming the file and the reason.
bool savePoemFile(const QString &path, const QString &text, Problem *error);

} // namespace ruvo
