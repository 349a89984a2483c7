// The main window's sequencer and its commands: the melody run (Command2), the
// auto-composition (Command5), the stop (Cmd_Stop and Esc) and the unload.

#include "build_info.h"
#include "notation/rounding.h"
#include "playback/accompaniment.h"
#include "playback/melody_run.h"
#include "sequencer/device_selection.h"
#include "sequencer/out.h"
#include "ui/main_window.h"
#include "ui/note_list_model.h"
#include "ui/picture_box.h"
#include "ui/score_window.h"
#include "ui/settings_window.h"
#include "ui/sound_output_message.h"
#include "ui/store_problem_message.h"
#include "ui/vowel_table_source.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>

namespace ruvo::ui {

namespace {

/// A picture box as the melody run draws on it.
class PictureBoxSurface final : public PictureSurface {
public:
    explicit PictureBoxSurface(PictureBox &box) : m_box(box) {}
    void clear() override { m_box.clear(); }
    void setFillSolid() override { m_box.setFillSolid(); }
    void setFillColour(ColourValue colour) override { m_box.setFillColour(colour); }
    void setBackColour(ColourValue colour) override { m_box.setBackColour(colour); }
    int widthTwips() const override { return m_box.widthTwips(); }
    int heightTwips() const override { return m_box.heightTwips(); }
    void drawCircle(int x, int y, int r) override { m_box.drawCircle(x, y, r); }

private:
    PictureBox &m_box;
};

/// The colour panel, whose colour is also that of the sounding note in the score window.
class ColourPanelSurface final : public PictureSurface {
public:
    ColourPanelSurface(PictureBox &box, std::function<void(ColourValue)> shown)
        : m_box(box), m_shown(std::move(shown)) {}
    void clear() override { m_box.clear(); }
    void setFillSolid() override { m_box.setFillSolid(); }
    void setFillColour(ColourValue colour) override { m_box.setFillColour(colour); }
    void setBackColour(ColourValue colour) override {
        m_box.setBackColour(colour);
        m_shown(colour);
    }
    int widthTwips() const override { return m_box.widthTwips(); }
    int heightTwips() const override { return m_box.heightTwips(); }
    void drawCircle(int x, int y, int r) override { m_box.drawCircle(x, y, r); }

private:
    PictureBox &m_box;
    std::function<void(ColourValue)> m_shown;
};

} // namespace

/// What the melody run reads and draws in the main window, read from its controls at the
/// moment of use.
class MainMelodyWindow final : public MelodyWindow {
public:
    explicit MainMelodyWindow(Form1 &form)
        : m_form(form), m_graph(*form.m_picture1),
          m_panel(*form.m_picture2,
                  [&form](ColourValue colour) { form.lightSoundingNote(colour); }) {}

