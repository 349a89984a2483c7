#include "ui/settings_window.h"

#include "interfaces/midi_output.h"
#include "interfaces/settings_store.h"
#include "interfaces/sound_services.h"
#include "notation/vowel_table_store.h"
#include "playback/note_calculator.h"
#include "sequencer/out.h"
#include "ui/caption_fit.h"
#include "ui/focus_parking.h"
#include "ui/icons.h"
#include "ui/picture_box.h"
#include "ui/sound_output_message.h"
#include "ui/store_problem_message.h"
#include "ui/twips.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>

namespace ruvo::ui {

namespace {

// The client area, in twips.
constexpr int kClientWidth = 5865;
constexpr int kClientHeight = 5130;

/// The font size of the layout's captions, in points.
constexpr double kCaptionPointSize = 8.0;

/// The settings window's sequencer plays at a fixed step time.
constexpr int kSettingsTempo = 100;

// The rows of the table frame, in twips.
constexpr int kFirstRowTop = 360;
constexpr int kRowPitch = 240;

/// The user's decimal separator, for the frequency text.
QChar userDecimalSeparator() {
    const QString point = QLocale().decimalPoint();
    return point.isEmpty() ? QChar(u'.') : point.front();
}

QString indexedName(const char *base, int index) {
    return QLatin1String(base) + u'_' + QString::number(index);
}

} // namespace

// ---- the hidden device list -------------------------------------------------------------

void ComboDeviceList::clear() {
    m_combo->clear();
}

void ComboDeviceList::addName(const QString &name) {
    // A combo box selects its first entry when it gets one; a selection-only list does not.
    const int selected = m_combo->currentIndex();
    const QSignalBlocker blocker(m_combo);
    m_combo->addItem(name);
    m_combo->setCurrentIndex(selected);
}

int ComboDeviceList::count() const {
    return m_combo->count();
}

bool ComboDeviceList::select(int index) {
    if (index < -1 || index >= m_combo->count())
        return false;
    m_combo->setCurrentIndex(index);
    return true;
}

int ComboDeviceList::selectedIndex() const {
    return m_combo->currentIndex();
}

// ---- building ---------------------------------------------------------------------------

Form2::Form2(Form2Context context, QWidget *parent)
    : QWidget(parent), m_context(std::move(context)), m_dpi(m_context.logicalDpi) {
    if (m_dpi <= 0)
        m_dpi = screen() ? screen()->logicalDotsPerInch() : 96.0;
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Настройки"));
    setWindowIcon(mainWindowIcon());
    // A fixed dialog frame: a title and a close box, no minimise or maximise. As a dialog of
    // its owner it stays out of the task bar.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    QFont captionFont = font();
    captionFont.setPointSizeF(kCaptionPointSize);
    setFont(captionFont);

    QGroupBox *frame3 = frame("Frame3", QString(), this, 120, 0, 5655, 5055);
    buildCalculatorFrame(frame3);
    buildTableFrame(frame3);
    buildHiddenControls(this);

    setFixedSize(px(kClientWidth), px(kClientHeight));
    if (const QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());

    fitCaptionsAlike({m_command1, m_command2, m_command3, m_command4});
    fitCaptionsAlike({m_option1, m_option2});
    connectHandlers();
    buildKeyboard();
}

Form2::~Form2() = default;

int Form2::px(int twips) const {
    return twipsToPixels(twips, m_dpi);
}

QGroupBox *Form2::frame(const char *name, const QString &caption, QWidget *parent, int left,
                        int top, int width, int height) {
    return placeInTwips(new QGroupBox(caption, parent), QLatin1String(name), left, top, width,
                        height, m_dpi);
}

template <typename W>
W *Form2::place(W *widget, const QString &name, int left, int top, int width, int height) {
    return placeInTwips(widget, name, left, top, width, height, m_dpi);
}

QLabel *Form2::outputLabel(const char *name, QWidget *parent, int left, int top) {
    // White, with a single border and the value centred.
    auto *label = place(new QLabel(parent), QLatin1String(name), left, top, 1215, 315);
    label->setFrameStyle(QFrame::Box | QFrame::Plain);
    label->setLineWidth(1);
    label->setAlignment(Qt::AlignCenter);
    label->setAutoFillBackground(true);
    QPalette white = label->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(white);
    return label;
}

void Form2::buildCalculatorFrame(QWidget *frame3) {
    QGroupBox *frame1 =
        frame("Frame1", QStringLiteral("Принятые обозначения"), frame3, 120, 120, 5415, 1935);

    const auto caption = [this, frame1](const char *name, const QString &text, int left, int top,
                                        int width) {
        auto *label = place(new QLabel(text, frame1), QLatin1String(name), left, top, width, 255);
        fitCaption(label, text);
    };
    const auto list = [this, frame1](const char *name, const QStringList &entries, int left,
                                     int top) {
        auto *combo = place(new QComboBox(frame1), QLatin1String(name), left, top, 1215, 315);
        combo->addItems(entries);
        // A list starts without a selection; the load makes the first one.
        combo->setCurrentIndex(-1);
        return combo;
    };

    caption("Label1", QStringLiteral("Нота:"), 120, 240, 855);
    m_combo1 = list("Combo1", calculatorNoteNames(), 120, 480);
    caption("Label2", QStringLiteral("Октава:"), 1440, 240, 975);
    m_combo2 = list("Combo2", calculatorOctaveNames(), 1440, 480);
    caption("Label3", QStringLiteral("Длина:"), 2760, 240, 855);
    m_combo3 = list("Combo3", calculatorLengthNames(), 2760, 480);

    caption("Label4", QStringLiteral("Обозначение:"), 120, 840, 1095);
    m_text1 = place(new QLineEdit(frame1), QStringLiteral("Text1"), 120, 1080, 1215, 315);
    m_text1->setAlignment(Qt::AlignCenter);
    m_combo4 = list("Combo4", calculatorLatinNames(), 120, 1080);
    m_combo4->setVisible(false);

    caption("Label6", QStringLiteral("Частота (Гц):"), 1440, 840, 1095);
    m_label5 = outputLabel("Label5", frame1, 1440, 1080);
    caption("Label12", QStringLiteral("Номер midi:"), 2760, 840, 1335);
    m_label7 = outputLabel("Label7", frame1, 2760, 1080);
    caption("Label13", QStringLiteral("Midi-нота:"), 4080, 840, 1095);
    m_label11 = outputLabel("Label11", frame1, 4080, 1080);

    m_command1 = place(new QPushButton(QStringLiteral("Проиграть ноту"), frame1),
                       QStringLiteral("Command1"), 3360, 1440, 1875, 315);
    m_option1 = place(new QRadioButton(QStringLiteral("играть Beep"), frame1),
                      QStringLiteral("Option1"), 120, 1560, 1335, 195);
    m_option2 = place(new QRadioButton(QStringLiteral("играть Midi"), frame1),
                      QStringLiteral("Option2"), 1680, 1560, 1215, 195);
    m_option1->setChecked(true);
}

void Form2::buildTableFrame(QWidget *frame3) {
    QGroupBox *frame2 = frame("Frame2", QStringLiteral("Соответствие звука ноте и цвету"), frame3,
                              120, 2040, 5415, 2895);
    const VowelTable defaults;
    for (int i = 0; i < VowelTable::kRowCount; ++i) {
        const VowelRow &row = defaults.row(i);
        const int top = kFirstRowTop + kRowPitch * i;
        auto *key = place(new QLabel(row.stressedKey, frame2), indexedName("Label8", i), 120, top,
                          255, 255);
        key->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_text2[i] = place(new QLineEdit(row.stressedCode, frame2), indexedName("Text2", i), 360,
                           top, 615, 285);
        m_text2[i]->setAlignment(Qt::AlignCenter);
        auto *vowel =
            place(new QLabel(row.vowel, frame2), indexedName("Label9", i), 1320, top, 255, 255);
        vowel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_text3[i] = place(new QLineEdit(row.unstressedCode, frame2), indexedName("Text3", i), 1560,
                           top, 615, 285);
        m_text3[i]->setAlignment(Qt::AlignCenter);
        m_picture1[i] = place(new PictureBox(255, 255, m_dpi, frame2), indexedName("Picture1", i),
                              2520, top, 255, 255);
        m_picture1[i]->setBackColour(row.colour);
    }

    auto *label10 = place(new QLabel(QStringLiteral("Переход на др. строку:"), frame2),
                          QStringLiteral("Label10"), 3360, 240, 1815, 255);
    fitCaption(label10, label10->text());
    m_combo5 = place(new QComboBox(frame2), QStringLiteral("Combo5"), 4230, 480, 855, 315);
    m_combo5->addItems(kPauseCodes);
    m_combo5->setCurrentIndex(-1);

    m_command2 = place(new QPushButton(QStringLiteral("Очистить все"), frame2),
                       QStringLiteral("Command2"), 3360, 1680, 1875, 315);
    m_command3 = place(new QPushButton(QStringLiteral("Нач. настройки"), frame2),
                       QStringLiteral("Command3"), 3360, 2040, 1875, 315);
    m_command4 = place(new QPushButton(QStringLiteral("Сохранить изм."), frame2),
                       QStringLiteral("Command4"), 3360, 2400, 1875, 315);
}

void Form2::buildHiddenControls(QWidget *client) {
    // Below and right of the client area: they exist and work, unseen.
    m_cboDev = place(new QComboBox(client), QStringLiteral("Cbo_Dev"), 120, 5280, 1215, 315);
    m_deviceList = std::make_unique<ComboDeviceList>(m_cboDev);
    m_command6 = place(new QPushButton(QStringLiteral("Command6"), client),
                       QStringLiteral("Command6"), 9120, 5160, 1095, 375);
}

void Form2::connectHandlers() {
    for (QComboBox *combo : {m_combo1, m_combo2, m_combo3}) {
        // Any change of the selection counts, the window's own included. A pick of the entry
        // already selected counts too, so that it replaces whatever was typed into Text1; after
        // a pick that changed the selection this runs a second time, to the same result.
        connect(combo, &QComboBox::currentIndexChanged, this, &Form2::recomputeNote);
        connect(combo, &QComboBox::activated, this, &Form2::recomputeNote);
    }
    connect(m_command1, &QPushButton::clicked, this, &Form2::playSelectedNote);
    connect(m_command2, &QPushButton::clicked, this, &Form2::clearAll);
    connect(m_command3, &QPushButton::clicked, this, &Form2::resetToDefaults);
    connect(m_command4, &QPushButton::clicked, this, &Form2::saveChanges);
}

void Form2::buildKeyboard() {
    keepOutOfFocus({m_cboDev, m_command6});
    // The commands' keys; each acts as a click does.
    const auto key = [this](const QKeySequence &keys, const char *name, QAbstractButton *button) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setObjectName(QLatin1String(name));
        connect(shortcut, &QShortcut::activated, button, &QAbstractButton::click);
        button->setToolTip(keys.toString(QKeySequence::NativeText));
    };
    key(QKeySequence(Qt::Key_F5), "PlayNoteShortcut", m_command1);
    key(QKeySequence(Qt::CTRL | Qt::Key_1), "BeepShortcut", m_option1);
    key(QKeySequence(Qt::CTRL | Qt::Key_2), "MidiShortcut", m_option2);
    key(QKeySequence(Qt::CTRL | Qt::Key_Delete), "ClearAllShortcut", m_command2);
    key(QKeySequence(Qt::CTRL | Qt::Key_R), "DefaultsShortcut", m_command3);
    key(QKeySequence::Save, "SaveShortcut", m_command4);
    auto *close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    close->setObjectName(QStringLiteral("CloseShortcut"));
    connect(close, &QShortcut::activated, this, &QWidget::close);
}

