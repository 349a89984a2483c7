// The main window's side of the score window: the score of each conversion, the sounding note
// lit, and the links between a note, its entry in List1 and its syllable in Text1.

#include "export/music_export.h"
#include "playback/display_steps.h"
#include "sequencer/out.h"
#include "ui/dialog_folders.h"
#include "ui/main_window.h"
#include "ui/note_list_model.h"
#include "ui/picture_box.h"
#include "ui/score_view.h"
#include "ui/score_window.h"
#include "ui/vowel_table_source.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <algorithm>

namespace ruvo::ui {

void Form1::showScoreWindow() {
    if (!m_scoreWindow) {
        m_scoreWindow = new ScoreWindow(m_store, m_folders.get(), this);
        if (m_askSavePath)
            m_scoreWindow->setSavePathQuestion(m_askSavePath);
        connect(m_scoreWindow, &ScoreWindow::entryClicked, this, &Form1::selectClickedEntry);
        connect(m_scoreWindow, &ScoreWindow::stopRequested, this, &Form1::cmdStopClick);
        connect(m_text1, &QPlainTextEdit::cursorPositionChanged, this, &Form1::lightNoteAtCaret);
        showConversionInScore();
    }
    m_scoreWindow->show();
    m_scoreWindow->raise();
    m_scoreWindow->activateWindow();
}

ScoreWindow *Form1::scoreWindow() const {
    return m_scoreWindow;
}

MelodySettings Form1::melodySettings() const {
    MelodySettings settings;
    settings.midiMode = m_option2->isChecked();
    settings.tempo = m_hScroll1->value();
    settings.instrument = instrumentIndex();
    settings.table = m_tables.currentTable();
    return settings;
}

namespace {

/// A copy of `text` that shares no data with it.
QString unshared(const QString &text) {
    return QString(text.constData(), text.size());
}

NoteList unsharedNotes(const NoteList &notes) {
    return NoteList(notes.text().toString(), notes.ends());
}

/// The same settings with a vowel table of their own: a new table's vowels and keys, and
/// copies of the codes.
MelodySettings unsharedSettings(MelodySettings settings) {
    VowelTable table;
    for (int row = 0; row < VowelTable::kRowCount; ++row) {
        const VowelRow &given = settings.table.row(row);
        table.setStressedCode(row, unshared(given.stressedCode));
        table.setUnstressedCode(row, unshared(given.unstressedCode));
        table.setColour(row, given.colour);
    }
    table.setPauseCode(unshared(settings.table.pauseCode()));
    settings.table = std::move(table);
    return settings;
}

} // namespace

void Form1::showConversionInScore() {
    if (!m_scoreWindow || !m_exports)
        return;
    if (noteList().isEmpty()) {
        m_scoreWindow->follow([] { return Score{}; });
        return;
    }
    // The score is made on the engraving's thread, which may outlive what the window holds
    // now: it gets copies of its own, whose texts share nothing with the window's.
    m_scoreWindow->follow([exports = m_exports, notes = unsharedNotes(noteList()),
                           poem = unshared(m_convertedText), sources = m_entrySources,
                           settings = unsharedSettings(melodySettings())] {
        return exports->score(notes, poem, sources, settings);
    });
}

QColor Form1::entryColour(qsizetype index) const {
    const NoteList &notes = noteList();
    if (index < 0 || index >= notes.size())
        return {};
    const std::optional<ColourValue> colour =
        vowelColourOf(notes.view(index), m_convertedTable, m_convertedTable.pauseCode());
    return colour ? colourOf(*colour, palette()) : QColor();
}

void Form1::lightSoundingNote(ColourValue colour) {
    if (m_scoreWindow && m_soundingEntry >= 0)
        m_scoreWindow->light(static_cast<int>(m_soundingEntry), colourOf(colour, palette()));
}

void Form1::lightNoteAtCaret() {
    // During a run the sounding note is lit; an edit since the conversion leaves nothing to
    // point at.
    if (!m_scoreWindow || m_playing || m_text1->document()->revision() != m_convertedRevision)
        return;
    // Text1 holds each CR LF of the converted text as one character: the i-th line break,
    // at m_lineBreaks[i] there, is at m_lineBreaks[i] - i here.
    const qsizetype caret = m_text1->textCursor().position();
    qsizetype before = 0;
    qsizetype after = static_cast<qsizetype>(m_lineBreaks.size());
    while (before < after) {
        const qsizetype middle = before + (after - before) / 2;
        if (m_lineBreaks[middle] - middle < caret)
            before = middle + 1;
        else
            after = middle;
    }
    const qsizetype entry = entryAtPosition(m_convertedText, m_entrySources, caret + before);
    m_scoreWindow->light(static_cast<int>(entry), entryColour(entry));
}

void Form1::noteAccompanimentStep(qsizetype index, qsizetype step) {
    if (index == 0)
        m_entrySteps.clear(); // a new run: a new accompaniment
    if (index == static_cast<qsizetype>(m_entrySteps.size()))
        m_entrySteps.push_back(step);
}

void Form1::startLightingAutoComposition() {
    // Raised as each step starts, before its notes are sent: the lit note changes with them.
    m_xo->Tact = [this](int step) { lightAutoCompositionStep(step); };
}

void Form1::stopLightingAutoComposition() {
    m_xo->Tact = nullptr;
    if (m_scoreWindow)
        m_scoreWindow->light(-1, {});
}

void Form1::lightAutoCompositionStep(int step) {
    if (!m_scoreWindow || m_entrySteps.empty())
        return;
    // the entry whose cells hold the step: the last that starts by it
    const auto after = std::upper_bound(m_entrySteps.begin(), m_entrySteps.end(), step);
    const qsizetype entry = (after - m_entrySteps.begin()) - 1;
    if (entry >= 0 && entry != m_scoreWindow->view().litEntry())
        m_scoreWindow->light(static_cast<int>(entry), entryColour(entry));
}

void Form1::selectClickedEntry(int entry) {
    if (m_playing)
        return; // the run shows the sounding entry
    showSoundingEntry(entry);
    m_soundingEntry = -1;
    if (m_scoreWindow)
        m_scoreWindow->light(entry, entryColour(entry));
}

} // namespace ruvo::ui
