/*
 * Turns a Problem into one Russian phrase by choosing a template for its kind and filling in the
 * paths, numbers and names it carries. A problem may hold another as its cause; that one is worded
 * first, by the same function, and set into the outer phrase. Small helpers supply the parts that
 * depend on grammar or on the system: file types, lists of alternatives, byte counts and errno
 * texts. Nothing is kept between calls.
 */
#include "ui/problem_text.h"

#include <cstring>

namespace ruvo::ui {

namespace {

// The names are in the nominative, to fit after «это» in the templates. Unknown leaves the switch
// and gets the same words as a plain file.
QString fileTypeText(Problem::FileType type) {
    switch (type) {
    case Problem::FileType::Folder:
        return QStringLiteral("папка");
    case Problem::FileType::CharacterDevice:
        return QStringLiteral("символьное устройство");
    case Problem::FileType::BlockDevice:
        return QStringLiteral("блочное устройство");
    case Problem::FileType::Fifo:
        return QStringLiteral("именованный канал");
    case Problem::FileType::Socket:
        return QStringLiteral("сокет");
    case Problem::FileType::Symlink:
        return QStringLiteral("символическая ссылка");
    case Problem::FileType::Unknown:
        break;
    }
    return QStringLiteral("обычный файл");
}

/// ".mid, .wav или .mxl"
QString alternatives(const QStringList &names) {
    // An empty list gives an empty string and a single name stands alone; last() below needs a
    // list that is not empty.
    if (names.size() < 2)
        return names.join(QString());
    return names.first(names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" или ") +
           names.last();
}

/// The system's words for `errorNumber`, in the language of the process's locale.
QString systemText(int errorNumber) {
    // strerror gives bytes in the locale's encoding, hence fromLocal8Bit; it also copies them out
    // of a buffer that a later call may overwrite.
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

/// "байт" after `count` in the genitive, as after «больше»: больше 1 байта, 21 байта, 4 байт.
QString bytesWord(qint64 count) {
    // The second test takes out 11, 111 and so on: 21 and 101 give «байта», 11 and 111 give
    // «байт».
    if (count % 10 == 1 && count % 100 != 11)
        return QStringLiteral("байта");
    return QStringLiteral("байт");
}

} // namespace

QString byteCountText(qint64 bytes) {
    constexpr qint64 kMiB = qint64(1) << 20;
    // Only exact multiples get a larger unit, so no count is rounded. GiB goes first because its
    // multiples are multiples of MiB too: 2^30 is "1 ГиБ", not "1024 МиБ". Zero divides by
    // everything and is left to the last line as "0 байт".
    if (bytes != 0 && bytes % (kMiB << 10) == 0)
        return QStringLiteral("%1 ГиБ").arg(bytes / (kMiB << 10));
    // 1.5 GiB is no whole number of GiB and comes out as "1536 МиБ"; 2^20 + 1 fails here too and
    // is told in bytes.
    if (bytes != 0 && bytes % kMiB == 0)
        return QStringLiteral("%1 МиБ").arg(bytes / kMiB);
    return QStringLiteral("%1 %2").arg(bytes).arg(bytesWord(bytes));
}

QString russianText(const Problem &problem) {
    using Kind = Problem::Kind;
    const QString &path = problem.path;
    // The recursion ends at a problem without a cause, which gives an empty string here.
    // CannotRead over System with ENOENT reads as the file's name, a colon and then the system's
    // words.
    const QString cause = problem.cause ? russianText(*problem.cause) : QString();
    // There is no default, so a compiler that checks switches over enums can point out a kind
    // without a case.
    switch (problem.kind) {
    case Kind::None:
        return {};
    // The detail is shown as it stands, without translation.
    case Kind::Text:
        return problem.detail;
    // Both strings go into one arg() call, which fills all places in a single pass: a path that
    // itself contains "%2" stays whole. Chained calls would put the cause inside it.
    case Kind::CannotRead:
        return QStringLiteral("не удалось прочитать файл %1: %2").arg(path, cause);
    case Kind::CannotWrite:
        return QStringLiteral("не удалось записать файл %1: %2").arg(path, cause);
    case Kind::CannotLock:
        return QStringLiteral("не удалось заблокировать файл %1: %2").arg(path, cause);
    case Kind::CannotKeep:
        return QStringLiteral("не удалось сохранить копию файла %1 под именем %2: %3")
            .arg(path, problem.otherPath, cause);
    case Kind::CannotMakeFolder:
        return QStringLiteral("не удалось создать папку %1: %2").arg(path, cause);
    // The number is the last suffix tried: with "a.bak" and 9 the phrase ends in "a.bak.9". It
    // goes through QString::number because arg() with several values takes only strings.
    case Kind::KeepNamesTaken:
        return QStringLiteral("не удалось сохранить копию файла %1: все имена до %2.%3 заняты")
            .arg(path, problem.otherPath, QString::number(problem.number));
    case Kind::System:
        return systemText(problem.systemError);
    case Kind::NotRegular:
        // The general template would contradict itself here, as an unknown type is worded as a
        // plain file.
        if (problem.fileType == Problem::FileType::Unknown)
            return QStringLiteral("это не обычный файл");
        return QStringLiteral("это %1, а не обычный файл").arg(fileTypeText(problem.fileType));
    case Kind::NotRegularLeftAsIs:
        return QStringLiteral("это %1, а не обычный файл; программа ничего не изменила")
            .arg(fileTypeText(problem.fileType));
    // Here otherPath is the link's target and fileType is the target's type.
    case Kind::LeadsToNotRegular:
        return QStringLiteral("ссылка ведёт на %1, а это %2, не обычный файл; программа ничего "
                              "не изменила")
            .arg(problem.otherPath, fileTypeText(problem.fileType));
    // «он» means the file named by the phrase this one is set into: "не удалось прочитать файл …:
    // он больше 16 МиБ". The number is the limit in bytes, not the file's size.
    case Kind::LargerThan:
        return QStringLiteral("он больше %1").arg(byteCountText(problem.number));
    case Kind::UnreadableToRewrite:
        return QStringLiteral("его не удалось прочитать (%1), а записать его заново значило бы "
                              "потерять то, что в нём есть")
            .arg(cause);
    case Kind::OnlyWritesAnew:
        return QStringLiteral("надёжное сохранение только записывает файл заново");
    case Kind::NotOpen:
        return QStringLiteral("файл не был открыт");
    case Kind::WaitGivenUp:
        return QStringLiteral("ожидание другого сохранения этого файла прервано");
    // The number is the byte offset of the first wrong byte.
    case Kind::PoemNotText:
        return QStringLiteral("файл %1 записан не в UTF-8 (первый неверный байт — по смещению "
                              "%2) и не читается как текст в кодировке Windows-1251")
            .arg(path, QString::number(problem.number));
    case Kind::TextTooLarge:
        return QStringLiteral("файл %1 больше %2, а больше программа не принимает")
            .arg(path, byteCountText(problem.number));
    case Kind::UnknownExtension:
        return QStringLiteral("%1: имя файла должно оканчиваться на %2")
            .arg(path, alternatives(problem.names));
    case Kind::NoEncoder:
        return QStringLiteral("%1: установленная библиотека звуковых файлов не умеет записывать "
                              "файлы %2")
            .arg(path, problem.detail);
    case Kind::ScoreOfAutoComposition:
        return QStringLiteral("%1: автокомпозиция сохраняется как MIDI или звук, а партитура "
                              "MusicXML содержит только мелодию")
            .arg(path);
    case Kind::NoMusicFont:
        return QStringLiteral("%1: ноты не нарисовать без их нотного шрифта: %2")
            .arg(path, problem.detail);
    // The three sound file kinds take the file's name from detail, not from path.
    case Kind::SoundFileNotStarted:
        return QStringLiteral("не удалось начать файл %1: %2").arg(problem.detail, cause);
    case Kind::SoundFileWriteFailed:
        return QStringLiteral("запись файла %1 не удалась: %2").arg(problem.detail, cause);
    case Kind::SoundFileNotFinished:
        return QStringLiteral("не удалось завершить файл %1: %2").arg(problem.detail, cause);
    case Kind::SoundTooLong:
        return QStringLiteral("звук вышел длиннее, чем вмещает файл WAV");
    // Here path is the folder, not a file.
    case Kind::SpoolNotMade:
        return QStringLiteral("не удалось завести временный файл для звука в папке %1: %2")
            .arg(path, cause);
    case Kind::SpoolWriteFailed:
        return QStringLiteral("не удалось записать звук во временный файл: %1").arg(cause);
    case Kind::SpoolReadFailed:
        return QStringLiteral("не удалось прочитать звук из временного файла: %1").arg(cause);
    case Kind::NoSoundFont:
        // With a cause the phrase says why no bank could be used; without one it says that none
        // was found and names the package to install.
        if (problem.cause)
            return QStringLiteral("нельзя использовать ни один звуковой банк General MIDI: %1")
                .arg(cause);
        return QStringLiteral("не найден звуковой банк General MIDI (установите пакет "
                              "timgm6mb-soundfont)");
    case Kind::SoundFontNotLoaded:
        if (problem.cause)
            return QStringLiteral("не удалось загрузить звуковой банк %1: %2").arg(path, cause);
        return QStringLiteral("не удалось загрузить звуковой банк %1").arg(path);
    case Kind::Cancelled:
        return QStringLiteral("отменено");
    case Kind::OutOfMemory:
        return QStringLiteral("недостаточно памяти");
    case Kind::ThreadNotStarted:
        return QStringLiteral("не удалось запустить поток: %1").arg(cause);
    // The cause leads the sentence here, so its own text must name what failed.
    case Kind::StoreDefaultsUsed:
        return cause + QStringLiteral("; используются настройки по умолчанию");
    // %1 is filled in at each of its places, and detail is only a suffix: "s.ini" with ".old" is
    // announced as "s.ini.old". This phrase tells what the next save will do.
    case Kind::StoreNotText:
        return QStringLiteral("файл %1 записан не в UTF-8 (первый неверный байт — по смещению "
                              "%2): используются значения, которые удалось прочитать, а при "
                              "следующем сохранении прежний файл останется рядом как %1%3")
            .arg(path, QString::number(problem.number), problem.detail);
    // Told after the old file has been kept: otherPath is its whole name, not a suffix as above.
    case Kind::StoreKept:
        return QStringLiteral("файл %1 был записан не в UTF-8 (первый неверный байт — по "
                              "смещению %2): прежний файл сохранён как %3, а в %1 теперь "
                              "значения, которые удалось прочитать, вместе с сохранёнными")
            .arg(path, QString::number(problem.number), problem.otherPath);
    }
    // Reached only by a kind that has no case above.
    return {};
}

} // namespace ruvo::ui
