#pragma once
// The tracer: one line per tone, sleep, MIDI message or sequencer event, each led by the clock
// reading when the call started ("120 tone 440 500", "0 midi C0 00").

#include <QString>
#include <cstdint>
#include <functional>

namespace ruvo {

class TraceLog {
public:
    using Sink = std::function<void(const QString &line)>;
    explicit TraceLog(Sink sink) : m_sink(std::move(sink)) {}

    /// Writes "T WHAT".
    void write(std::uint32_t clock, const QString &what) {
        m_sink(QString::number(clock) + u' ' + what);
    }

private:
    Sink m_sink;
};

} // namespace ruvo
