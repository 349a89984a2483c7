#pragma once
// A sequencer on the virtual clock with the tracer as its MIDI device, recording every message
// and event as a trace line, and a hook that runs at a chosen yield of the step wait.

#include "platform/trace/trace_log.h"
#include "platform/trace/trace_midi_output.h"
#include "sequencer/out.h"
#include "support/fake_services.h"
#include "support/printers.h"

#include <QStringList>
#include <memory>

namespace ruvo::testing {

class SequencerRig {
public:
    explicit SequencerRig(bool events = true, std::uint32_t clockStart = 0)
        : log([this](const QString &line) { lines << line; }), midi(services, log),
          xo(std::make_unique<Out>(midi, services)) {
        xo->XO_Init(0, events ? -1 : 0);
        connectEvents(*xo);
        services.setClock(clockStart);
        lines.clear();
        xo->XO_Temp(100);
        xo->XO_Loud(100);
    }

    void connectEvents(Out &out) {
        out.Tact = [this](int step) { event(QStringLiteral("tact %1").arg(step)); };
        out.List = [this](int section, int count) {
            event(QStringLiteral("list %1 %2").arg(section).arg(count));
        };
        out.Note = [this](int note) { event(QStringLiteral("note %1").arg(note)); };
    }

    /// Loads and plays, returning the trace.
    QStringList play(const QString &sections, const QString &data) {
        xo->XO_Load(sections, data);
        xo->XO_Play();
        return lines;
    }

    /// The trace lines of MIDI messages only, without their clock readings.
    QStringList messages() const {
        QStringList out;
        for (const QString &line : lines)
            if (line.contains(QStringLiteral(" midi ")))
                out << line.section(u' ', 1);
        return out;
    }

    FakeServices services;
    QStringList lines;
    TraceLog log;
    TraceMidiOutput midi;
    std::unique_ptr<Out> xo;

private:
    void event(const QString &what) { log.write(services.clockMs(), what); }
};

} // namespace ruvo::testing
