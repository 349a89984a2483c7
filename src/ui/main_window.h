#pragma once
// The main window: the poem, its conversion to notes, the choice of speaker or MIDI mode, the
// instrument and the tempo, the melody and auto-composition commands, the frequency graph and
// the colour panel. Some controls lie outside the client area: they hold state or take the
// keyboard focus and work there unseen.

#include "conversion/conversion.h"
#include "conversion/note_list.h"
#include "conversion/text_input.h"
#include "notation/vowel_table.h"
#include "playback/playback_state.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QTextCursor;
class QTimer;

namespace ruvo {
class MidiOutput;
class MelodyRun;
class MusicExport;
class SongSinger;
class LiveSong;
enum class SingingVoice;
class StressExceptions;
class StressSource;
class VowelTableSource;
class Out;
class SettingsStore;
class SoundServices;
class SoundOutputStatus;
struct ExportResult;
struct MelodySettings;
} // namespace ruvo

namespace ruvo::ui {

class DialogFolders;
enum class DialogFileKind;
class Form3;
struct BackgroundExportResult;
struct ExportControl;
class MainMelodyWindow;
class NoteListModel;
class PictureBox;
class VerseWindow;
class ScoreWindow;

/// The sample poem that the window opens with, lines ending in CR LF.
QString samplePoem();
/// The sixteen instruments of Combo1, in General MIDI program order (the first eight end with
/// a space).
QStringList instrumentList();

/// Makes the source of "Расставить ударения" at its first use (it may take a while to load).
using StressSourceFactory = std::function<std::unique_ptr<StressSource>()>;

/// What the main window works with, made by the program; every reference and pointer outlives
/// the window.
struct Form1Context {
    /// The yield of long operations, the clock and the tones of the melody run.
    SoundServices &services;
    /// The vowel table at each conversion.
    VowelTableSource &tables;
    /// The device side of the sequencer XO (the machine's MIDI outputs).
    MidiOutput &midi;
    /// Holds the device index XO opens; null: XO opens device 0 with the design's tempo.
    SettingsStore *store = nullptr;
    /// Empty: "Расставить ударения" adds no marks.
    StressSourceFactory stressSource;
    /// The saves of List1's menu; null: its save items are disabled.
    MusicExport *exports = nullptr;
    /// The voice of "Спеть мелодию"; null: the item is disabled.
    SongSinger *singer = nullptr;
    /// False: the load leaves XO's device closed, for the program to open it with
    /// openSequencer() once the window is shown; the commands that play open it first.
    bool openDeviceAtLoad = true;
    /// Why the sound output could not be opened, told once when a run that should sound is
    /// silent; null: never told.
    SoundOutputStatus *soundOutput = nullptr;
};

class Form1 : public QMainWindow {
    Q_OBJECT
public:
    /// The window on what the program made for it (see Form1Context). `logicalDpi` 0 takes
    /// the screen's.
    explicit Form1(Form1Context context, double logicalDpi = 0, QWidget *parent = nullptr);
    ~Form1() override;

