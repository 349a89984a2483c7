// The engraved score as the window and the pages draw it: every written note's head at the
// staff step of its pitch, a rest per pause, stems, sharps, ledger lines, the marks of the
// score, syllables that never overlap each other nor a note, and the lit entry drawn in its
// colour, on a real QImage.

#include "engraving/engraved_score.h"
#include "engraving/music_font.h"
#include "engraving/score_pages.h"
#include "engraving_fixture.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace ruvo::testing {
namespace {

/// The staff step of a MIDI note as the MusicXML score writes its pitch: step letter and
/// octave, sharps on the natural's step; 0 the bottom line of the treble (E4) or bass (G2)
/// clef.
int writtenStep(int midi, Clef clef) {
    // One letter per semitone from C, a sharp sharing the letter of the natural below it: 54 % 12
    // = 6 gives F. `midi` must not be negative, since the remainder is used as an index, so
    // callers take pauses out first.
    static const QString kLetters = QStringLiteral("CCDDEFFGGAAB");
    static const QString kOrder = QStringLiteral("CDEFGAB");
    const int letter = static_cast<int>(kOrder.indexOf(kLetters[midi % 12]));
    // Counts letters instead of semitones, seven to an octave, with MIDI 60 as C4. Note 64 gives
    // (5 - 1) * 7 + 2 = 30.
    const int diatonic = (midi / 12 - 1) * 7 + letter;
    // Subtracts the diatonic number of the clef's bottom line, 30 for E4 and 18 for G2. Note 40 on
    // the bass clef gives 16 - 18 = -2, two steps below the staff.
    return diatonic - (clef == Clef::Treble ? 4 * 7 + 2 : 2 * 7 + 4);
}

bool sharp(int midi) {
    const int inOctave = midi % 12;
    return inOctave == 1 || inOctave == 3 || inOctave == 6 || inOctave == 8 || inOctave == 10;
}

// The default -2 takes items of any system, while another value must equal the item's own. Items
// keep the order of `items()`, which lets the tests pair them with the score's notes by counting.
std::vector<EngravedItem> itemsOf(const EngravedScore &score, EngravedKind kind, int system = -2) {
    std::vector<EngravedItem> found;
    for (const EngravedItem &item : score.items())
        if (item.kind == kind && (system == -2 || item.system == system))
            found.push_back(item);
    return found;
}

/// The y of staff step `step` in system `system`, from its drawn staff lines.
qreal stepY(const EngravedScore &score, int system, int step) {
    const auto lines = itemsOf(score, EngravedKind::StaffLine, system);
    // EXPECT and not ASSERT, because a fatal assertion can only stand in a function returning
    // void. With a wrong count the failure is recorded and the returned y means nothing.
    EXPECT_EQ(lines.size(), 5U);
    qreal top = 1e9, bottom = -1e9;
    for (const EngravedItem &line : lines) {
        top = std::min(top, line.rect.center().y());
        bottom = std::max(bottom, line.rect.center().y());
    }
    // Five lines lie eight steps apart from bottom to top, and y grows downwards. With the top at
    // 20 and the bottom at 40 a step is 2.5, so step 4, the middle line, is at 30.
    return bottom - (bottom - top) / 8 * step;
}

// The parameter is the file name of a poem. Its score is built anew for each test.
class PoemScore : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so a missing music font is
        // reported once with its reason instead of as many wrong boxes.
        ASSERT_TRUE(engravingProblem().isEmpty()) << engravingProblem().toStdString();
        m_score = scoreOfPoem(QString::fromLatin1(GetParam()));
        // `scoreOfPoem` returns an empty score when the file cannot be opened, and the loops over
        // systems would then pass without checking anything.
        ASSERT_FALSE(m_score.systems.empty());
    }
    Score m_score;
};

