/*
 * Converts slices of a growing byte buffer on several threads, coordinated by one mutex and one
 * condition variable. The caller alternates room() and arrived(), which queues each complete part,
 * and ends with finish(). Both work() on the threads and finish() on the caller claim parts
 * through takePart() and run convert() without the lock. m_busy counts the claimed parts still
 * being converted, so the buffer is moved, and the results are gathered, only when it is zero.
 */
#include "conversion/parallel_note_lines.h"

#include "conversion/conversion.h"
#include "conversion/text_input.h"

#include <QThread>
#include <algorithm>
#include <new>
#include <system_error>

namespace ruvo {

// One core gives 0, four give 3, sixteen give 6.
int NoteLinePartSettings::defaultThreads() {
    // the cores this process may run on (an affinity mask counts)
    return std::clamp(QThread::idealThreadCount() - 1, 0, 6);
}

// Holds offsets instead of pointers, so a queued part stays right when the buffer moves. Whoever
// claimed the part writes its outcome without the lock, as nobody else touches it until m_busy has
// dropped.
struct ParallelNoteLines::Part {
    Part(qsizetype begin, qsizetype end, bool last) : begin(begin), end(end), last(last) {}
    qsizetype begin;
    qsizetype end;
    bool last; ///< the input ends with it
    NoteLinesResult::Failure failure = NoteLinesResult::Failure::None;
    qsizetype invalidByte = -1;
    QByteArray lines;
};

/// What a thread converts with, kept from part to part: the decoder's text is cleared once.
class ParallelNoteLines::Worker {
public:
    Worker(QStringView stripSet, const VowelTable &table, QStringView pauseCode)
        : converter(stripSet, table, pauseCode) {}
    TextFileDecoder decoder;
    NoteLineConverter converter;
};

// m_inParts asks m_own's converter, so m_own must stay declared before it in the class: members
// are initialized in declaration order.
ParallelNoteLines::ParallelNoteLines(QStringView stripSet, const VowelTable &table,
                                     QStringView pauseCode, qsizetype expectedBytes,
                                     NoteLinePartSettings settings)
    : m_stripSet(stripSet.toString()), m_table(table), m_pauseCode(pauseCode.toString()),
      m_settings(settings), m_expectedBytes(expectedBytes),
      m_own(std::make_unique<Worker>(stripSet, table, pauseCode)),
      m_inParts(m_own->converter.convertsInParts()) {}

ParallelNoteLines::~ParallelNoteLines() {
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        // Makes takePart() refuse the parts still waiting; a conversion already running is
        // completed before join() returns.
        m_stopping = true;
    }
    m_changed.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
}

ParallelNoteLines::Room ParallelNoteLines::room() {
    if (m_bytes.size() == m_arrived) {
        // Threads read the bytes: the buffer moves only while none does.
        std::unique_lock lock(m_mutex);
        m_paused = true;
        m_changed.wait(lock, [this] { return m_busy == 0; });
        // Runs on every way out, also when resize() throws, and before the lock is released, since
        // it is declared after it. Without it a failed growth would leave the threads paused for
        // good.
        struct Resume {
            ParallelNoteLines &lines;
            ~Resume() {
                lines.m_paused = false;
                lines.m_data = lines.m_bytes.constData();
                lines.m_changed.notify_all();
            }
        } resume{*this};
        // The byte beyond the expected size leaves room for the read that finds the end of the
        // file, so a file of the expected size never makes the buffer grow. With no size known it
        // starts at 65536 bytes and grows to 98304.
        const qsizetype first = std::max<qsizetype>(m_expectedBytes + 1, qsizetype(1) << 16);
        // Without huge pages: on a machine whose memory other programs have cut up, the kernel
        // makes them by moving pages while the read waits, which took longer than the small
        // pages' faults save.
        m_bytes.resize(m_bytes.isEmpty() ? first : m_bytes.size() + m_bytes.size() / 2);
    }
    return {m_bytes.data() + m_arrived, m_bytes.size() - m_arrived};
}

void ParallelNoteLines::arrived(qsizetype count) {
    m_arrived += count;
    cutParts();
}

void ParallelNoteLines::arrivedWhole(QByteArray bytes) {
    {
        std::lock_guard lock(m_mutex);
        m_bytes = std::move(bytes);
        m_data = m_bytes.constData();
        // Set before arrived(), because startThreads() derives the number of threads from it.
        m_expectedBytes = m_bytes.size();
    }
    arrived(m_bytes.size());
}

void ParallelNoteLines::cutParts() {
    if (!m_inParts)
        return;
    const char *bytes = m_bytes.constData();
    // Starts at the earliest byte that may end a part. With partBytes 4 and "ab\ncde\n" the search
    // begins at index 3, passes over the LF at 2 and cuts after the one at 6.
    qsizetype at = std::max(m_scanned, m_cut + m_settings.partBytes - 1);
    // a part ends after an LF, or after a CR that no LF follows
    for (; at < m_arrived; ++at) {
        if (bytes[at] == '\r') {
            if (at + 1 == m_arrived)
                break; // what follows it decides
            if (bytes[at + 1] == '\n')
                continue;
        } else if (bytes[at] != '\n') {
            continue;
        }
        addPart(m_cut, at + 1);
        m_cut = at + 1;
        // The loop's ++at follows, hence 2 and not 1: after a cut at 7 with partBytes 4, the
        // search goes on at 10.
        at = std::max(at, m_cut + m_settings.partBytes - 2);
    }
    // A CR that came last is looked at again on the next call, when its follower may be there.
    m_scanned = at;
}

