#include "ui/main_window.h"

#include "conversion/conversion.h"
#include "conversion/stress_exceptions.h"
#include "conversion/stress_marks.h"
#include "conversion/text_input.h"
#include "interfaces/sound_services.h"
#include "sequencer/out.h"
#include "ui/about_window.h"
#include "ui/caption_fit.h"
#include "ui/dialog_folders.h"
#include "ui/focus_parking.h"
#include "ui/icons.h"
#include "ui/note_list_model.h"
#include "ui/picture_box.h"
#include "ui/problem_text.h"
#include "ui/twips.h"
#include "ui/vowel_table_source.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTextCursor>
#include <QTimer>

namespace ruvo::ui {

namespace {

// The client area, in twips.
constexpr int kClientWidth = 6105;
constexpr int kClientHeight = 7185;

/// The font size of the layout's captions, in points.
constexpr double kCaptionPointSize = 8.0;

} // namespace

QString samplePoem() {
    return QStringLiteral("Как ны'не сбира'ется ве'щий Оле'г\r\n"
                          "Отмсти'ть неразу'мным хаза'рам.\r\n"
                          "Их ни'вы и сё'ла за бу'йный набе'г\r\n"
                          "Обрё'к он меча'м и пожа'рам.\r\n");
}

QStringList instrumentList() {
    return {QStringLiteral("Acoustic grand piano "),
            QStringLiteral("Bright acoustic piano "),
            QStringLiteral("Electric grand piano "),
            QStringLiteral("Honky-tonk piano "),
            QStringLiteral("Rhodes piano "),
            QStringLiteral("Chorused piano "),
            QStringLiteral("Harpsichord "),
            QStringLiteral("Clavinet "),
            QStringLiteral("Celesta"),
            QStringLiteral("Glockenspiel"),
            QStringLiteral("Music box"),
            QStringLiteral("Vibraphone"),
            QStringLiteral("Marimba"),
            QStringLiteral("Xylophone"),
            QStringLiteral("Tubular bells"),
            QStringLiteral("Dulcimer")};
}

Form1::Form1(Form1Context context, double logicalDpi, QWidget *parent)
    : QMainWindow(parent), m_services(context.services), m_tables(context.tables),
      m_midi(context.midi), m_store(context.store),
      m_makeStressSource(std::move(context.stressSource)), m_exports(context.exports),
      m_singer(context.singer), m_openDeviceAtLoad(context.openDeviceAtLoad),
      m_soundOutput(context.soundOutput), m_dpi(logicalDpi) {
    if (m_dpi <= 0)
        m_dpi = screen() ? screen()->logicalDotsPerInch() : 96.0;
    m_folders = std::make_unique<DialogFolders>(m_store);
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(caption());
    setWindowIcon(mainWindowIcon());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QFont captionFont = font();
    captionFont.setPointSizeF(kCaptionPointSize);
    setFont(captionFont);

    buildMenu();
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    client->setFixedSize(px(kClientWidth), px(kClientHeight));
    setCentralWidget(client);

    QGroupBox *frame1 = frame("Frame1", QString(), client, 120, 0, 5895, 7095);
    buildConversionFrame(frame1);
    buildSynthesisFrame(frame1);
    buildPictureFrames(frame1);
    buildHiddenControls(client);

    setFixedSize(client->width(), menuBar()->sizeHint().height() + client->height());

    fitCaptionsAlike({m_command1, m_command2, m_command3, m_command5});
    fitCaptionsAlike({m_option1, m_option2});
    connectHandlers();
    buildKeyboard();
    buildPoemFileShortcuts();
    formLoad();
}

Form1::~Form1() {
    // The controls go after this part of the window: what they signal while they are taken
    // down (a text box emptied, an option unset) must not reach its handlers.
    for (QObject *control : findChildren<QObject *>())
        control->disconnect(this);
}

int Form1::px(int twips) const {
    return twipsToPixels(twips, m_dpi);
}

const NoteList &Form1::noteList() const {
    return m_noteListModel->noteList();
}

int Form1::instrumentIndex() const {
    // A name typed into the field counts when it names an entry, whatever its case and the
    // spaces around it.
    const QString typed = m_combo1->currentText().trimmed();
    for (int i = 0; i < m_combo1->count(); ++i)
        if (m_combo1->itemText(i).trimmed().compare(typed, Qt::CaseInsensitive) == 0)
            return i;
    return 0;
}

void Form1::buildMenu() {
    m_nastrojka = menuBar()->addAction(QStringLiteral("Настройки"));
    m_nastrojka->setObjectName(QStringLiteral("Nastrojka"));
    m_spravka = menuBar()->addAction(QStringLiteral("О программе"));
    m_spravka->setObjectName(QStringLiteral("Spravka"));
}

QGroupBox *Form1::frame(const char *name, const QString &caption, QWidget *parent, int left,
                        int top, int width, int height) {
    return placeInTwips(new QGroupBox(caption, parent), QLatin1String(name), left, top, width,
                        height, m_dpi);
}

template <typename W>
W *Form1::place(W *widget, const char *name, int left, int top, int width, int height) {
    return placeInTwips(widget, QLatin1String(name), left, top, width, height, m_dpi);
}

namespace {

/// The poem box's font: one that draws the combining acute accent (U+0301) over its vowel.
/// Debian's default sans font, DejaVu Sans, draws it one line lower and to the left in Qt, as
/// it does with no poem box at all; DejaVu Serif (the same package) and FreeSerif place it
/// on the letter.
QFont poemFont(QFont font) {
    font.setFamilies({QStringLiteral("DejaVu Serif"), QStringLiteral("FreeSerif")});
    return font;
}

} // namespace

void Form1::buildConversionFrame(QWidget *frame1) {
    QGroupBox *frame2 =
        frame("Frame2", QStringLiteral("Преобразование в ноты"), frame1, 120, 120, 5655, 2655);

    m_text1 = place(new QPlainTextEdit(frame2), "Text1", 120, 240, 4095, 1815);
    m_text1->setFont(poemFont(m_text1->font()));
    m_text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text1->setPlainText(samplePoem());

    m_noteListModel = new NoteListModel(this);
    m_list1 = place(new QListView(frame2), "List1", 4320, 240, 1215, 1815);
    m_list1->setModel(m_noteListModel);
    // Uniform rows let the view skip measuring every entry of a long list.
    m_list1->setUniformItemSizes(true);
    m_list1->setEditTriggers(QAbstractItemView::NoEditTriggers);

    m_command3 = place(new QPushButton(QStringLiteral("Вставить ударение ( ' )"), frame2),
                       "Command3", 1560, 2160, 1875, 315);
    m_command1 = place(new QPushButton(QStringLiteral("Перевести в ноты"), frame2), "Command1",
                       3600, 2160, 1875, 315);

    // Text2: a hidden text box the layout keeps in its place; the conversion works on a copy of
    // Text1 and never writes it.
    m_text2 = place(new QPlainTextEdit(frame2), "Text2", 5160, -120, 4935, 975);
    m_text2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text2->setVisible(false);
}

void Form1::buildSynthesisFrame(QWidget *frame1) {
    QGroupBox *frame5 =
        frame("Frame5", QStringLiteral("Синтез музыки"), frame1, 120, 2760, 5655, 1095);

    m_option1 = place(new QRadioButton(QStringLiteral("играть Beep"), frame5), "Option1", 120, 360,
                      1335, 195);
    m_option2 = place(new QRadioButton(QStringLiteral("играть Midi"), frame5), "Option2", 120, 720,
                      1215, 195);
    m_option1->setChecked(true);

    m_command2 = place(new QPushButton(QStringLiteral("Проиграть мелодию"), frame5), "Command2",
                       1560, 240, 1875, 315);
    setDesignEnabled(m_command2, false);
    m_command5 = place(new QPushButton(QStringLiteral("Автокомпозиция"), frame5), "Command5", 3600,
                       240, 1875, 315);
    setDesignEnabled(m_command5, false);

    m_combo1 = place(new QComboBox(frame5), "Combo1", 1560, 720, 1815, 315);
    m_combo1->setEditable(true);
    m_combo1->setInsertPolicy(QComboBox::NoInsert);
    m_combo1->addItems(instrumentList());
    fitPopupToItems(m_combo1);
    m_combo1->setEditText(QStringLiteral("Combo1"));
    m_combo1->setEnabled(false);

    auto *label1 =
        place(new QLabel(QStringLiteral("Темп:"), frame5), "Label1", 3600, 720, 495, 255);
    label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fitCaption(label1, label1->text());

    m_hScroll1 = place(new QScrollBar(Qt::Horizontal, frame5), "HScroll1", 4200, 720, 1095, 255);
    m_hScroll1->setRange(50, 300);
    m_hScroll1->setSingleStep(1);
    m_hScroll1->setPageStep(1);
    m_hScroll1->setValue(100);

    // Text3 lies over the middle of the scroll bar, leaving its arrow buttons at either side:
    // together they make the tempo's spin box.
    m_text3 = place(new QLineEdit(QStringLiteral("100"), frame5), "Text3", 4440, 720, 615, 285);
    m_text3->setAlignment(Qt::AlignCenter);
    m_text3->setEnabled(false);
    m_text3->raise();
}

void Form1::buildPictureFrames(QWidget *frame1) {
    QGroupBox *frame4 =
        frame("Frame4", QStringLiteral("Частотный график"), frame1, 120, 3840, 5655, 1575);
    m_picture1 = place(new PictureBox(5415, 1215, m_dpi, frame4), "Picture1", 120, 240, 5415, 1215);
    QGroupBox *frame3 = frame("Frame3", QStringLiteral("Звукоцветовое соответствие"), frame1, 120,
                              5400, 5655, 1575);
    m_picture2 = place(new PictureBox(5415, 1215, m_dpi, frame3), "Picture2", 120, 240, 5415, 1215);
}

void Form1::buildHiddenControls(QWidget *client) {
    // Below or right of the client area: they exist and work, unseen.
    m_text4 = place(new QLineEdit(defaultStripSet(), client), "Text4", 120, 7680, 5895, 375);
    m_text5 = place(new QPlainTextEdit(client), "Text5", 6480, 360, 4815, 2295);
    m_text5->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text5->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_cboDev = place(new QComboBox(client), "Cbo_Dev", 120, 7320, 4095, 315);
    m_cmdStop =
        place(new QPushButton(QStringLiteral("Stop"), client), "Cmd_Stop", 120, 8040, 1095, 345);
    m_command4 = place(new QPushButton(QStringLiteral("Command4"), client), "Command4", 1320, 8040,
                       1095, 375);
}

void Form1::connectHandlers() {
    connect(m_command1, &QPushButton::clicked, this, &Form1::command1Click);
    connect(m_command2, &QPushButton::clicked, this, &Form1::command2Click);
    connect(m_command3, &QPushButton::clicked, this, &Form1::command3Click);
    connect(m_command5, &QPushButton::clicked, this, &Form1::command5Click);
    connect(m_cmdStop, &QPushButton::clicked, this, &Form1::cmdStopClick);
    // Cmd_Stop lies out of reach: Esc does what it does.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setObjectName(QStringLiteral("StopShortcut"));
    connect(escape, &QShortcut::activated, this, &Form1::cmdStopClick);
    connect(m_text1, &QPlainTextEdit::textChanged, this, &Form1::text1Change);
    m_list1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list1, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu *menu = createList1ContextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_list1->viewport()->mapToGlobal(at));
    });
    m_text1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_text1, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu *menu = createText1ContextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_text1->viewport()->mapToGlobal(at));
    });
    // A change of the option counts as its click, whoever made it.
    connect(m_option1, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            option1Click();
    });
    connect(m_option2, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            option2Click();
    });
    connect(m_combo1, &QComboBox::activated, this, [this] { parkFocus(); });
    connect(m_hScroll1, &QScrollBar::valueChanged, this, &Form1::hScroll1Change);
    connect(m_nastrojka, &QAction::triggered, this, &Form1::nastrojkaClick);
    connect(m_spravka, &QAction::triggered, this, &Form1::spravkaClick);
}

