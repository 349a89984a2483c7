#pragma once
// Fuzz body of the pattern text and the engine: the pieces of the section list and the pattern
// data are read with the pattern-text functions and checked against their plain meaning (and,
// where the data fit Latin-1, against the same data kept at one byte a character), then
// the text plays through `Out` on the virtual clock, with a change of loudness, a reload in the
// middle of the playback, and two budgets: steps (Tact events) and yields. A step loop that
// never reaches either budget hangs, and libFuzzer's time-out reports it.
//
// Input layout: the section list up to the first NUL byte, then the pattern data (both UTF-8,
// invalid sequences replaced); without a NUL all of it is pattern data, played with the list
// "0,1+0, 2 ". Byte 0 also picks the clock's start and the loudness, byte 1 the step time.

#include "fuzz_check.h"
#include "interfaces/midi_output.h"
#include "platform/virtual/virtual_sound_services.h"
#include "sequencer/out.h"
#include "sequencer/pattern_text.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace ruvo::fuzz::pattern_text {

class CheckingMidi final : public MidiOutput {
public:
    int deviceCount() override { return 1; }
    QString deviceName(int) override { return QStringLiteral("check"); }
    bool open(int) override { return true; }
    void close() override {}
    bool sendShortMessage(std::uint32_t message) override {
        const std::uint32_t status = message & 0xFF;
        check(status >= 0x80 && (message >> 8 & 0xFF) <= 0x7F && (message >> 16 & 0xFF) <= 0x7F &&
                  message >> 24 == 0,
              "every message is a well-formed channel message");
        return true;
    }
};

constexpr int kStepBudget = 3000;
constexpr long long kYieldBudget = 100000;
constexpr int kLoudness[] = {100, 0, 127, 200, 255, 256, 300, -1};

inline void checkSplit(const QString &text, const QString &separator, const QStringList &pieces) {
    if (text.isEmpty())
        check(pieces.isEmpty(), "an empty text gives no pieces");
    else
        check(pieces.join(separator) == text, "the pieces joined give the text back");
}