// ---- load and unload --------------------------------------------------------------------

void Form2::load() {
    QPointer<Form2> alive(this);
    parkFocus();
    openMidiOutput();
    if (!alive || m_unloaded)
        return;
    selectInitialNote();
    m_combo5->setCurrentIndex(static_cast<int>(kPauseCodes.indexOf(QStringLiteral("1P"))));

    VowelTable table;
    // The store's loop yields; the window may be closed or even destroyed meanwhile, so the
    // yield must not go through it.
    SoundServices &services = m_context.services;
    loadVowelTable(m_context.store, table, [&services] { services.yield(); });
    if (!alive || m_unloaded)
        return;
    showTable(table, false);
    // a store file that could not be read, or was no text: told once, the window goes on
    showStoreProblems(this, m_context.store);
}

void Form2::openMidiOutput() {
    if (m_context.midiOutput)
        m_midi = m_context.midiOutput();
    if (!m_midi)
        return;
    m_xo1 = std::make_shared<Out>(*m_midi, m_context.services);
    m_xo1->setStepTiming(m_context.stepTiming);
    // Opening yields once (the device is closed first), and the window may be closed there:
    // these references keep the sequencer and its device alive until the opening is done.
    const std::shared_ptr<MidiOutput> midi = m_midi;
    const std::shared_ptr<Out> xo1 = m_xo1;
    OpenMidiOutput(*xo1, *m_deviceList, m_context.store, kSettingsTempo);
}

