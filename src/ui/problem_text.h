#pragma once
// Problems (interfaces/problem.h) as the windows tell them: in Russian, naming the file, with
// the system's reason in the system's words (strerror's, in the user's language).

#include "interfaces/problem.h"

#include <QString>

namespace ruvo::ui {

/// `problem` in Russian, starting with a small letter, for a message that leads into it
/// ("Файл не открыт: не удалось прочитать файл …: Нет такого файла или каталога").
QString russianText(const Problem &problem);

/// A count of bytes as the window's messages give it after «больше» (the genitive): "1 ГиБ",
/// "16 МиБ", "1000 байт", "41 байта".
QString byteCountText(qint64 bytes);

} // namespace ruvo::ui
