/*
 * Turns a recorded performance into notation: tempo mark, clef, and systems cut along the poem's
 * lines. ScoreReader works in two stages: nextCut() gathers notes until a line or the length limit
 * ends the system, and next() holds one system back so that a following stanza rest can still join
 * it. readScore() drains the reader into one Score, after scoreClef() has made its own separate
 * pass over the notes.
 */
#include "export/score_model.h"

#include <algorithm>
#include <cmath>

namespace ruvo {

double wholeNoteMs(const Performance &performance) {
    if (performance.autoComposition)
        return 0;
    if (performance.speaker)
        return 5.0 * performance.tempo;
    return 4.0 * (performance.tempo + 1);
}

// Six quarters give 3/2, seven give 7/4.
TimeSignature timeSignature(int quarters) {
    if (quarters <= 0)
        quarters = 4;
    if (quarters % 2 == 0)
        return {quarters / 2, 2};
    return {quarters, 4};
}

// At 30 quarters a minute, whole notes would round 7.5 to 8, over 1 % off, so the mark becomes 15
// half notes. If no beat fits, the quarter-note values of the last pass stand.
std::optional<MetronomeMark> metronomeMark(const Performance &performance) {
    const double whole = wholeNoteMs(performance);
    if (whole <= 0)
        return std::nullopt;
    MetronomeMark mark;
    mark.quartersPerMinute = 4 * 60000.0 / whole;
    // the longest beat whose whole number of beats a minute stays within 1 % of the speed
    for (const int beat : {4, 2, 1}) {
        const double exact = mark.quartersPerMinute / beat;
        // At least 1, so that a very slow run never gets a mark of zero beats.
        const double rounded = std::max(1.0, std::round(exact));
        mark.beatQuarters = beat;
        mark.perMinute = static_cast<int>(rounded);
        if (std::abs(rounded - exact) <= 0.01 * exact)
            break;
    }
    return mark;
}

Clef scoreClef(const Performance &performance) {
    std::int64_t notes = 0;
    std::int64_t low = 0;
    WrittenMelodyReader reader(performance);
    while (const auto note = reader.next()) {
        if (!note->rest()) {
            ++notes;
            low += note->midiNote < 60;
        }
    }
    // A tie, or a melody without notes, gives the treble clef.
    return low * 2 > notes ? Clef::Bass : Clef::Treble;
}

// Keeps a reference: the performance must outlive the reader.
ScoreReader::ScoreReader(const Performance &performance)
    : m_performance(performance), m_notes(performance) {}

bool ScoreReader::endsLine(const WrittenNote &note) const {
    const EntryLyrics &lyrics = m_performance.lyrics;
    return lyrics.knowsOrigins() ? lyrics.endsLine(note.entry) : note.rest();
}

std::optional<ScoreSystem> ScoreReader::nextCut() {
    ScoreSystem system;
    system.continuation = !m_lineEnded;
    while (const auto note = m_notes.next()) {
        ScoreNote scored;
        scored.written = *note;
        if (!note->rest())
            scored.syllable = m_performance.lyrics.sungAt(note->entry);
        system.notes.push_back(std::move(scored));
        system.quarters += note->quarters;
        system.endsLine = endsLine(*note);
        // Cuts from 61 quarters on, while a whole note might no longer fit into 64.
        if (system.endsLine || system.quarters + 4 > kMaxSystemQuarters) {
            m_lineEnded = system.endsLine;
            return system;
        }
    }
    if (system.notes.empty())
        return std::nullopt;
    // The notes ran out inside a line, so what was gathered counts as its end.
    system.endsLine = true;
    m_lineEnded = true;
    return system;
}

std::optional<ScoreSystem> ScoreReader::next() {
    if (!m_started) {
        m_started = true;
        m_pending = nextCut();
    }
    if (!m_pending)
        return std::nullopt;
    for (;;) {
        std::optional<ScoreSystem> following = nextCut();
        if (!following) {
            ScoreSystem last = std::move(*m_pending);
            last.last = true;
            m_pending.reset();
            return last;
        }
        const bool onlyRests =
            std::all_of(following->notes.begin(), following->notes.end(),
                        [](const ScoreNote &note) { return note.written.rest(); });
        // Rests that continue an unfinished line stay a system of their own.
        if (onlyRests && !following->continuation) {
            // a stanza break: its rest ends the line before it
            for (ScoreNote &note : following->notes)
                m_pending->notes.push_back(std::move(note));
            // The joined rest may take the system past kMaxSystemQuarters.
            m_pending->quarters += following->quarters;
            continue;
        }
        ScoreSystem ready = std::move(*m_pending);
        m_pending = std::move(following);
        return ready;
    }
}

} // namespace ruvo

namespace ruvo {

Score readScore(const Performance &performance) {
    Score score;
    score.title = performance.lyrics.firstLine();
    score.clef = scoreClef(performance);
    score.metronome = metronomeMark(performance);
    ScoreReader reader(performance);
    while (auto system = reader.next())
        score.systems.push_back(std::move(*system));
    return score;
}

} // namespace ruvo
