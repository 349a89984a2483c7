#pragma once
// Why something the program did failed, as data: what could not be done, to which file, and
// what lay under it (the system's error number, a byte offset, another problem). Each front end
// words it in its own language: the command line in English (files/problem_text.h), the
// windows in Russian (ui/problem_text.h). The system's own reason is the system's text in the
// user's language, as strerror gives it.

#include <QString>
#include <QStringList>
#include <memory>

namespace ruvo {

class Problem {
public:
    enum class Kind {
        None,
        /// Words a library (or a part of the program) gave already: `detail`.
        Text,

        // What could not be done to the file `path`; why is `cause`.
        CannotRead,
        CannotWrite,
        CannotLock,       ///< `path`: the lock file
        CannotKeep,       ///< kept as `otherPath`
        CannotMakeFolder, ///< `path`: the folder
        /// No name for a kept copy: every one up to `otherPath`.`number` is taken.
        KeepNamesTaken,

        // Why: the cause of one of the above.
        System,              ///< `systemError`, in the system's words
        NotRegular,          ///< it is a `fileType` (Unknown: no more is known)
        NotRegularLeftAsIs,  ///< a save met a `fileType` there, and leaves it as it is
        LeadsToNotRegular,   ///< its symlinks lead to `otherPath`, a `fileType`, left as it is
        LargerThan,          ///< it holds more than `number` bytes
        UnreadableToRewrite, ///< it cannot be read (`cause`): writing it anew would lose it
        OnlyWritesAnew,      ///< a safe save was opened for reading or appending
        NotOpen,             ///< a safe save was committed without being opened
        WaitGivenUp,         ///< the wait for another save of the file was given up

        // A poem or another text.
        PoemNotText,  ///< `path` is neither UTF-8 (first bad byte at offset `number`) nor
                      ///< Windows-1251 text
        TextTooLarge, ///< `path` holds more than `number` bytes, a text input's limit

        // Exports.
        UnknownExtension,       ///< `path` ends in none of `names` (".mid", ".wav", …)
        NoEncoder,              ///< this libsndfile cannot write `detail` files (`path`)
        ScoreOfAutoComposition, ///< `path` is a score, which holds only the melody
        NoMusicFont,            ///< the score of `path` cannot be engraved: `detail` says
                                ///< which music font is missing
        SoundFileNotStarted,    ///< the `detail` file (a format's name) did not start: `cause`
        SoundFileWriteFailed,   ///< writing the `detail` file failed: `cause`
        SoundFileNotFinished,   ///< finishing the `detail` file failed: `cause`
        SoundTooLong,           ///< the sound outgrew what a WAV file holds
        SpoolNotMade,           ///< no temporary file for the render in the folder `path`
        SpoolWriteFailed,       ///< keeping the render in its temporary file failed: `cause`
        SpoolReadFailed,        ///< reading the kept render back failed: `cause`
        NoSoundFont,            ///< no General MIDI sound font was found; with a `cause`, the
                                ///< first default one that is there cannot be used
        SoundFontNotLoaded,     ///< the sound font `path` did not load (`cause`, when known)
        Cancelled,              ///< the user ended it

        // What the program needs, which the system did not give.
        OutOfMemory,      ///< memory (or the address space a limit leaves) ran out
        ThreadNotStarted, ///< a thread that the work needs did not start: `cause`

        // The settings store.
        StoreDefaultsUsed, ///< the store file could not be read (`cause`): defaults are used
        StoreNotText,      ///< `path` is no UTF-8 (offset `number`); the next save keeps it
                           ///< beside it, `path` + `detail`
        StoreKept,         ///< `path` was no UTF-8 (offset `number`), kept as `otherPath`
    };

    /// What a file that is no regular file is.
    enum class FileType { Unknown, Folder, CharacterDevice, BlockDevice, Fifo, Socket, Symlink };

    Problem() = default;
    explicit Problem(Kind kind, QString path = {}) : kind(kind), path(std::move(path)) {}

    /// The system's error `errorNumber`.
    static Problem system(int errorNumber) {
        Problem problem(Kind::System);
        problem.systemError = errorNumber;
        return problem;
    }
    /// Words given already.
    static Problem text(QString words) {
        Problem problem(Kind::Text);
        problem.detail = std::move(words);
        return problem;
    }
    /// This problem, for the reason `why`.
    Problem because(Problem why) const {
        Problem problem = *this;
        problem.cause = std::make_shared<const Problem>(std::move(why));
        return problem;
    }

    /// True when there is a problem.
    explicit operator bool() const { return kind != Kind::None; }
    /// What lies under it; Kind::None when nothing does.
    const Problem &reason() const {
        static const Problem none;
        return cause ? *cause : none;
    }

    Kind kind = Kind::None;
    QString path;
    QString otherPath;
    int systemError = 0;
    FileType fileType = FileType::Unknown;
    qint64 number = 0;
    QString detail;
    QStringList names;
    std::shared_ptr<const Problem> cause;
};

} // namespace ruvo