// Walks the score's notes and the drawn items side by side, one cursor for each kind of item. A
// cursor moves only when the note calls for that kind, so an item missing or out of order shows at
// the entry where it happens.
TEST_P(PoemScore, EachNoteAHeadAtItsPitchsStepEachPauseARest) {
    const EngravedScore engraved = engrave(m_score);
    const qreal space = EngraveOptions{}.staffSpace;
    ASSERT_EQ(engraved.systemRects().size(), m_score.systems.size());
    for (std::size_t s = 0; s < m_score.systems.size(); ++s) {
        SCOPED_TRACE(s);
        const int system = static_cast<int>(s);
        const auto heads = itemsOf(engraved, EngravedKind::Notehead, system);
        const auto rests = itemsOf(engraved, EngravedKind::Rest, system);
        const auto stems = itemsOf(engraved, EngravedKind::Stem, system);
        const auto sharps = itemsOf(engraved, EngravedKind::Accidental, system);
        const auto accents = itemsOf(engraved, EngravedKind::Accent, system);
        std::size_t head = 0, rest = 0, stemmed = 0, sharped = 0, accented = 0;
        for (const ScoreNote &note : m_score.systems[s].notes) {
            const WrittenNote &w = note.written;
            SCOPED_TRACE(w.entry);
            // Must come before the pitch checks: a pause has no pitch for `writtenStep` to place,
            // and no head, stem, sharp or accent to count.
            if (w.rest()) {
                ASSERT_LT(rest, rests.size());
                EXPECT_EQ(rests[rest++].entry, w.entry);
                continue;
            }
            ASSERT_LT(head, heads.size());
            const EngravedItem &drawn = heads[head++];
            EXPECT_EQ(drawn.entry, w.entry);
            const int step = writtenStep(w.midiNote, m_score.clef);
            EXPECT_EQ(drawn.staffStep, step);
            // The expected y comes from the staff lines drawn in this system, so head and staff
            // are checked against each other and not against a fixed layout.
            EXPECT_NEAR(drawn.rect.center().y(), stepY(engraved, system, step), 0.1 * space);
            EXPECT_NEAR(drawn.rect.height(), space, 0.2 * space) << "a head a space tall";
            // Notes of four quarters or more have no stem, so the stem cursor stays where it is
            // for them.
            if (w.quarters < 4) {
                ASSERT_LT(stemmed, stems.size());
                const QRectF stem = stems[stemmed++].rect;
                // Stems point up below the middle line (step 4) and down from it upwards. An
                // upward stem starts at the head's right side with its lower end, a downward one
                // at the left side with its upper end.
                const bool up = step < 4;
                EXPECT_NEAR(up ? stem.bottom() : stem.top(), drawn.rect.center().y(), 0.3 * space);
                EXPECT_GE(stem.height(), 3.4 * space);
                EXPECT_NEAR(up ? stem.right() : stem.left(),
                            up ? drawn.rect.right() : drawn.rect.left(), 0.1 * space);
            }
            if (sharp(w.midiNote)) {
                ASSERT_LT(sharped, sharps.size());
                EXPECT_EQ(sharps[sharped].entry, w.entry);
                EXPECT_LT(sharps[sharped++].rect.right(), drawn.rect.left());
            }
            if (w.accent) {
                ASSERT_LT(accented, accents.size());
                EXPECT_LT(accents[accented++].rect.bottom(), drawn.rect.top());
            }
        }
        // The cursors must have used up their lists: the checks above find items that are missing,
        // these find items that no note asked for.
        EXPECT_EQ(head, heads.size());
        EXPECT_EQ(rest, rests.size());
        EXPECT_EQ(stemmed, stems.size());
        EXPECT_EQ(sharped, sharps.size());
        EXPECT_EQ(accented, accents.size());
        EXPECT_EQ(itemsOf(engraved, EngravedKind::Clef, system).size(), 1U);
        EXPECT_EQ(itemsOf(engraved, EngravedKind::Barline, system).size(), 1U);
    }
}

/// The syllables' and hyphens' boxes, and every drawn part of a note.
struct Drawn {
    // `notes` holds whatever a syllable must keep clear of, the clef included. Staff lines and
    // barlines are in none of the lists.
    std::vector<EngravedItem> syllables, hyphens, notes;
};