void ParallelNoteLines::addPart(qsizetype begin, qsizetype end) {
    {
        std::lock_guard lock(m_mutex);
        m_parts.emplace_back(begin, end, false);
    }
    if (m_threads.empty())
        startThreads();
    m_changed.notify_one();
}

void ParallelNoteLines::startThreads() {
    // At least two, as the first cut may come with no size known. 1 MiB in parts of 256 KiB makes
    // four, so at most three threads, the caller's being the fourth.
    const qsizetype parts = std::max<qsizetype>(m_expectedBytes / m_settings.partBytes, 2);
    const int wanted = static_cast<int>(std::min<qsizetype>(m_settings.threads, parts - 1));
    for (int i = 0; i < wanted; ++i) {
        try {
            m_threads.emplace_back([this] { work(); });
        } catch (const std::system_error &) {
            break; // the system gives no more threads: the caller's converts the rest
        }
    }
}

ParallelNoteLines::Part *ParallelNoteLines::takePart(std::unique_lock<std::mutex> &lock) {
    Q_UNUSED(lock);
    if (m_stopping || m_paused || m_next >= m_parts.size())
        return nullptr;
    ++m_busy;
    return &m_parts[m_next++];
}

void ParallelNoteLines::work() {
    std::unique_ptr<Worker> worker;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] {
            return m_stopping || m_closed || (!m_paused && m_next < m_parts.size());
        });
        Part *part = takePart(lock);
        if (!part) {
            if (m_stopping || (m_closed && m_next >= m_parts.size()))
                return;
            continue;
        }
        // Read under the lock after m_busy was raised: room() now waits for this part before it
        // moves the buffer, so the pointer holds throughout convert().
        const char *bytes = m_data;
        lock.unlock();
        convert(worker, bytes, *part);
        lock.lock();
        --m_busy;
        // Also wakes room() or finish(), which may be waiting for m_busy to reach zero.
        m_changed.notify_all();
    }
}

void ParallelNoteLines::convert(std::unique_ptr<Worker> &worker, const char *bytes, Part &part) {
    using Failure = NoteLinesResult::Failure;
    const qsizetype size = part.end - part.begin;
    try {
        // Made on first use and inside the try, so running out of memory here becomes the part's
        // failure instead of an exception that would end the thread and the program.
        if (!worker)
            worker = std::make_unique<Worker>(m_stripSet, m_table, m_pauseCode);
        worker->decoder.restartAt(part.begin, size);
        worker->decoder.feed(QByteArrayView(bytes + part.begin, size));
    } catch (const std::bad_alloc &) {
        part.failure = Failure::OutOfMemory;
        return;
    }
    if (const auto invalid = worker->decoder.invalidByte(part.last)) {
        part.failure = Failure::NotUtf8;
        part.invalidByte = *invalid;
        // Relaxed order is enough for a mere hint to the caller; the outcome itself reaches
        // finish() through the mutex.
        m_foundInvalid.store(true, std::memory_order_relaxed);
        return;
    }
    try {
        worker->converter.appendLines(worker->decoder.text(), part.lines);
    } catch (const std::bad_alloc &) {
        part.lines = QByteArray();
        part.failure = Failure::OutOfMemory;
    }
}

NoteLinesResult ParallelNoteLines::finish(bool inputEnded) {
    std::unique_lock lock(m_mutex);
    // Queues the rest after the last cut, or the whole input when nothing was cut. An empty input
    // that ended still becomes one empty part, while one cut off before its first byte gives no
    // part, no lines and no failure.
    if (m_cut < m_arrived || (m_parts.empty() && inputEnded))
        m_parts.emplace_back(m_cut, m_arrived, inputEnded);
    m_cut = m_arrived;
    if (m_data == nullptr)
        m_data = m_bytes.constData();
    m_closed = true;
    m_changed.notify_all();
    // the caller's thread converts parts too, until none is left
    while (Part *part = takePart(lock)) {
        const char *bytes = m_data;
        lock.unlock();
        convert(m_own, bytes, *part);
        lock.lock();
        --m_busy;
    }
    m_changed.wait(lock, [this] { return m_busy == 0; });
    lock.unlock();
    for (std::thread &thread : m_threads)
        thread.join();
    m_threads.clear();

    NoteLinesResult result;
    // Goes by place in the file, not by time: if the third part failed before the second did, the
    // second's failure is still the one reported.
    for (Part &part : m_parts) {
        if (part.failure != NoteLinesResult::Failure::None) {
            result.failure = part.failure;
            result.invalidByte = part.invalidByte;
            result.lines.clear();
            break;
        }
        if (!part.lines.isEmpty())
            result.lines.push_back(std::move(part.lines));
    }
    m_parts.clear();
    m_next = 0;
    return result;
}

} // namespace ruvo