    /// The window's sequencer object XO.
    Out &xo() { return *m_xo; }
    /// The sequencer's part of the load: XO on the stored device, loudness, tempo. It runs
    /// once: at the load, or at the first call when the load left it (openDeviceAtLoad).
    void openSequencer();
    /// The accompaniment text of Text5, exactly as the last melody run left it.
    const QString &text5() const { return m_text5Text; }
    /// The settings folder whose stress exception list "Расставить ударения" uses.
    void setStressExceptionsFolder(const QString &folder) { m_stressFolder = folder; }
    /// Text1's context menu: the text box's own items, "Открыть…", "Сохранить как…",
    /// "Расставить ударения" and "Размер и рифма".
    /// Its own command runs from the event loop once the triggering event has returned, as
    /// those of List1's menu do.
    QMenu *createText1ContextMenu();
    /// List1's context menu: save the melody as MIDI, a sound file or MusicXML, the
    /// auto-composition as MIDI; "Показать ноты".
    /// A command runs from the event loop once the event that triggered it has returned.
    QMenu *createList1ContextMenu();
    /// Asks where to save (caption, file filter, suggested name, the folder to start in: where
    /// a file of the kind was last opened or saved, see DialogFolders); empty: the user
    /// cancelled. A file dialog unless replaced.
    using SavePathQuestion = std::function<QString(const QString &caption, const QString &filter,
                                                   const QString &name, const QString &folder)>;
    void setSavePathQuestion(SavePathQuestion ask) { m_askSavePath = std::move(ask); }
    /// Asks which file to open (caption, file filter, the folder to start in); empty: the user
    /// cancelled. A file dialog unless replaced.
    using OpenPathQuestion = std::function<QString(const QString &caption, const QString &filter,
                                                   const QString &folder)>;
    void setOpenPathQuestion(OpenPathQuestion ask) { m_askOpenPath = std::move(ask); }
    /// "Открыть…" (Ctrl+O) once a file is chosen, a dropped file, `ruvo FILE`: the poem of the
    /// text file `path` replaces Text1 as one change of it, which undo takes back. A file that
    /// is no UTF-8 but reads as Windows-1251 is opened so, and the window says it; false after
    /// telling the user why nothing was opened (Text1 as it was).
    bool openPoem(const QString &path);
    /// "Сохранить как…" (Ctrl+S) once a file is chosen: Text1 saved to `path` as UTF-8, every
    /// line break CR LF, through the safe save; false after telling the user why not.
    bool savePoem(const QString &path);
    /// Saves the melody as the play command would play it now (mode, tempo, instrument) to
    /// `path` (.mid, a sound file, .musicxml or .mxl, by its extension); false after telling
    /// the user why not (at once, without a word, when the window was given no exports).
    bool saveMelody(const QString &path);
    /// Saves the auto-composition of Text5 to `path`; false as saveMelody.
    bool saveAutoComposition(const QString &path);
    /// True while a melody run, a conversion or an auto-composition runs.
    bool busy() const { return m_converting || m_playing || m_autoComposing || m_exporting; }
    /// Whether `button` is enabled by the window's own rules, whatever a run in progress
    /// shows.
    bool designEnabled(const QPushButton *button) const;

    /// The converted entries that List1 shows.
    const NoteList &noteList() const;
    /// True while a conversion runs.
    bool converting() const { return m_converting; }
    /// The largest text the conversion takes, in bytes of UTF-8: kTextInputLimitBytes (1 GiB)
    /// unless changed (tests take a small one). A larger text is refused with a message.
    void setTextInputLimit(qsizetype bytes) { m_textInputLimit = bytes; }
    /// The instrument of the melody in MIDI mode: the entry whose text Combo1's field holds,
    /// or entry 0 when the field holds a text of its own.
    int instrumentIndex() const;
    /// The pixels of `twips` in this window.
    int px(int twips) const;

    /// "Показать ноты" (F7): the score window, made at the first call, shows the score of
    /// the last conversion and follows every conversion after it.
    void showScoreWindow();
    /// The score window; null until it was first shown.
    ScoreWindow *scoreWindow() const;

    PictureBox *picture1() const { return m_picture1; }
    PictureBox *picture2() const { return m_picture2; }

public Q_SLOTS:
    /// Command1: convert Text1 to the note list. A click while a conversion runs is ignored.
    void command1Click();
    /// Command2: play the melody. The melody run attaches here.
    virtual void command2Click();
    /// Command5: the auto-composition. The sequencer attaches here.
    virtual void command5Click();
    /// Cmd_Stop: stop the sequencer. The sequencer attaches here.
    virtual void cmdStopClick();
    /// Nastrojka: asks for the settings window (settingsWindowRequested), which its owner
    /// shows.
    virtual void nastrojkaClick();
    /// Spravka: show the about window, not modal; one at a time.
    void spravkaClick();
    /// "Расставить ударения": marks the stress of the selected words, or of the whole text
    /// when nothing is selected, as one edit that undo takes back.
    void markStress();
    /// "Размер и рифма": the window of the poem's metre and rhymes, not modal; one at a time.
    void showVerseWindow();

Q_SIGNALS:
    /// The user chose "Настройки".
    void settingsWindowRequested();

protected:
    /// Moves the keyboard focus to Command4, away from the control just used.
    void parkFocus();
    /// The first show centres the window on its screen.
    void showEvent(QShowEvent *event) override;
    /// The window's unload: XO closed, then the program ends, even from inside a run.
    void closeEvent(QCloseEvent *event) override;
    /// A text file dropped onto the window opens (openPoem), and the focus is parked as
    /// Frame5's drop does; Text1 passes the drops of files here.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class MainMelodyWindow;

