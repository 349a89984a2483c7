/*
 * Turns a Problem into the English text a user reads. englishText() picks a sentence by the
 * problem's kind and fills it with the problem's fields, calling itself for the cause so that a
 * chain of problems becomes one line, outermost first. The smaller functions word the parts: a
 * file type, a list of names, a size. fileTypeOf() works at the other end, giving code that builds
 * a Problem from a stat mode the type to store in it. Nothing here keeps state between calls.
 */
#include "files/problem_text.h"

#include "files/native_path.h"

#include <sys/stat.h>

namespace ruvo::files {

namespace {

// Gives the type with its article, ready to stand after "it is" or between commas in
// englishText().
QString fileTypeText(Problem::FileType type) {
    switch (type) {
    case Problem::FileType::Folder:
        return QStringLiteral("a folder");
    case Problem::FileType::CharacterDevice:
        return QStringLiteral("a character device");
    case Problem::FileType::BlockDevice:
        return QStringLiteral("a block device");
    case Problem::FileType::Fifo:
        return QStringLiteral("a FIFO");
    case Problem::FileType::Socket:
        return QStringLiteral("a socket");
    case Problem::FileType::Symlink:
        return QStringLiteral("a symlink");
    case Problem::FileType::Unknown:
        break;
    }
    return QStringLiteral("a regular file");
}

/// ".mid, .wav or .mxl"
QString alternatives(const QStringList &names) {
    // An empty list gives empty text and a single name gives itself. Without this test one name
    // would come out as " or .mid", and last() must not be called on an empty list.
    if (names.size() < 2)
        return names.join(QString());
    // Of three names the first two are joined to ".mid, .wav" and the last follows " or "; of two,
    // no comma appears: ".mid or .wav".
    return names.first(names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" or ") +
           names.last();
}

} // namespace

// A regular file comes out as Unknown too, so the caller has to test S_ISREG itself, as
// readRegularFile() does before it asks for the type.
Problem::FileType fileTypeOf(mode_t mode) {
    if (S_ISDIR(mode))
        return Problem::FileType::Folder;
    if (S_ISCHR(mode))
        return Problem::FileType::CharacterDevice;
    if (S_ISBLK(mode))
        return Problem::FileType::BlockDevice;
    if (S_ISFIFO(mode))
        return Problem::FileType::Fifo;
    if (S_ISSOCK(mode))
        return Problem::FileType::Socket;
    // stat() follows symlinks, so a link shows up here only in a mode that lstat() gave.
    if (S_ISLNK(mode))
        return Problem::FileType::Symlink;
    return Problem::FileType::Unknown;
}

// Uses the largest unit that divides the count evenly, so the text is exact and never rounded:
// 2147483648 gives "2 GiB", 1610612736 (one and a half GiB) gives "1536 MiB", and 1500000 stays
// "1500000 bytes".
QString byteCountText(qint64 bytes) {
    constexpr qint64 kMiB = qint64(1) << 20;
    // Zero is divisible by everything and would read "0 GiB"; kept out of both tests, it ends as
    // "0 bytes".
    if (bytes != 0 && bytes % (kMiB << 10) == 0)
        return QStringLiteral("%1 GiB").arg(bytes / (kMiB << 10));
    if (bytes != 0 && bytes % kMiB == 0)
        return QStringLiteral("%1 MiB").arg(bytes / kMiB);
    return QStringLiteral("%1 bytes").arg(bytes);
}

// A CannotWrite caused by a CannotLock caused by a WaitGivenUp reads "cannot write a.mid: cannot
// lock a.mid.lock: the wait for another save of it was given up". Causes therefore start in lower
// case and carry no full stop, since they land inside another sentence.
QString englishText(const Problem &problem) {
    using Kind = Problem::Kind;
    const QString &path = problem.path;
    // Empty when there is no cause. A kind whose sentence ends in the cause would then stop at its
    // colon, so kinds that may lack one test problem.cause first.
    const QString cause = problem.cause ? englishText(*problem.cause) : QString();
    switch (problem.kind) {
    case Kind::None:
        return {};
    case Kind::Text:
        return problem.detail;
    case Kind::CannotRead:
        // One arg() call with both values fills the places in a single pass, so a path that itself
        // contains "%2" is left as it is.
        return QStringLiteral("cannot read %1: %2").arg(path, cause);
    case Kind::CannotWrite:
        return QStringLiteral("cannot write %1: %2").arg(path, cause);
    case Kind::CannotLock:
        return QStringLiteral("cannot lock %1: %2").arg(path, cause);
    case Kind::CannotKeep:
        return QStringLiteral("cannot keep %1 as %2: %3").arg(path, problem.otherPath, cause);
    case Kind::CannotMakeFolder:
        return QStringLiteral("cannot make the folder %1: %2").arg(path, cause);
    case Kind::KeepNamesTaken:
        // keepBeside() sets otherPath to the path with its suffix and number to the last one
        // tried: with the suffix ".bak" this ends "every name up to a.conf.bak.1000 is taken".
        return QStringLiteral("cannot keep %1: every name up to %2.%3 is taken")
            .arg(path, problem.otherPath)
            .arg(problem.number);
    case Kind::System:
        return systemReason(problem.systemError);
    case Kind::NotRegular:
        // fileTypeText() answers "a regular file" for Unknown, which would make the sentence below
        // contradict itself.
        if (problem.fileType == Problem::FileType::Unknown)
            return QStringLiteral("it is not a regular file");
        return QStringLiteral("it is %1, not a regular file").arg(fileTypeText(problem.fileType));
    case Kind::NotRegularLeftAsIs:
        return QStringLiteral("it is %1, not a regular file, and is left as it is")
            .arg(fileTypeText(problem.fileType));
    case Kind::LeadsToNotRegular:
        return QStringLiteral("it leads to %1, %2, not a regular file, which is left as it is")
            .arg(problem.otherPath, fileTypeText(problem.fileType));
    case Kind::LargerThan:
        // The number is the limit that was asked for, not the size of the file.
        return QStringLiteral("it is larger than %1 bytes").arg(problem.number);
    case Kind::UnreadableToRewrite:
        // The cause stands in the middle here, so updateFile() passes the bare reason of the
        // failed read; the whole CannotRead would name the file a second time.
        return QStringLiteral("it cannot be read (%1), and writing it anew would lose what it "
                              "holds")
            .arg(cause);
    case Kind::OnlyWritesAnew:
        return QStringLiteral("a safe save only writes a file anew");
    case Kind::NotOpen:
        return QStringLiteral("the file was not open");
    case Kind::WaitGivenUp:
        return QStringLiteral("the wait for another save of it was given up");
    case Kind::PoemNotText:
        return QStringLiteral("%1 is not valid UTF-8 (byte offset %2), nor Windows-1251 text")
            .arg(path)
            .arg(problem.number);
    case Kind::TextTooLarge:
        return QStringLiteral("%1 is larger than %2, the limit of a text input")
            .arg(path, byteCountText(problem.number));
    case Kind::UnknownExtension:
        return QStringLiteral("%1: the file name must end in %2")
            .arg(path, alternatives(problem.names));
    case Kind::NoEncoder:
        return QStringLiteral("%1: this libsndfile cannot write %2 files")
            .arg(path, problem.detail);
    case Kind::ScoreOfAutoComposition:
        return QStringLiteral("%1: the auto-composition is saved as MIDI or sound; a score "
                              "(MusicXML, PDF, SVG) holds the melody")
            .arg(path);
    case Kind::NoMusicFont:
        return QStringLiteral("%1: the score cannot be engraved without its music font: %2")
            .arg(path, problem.detail);
    case Kind::SoundFileNotStarted:
        return QStringLiteral("the %1 file could not be started: %2").arg(problem.detail, cause);
    case Kind::SoundFileWriteFailed:
        return QStringLiteral("writing the %1 file failed: %2").arg(problem.detail, cause);
    case Kind::SoundFileNotFinished:
        return QStringLiteral("finishing the %1 file failed: %2").arg(problem.detail, cause);
    case Kind::SoundTooLong:
        return QStringLiteral("the sound grew beyond what a WAV file can hold");
    case Kind::SpoolNotMade:
        return QStringLiteral("the render could not be kept in a temporary file in %1: %2")
            .arg(path, cause);
    case Kind::SpoolWriteFailed:
        return QStringLiteral("keeping the render in a temporary file failed: %1").arg(cause);
    case Kind::SpoolReadFailed:
        return QStringLiteral("reading the kept render back failed: %1").arg(cause);
    case Kind::NoSoundFont:
        if (problem.cause)
            return QStringLiteral("no General MIDI sound font can be used: %1").arg(cause);
        return QStringLiteral("no General MIDI sound font found (install timgm6mb-soundfont)");
    case Kind::SoundFontNotLoaded:
        if (problem.cause)
            return QStringLiteral("the sound font %1 could not be loaded: %2").arg(path, cause);
        return QStringLiteral("the sound font %1 could not be loaded").arg(path);
    case Kind::Cancelled:
        return QStringLiteral("cancelled");
    case Kind::OutOfMemory:
        return QStringLiteral("out of memory");
    case Kind::ThreadNotStarted:
        return QStringLiteral("cannot start a thread: %1").arg(cause);
    case Kind::StoreDefaultsUsed:
        // The cause opens the sentence, as in "cannot read a.conf: Permission denied; the default
        // settings are used".
        return cause + QStringLiteral("; the default settings are used");
    case Kind::StoreNotText:
        // Here detail is only the suffix, put right after the path, because the copy is still to
        // be made.
        return QStringLiteral("%1 is not UTF-8 text (byte offset %2): the values that could be "
                              "read are used, and the next save keeps the original beside it as "
                              "%1%3")
            .arg(path)
            .arg(problem.number)
            .arg(problem.detail);
    case Kind::StoreKept:
        // The copy exists by now, so otherPath gives its full name, which may differ from path
        // plus suffix when keepBeside() had to add a number.
        return QStringLiteral("%1 was not UTF-8 text (byte offset %2): the original is kept as "
                              "%3, and %1 now holds the values that could be read with the ones "
                              "saved")
            .arg(path)
            .arg(problem.number)
            .arg(problem.otherPath);
    }
    // Each case above returns, so only a kind without a case gets here, and its text is empty. A
    // new kind needs its own case, or the user sees no reason.
    return {};
}

} // namespace ruvo::files