void Form1::buildKeyboard() {
    keepOutOfFocus({m_text2, m_text4, m_text5, m_cboDev, m_cmdStop, m_command4});
    // A tab in a poem would be dropped by the conversion: Tab leaves the box instead.
    m_text1->setTabChangesFocus(true);
    m_hScroll1->setFocusPolicy(Qt::StrongFocus);
    setTabChain({m_text1, m_list1, m_command3, m_command1, m_option1, m_option2, m_command2,
                 m_command5, m_combo1, m_hScroll1});
    // The commands' keys; each acts as a click does, so a command shown disabled ignores it.
    const auto key = [this](const QKeySequence &keys, const char *name, QAbstractButton *button) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setObjectName(QLatin1String(name));
        connect(shortcut, &QShortcut::activated, button, &QAbstractButton::click);
        button->setToolTip(keys.toString(QKeySequence::NativeText));
    };
    key(QKeySequence(Qt::CTRL | Qt::Key_Return), "ConvertShortcut", m_command1);
    key(QKeySequence(Qt::Key_F5), "PlayShortcut", m_command2);
    key(QKeySequence(Qt::Key_F6), "AutoCompositionShortcut", m_command5);
    key(QKeySequence(Qt::CTRL | Qt::Key_Apostrophe), "StressMarkShortcut", m_command3);
    key(QKeySequence(Qt::CTRL | Qt::Key_1), "BeepShortcut", m_option1);
    key(QKeySequence(Qt::CTRL | Qt::Key_2), "MidiShortcut", m_option2);
    auto *score = new QShortcut(QKeySequence(Qt::Key_F7), this);
    score->setObjectName(QStringLiteral("ShowScoreShortcut"));
    connect(score, &QShortcut::activated, this, &Form1::showScoreWindow);
    m_nastrojka->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    m_spravka->setShortcut(QKeySequence(Qt::Key_F1));
}