    /// The steps of the window's load; the sequencer's part comes after them.
    void formLoad();
    void setText5(const QString &text);
    /// Highlights the syllable of entry `index` in Text1 and makes it List1's current entry;
    /// -1 removes the highlight.
    void showSoundingEntry(qsizetype index);
    /// The melody as the play command would play it now: mode, tempo, instrument, table.
    MelodySettings melodySettings() const;
    /// The score window, if there is one, engraves the last conversion.
    void showConversionInScore();
    /// The colour panel shows `colour` for the sounding entry: its note is lit in it.
    void lightSoundingNote(ColourValue colour);
    /// The caret of the poem stands on a syllable of the last conversion: its note is lit.
    void lightNoteAtCaret();
    /// A note of the score was clicked: its entry and syllable are selected, and it is lit.
    void selectClickedEntry(int entry);
    /// The colour of entry `index`'s vowel in the table of the last conversion.
    QColor entryColour(qsizetype index) const;
    /// The melody run's entry `index` has its cells from step `step` of the accompaniment on.
    void noteAccompanimentStep(qsizetype index, qsizetype step);
    /// While the auto-composition plays, the score window lights the note of the melody whose
    /// cells sound at each step the sequencer starts.
    void startLightingAutoComposition();
    void stopLightingAutoComposition();
    void lightAutoCompositionStep(int step);
    void buildMenu();
    void buildConversionFrame(QWidget *frame1);
    void buildSynthesisFrame(QWidget *frame1);
    void buildPictureFrames(QWidget *frame1);
    void buildHiddenControls(QWidget *client);
    /// Ctrl+O and Ctrl+S, and Text1's drops of files.
    void buildPoemFileShortcuts();
    /// Focus, Tab order and the commands' keys.
    void buildKeyboard();
    /// "Открыть…" and "Сохранить как…" at the end of Text1's context menu `menu`.
    void addPoemFileItems(QMenu *menu);
    void askAndOpenPoem();
    void askAndSavePoem();
    /// `file` was opened or saved: the dialogs for its kind open in its folder from now on.
    void rememberFolder(DialogFileKind kind, const QString &file);
    /// A message about a file over the window that does not block it, as a refused
    /// conversion's.
    void showFileMessage(const char *name, const QString &text, bool warning);
    /// "Спеть мелодию" in List1's menu.
    void addSongItems(QMenu *menu);
    /// Sings the note list with `voice` until it ends, Esc stops it or the window closes.
    void singMelody(SingingVoice voice);
    /// Lights the sounding syllable of `song` while it sings, handling the window's events.
    void followSong(const LiveSong &song);
    void connectHandlers();
    QGroupBox *frame(const char *name, const QString &caption, QWidget *parent, int left, int top,
                     int width, int height);
    template <typename W>
    W *place(W *widget, const char *name, int left, int top, int width, int height);
    /// The conversion's yields; false once the window has gone.
    bool yieldSteps(int count);
    void convert();
    /// Sets the state the window's rules give `button`; while a melody run or an
    /// auto-composition plays, it shows disabled all the same (its clicks are ignored).
    void setDesignEnabled(QPushButton *button, bool enabled);
    /// Runs `work`, the export to `path`, off the window thread (see runInBackground), the
    /// commands disabled, and reports how it went (`failure` takes the reason); true when it
    /// was saved. Safe when the window is destroyed meanwhile: then false, touching nothing.
    bool exportInBackground(const QString &caption, const QString &failure, const QString &path,
                            std::function<ExportResult(const ExportControl &)> work);
    /// Shows why an export failed (not when the user cancelled it); true when it was saved.
    bool reportExport(const BackgroundExportResult &outcome, const QString &failure);
    /// Scrolls the poem, and only the poem, so that `syllable` is in view.
    void scrollToShow(const QTextCursor &syllable);
    /// Shows the commands as a run that starts or ends leaves them.
    void showRunState();
    /// While the auto-composition plays, the title shows its step: the accompaniment has no
    /// entry of the note list to point at.
    void startAutoCompositionProgress();
    void stopAutoCompositionProgress();
    /// The window's caption, "Ruvo" and the version.
    static QString caption();
    /// Tells why nothing sounds, once, if the sound output could not be opened.
    void tellSoundOutputFailure();
    void showTextTooLarge();