// A reference read the plain way: spaces, decimal digits, spaces; at most 2^31 - 1.
inline std::optional<int> plainReference(const QString &reference) {
    qsizetype first = 0;
    qsizetype end = reference.size();
    while (first < end && reference[first] == u' ')
        ++first;
    while (end > first && reference[end - 1] == u' ')
        --end;
    const QString digits = reference.mid(first, end - first);
    if (digits.isEmpty())
        return std::nullopt;
    for (QChar c : digits)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    QString significant = digits;
    while (significant.size() > 1 && significant.startsWith(u'0'))
        significant.remove(0, 1);
    if (significant.size() > 10)
        return std::nullopt;
    const long long value = significant.toLongLong();
    if (value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

inline void checkLine(QStringView line) {
    const TrackHeader header = readTrackHeader(line);
    if (header.channel)
        check(*header.channel >= 0 && *header.channel <= 15, "channel is one hex digit");
    if (header.program)
        check(*header.program >= 0 && *header.program <= 255, "program is two hex digits");
    std::optional<int> hex;
    const QStringView two = line.left(2);
    for (QChar c : two) {
        const int digit = QStringLiteral("0123456789abcdef").indexOf(c, 0, Qt::CaseInsensitive);
        if (digit < 0 || c.unicode() > 0x7F) {
            hex.reset();
            break;
        }
        hex = hex.value_or(0) * 16 + digit;
    }
    check(readHex(two) == hex, "readHex reads one or two hex digits");
    check(sectionStepCount(line.size()) >= 1, "a section plays at least one step");
    for (int position = -1; position <= line.size() + 2; ++position) {
        const QStringView cell = stepCell(line, position);
        check(cell.size() <= 2, "a cell has at most two characters");
        if (position >= 1 && position <= line.size())
            check(cell == line.mid(position - 1, 2), "a cell starts at its position");
        else
            check(cell.isEmpty(), "no cell outside the line");
    }
}

inline void checkPatternText(const QString &sections, const QString &patterns) {
    const QStringList sectionList = splitSections(sections);
    checkSplit(sections, QStringLiteral(","), sectionList);
    const QStringList patternList = splitPatterns(patterns);
    checkSplit(patterns, QStringLiteral("\r\n\r\n"), patternList);
    // the same text kept at one byte a character, where every character fits in one
    const bool fitsLatin1 =
        std::all_of(patterns.begin(), patterns.end(), [](QChar c) { return c.unicode() <= 0xFF; });
    const PatternList latin1List = PatternList::fromLatin1(patterns.toLatin1());
    for (const QString &section : sectionList) {
        const QStringList references = splitReferences(section);
        checkSplit(section, QStringLiteral("+"), references);
        for (const QString &reference : references)
            check(readPatternReference(reference) == plainReference(reference),
                  "a reference is spaces, decimal digits, spaces");
        const SectionTracks tracks(references, patternList);
        check(tracks.count() <= SectionTracks::kMaxLines, "a section holds at most kMaxLines");
        const SectionTracks latin1Tracks(references, latin1List);
        if (fitsLatin1)
            check(latin1Tracks.count() == tracks.count(), "Latin-1 data gives the same lines");
        for (int i = 0; i < tracks.count(); ++i) {
            const QString line = tracks.line(i).toString();
            check(!line.contains(u"\r\n"), "a track line holds no line break");
            checkLine(line);
            if (fitsLatin1) {
                const PatternView latin1Line = latin1Tracks.line(i);
                check(latin1Line == line, "Latin-1 data gives the same lines");
                check(readTrackHeader(latin1Line).channel == readTrackHeader(line).channel,
                      "a Latin-1 header reads the same");
                for (int position = 0; position <= line.size() + 1; ++position)
                    check(readHex(stepCell(latin1Line, position)) ==
                              readHex(stepCell(QStringView(line), position)),
                          "a Latin-1 cell reads the same");
            }
        }
    }
}

inline void checkPlayback(const std::uint8_t *data, std::size_t size, const QString &sections,
                          const QString &patterns) {
    VirtualSoundServices clock(size > 0 && data[0] % 2 ? 0xFFFFFF00u : 0u);
    CheckingMidi midi;
    Out xo(midi, clock);
    xo.XO_Init(0, -1);
    xo.XO_Temp(size > 1 ? data[1] % 3 : 0);
    xo.XO_Loud(kLoudness[size > 0 ? (data[0] >> 1) % 8 : 0]);
    int steps = 0;
    xo.Tact = [&](int) {
        ++steps;
        if (steps == kStepBudget / 2)
            xo.XO_Load(patterns.left(patterns.size() / 2), sections + patterns);
        if (steps >= kStepBudget)
            xo.XO_Stop();
    };
    xo.List = [](int, int count) { check(count >= 0, "a section has no negative count"); };
    long long yields = 0;
    clock.setYieldHook([&](std::uint32_t) {
        if (++yields == kYieldBudget)
            xo.XO_Stop();
    });
    xo.XO_Load(sections, patterns);
    xo.XO_Play();
    check(xo.XO_Mode() == 0, "the playback is stopped when XO_Play returns");
    check(steps <= kStepBudget + 1, "a stop ends the playback after the pending step");
    check(yields <= kYieldBudget + 10, "a stop during the wait ends the playback");
    clock.setYieldHook({});
    xo.XO_Close();
}

inline int run(const std::uint8_t *data, std::size_t size) {
    const char *bytes = reinterpret_cast<const char *>(data);
    const void *nul = std::memchr(bytes, 0, size);
    const std::size_t listSize = nul ? static_cast<const char *>(nul) - bytes : 0;
    const QString sections = nul ? QString::fromUtf8(bytes, static_cast<qsizetype>(listSize))
                                 : QStringLiteral("0,1+0, 2 ");
    const std::size_t dataStart = nul ? listSize + 1 : 0;
    const QString patterns =
        QString::fromUtf8(bytes + dataStart, static_cast<qsizetype>(size - dataStart));
    checkPatternText(sections, patterns);
    checkPlayback(data, size, sections, patterns);
    return 0;
}

} // namespace ruvo::fuzz::pattern_text