Drawn drawnOf(const EngravedScore &score) {
    Drawn drawn;
    for (const EngravedItem &item : score.items()) {
        switch (item.kind) {
        case EngravedKind::Syllable:
            drawn.syllables.push_back(item);
            break;
        case EngravedKind::Hyphen:
            drawn.hyphens.push_back(item);
            break;
        case EngravedKind::Notehead:
        case EngravedKind::Rest:
        case EngravedKind::Stem:
        case EngravedKind::Accent:
        case EngravedKind::Accidental:
        case EngravedKind::LedgerLine:
        case EngravedKind::Clef:
            drawn.notes.push_back(item);
            break;
        default:
            break;
        }
    }
    return drawn;
}

// Lays out the same score at three widths and compares the boxes of the syllables with their
// neighbours, the notes' parts, the hyphens and the other systems.
TEST_P(PoemScore, SyllablesNeverOverlapEachOtherNorANoteAtAnyLineWidth) {
    const QStringList sung = sungSyllables(m_score);
    // the page's width, a narrow column that squeezes the spacing, and one too narrow to hold
    // a line, where the systems grow as wide as they must
    for (const qreal width : {481.9, 300.0, 120.0}) {
        SCOPED_TRACE(width);
        EngraveOptions options;
        options.lineWidth = width;
        const EngravedScore engraved = engrave(m_score, options);
        const Drawn drawn = drawnOf(engraved);
        // Fatal, because the loop below uses the index of a drawn syllable to read its text from
        // `sung`.
        ASSERT_EQ(drawn.syllables.size(), static_cast<std::size_t>(sung.size()));
        for (std::size_t i = 0; i < drawn.syllables.size(); ++i) {
            const EngravedItem &a = drawn.syllables[i];
            SCOPED_TRACE(sung[static_cast<qsizetype>(i)].toStdString());
            // Only syllables of one system stand side by side; the first of the next system starts
            // again at the left.
            if (i + 1 < drawn.syllables.size() && drawn.syllables[i + 1].system == a.system) {
                EXPECT_LT(a.rect.right(), drawn.syllables[i + 1].rect.left());
            }
            // Compared with the notes of all systems, so a syllable reaching down into the next
            // staff is found too. Boxes that only touch do not intersect.
            for (const EngravedItem &note : drawn.notes)
                EXPECT_FALSE(a.rect.intersects(note.rect))
                    << "kind " << static_cast<int>(note.kind) << " of entry " << note.entry;
            for (const EngravedItem &hyphen : drawn.hyphens)
                EXPECT_FALSE(a.rect.intersects(hyphen.rect));
        }
        const std::vector<QRectF> &systems = engraved.systemRects();
        for (std::size_t i = 0; i + 1 < systems.size(); ++i)
            EXPECT_LT(systems[i].bottom(), systems[i + 1].top());
        // Of the three widths only 481.9 passes this condition; 300 itself does not. The 0.01
        // allows for rounding.
        if (width > 300) { // the lines fit
            for (const QRectF &system : systems)
                EXPECT_LE(system.right(), width + 0.01);
        }
    }
}

