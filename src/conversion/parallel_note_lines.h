#pragma once
// The note list of a text file as the command line prints it, made on several threads while
// the file is read: the bytes are cut into parts right after line breaks as they come, and each
// part is decoded (text_input.h) and converted (NoteLineConverter) on its own. A part that
// begins after a line break begins with nothing pending in either: the decoder has no sequence
// cut and no CR waiting for its LF, and the conversion no vowel and no CR waiting (see
// NoteLineConverter::convertsInParts), so the parts' lines, one after the other, are those of
// the whole file.

#include "notation/vowel_table.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ruvo {

/// What became of a file's note lines.
struct NoteLinesResult {
    enum class Failure {
        None,
        NotUtf8,     ///< invalidByte is the offset of the first byte that is no UTF-8
        OutOfMemory, ///< memory ran out while a part was decoded or converted
    };
    Failure failure = Failure::None;
    qsizetype invalidByte = -1;
    /// The lines in order, in blocks of about a part each; empty on a failure.
    std::vector<QByteArray> lines;
};

/// How a file is cut and how many threads work on it.
struct NoteLinePartSettings {
    /// A part ends at the first line break at least this many bytes after its start.
    qsizetype partBytes = qsizetype(1) << 18;
    /// Threads beside the caller's (0: the caller's alone); fewer when the system refuses
    /// more.
    int threads = defaultThreads();

    /// Six beside the caller's, or one fewer than the cores this process may run on.
    static int defaultThreads();
};

/// Decodes a text file as its bytes come (UTF-8, one leading BOM dropped, every line break CR
/// LF: decodeTextFile()'s rules and its offset of the first invalid byte) and converts it to
/// the note list's lines (NoteLineConverter). The caller reads the bytes into room() and says
/// how many came with arrived(); every part that ends in what came goes to the threads at once,
/// and finish() converts the rest. Threads start only for a file of more than one part; a
/// table or a strip set that cannot be converted in parts makes the whole file one part.
class ParallelNoteLines {
public:
    /// `expectedBytes`: the size of the file when it is known, else 0.
    ParallelNoteLines(QStringView stripSet, const VowelTable &table, QStringView pauseCode,
                      qsizetype expectedBytes, NoteLinePartSettings settings = {});
    /// Stops the threads; parts not yet converted are dropped.
    ~ParallelNoteLines();
    ParallelNoteLines(const ParallelNoteLines &) = delete;
    ParallelNoteLines &operator=(const ParallelNoteLines &) = delete;

    /// Where the next bytes go.
    struct Room {
        char *data;
        qsizetype size; ///< at least 1
    };
    /// Room for the next bytes: the rest of the expected size and one byte more, or more once
    /// the file is larger than expected (which waits for the parts in work). Memory running
    /// out throws std::bad_alloc.
    Room room();
    /// `count` bytes were written at room().
    void arrived(qsizetype count);
    /// The whole input at once, before anything else came.
    void arrivedWhole(QByteArray bytes);

    /// Whether a part has been found not to be UTF-8: what comes after it is of no use.
    bool foundInvalid() const { return m_foundInvalid.load(std::memory_order_relaxed); }

    /// Converts what came and is left, waits for every part and gives the lines, or the first
    /// failure in the file's order. `inputEnded` false: the input was cut off (a read error),
    /// and a sequence cut at the end of what came is no fault of the file.
    NoteLinesResult finish(bool inputEnded = true);

private:
    struct Part;
    class Worker;

    /// Gives out the parts that end in [m_cut, m_arrived).
    void cutParts();
    void addPart(qsizetype begin, qsizetype end);
    void startThreads();
    void work();
    /// The next part to convert, nullptr when none is waiting; `lock` holds m_mutex.
    Part *takePart(std::unique_lock<std::mutex> &lock);
    void convert(std::unique_ptr<Worker> &worker, const char *bytes, Part &part);

    const QString m_stripSet;
    const VowelTable m_table;
    const QString m_pauseCode;
    const NoteLinePartSettings m_settings;
    qsizetype m_expectedBytes;
    std::unique_ptr<Worker> m_own; ///< the caller's thread's decoder and converter
    bool m_inParts = false;

    QByteArray m_bytes;
    qsizetype m_arrived = 0; ///< bytes of m_bytes that came
    qsizetype m_cut = 0;     ///< where the next part begins
    qsizetype m_scanned = 0; ///< where the search for the next part's end goes on

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Part> m_parts; ///< in the file's order; their places never move
    std::size_t m_next = 0;   ///< the first part not yet taken
    int m_busy = 0;           ///< parts being converted
    bool m_paused = false;    ///< m_bytes grows: no part is taken
    bool m_closed = false;    ///< no part comes any more
    bool m_stopping = false;  ///< the parts left are dropped
    const char *m_data = nullptr;
    std::atomic<bool> m_foundInvalid{false};
    std::vector<std::thread> m_threads;
};

} // namespace ruvo
