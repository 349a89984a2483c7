#include "ui/verse_reading_thread.h"

#include "conversion/stress_exceptions.h"
#include "interfaces/stress_source.h"

namespace ruvo::ui {

namespace {

/// Where no stress source could be made, the poem's marks and the exception list still stand.
class MarksOnly final : public StressSource {
public:
    std::optional<int> stressedVowel(const QString &) override { return std::nullopt; }
};

/// Small enough that a newer text stops an older reading within a few milliseconds, and
/// that a closing window waits no longer for its thread.
constexpr qsizetype kPartChars = 2048;

qsizetype lineBreaks(QStringView text) {
    return text.count(u'\n') + text.count(u'\r') - text.count(u"\r\n");
}

} // namespace

VerseReadingThread::VerseReadingThread(SourceFactory makeSource, QString exceptionsFolder,
                                       Done done)
    : m_makeSource(std::move(makeSource)), m_exceptionsFolder(std::move(exceptionsFolder)),
      m_done(std::move(done)), m_thread([this] { run(); }) {}

VerseReadingThread::~VerseReadingThread() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

std::uint64_t VerseReadingThread::read(QString text) {
    std::uint64_t request = 0;
    {
        const std::lock_guard lock(m_mutex);
        m_text = std::move(text);
        request = ++m_asked;
    }
    m_wake.notify_one();
    return request;
}

bool VerseReadingThread::superseded(std::uint64_t request) {
    const std::lock_guard lock(m_mutex);
    return m_stopping || m_asked != request;
}

std::unique_ptr<StressSource> VerseReadingThread::makeSource() {
    std::unique_ptr<StressSource> source = m_makeSource ? m_makeSource() : nullptr;
    return source ? std::move(source) : std::make_unique<MarksOnly>();
}

void VerseReadingThread::run() {
    std::unique_ptr<StressSource> source;
    for (;;) {
        QString text;
        std::uint64_t request = 0;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || m_asked != m_taken; });
            if (m_stopping)
                return;
            text = std::move(m_text);
            request = m_taken = m_asked;
        }
        if (!source)
            source = makeSource();
        std::unique_ptr<StressExceptions> exceptions;
        if (!m_exceptionsFolder.isEmpty()) {
            // read at every reading: `ruvo-cli stress --add` may have added a word meanwhile
            exceptions = std::make_unique<StressExceptions>(m_exceptionsFolder);
            exceptions->load();
        }
        verse::VerseReader reader(*source, exceptions.get());
        std::optional<QList<verse::Stanza>> stanzas = readParts(reader, text, request);
        if (stanzas)
            m_done(VerseReading{request, std::move(*stanzas)});
    }
}

std::optional<QList<verse::Stanza>>
VerseReadingThread::readParts(verse::VerseReader &reader, QStringView text, std::uint64_t request) {
    QList<verse::Stanza> stanzas;
    qsizetype firstLine = 0;
    for (qsizetype begin = 0; begin < text.size();) {
        if (superseded(request))
            return std::nullopt;
        const qsizetype end = verse::nextStanzaBreak(text, begin + kPartChars);
        const QStringView part = text.sliced(begin, end - begin);
        for (verse::Stanza &stanza : reader.read(part)) {
            for (verse::VerseLine &line : stanza.lines)
                line.line += static_cast<int>(firstLine);
            stanzas.append(std::move(stanza));
        }
        // the next part starts inside the last line of this one (at its break)
        firstLine += lineBreaks(part);
        begin = end;
    }
    return stanzas;
}

} // namespace ruvo::ui