    void parkFocus() override { m_form.parkFocus(); }
    void setAutoCompositionEnabled(bool enabled) override {
        m_form.setDesignEnabled(m_form.m_command5, enabled);
    }
    bool speakerMode() override { return m_form.m_option1->isChecked(); }
    bool midiModeSelected() override { return m_form.m_option2->isChecked(); }
    QString tempoText() override { return m_form.m_text3->text(); }
    int tempoScrollValue() override { return m_form.m_hScroll1->value(); }
    int instrumentIndex() override { return m_form.instrumentIndex(); }
    VowelTable vowelTable() override { return m_form.m_tables.currentTable(); }
    PictureSurface &graph() override { return m_graph; }
    PictureSurface &panel() override { return m_panel; }
    void setAccompanimentText(const AccompanimentText &text) override {
        m_form.setText5(text.toString());
    }
    bool closing() override { return m_form.m_closing; }
    void entryStarting(qsizetype index, qsizetype accompanimentStep) override {
        m_form.noteAccompanimentStep(index, accompanimentStep);
        m_form.showSoundingEntry(index);
        // the entry before has tried to sound
        m_form.tellSoundOutputFailure();
    }
    void runFinished() override {
        m_form.showSoundingEntry(-1);
        m_form.tellSoundOutputFailure();
    }

private:
    Form1 &m_form;
    PictureBoxSurface m_graph;
    ColourPanelSurface m_panel;
};

void Form1::openSequencer() {
    if (m_sequencerOpened)
        return;
    m_sequencerOpened = true;
    if (m_store) {
        ComboDeviceList devices(m_cboDev);
        OpenMidiOutput(*m_xo, devices, *m_store, m_hScroll1->value());
        // Opening read the stored device; a store file that could not be read is told once
        // the window shows.
        QTimer::singleShot(0, this, [this] { showStoreProblems(this, *m_store); });
    } else {
        m_xo->XO_Init(0, -1);
        SetLoudness(*m_xo);
        SetTempo(*m_xo, m_hScroll1->value());
    }
}

void Form1::setText5(const QString &text) {
    m_text5Text = text;
    m_text5->setPlainText(text);
}

void Form1::showSoundingEntry(qsizetype index) {
    m_soundingEntry = index;
    if (index < 0 && m_scoreWindow)
        m_scoreWindow->light(-1, {}); // the lit note goes dark with the run
    QList<QTextEdit::ExtraSelection> highlight;
    // Positions count in the text as it was converted: an edit since then (possible during a
    // run) leaves nothing to point at.
    const bool unchanged = m_text1->document()->revision() == m_convertedRevision;
    if (unchanged && index >= 0 && index < static_cast<qsizetype>(m_entrySources.size())) {
        m_list1->setCurrentIndex(m_noteListModel->index(static_cast<int>(index)));
        // The conversion saw every line break as CR LF; Text1 holds it as one character.
        const TextRange range = syllableOf(m_convertedText, m_entrySources[index]);
        auto inText1 = [this](qsizetype at) {
            const auto before = std::lower_bound(m_lineBreaks.begin(), m_lineBreaks.end(), at);
            return at - (before - m_lineBreaks.begin());
        };
        if (range.end > range.begin) {
            QTextEdit::ExtraSelection syllable;
            syllable.cursor = QTextCursor(m_text1->document());
            syllable.cursor.setPosition(static_cast<int>(inText1(range.begin)));
            syllable.cursor.setPosition(static_cast<int>(inText1(range.end)),
                                        QTextCursor::KeepAnchor);
            syllable.format.setBackground(palette().color(QPalette::Highlight).lighter(160));
            highlight << syllable;
            scrollToShow(syllable.cursor);
        }
    }
    m_text1->setExtraSelections(highlight);
}

namespace {
const char *const kDesignEnabled = "designEnabled";
} // namespace

void Form1::setDesignEnabled(QPushButton *button, bool enabled) {
    button->setProperty(kDesignEnabled, enabled);
    button->setEnabled(enabled && !m_playing && !m_autoComposing && !m_exporting);
}

bool Form1::designEnabled(const QPushButton *button) const {
    const QVariant design = button->property(kDesignEnabled);
    return design.isValid() ? design.toBool() : button->isEnabled();
}

void Form1::showRunState() {
    for (QPushButton *button : {m_command1, m_command2, m_command5})
        setDesignEnabled(button, designEnabled(button));
}

void Form1::tellSoundOutputFailure() {
    ui::tellSoundOutputFailure(this, m_soundOutput);
}

QString Form1::caption() {
    return QStringLiteral("Ruvo ") + QLatin1String(kVersion);
}

void Form1::startAutoCompositionProgress() {
    if (!m_progressTimer) {
        m_progressTimer = new QTimer(this);
        m_progressTimer->setInterval(100);
        connect(m_progressTimer, &QTimer::timeout, this, [this] {
            tellSoundOutputFailure();
            const Out::Progress progress = m_xo->progress();
            setWindowTitle(progress.steps == 0 ? caption()
                                               : QStringLiteral("%1 — автокомпозиция, шаг %2 из %3")
                                                     .arg(caption())
                                                     .arg(progress.step + 1)
                                                     .arg(progress.steps));
        });
    }
    m_progressTimer->start();
    startLightingAutoComposition();
}

void Form1::stopAutoCompositionProgress() {
    if (m_progressTimer)
        m_progressTimer->stop();
    stopLightingAutoComposition();
    setWindowTitle(caption());
}

void Form1::scrollToShow(const QTextCursor &syllable) {
    // Only the view moves: the caret and the selection stay where the user left them.
    QScrollBar *scroll = m_text1->verticalScrollBar();
    const QTextBlock block = m_text1->document()->findBlock(syllable.selectionStart());
    if (!block.isValid() || !block.layout())
        return;
    const int inBlock = block.layout()
                            ->lineForTextPosition(syllable.selectionStart() - block.position())
                            .lineNumber();
    const int line = block.firstLineNumber() + std::max(0, inBlock);
    if (m_text1->viewport()->rect().contains(m_text1->cursorRect(syllable)))
        return;
    const int visibleLines =
        std::max(1, m_text1->viewport()->height() / m_text1->fontMetrics().lineSpacing());
    // The sounding line goes to the top third, so the lines that follow are in view.
    scroll->setValue(std::clamp(line - visibleLines / 3, scroll->minimum(), scroll->maximum()));
}

void Form1::command2Click() {
    if (busy())
        return;
    m_playing = true;
    showRunState();
    // the device, when the load left it closed; the opening yields, and a click meanwhile is
    // ignored as one during the run is
    openSequencer();
    if (m_closing)
        return;
    const NoteList notes = noteList(); // the entries as they stand when the run starts
    MainMelodyWindow window(*this);
    MelodyRun run(m_playback, m_services, *m_xo, window);
    m_run = &run;
    run.run(notes);
    m_run = nullptr;
    m_playing = false;
    if (!m_closing)
        showRunState();
}

void Form1::command5Click() {
    if (busy())
        return;
    m_autoComposing = true;
    showRunState();
    openSequencer(); // as in command2Click
    if (m_closing)
        return;
    startAutoCompositionProgress();
    parkFocus();
    m_xo->XO_Loud(100);
    m_xo->XO_Temp(static_cast<int>(roundToInt(m_hScroll1->value() * 1.5)));
    m_xo->XO_Load(QStringLiteral("0 + 1 + 2"), m_text5Text);
    m_xo->XO_Play();
    if (m_closing)
        return;
    tellSoundOutputFailure();
    m_xo->XO_Temp(m_hScroll1->value());
    m_autoComposing = false;
    stopAutoCompositionProgress();
    showRunState();
}

void Form1::cmdStopClick() {
    // The user's stop is heard at once: the tone or the wait in progress ends, no other entry
    // starts, and what the sequencer sounded is silenced.
    if (m_run)
        m_run->requestStop();
    m_songStopped = true;
    m_services.stopSounding();
    m_xo->stopAndSilence();
}

void Form1::closeEvent(QCloseEvent *event) {
    if (m_closing) {
        event->accept();
        return;
    }
    m_closing = true;
    if (m_run)
        m_run->requestStop();
    // the score window keeps its place as it closes
    if (m_scoreWindow)
        m_scoreWindow->close();
    // an export in progress ends too, leaving no file
    for (QProgressDialog *progress : findChildren<QProgressDialog *>())
        progress->cancel();
    m_xo->XO_Close();
    event->accept();
    // The program ends here: the main loop stops as soon as the run that may be in progress
    // has returned, which it does at its next step since the window is closing.
    QCoreApplication::exit(0);
}

} // namespace ruvo::ui