    void command3Click();
    void text1Change();
    void option1Click();
    void option2Click();
    void hScroll1Change(int value);
    void selectFirstInstrument();

    SoundServices &m_services;
    VowelTableSource &m_tables;
    MidiOutput &m_midi;
    SettingsStore *m_store = nullptr;
    StressSourceFactory m_makeStressSource;
    MusicExport *m_exports = nullptr;
    SongSinger *m_singer = nullptr;
    bool m_songStopped = false; ///< Esc during a song
    bool m_openDeviceAtLoad = true;
    bool m_sequencerOpened = false;
    SoundOutputStatus *m_soundOutput = nullptr;
    std::unique_ptr<Out> m_xo;
    PlaybackState m_playback;
    MelodyRun *m_run = nullptr; ///< the melody run in progress
    bool m_playing = false;
    bool m_autoComposing = false;
    bool m_exporting = false; ///< an export renders on its own thread
    bool m_closing = false;
    QString m_text5Text;
    SavePathQuestion m_askSavePath;           ///< empty: a file dialog
    OpenPathQuestion m_askOpenPath;           ///< empty: a file dialog
    std::unique_ptr<DialogFolders> m_folders; ///< where each file dialog starts
    QString m_poemPath;                       ///< the poem file last opened or saved
    QString m_stressFolder;
    std::unique_ptr<StressSource> m_stressSource;
    std::unique_ptr<StressExceptions> m_stressExceptions;
    QString m_convertedText;
    qsizetype m_textInputLimit = kTextInputLimitBytes;
    int m_convertedRevision = -1; ///< Text1's revision when it was converted
    /// Where each entry of the note list came from, in the text the conversion was given, and
    /// where that text had its line breaks (CR LF, one character in Text1).
    EntrySources m_entrySources;
    std::vector<qsizetype> m_lineBreaks;
    double m_dpi;
    bool m_converting = false;
    bool m_centred = false;
    NoteListModel *m_noteListModel = nullptr;
    QPointer<Form3> m_about;
    QPointer<VerseWindow> m_verseWindow;
    QPointer<ScoreWindow> m_scoreWindow;
    qsizetype m_soundingEntry = -1; ///< the entry of the run in progress that sounds
    VowelTable m_convertedTable;    ///< the table of the last conversion
    /// The step of the accompaniment where each entry of the last melody run starts.
    std::vector<qsizetype> m_entrySteps;
    QTimer *m_progressTimer = nullptr;

    QPlainTextEdit *m_text1 = nullptr;
    QPlainTextEdit *m_text2 = nullptr;
    QListView *m_list1 = nullptr;
    QPushButton *m_command1 = nullptr;
    QPushButton *m_command2 = nullptr;
    QPushButton *m_command3 = nullptr;
    QPushButton *m_command4 = nullptr;
    QPushButton *m_command5 = nullptr;
    QPushButton *m_cmdStop = nullptr;
    QRadioButton *m_option1 = nullptr;
    QRadioButton *m_option2 = nullptr;
    QComboBox *m_combo1 = nullptr;
    QComboBox *m_cboDev = nullptr;
    QScrollBar *m_hScroll1 = nullptr;
    QLineEdit *m_text3 = nullptr;
    QLineEdit *m_text4 = nullptr;
    QPlainTextEdit *m_text5 = nullptr;
    PictureBox *m_picture1 = nullptr;
    PictureBox *m_picture2 = nullptr;
    QAction *m_nastrojka = nullptr;
    QAction *m_spravka = nullptr;
};

} // namespace ruvo::ui