void Form2::selectInitialNote() {
    // Each selection runs recomputeNote, so the outputs fill in as the code grows.
    m_combo1->setCurrentIndex(static_cast<int>(calculatorNoteNames().indexOf(u"До")));
    m_combo2->setCurrentIndex(static_cast<int>(calculatorOctaveNames().indexOf(u"первая")));
    m_combo3->setCurrentIndex(static_cast<int>(calculatorLengthNames().indexOf(u"1/2 ноты")));
}

void Form2::closeEvent(QCloseEvent *event) {
    event->accept();
    if (m_unloaded)
        return;
    m_unloaded = true;
    // The owner forgets this instance first: a reader or "Настройки" during the unload's
    // yield makes a new one.
    Q_EMIT unloading();
    unload();
}

void Form2::unload() {
    QPointer<Form2> alive(this);
    // A note that plays on XO1 ends after its pending step: XO_Close stops the playback, and
    // the playback holds the sequencer until it has returned.
    if (const std::shared_ptr<Out> xo1 = m_xo1)
        xo1->XO_Close();
    if (!alive)
        return;
    m_xo1.reset();
    m_midi.reset();
    deleteLater();
}

// ---- the table --------------------------------------------------------------------------

VowelTable Form2::currentTable() const {
    VowelTable table;
    for (int i = 0; i < VowelTable::kRowCount; ++i) {
        table.setStressedCode(i, m_text2[i]->text());
        table.setUnstressedCode(i, m_text3[i]->text());
        table.setColour(i, m_picture1[i]->backColour());
    }
    // Combo5 holds only the three pause codes; with no selection the table keeps "1P".
    table.setPauseCode(m_combo5->currentText());
    return table;
}