TEST_P(PoemScore, AHyphenBetweenTheSyllablesOfAWordAndNoneAfterItsLast) {
    const EngravedScore engraved = engrave(m_score);
    const Drawn drawn = drawnOf(engraved);
    // `syllable` counts the notes that carry text and `hyphen` the hyphens matched so far, both in
    // score order.
    std::size_t syllable = 0, hyphen = 0;
    for (const ScoreSystem &system : m_score.systems) {
        for (const ScoreNote &note : system.notes) {
            if (note.syllable.text.isEmpty())
                continue;
            const EngravedItem &drawnSyllable = drawn.syllables.at(syllable++);
            const bool goesOn = note.syllable.syllabic == Syllabic::Begin ||
                                note.syllable.syllabic == Syllabic::Middle;
            // A hyphen carries the entry of the syllable it follows. One with an unexpected entry
            // is not stepped over, so the cursor stops there and the count at the end fails.
            const bool hyphenNext =
                hyphen < drawn.hyphens.size() && drawn.hyphens[hyphen].entry == note.written.entry;
            EXPECT_EQ(hyphenNext, goesOn) << note.syllable.text.toStdString();
            if (!hyphenNext)
                continue;
            const QRectF h = drawn.hyphens[hyphen++].rect;
            EXPECT_GT(h.left(), drawnSyllable.rect.right());
            // `syllable` already points at the next syllable here. A hyphen after the last one of
            // its system has no right-hand neighbour to be centred against.
            if (syllable < drawn.syllables.size() &&
                drawn.syllables[syllable].system == drawnSyllable.system) {
                const QRectF next = drawn.syllables[syllable].rect;
                // centred between them
                EXPECT_NEAR(h.left() - drawnSyllable.rect.right(), next.left() - h.right(), 0.5);
            }
        }
    }
    EXPECT_EQ(hyphen, drawn.hyphens.size());
}

// Paints the score into an image with one entry lit and counts the reddish pixels, then checks
// that the entry's box agrees with the lookup by point.
TEST_P(PoemScore, TheLitEntryIsDrawnInTheLitColourAndNoOtherIs) {
    const EngravedScore engraved = engrave(m_score);
    const QColor lit(230, 20, 20);
    const qreal zoom = 2;
    const auto render = [&](int entry) {
        QImage image((engraved.size() * zoom).toSize(), QImage::Format_ARGB32);
        // A new QImage has undefined contents, and stray pixels could be counted as red.
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.scale(zoom, zoom);
        engraved.paint(painter, QRectF(QPointF(0, 0), engraved.size()), entry, lit);
        return image;
    };
    const auto redPixels = [&](const QImage &image, const QRectF &rect) {
        int red = 0;
        // Score coordinates become pixels by the same zoom the painter was scaled with. QRect's
        // bottom and right are inclusive, hence the `<=` in the loops.
        const QRect pixels = QRectF(rect.topLeft() * zoom, rect.size() * zoom).toRect();
        for (int y = std::max(0, pixels.top()); y <= pixels.bottom() && y < image.height(); ++y)
            for (int x = std::max(0, pixels.left()); x <= pixels.right() && x < image.width();
                 ++x) {
                const QColor c = image.pixelColor(x, y);
                // Adds one for each pixel close to the lit colour. An edge pixel half covered over
                // white has green near 137 and is left out, as are black and white.
                red += c.red() > 180 && c.green() < 120 && c.blue() < 120;
            }
        return red;
    };
    const ScoreNote &note = m_score.systems.at(1).notes.at(1);
    const int entry = note.written.entry;
    const QImage image = render(entry);
    const QRectF box = engraved.entryRect(entry);
    ASSERT_FALSE(box.isEmpty());
    EXPECT_GT(redPixels(image, box), 20);
    // The count over the whole image can equal the count in the box only if no red pixel lies
    // outside it.
    EXPECT_EQ(redPixels(image, QRectF(QPointF(0, 0), engraved.size())), redPixels(image, box))
        << "nothing else is lit";
    // Entry -1 lights nothing, which shows that the red counted above came from the lighting.
    EXPECT_EQ(redPixels(render(-1), box), 0);
    // the note's head and its syllable are where the window's clicks find them
    for (const EngravedItem &item : engraved.items()) {
        if (item.entry == entry &&
            (item.kind == EngravedKind::Notehead || item.kind == EngravedKind::Syllable)) {
            EXPECT_TRUE(box.contains(item.rect));
            EXPECT_EQ(engraved.entryAt(item.rect.center()), entry);
        }
    }
    EXPECT_EQ(engraved.entryAt(QPointF(-50, -50)), -1);
}

INSTANTIATE_TEST_SUITE_P(Poems, PoemScore, ::testing::Values("sample_poem.txt", "parus.txt"));