void Form1::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    if (m_centred)
        return;
    m_centred = true;
    if (const QScreen *s = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(s->availableGeometry().center());
        move(frame.topLeft());
    }
}

void Form1::formLoad() {
    m_picture1->setPersistent(true);
    selectFirstInstrument();
    m_xo = std::make_unique<Out>(m_midi, m_services);
    if (m_openDeviceAtLoad)
        openSequencer();
}

void Form1::parkFocus() {
    parkFocusIn(this);
}

void Form1::selectFirstInstrument() {
    m_combo1->setCurrentIndex(0);
    m_combo1->setEditText(m_combo1->itemText(0));
    // Show the start of the name, not its end.
    m_combo1->lineEdit()->setCursorPosition(0);
}

void Form1::command1Click() {
    // The conversion yields to the event loop, where another click can arrive: ignore it, so
    // that two conversions never interleave.
    if (busy())
        return;
    m_converting = true;
    QPointer<Form1> alive(this);
    convert();
    if (alive)
        m_converting = false;
}

bool Form1::yieldSteps(int count) {
    QPointer<Form1> alive(this);
    for (int i = 0; i < count && alive; ++i)
        m_services.yield();
    return !alive.isNull();
}

void Form1::showTextTooLarge() {
    // Not blocking, as a refused save is not: the text stays in the window for an edit.
    auto *box = new QMessageBox(
        QMessageBox::Warning, QStringLiteral("Ruvo"),
        QStringLiteral("Текст не переведён в ноты: он больше %1 (в UTF-8), а больше программа "
                       "не принимает.")
            .arg(byteCountText(m_textInputLimit)),
        QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("TextTooLargeMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

void Form1::convert() {
    // The text as it stands now; edits made during the yields below do not change this run.
    // The window takes text only by typing and pasting, so the limit of a text file applies
    // here, where the text enters the conversion; the note list stays as it was.
    const QString text = withCrLfBreaks(m_text1->toPlainText());
    if (text.size() > m_textInputLimit / 3 && utf8Length(text) > m_textInputLimit) {
        showTextTooLarge();
        return;
    }
    parkFocus();
    setDesignEnabled(m_command5, false);
    m_noteListModel->clear();
    const QString stripSet = m_text4->text();

    // The window gets its events once per character of the strip set and once per row of
    // each of the two vowel passes.
    if (!yieldSteps(static_cast<int>(stripSet.size())))
        return;
    QPointer<Form1> alive(this);
    const VowelTable table = m_tables.currentTable();
    if (!alive || !yieldSteps(2 * VowelTable::kRowCount))
        return;

    m_noteListModel->setNoteList(
        convertToNotes(text, stripSet, table, table.pauseCode(), &m_entrySources));
    m_convertedText = text;
    m_convertedTable = table;
    m_convertedRevision = m_text1->document()->revision();
    m_lineBreaks.clear();
    for (qsizetype at = text.indexOf(u"\r\n"); at >= 0; at = text.indexOf(u"\r\n", at + 2))
        m_lineBreaks.push_back(at);
    setDesignEnabled(m_command2, true);
    m_picture1->clear();
    showConversionInScore();
}

void Form1::nastrojkaClick() {
    Q_EMIT settingsWindowRequested();
}

void Form1::spravkaClick() {
    if (!m_about)
        m_about = new Form3(m_dpi, this);
    m_about->show();
    m_about->raise();
    m_about->activateWindow();
}

void Form1::command3Click() {
    setDesignEnabled(m_command5, false);
    // Replacing the selection changes Text1, so its change steps run here.
    QTextCursor cursor = m_text1->textCursor();
    cursor.insertText(QStringLiteral("'"));
    m_text1->setTextCursor(cursor);
    m_text1->setFocus(Qt::OtherFocusReason);
}

void Form1::text1Change() {
    setDesignEnabled(m_command2, false);
    setDesignEnabled(m_command5, false);
    // Selecting Option1 when MIDI mode was on runs its click steps through its toggle.
    m_option1->setChecked(true);
}

void Form1::option1Click() {
    parkFocus();
    setDesignEnabled(m_command5, false);
    selectFirstInstrument();
    m_combo1->setEnabled(false);
}

void Form1::option2Click() {
    parkFocus();
    selectFirstInstrument();
    m_combo1->setEnabled(true);
}

void Form1::hScroll1Change(int value) {
    parkFocus();
    m_text3->setText(QString::number(value));
}

} // namespace ruvo::ui