bool Form2::showTable(const VowelTable &table, bool yieldEach) {
    QPointer<Form2> alive(this);
    SoundServices &services = m_context.services;
    // The window gets its events before each row value, as the store's loops let it.
    const auto next = [&] {
        if (yieldEach)
            services.yield();
        return !alive.isNull() && !m_unloaded;
    };
    for (int i = 0; i < VowelTable::kRowCount; ++i) {
        if (!next())
            return false;
        m_text2[i]->setText(table.row(i).stressedCode);
    }
    for (int i = 0; i < VowelTable::kRowCount; ++i) {
        if (!next())
            return false;
        m_text3[i]->setText(table.row(i).unstressedCode);
    }
    for (int i = 0; i < VowelTable::kRowCount; ++i) {
        if (!next())
            return false;
        m_picture1[i]->setBackColour(table.row(i).colour);
    }
    m_combo5->setCurrentIndex(static_cast<int>(kPauseCodes.indexOf(table.pauseCode())));
    return true;
}

void Form2::clearAll() {
    parkFocus();
    VowelTable table = currentTable();
    table.clearAll();
    showTable(table, true);
}

void Form2::resetToDefaults() {
    parkFocus();
    VowelTable table = currentTable();
    table.resetToDefaults();
    showTable(table, true);
}