// A score built by hand, with pitches chosen for their ledger lines and sharp, and the same notes
// in two systems, the second continuing the line cut by the first.
TEST(EngravedMarks, TitleMetronomeClefsBarlinesAndContinuation) {
    Score score;
    score.title = QStringLiteral("Белеет парус одинокий");
    score.clef = Clef::Bass;
    score.metronome = MetronomeMark{2, 90, 180};
    ScoreSystem first;
    // Pitches 40, 26, 54 and 64, then a pause (-1). The lengths 2 + 4 + 2 + 1 + 4 make the 13
    // quarters set below.
    first.notes = {scoreNote(0, 2, 40, "бе", Syllabic::Begin),
                   scoreNote(1, 4, 26, "ле", Syllabic::Middle),
                   scoreNote(2, 2, 54, "ет", Syllabic::End),
                   scoreNote(3, 1, 64, "па", Syllabic::Begin), scoreNote(4, 4, -1)};
    first.quarters = 13;
    first.endsLine = false;
    // The copy repeats the entry numbers 0 to 4 as well, so the checks below pick out a system and
    // do not rely on the entry alone.
    ScoreSystem second = first;
    second.continuation = true;
    second.endsLine = true;
    second.last = true;
    score.systems = {first, second};
    const EngravedScore engraved = engrave(score);

    const auto titles = itemsOf(engraved, EngravedKind::Title);
    ASSERT_EQ(titles.size(), 1U);
    EXPECT_NEAR(titles[0].rect.center().x(), EngraveOptions{}.lineWidth / 2, 1) << "centred";
    const auto marks = itemsOf(engraved, EngravedKind::Metronome);
    ASSERT_EQ(marks.size(), 1U);
    EXPECT_GT(marks[0].rect.top(), titles[0].rect.bottom());
    for (const EngravedItem &item : engraved.items())
        if (item.system == 0) {
            EXPECT_GT(item.rect.top(), marks[0].rect.bottom() - 0.01) << "above the first system";
        }
    EXPECT_EQ(itemsOf(engraved, EngravedKind::Clef).size(), 2U);
    EXPECT_TRUE(itemsOf(engraved, EngravedKind::Continuation, 0).empty());
    EXPECT_EQ(itemsOf(engraved, EngravedKind::Continuation, 1).size(), 1U);
    // E2 on the bass clef's first ledger line below, D1 far below, F#3 a sharp on the fourth
    // line's step, E4 above
    const auto heads = itemsOf(engraved, EngravedKind::Notehead, 0);
    ASSERT_EQ(heads.size(), 4U);
    EXPECT_EQ(heads[0].staffStep, -2);
    // Note 26 is D1: (2 - 1) * 7 + 1 = 8, less 18 for the bass clef's bottom line, gives -10.
    EXPECT_EQ(heads[1].staffStep, -10);
    EXPECT_EQ(heads[2].staffStep, 6);
    EXPECT_EQ(heads[3].staffStep, 12);
    const auto sharps = itemsOf(engraved, EngravedKind::Accidental, 0);
    ASSERT_EQ(sharps.size(), 1U);
    EXPECT_EQ(sharps[0].entry, 2);
    EXPECT_LT(sharps[0].rect.right(), heads[2].rect.left());
    EXPECT_NEAR(sharps[0].rect.center().y(), heads[2].rect.center().y(), 0.5);
    int ledgers = 0;
    for (const EngravedItem &line : itemsOf(engraved, EngravedKind::LedgerLine, 0)) {
        ++ledgers;
        // Staff lines lie on the even steps 0 to 8, and ledger lines carry on the same spacing
        // outside them.
        EXPECT_EQ(line.staffStep % 2, 0);
    }
    // Step -2 needs one line, step -10 needs five (-2 to -10), step 12 needs two (10 and 12), and
    // step 6 lies within the staff.
    EXPECT_EQ(ledgers, 1 + 5 + 2);
    // the dashed barline of a cut line is drawn in pieces, the final one thin and thick
    const auto dashed = itemsOf(engraved, EngravedKind::Barline, 0);
    // A barline is one item however many strokes it has, so its box spans them all and the widths
    // can be compared.
    const auto final = itemsOf(engraved, EngravedKind::Barline, 1);
    ASSERT_EQ(dashed.size(), 1U);
    ASSERT_EQ(final.size(), 1U);
    EXPECT_GT(final[0].rect.width(), 3 * dashed[0].rect.width());
    // бе-ле-ет, and the word cut with its line keeps its hyphen at the system's end
    const auto hyphens = itemsOf(engraved, EngravedKind::Hyphen, 0);
    // Entries 0, 1 and 3 are Begin or Middle and get a hyphen; entry 2 ends its word, and the
    // pause has no syllable.
    ASSERT_EQ(hyphens.size(), 3U);
    const auto syllables = itemsOf(engraved, EngravedKind::Syllable, 0);
    ASSERT_EQ(syllables.size(), 4U);
    EXPECT_GT(hyphens[2].rect.left(), syllables[3].rect.right());
}

