#pragma once
// The settings window: the vowel table in ten rows of text boxes and colour boxes with the
// pause code, the buttons that clear, reset and save it, and the note calculator with its own
// sequencer. The row text boxes are the table: whoever reads the table reads them.

#include "notation/vowel_table.h"
#include "sequencer/device_selection.h"

#include <QWidget>
#include <array>
#include <functional>
#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ruvo {
class MidiOutput;
class Out;
class Problem;
class SettingsStore;
class SoundOutputStatus;
class SoundServices;
class StepTiming;
} // namespace ruvo

namespace ruvo::ui {

class PictureBox;

/// Makes the MIDI output that a window's sequencer opens its device on; each window gets an
/// output of its own, so that opening one window's device does not close the other's.
using MidiOutputFactory = std::function<std::unique_ptr<MidiOutput>()>;

/// What the settings window works with; every reference outlives the window.
struct Form2Context {
    SettingsStore &store;
    MidiOutputFactory midiOutput;
    SoundServices &services;
    /// The real-time side of the sequencer's step wait (a short sleep between clock polls on
    /// the real services); may be null.
    std::shared_ptr<StepTiming> stepTiming;
    /// 0 takes the screen's.
    double logicalDpi = 0;
    /// Why the sound output could not be opened, told once when a note should have sounded;
    /// null: never told.
    SoundOutputStatus *soundOutput = nullptr;
};

/// A hidden drop-down list as the device list of the device selection: adding entries keeps
/// the selection as it was (none after a clear), as a selection-only list does.
class ComboDeviceList final : public DeviceList {
public:
    explicit ComboDeviceList(QComboBox *combo) : m_combo(combo) {}
    void clear() override;
    void addName(const QString &name) override;
    int count() const override;
    bool select(int index) override;
    int selectedIndex() const override;

private:
    QComboBox *m_combo;
};

class Form2 : public QWidget {
    Q_OBJECT
public:
    /// Builds the window, hidden; load() then runs its load. `parent` (the main window, or
    /// none) keeps it out of the task bar and over its owner.
    explicit Form2(Form2Context context, QWidget *parent = nullptr);
    ~Form2() override;

    /// The window's load: focus to Command6, XO1 opened on the stored device with loudness
    /// and step time 100, the calculator's three lists at До, первая, 1/2 ноты, "1P", then the
    /// stored table over the defaults. It yields to the event loop; the window may be closed
    /// inside it (check with a QPointer afterwards).
    void load();

    /// The table as the row text boxes, colour boxes and Combo5 hold it now.
    VowelTable currentTable() const;

    /// The window's sequencer, while the window is loaded; null before the load and after the
    /// unload.
    Out *xo1() const { return m_xo1.get(); }

    int px(int twips) const;

public Q_SLOTS:
    /// Combo1, Combo2, Combo3: the code, frequency and MIDI number of the selection.
    void recomputeNote();
    /// Command1: plays the shown note on the speaker or on XO1.
    void playSelectedNote();
    /// Command2: every code empty, every colour button-face, "1P". Not saved.
    void clearAll();
    /// Command3: the table of defaults and "1P". Not saved.
    void resetToDefaults();
    /// Command4: writes the table to the store; tells the user when it did not reach it.
    void saveChanges();

Q_SIGNALS:
    /// The user closed the window: the unload begins, and the instance is gone afterwards.
    void unloading();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildCalculatorFrame(QWidget *frame3);
    void buildTableFrame(QWidget *frame3);
    void buildHiddenControls(QWidget *client);
    void connectHandlers();
    /// Focus and the commands' keys.
    void buildKeyboard();
    QGroupBox *frame(const char *name, const QString &caption, QWidget *parent, int left, int top,
                     int width, int height);
    template <typename W>
    W *place(W *widget, const QString &name, int left, int top, int width, int height);
    QLabel *outputLabel(const char *name, QWidget *parent, int left, int top);
    void parkFocus();
    void openMidiOutput();
    void selectInitialNote();
    /// Shows `table` in the rows and Combo5; with `yieldEach` the window gets its events
    /// before each of the thirty row values. False when the window was closed inside a yield.
    bool showTable(const VowelTable &table, bool yieldEach);
    /// The save did not reach the disk: `reasons` name the file and the system's reason.
    void showSaveFailure(const QList<Problem> &reasons);
    void showUnplayableCodes(const QList<UnplayableCode> &codes);
    void unload();

    Form2Context m_context;
    double m_dpi;
    // Shared with a running playback or device opening, which may outlast the window's unload.
    std::shared_ptr<MidiOutput> m_midi;
    std::shared_ptr<Out> m_xo1;
    std::unique_ptr<ComboDeviceList> m_deviceList;
    bool m_unloaded = false;
    /// The length factor of the last recomputation, which "Проиграть ноту" plays.
    double m_lengthFactor = 1;

    QComboBox *m_combo1 = nullptr;
    QComboBox *m_combo2 = nullptr;
    QComboBox *m_combo3 = nullptr;
    QComboBox *m_combo4 = nullptr;
    QComboBox *m_combo5 = nullptr;
    QComboBox *m_cboDev = nullptr;
    QLineEdit *m_text1 = nullptr;
    QLabel *m_label5 = nullptr;
    QLabel *m_label7 = nullptr;
    QLabel *m_label11 = nullptr;
    QRadioButton *m_option1 = nullptr;
    QRadioButton *m_option2 = nullptr;
    QPushButton *m_command1 = nullptr;
    QPushButton *m_command2 = nullptr;
    QPushButton *m_command3 = nullptr;
    QPushButton *m_command4 = nullptr;
    QPushButton *m_command6 = nullptr;
    std::array<QLineEdit *, VowelTable::kRowCount> m_text2{};
    std::array<QLineEdit *, VowelTable::kRowCount> m_text3{};
    std::array<PictureBox *, VowelTable::kRowCount> m_picture1{};
};

} // namespace ruvo::ui