void Form2::saveChanges() {
    parkFocus();
    QPointer<Form2> alive(this);
    // The table as it stands at the click is what gets written, whatever the yields between
    // the values let happen.
    const VowelTable table = currentTable();
    // A code that is no note would be played far above hearing: nothing is saved then.
    if (const QList<UnplayableCode> codes = unplayableCodes(table); !codes.isEmpty()) {
        showUnplayableCodes(codes);
        return;
    }
    SoundServices &services = m_context.services;
    // The thirty row values are taken with a yield before each; what reaches the disk is
    // the whole table at once, or nothing.
    const bool saved = saveVowelTable(m_context.store, table, [&services] { services.yield(); });
    if (!alive || m_unloaded)
        return;
    if (!saved)
        showSaveFailure(m_context.store.takeProblems());
    else
        showStoreProblems(this, m_context.store);
}

void Form2::showUnplayableCodes(const QList<UnplayableCode> &codes) {
    QMessageBox *box =
        showWarning(this, QStringLiteral("UnplayableCodeMessage"),
                    QStringLiteral("Изменения не сохранены: в таблице есть код, который не "
                                   "является ни нотой, ни паузой."),
                    unplayableCodesText(codes) + QStringLiteral("\n\n") + noteCodeRuleText() +
                        QStringLiteral(" Исправьте код и нажмите «Сохранить изм.» ещё раз."));
    box->setWindowTitle(QStringLiteral("Настройки"));
}

void Form2::showSaveFailure(const QList<Problem> &reasons) {
    // Not blocking: the window stays usable, and the edits stay in it for another try.
    QString details = problemsText(reasons);
    if (!details.isEmpty())
        details += QStringLiteral("\n\n");
    details += QStringLiteral(
        "Изменения остались в окне, файл настроек не изменился. Проверьте, что папка настроек "
        "доступна для записи и на диске есть место, и нажмите «Сохранить изм.» ещё раз.");
    QMessageBox *box = showWarning(this, QStringLiteral("SaveFailedMessage"),
                                   QStringLiteral("Не удалось сохранить изменения: хранилище "
                                                  "настроек их не приняло."),
                                   details);
    box->setWindowTitle(QStringLiteral("Настройки"));
}

// ---- the note calculator ----------------------------------------------------------------

void Form2::parkFocus() {
    parkFocusIn(this);
}

void Form2::recomputeNote() {
    parkFocus();
    m_text1->clear();
    m_combo4->setCurrentIndex(m_combo1->currentIndex());
    const NoteReadout readout = ruvo::recomputeNote(
        {m_combo4->currentIndex(), m_combo2->currentIndex(), m_combo3->currentIndex()},
        userDecimalSeparator());
    m_text1->setText(readout.code);
    if (readout.lengthFactor)
        m_lengthFactor = *readout.lengthFactor;
    if (readout.frequencyText)
        m_label5->setText(*readout.frequencyText);
    if (readout.midiNumber) {
        m_label7->setText(QString::number(*readout.midiNumber));
        m_label11->setText(midiHexText(*readout.midiNumber));
    }
}

void Form2::playSelectedNote() {
    parkFocus();
    NotePlayRequest request;
    request.onSpeaker = m_option1->isChecked();
    request.frequencyText = m_label5->text();
    request.lengthFactor = m_lengthFactor;
    request.midiHex = m_label11->text();
    // The window may be closed, and destroyed, while the note plays on XO1: the playback
    // holds the sequencer and its device, and nothing of the window is used afterwards.
    const std::shared_ptr<MidiOutput> midi = m_midi;
    const std::shared_ptr<Out> xo1 = m_xo1;
    const QPointer<Form2> alive(this);
    ruvo::playSelectedNote(request, QLocale(), m_context.services, xo1.get());
    if (alive)
        tellSoundOutputFailure(this, m_context.soundOutput);
}

} // namespace ruvo::ui
