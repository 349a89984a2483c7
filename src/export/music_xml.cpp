/*
 * Writes a Performance as MusicXML through one QXmlStreamWriter. writeMusicXml sets up the writer
 * over a buffer in memory and gives ScoreWriter a callback that empties it; the header goes first,
 * then the part, where ScoreReader hands over one system at a time and each becomes a measure. The
 * compressed form runs the same function into an entry of a zip archive. The elements inside a
 * parent come in an order the format prescribes, so the sequence of the write calls is part of the
 * output's correctness and must be kept when something is added.
 */
#include "export/music_xml.h"

#include "export/midi_file.h"
#include "export/zip_archive.h"

#include <QBuffer>
#include <QXmlStreamWriter>
#include <cmath>
#include <functional>
#include <vector>

namespace ruvo {

namespace {

// Written on both `score-part` in the part list and on `part` itself: readers match the two by
// this id, so they must stay equal.
const QString kPartId = QStringLiteral("P1");
// Ties `midi-instrument` to `score-instrument` within the part, so both must carry it.
const QString kInstrumentId = QStringLiteral("P1-I1");
// Both the zip entry's name and the path that container.xml points to; sharing the constant keeps
// the two in step.
const QString kScoreName = QStringLiteral("score.musicxml");
// Tested after a whole measure is written, so the gathered text can pass this size by up to a
// measure.
constexpr qsizetype kFlushBytes = qsizetype{64} * 1024;

/// The General MIDI names of the programs a melody plays: the sixteen of the instrument list,
/// and the speaker's square lead.
QString programName(int program) {
    // Indexed by the program counted from zero, so the order matters and the length must agree
    // with the range test below.
    static const char *const kNames[] = {"Acoustic Grand Piano",
                                         "Bright Acoustic Piano",
                                         "Electric Grand Piano",
                                         "Honky-tonk Piano",
                                         "Electric Piano 1",
                                         "Electric Piano 2",
                                         "Harpsichord",
                                         "Clavinet",
                                         "Celesta",
                                         "Glockenspiel",
                                         "Music Box",
                                         "Vibraphone",
                                         "Marimba",
                                         "Xylophone",
                                         "Tubular Bells",
                                         "Dulcimer"};
    if (program == kSpeakerProgram)
        return QStringLiteral("Lead 1 (square)");
    if (program >= 0 && program < 16)
        return QString::fromLatin1(kNames[program]);
    // A program outside the table still gets a name, counted from one as `midi-program` is: 40
    // gives "Program 41".
    return QStringLiteral("Program %1").arg(program + 1);
}

/// A number with at most two decimals and no trailing zeros ("120", "171.43").
QString decimal(double value) {
    // Format 'f' with two decimals always puts a point in the text, and that point stops the loop
    // below: 120 becomes "120.00", then "120.", then "120". Without it the loop would eat the
    // number's own zero and leave "12".
    QString text = QString::number(std::round(value * 100) / 100, 'f', 2);
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

// Names a length of 4 or 2 quarters and takes everything else for a quarter; no dots are written
// for lengths in between.
QString noteType(int quarters) {
    switch (quarters) {
    case 4:
        return QStringLiteral("whole");
    case 2:
        return QStringLiteral("half");
    default:
        return QStringLiteral("quarter");
    }
}

// There is no default label, so a compiler that checks switches over enums can point out a new
// enumerator. Single leaves the switch for the shared return.
QString syllabicName(Syllabic syllabic) {
    switch (syllabic) {
    case Syllabic::Begin:
        return QStringLiteral("begin");
    case Syllabic::Middle:
        return QStringLiteral("middle");
    case Syllabic::End:
        return QStringLiteral("end");
    case Syllabic::Single:
        break;
    }
    return QStringLiteral("single");
}

/// The pitch of MIDI note `note` in sharps, as the note codes spell it: C C# D D# ... B,
/// octave 4 from middle C.
void writePitch(QXmlStreamWriter &xml, int note) {
    // Both tables are indexed by the semitone above C, a sharp repeating the letter of the note
    // below it. Note 61 has remainder 1, so C with an alter of 1, and octave 61 / 12 - 1 = 4; note
    // 59 is B of octave 3. The note must not be negative, or the remainder would be too; writeNote
    // keeps rests away from here.
    static const char kSteps[] = "CCDDEFFGGAAB";
    static const bool kSharp[] = {false, true,  false, true,  false, false,
                                  true,  false, true,  false, true,  false};
    const int inOctave = note % 12;
    xml.writeStartElement(QStringLiteral("pitch"));
    xml.writeTextElement(QStringLiteral("step"), QString(QLatin1Char(kSteps[inOctave])));
    // `alter` has its place between `step` and `octave`, and is left out for a natural note.
    if (kSharp[inOctave])
        xml.writeTextElement(QStringLiteral("alter"), QStringLiteral("1"));
    xml.writeTextElement(QStringLiteral("octave"), QString::number(note / 12 - 1));
    xml.writeEndElement();
}

// A metronome's beat unit takes the same names as a note's type.
QString beatUnitName(int quarters) {
    return noteType(quarters);
}

/// Writes the measures, one system at a time.
class ScoreWriter {
public:
    /// `flush` is called after every measure.
    ScoreWriter(QXmlStreamWriter &xml, const Performance &performance, std::function<void()> flush)
        : m_xml(xml), m_performance(performance), m_clef(scoreClef(performance)),
          m_flush(std::move(flush)) {}

    // To be called once, before writePart: the title, the identification and the part list stand
    // ahead of the part in the document.
    void writeHeader();
    void writePart();

private:
    void writeMeasure(const ScoreSystem &system);
    void writeAttributes(int quarters);
    void writeMetronome();
    void writeBarline(const ScoreSystem &system);
    void writeNote(const ScoreNote &note);

    // Held by reference, like the performance below: both must outlive the writer.
    QXmlStreamWriter &m_xml;
    const Performance &m_performance;
    Clef m_clef; ///< found before the first measure, from all the notes
    std::function<void()> m_flush;
    // The number of the measure being written, raised at the start of writeMeasure. Zero means
    // that none was written yet, and one is what brings out the clef, the key and the metronome
    // mark.
    int m_measureNumber = 0;
    int m_timeQuarters = 0; ///< the time signature in force, in quarters
};

// The speaker has a program of its own, whatever instrument the performance names. The result
// counts from zero.
int programOf(const Performance &performance) {
    return performance.speaker ? kSpeakerProgram : performance.instrument;
}

void ScoreWriter::writeHeader() {
    // The title is the poem's first line; when that is empty, the whole `work` element is left out
    // rather than written blank.
    const QString title = m_performance.lyrics.firstLine();
    if (!title.isEmpty()) {
        m_xml.writeStartElement(QStringLiteral("work"));
        m_xml.writeTextElement(QStringLiteral("work-title"), title);
        m_xml.writeEndElement();
    }
    m_xml.writeStartElement(QStringLiteral("identification"));
    m_xml.writeStartElement(QStringLiteral("encoding"));
    m_xml.writeTextElement(QStringLiteral("software"), QStringLiteral("Ruvo"));
    m_xml.writeEndElement();
    m_xml.writeEndElement();

    const int program = programOf(m_performance);
    m_xml.writeStartElement(QStringLiteral("part-list"));
    m_xml.writeStartElement(QStringLiteral("score-part"));
    m_xml.writeAttribute(QStringLiteral("id"), kPartId);
    m_xml.writeTextElement(QStringLiteral("part-name"), QStringLiteral("Мелодия"));
    m_xml.writeStartElement(QStringLiteral("score-instrument"));
    m_xml.writeAttribute(QStringLiteral("id"), kInstrumentId);
    m_xml.writeTextElement(QStringLiteral("instrument-name"), programName(program));
    m_xml.writeEndElement();
    m_xml.writeStartElement(QStringLiteral("midi-instrument"));
    m_xml.writeAttribute(QStringLiteral("id"), kInstrumentId);
    m_xml.writeTextElement(QStringLiteral("midi-channel"), QStringLiteral("1"));
    // MusicXML counts programs from 1 while `program` counts from 0, so the first piano is written
    // as 1.
    m_xml.writeTextElement(QStringLiteral("midi-program"), QString::number(program + 1));
    m_xml.writeEndElement();
    m_xml.writeEndElement();
    m_xml.writeEndElement();
}

void ScoreWriter::writePart() {
    m_xml.writeStartElement(QStringLiteral("part"));
    m_xml.writeAttribute(QStringLiteral("id"), kPartId);
    // The reader yields one system per call until it has no more, so the score need not be
    // gathered in full before writing.
    ScoreReader reader(m_performance);
    while (const auto system = reader.next())
        writeMeasure(*system);
    // A part must hold at least one measure, and the clef and the tempo are written only with the
    // first. `last` gives this one the final barline.
    if (m_measureNumber == 0) { // a melody without notes: one measure of rest
        ScoreSystem empty;
        empty.endsLine = true;
        empty.last = true;
        writeMeasure(empty);
    }
    m_xml.writeEndElement();
}

// Writes the layout break, the attributes, the tempo, the notes and the barline in that order. The
// number is raised first because writeAttributes and the metronome test read it to recognise the
// first measure.
void ScoreWriter::writeMeasure(const ScoreSystem &system) {
    m_xml.writeStartElement(QStringLiteral("measure"));
    m_xml.writeAttribute(QStringLiteral("number"), QString::number(++m_measureNumber));
    // The first measure starts a system anyway, and a continuation belongs to the same poem line
    // as the measure before it, so neither asks for a break.
    if (m_measureNumber > 1 && !system.continuation) {
        m_xml.writeStartElement(QStringLiteral("print"));
        m_xml.writeAttribute(QStringLiteral("new-system"), QStringLiteral("yes"));
        m_xml.writeEndElement();
    }
    writeAttributes(system.quarters);
    if (m_measureNumber == 1)
        writeMetronome();
    // A system without notes is filled with a whole rest, whose 4 quarters match the length
    // writeAttributes puts in place of 0. Only the length is set: that it is a rest without a
    // syllable comes from ScoreNote's defaults.
    if (system.notes.empty()) {
        ScoreNote rest;
        rest.written.quarters = 4;
        writeNote(rest);
    }
    for (const ScoreNote &note : system.notes)
        writeNote(note);
    writeBarline(system);
    m_xml.writeEndElement();
    // Called only once the measure is closed; the callback decides whether enough has gathered to
    // be passed on.
    m_flush();
}

// Repeats nothing that is still in force. For measures of 8, 8 and 12 quarters, the first writes
// everything, the second nothing, and the third only the new time signature.
void ScoreWriter::writeAttributes(int quarters) {
    if (quarters == 0)
        quarters = 4;
    const bool first = m_measureNumber == 1;
    if (!first && quarters == m_timeQuarters)
        return;
    m_timeQuarters = quarters;
    m_xml.writeStartElement(QStringLiteral("attributes"));
    if (first) {
        // One division to a quarter lets writeNote use its count of quarters as the duration
        // unchanged: a half note lasts 2.
        m_xml.writeTextElement(QStringLiteral("divisions"), QStringLiteral("1"));
        m_xml.writeStartElement(QStringLiteral("key"));
        // A key without sharps or flats, so every sharp is spelled out by the `alter` of
        // writePitch.
        m_xml.writeTextElement(QStringLiteral("fifths"), QStringLiteral("0"));
        m_xml.writeEndElement();
    }
    // Free time: the measure's length is its line's, which no signature shows. Both MuseScore
    // and musicxml2ly honour a hidden signature; neither reads <senza-misura> as free time.
    const TimeSignature time = timeSignature(quarters);
    m_xml.writeStartElement(QStringLiteral("time"));
    m_xml.writeAttribute(QStringLiteral("print-object"), QStringLiteral("no"));
    m_xml.writeTextElement(QStringLiteral("beats"), QString::number(time.beats));
    m_xml.writeTextElement(QStringLiteral("beat-type"), QString::number(time.beatType));
    m_xml.writeEndElement();
    // The clef follows the time signature, as the format orders them, and is written just once, so
    // it holds for the whole part: F on the fourth line or G on the second.
    if (first) {
        const bool bass = m_clef == Clef::Bass;
        m_xml.writeStartElement(QStringLiteral("clef"));
        m_xml.writeTextElement(QStringLiteral("sign"),
                               bass ? QStringLiteral("F") : QStringLiteral("G"));
        m_xml.writeTextElement(QStringLiteral("line"),
                               bass ? QStringLiteral("4") : QStringLiteral("2"));
        m_xml.writeEndElement();
    }
    m_xml.writeEndElement();
}

// Goes into the first measure ahead of its notes, so the tempo holds from the start. Without a
// mark, neither the printed sign nor the playback tempo is written.
void ScoreWriter::writeMetronome() {
    const std::optional<MetronomeMark> mark = metronomeMark(m_performance);
    if (!mark)
        return;
    m_xml.writeStartElement(QStringLiteral("direction"));
    m_xml.writeAttribute(QStringLiteral("placement"), QStringLiteral("above"));
    m_xml.writeStartElement(QStringLiteral("direction-type"));
    m_xml.writeStartElement(QStringLiteral("metronome"));
    // The printed mark counts beats of `beatQuarters`, while the `sound` element below counts
    // quarters: a half-note beat at 60 goes with a tempo of about 120.
    m_xml.writeTextElement(QStringLiteral("beat-unit"), beatUnitName(mark->beatQuarters));
    m_xml.writeTextElement(QStringLiteral("per-minute"), QString::number(mark->perMinute));
    m_xml.writeEndElement();
    m_xml.writeEndElement();
    m_xml.writeStartElement(QStringLiteral("sound"));
    // the sound's tempo counts quarter notes a minute, as the run plays them
    m_xml.writeAttribute(QStringLiteral("tempo"), decimal(mark->quartersPerMinute));
    m_xml.writeEndElement();
    m_xml.writeEndElement();
}

// `last` is tested first, so the final measure gets its closing barline whatever `endsLine` says.
// For a plain line end nothing is written, since readers draw an ordinary barline where none is
// given.
void ScoreWriter::writeBarline(const ScoreSystem &system) {
    // a plain barline ends a line; a long line's parts part with a dashed one
    QString style;
    if (system.last)
        style = QStringLiteral("light-heavy");
    else if (!system.endsLine)
        style = QStringLiteral("dashed");
    if (style.isEmpty())
        return;
    m_xml.writeStartElement(QStringLiteral("barline"));
    m_xml.writeAttribute(QStringLiteral("location"), QStringLiteral("right"));
    m_xml.writeTextElement(QStringLiteral("bar-style"), style);
    m_xml.writeEndElement();
}

// The order of pitch or rest, duration, voice, type, notations and lyric is the format's own. The
// duration is what counts for the measure's length; the type only says how the note looks.
void ScoreWriter::writeNote(const ScoreNote &scored) {
    const WrittenNote &note = scored.written;
    m_xml.writeStartElement(QStringLiteral("note"));
    if (note.rest())
        m_xml.writeEmptyElement(QStringLiteral("rest"));
    else
        writePitch(m_xml, note.midiNote);
    m_xml.writeTextElement(QStringLiteral("duration"), QString::number(note.quarters));
    m_xml.writeTextElement(QStringLiteral("voice"), QStringLiteral("1"));
    m_xml.writeTextElement(QStringLiteral("type"), noteType(note.quarters));
    if (note.accent) {
        m_xml.writeStartElement(QStringLiteral("notations"));
        m_xml.writeStartElement(QStringLiteral("articulations"));
        m_xml.writeEmptyElement(QStringLiteral("accent"));
        m_xml.writeEndElement();
        m_xml.writeEndElement();
    }
    // A note without a syllable gets no lyric element at all, rather than an empty one.
    if (!scored.syllable.text.isEmpty()) {
        // verse 1: musicxml2ly leaves out lyrics without a number
        m_xml.writeStartElement(QStringLiteral("lyric"));
        m_xml.writeAttribute(QStringLiteral("number"), QStringLiteral("1"));
        m_xml.writeTextElement(QStringLiteral("syllabic"), syllabicName(scored.syllable.syllabic));
        m_xml.writeTextElement(QStringLiteral("text"), scored.syllable.text);
        m_xml.writeEndElement();
    }
    m_xml.writeEndElement();
}

} // namespace

// An auto-composition is turned away before anything reaches `out`.
bool writeMusicXml(const Performance &performance, QIODevice &out) {
    if (performance.autoComposition)
        return false;
    // the writer's many small pieces gather in memory and reach `out` in large writes
    QByteArray pending;
    // The buffer writes straight into `pending`, which is how the flush below can read the
    // gathered size and bytes there.
    QBuffer buffer(&pending);
    buffer.open(QIODevice::WriteOnly);
    bool written = true;
    const auto flush = [&](qsizetype atLeast) {
        if (pending.size() < atLeast)
            return;
        // After one failed write `written` stays false and nothing more is sent, but `pending` is
        // still emptied, so the rest of the score passes through without piling up in memory.
        written = written && out.write(pending) == pending.size();
        pending.clear();
        // Goes with the clear above: left at its old position, the buffer would put the next piece
        // beyond the start of the emptied array, with a gap before it.
        buffer.seek(0);
    };
    QXmlStreamWriter xml(&buffer);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    // No document type: it would name the format's web address, and the readers go by the
    // root element and its version.
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("score-partwise"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("3.1"));
    ScoreWriter writer(xml, performance, [&flush] { flush(kFlushBytes); });
    writer.writeHeader();
    writer.writePart();
    xml.writeEndElement();
    xml.writeEndDocument();
    // Sends what remains below the threshold, after the closing tags have been written.
    flush(0);
    // The XML writer sees only the memory buffer, so a failure of `out` shows in `written` alone;
    // both have to be asked.
    return written && !xml.hasError();
}

// Gives an empty array for an auto-composition, since writeMusicXml then returns before writing.
QByteArray musicXml(const Performance &performance) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    writeMusicXml(performance, buffer);
    return bytes;
}

bool writeCompressedMusicXml(const Performance &performance, QIODevice &out) {
    const QByteArray container = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<container>\n"
                                 " <rootfiles>\n"
                                 "  <rootfile full-path=\"" +
                                 kScoreName.toUtf8() +
                                 "\" media-type=\"application/vnd.recordare.musicxml+xml\"/>\n"
                                 " </rootfiles>\n"
                                 "</container>\n";
    // the score is deflated as it is written, never held whole
    ZipWriter zip(out);
    // The steps run left to right and stop at the first that fails, so the archive is finished
    // only after a complete score. The media type goes in as the first entry. After a false, `out`
    // may already hold the beginning of an archive, also for an auto-composition, which is refused
    // only once the score's entry is open.
    return zip.add(QStringLiteral("mimetype"), QByteArray("application/vnd.recordare.musicxml"),
                   true) &&
           zip.add(QStringLiteral("META-INF/container.xml"), container) &&
           zip.beginEntry(kScoreName) && writeMusicXml(performance, zip.entryDevice()) &&
           zip.endEntry() && zip.finish();
}

} // namespace ruvo