TEST(EngravedPages, ASystemIsNeverCutAcrossPages) {
    Score score = scoreOfPoem(QStringLiteral("parus.txt"));
    // A copy, because a vector must not be given a range of its own elements to insert.
    const std::vector<ScoreSystem> stanza = score.systems;
    for (int i = 0; i < 6; ++i)
        score.systems.insert(score.systems.end(), stanza.begin(), stanza.end());
    const EngravedScore engraved = engrave(score);
    const qreal height = PageSetup{}.size.rect(QPageSize::Point).height() - 2 * 56.7;
    const std::vector<ScorePage> pages = scorePages(engraved, height);
    // More than two pages, so that at least one has both a page before it and a page after it.
    ASSERT_GT(pages.size(), 2U);
    std::size_t next = 0;
    for (const ScorePage &page : pages) {
        // A page holds the systems from `firstSystem` up to but not including `endSystem`. Each
        // page starting where the last one ended, and the final check on the count, put every
        // system on exactly one page.
        EXPECT_EQ(page.firstSystem, next);
        EXPECT_GT(page.endSystem, page.firstSystem);
        EXPECT_LE(page.bottom - page.top, height);
        for (std::size_t s = page.firstSystem; s < page.endSystem; ++s) {
            EXPECT_GE(engraved.systemRects()[s].top(), page.top);
            EXPECT_LE(engraved.systemRects()[s].bottom(), page.bottom);
        }
        next = page.endSystem;
    }
    EXPECT_EQ(next, engraved.systemRects().size());
}

TEST(MusicFontFile, TheInstalledOneHasEveryGlyphAndAnotherFontOrNoneIsNamedForWhatItLacks) {
    ASSERT_FALSE(installedMusicFontFile().isEmpty()) << "lilypond-fonts is installed";
    QString problem;
    const auto installed = MusicFont::load(installedMusicFontFile(), &problem);
    ASSERT_TRUE(installed) << problem.toStdString();
    for (std::size_t i = 0; i < kMusicGlyphs; ++i)
        EXPECT_FALSE(installed->bounds(static_cast<MusicGlyph>(i)).isEmpty()) << i;
    // Glyph bounds are measured in staff spaces, so a black head is one unit high.
    EXPECT_NEAR(installed->bounds(MusicGlyph::BlackHead).height(), 1, 1e-6);
    // Two ways to fail: a readable font without the music glyphs, which needs that font file to be
    // present, and a path with no file.
    const struct {
        QString file, words;
    } cases[] = {
        {QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"),
         QStringLiteral("has no glyph noteheads.s")},
        {QStringLiteral("/nonexistent/emmentaler-20.otf"),
         QStringLiteral("is no font that can be read")},
    };
    for (const auto &c : cases) {
        QString why;
        EXPECT_FALSE(MusicFont::load(c.file, &why));
        // The message must open with the path of the refused file and then give the reason.
        EXPECT_TRUE(why.startsWith(c.file) && why.contains(c.words)) << why.toStdString();
    }
}

} // namespace
} // namespace ruvo::testing
