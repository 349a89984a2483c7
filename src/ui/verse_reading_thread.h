#pragma once
// The verse of the poem read on a thread of its own, so that the window that shows it never
// waits for espeak-ng: the latest text asked for wins, an older reading stops between parts.

#include "verse/scansion.h"

#include <QList>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace ruvo {
class StressSource;
}

namespace ruvo::ui {

/// The stanzas of one text asked for; VerseLine::line counts the lines of the whole text.
struct VerseReading {
    std::uint64_t request = 0; ///< what read() returned for the text
    QList<verse::Stanza> stanzas;
};

class VerseReadingThread {
public:
    using SourceFactory = std::function<std::unique_ptr<StressSource>()>;
    /// Called on the reading thread with each reading finished that no newer text replaced.
    using Done = std::function<void(VerseReading reading)>;

    /// Words without marks take their stress from the source `makeSource` makes on the
    /// reading thread at the first reading (empty, or a null source: the poem's marks alone)
    /// and from the exception list of `exceptionsFolder` (empty: none), read at each reading.
    VerseReadingThread(SourceFactory makeSource, QString exceptionsFolder, Done done);
    /// Stops the reading in progress (after the part it is at) and waits for the thread.
    ~VerseReadingThread();
    VerseReadingThread(const VerseReadingThread &) = delete;
    VerseReadingThread &operator=(const VerseReadingThread &) = delete;

    /// Asks for the verse of `text`, replacing any earlier text asked for; returns the
    /// request's number, which its reading carries.
    std::uint64_t read(QString text);

private:
    void run();
    /// The stanzas of `text`, read part by part; nullopt once a newer text was asked for.
    std::optional<QList<verse::Stanza>> readParts(verse::VerseReader &reader, QStringView text,
                                                  std::uint64_t request);
    bool superseded(std::uint64_t request);
    std::unique_ptr<StressSource> makeSource();

    SourceFactory m_makeSource;
    const QString m_exceptionsFolder;
    const Done m_done;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    QString m_text;            ///< guarded by m_mutex
    std::uint64_t m_asked = 0; ///< guarded by m_mutex: the latest request
    std::uint64_t m_taken = 0; ///< guarded by m_mutex: the latest request the thread took
    bool m_stopping = false;   ///< guarded by m_mutex
    std::thread m_thread;      ///< last: it starts once the rest is ready
};

} // namespace ruvo::ui
