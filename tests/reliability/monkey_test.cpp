// A monkey at both windows: random clicks, keys, text edits, the settings window opened and
// closed, melody runs and auto-compositions started and stopped, also from inside the yields of
// a run, on the virtual clock with the tracer as sound and MIDI device; the main window is
// closed last. Nothing may crash, hang or leak (the sanitizer build reports leaks at exit).
//
// A run is a number of actions drawn from a seed: RUVO_MONKEY_ACTIONS (default 2,000, a few
// seconds; scripts/reliability asks for a minute's worth) and RUVO_MONKEY_SEED (default: drawn
// at random). Each choice depends only on the seed and on the state of the windows, never on
// the time, so the seed that the run prints at its start replays it action for action; the
// journal printed at its end tells two runs apart.

#include "export/music_export.h"
#include "platform/espeak/espeak_stress_source.h"
#include "platform/settings/ini_settings_store.h"
#include "platform/trace/trace_midi_output.h"
#include "platform/trace/tracing_sound_services.h"
#include "sequencer/out.h"
#include "support/fake_services.h"
#include "ui/main_window.h"
#include "ui/settings_window.h"
#include "ui/settings_window_instance.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <optional>
#include <random>

namespace ruvo::testing {
namespace {

constexpr long kDefaultActions = 2000;

const QStringList kTexts = {
    QStringLiteral("Как ны'не сбира'ется ве'щий Оле'г\r\nОтмсти'ть нера'зумным хоза'рам,\r\n"),
    QStringLiteral("а'\r\n\r\nя'\r\nё"),
    QString(),
    QStringLiteral("''''\r\n''"),
    QStringLiteral("\r"),
    QStringLiteral("Latin text, 123 \t and ☃ \U0001F3B5 mixed with ру'сским"),
    QStringLiteral("1P 2P 4P 1A4 2G#8 xyz"),
    QString(300, u'а') + QStringLiteral("'\n") + QString(200, u'о'),
};

const QStringList kCodes = {QStringLiteral("1A4"),
                            QStringLiteral("2G#8"),
                            QStringLiteral("4C1"),
                            QStringLiteral("1P"),
                            QString(),
                            QStringLiteral("zz"),
                            QStringLiteral("а'"),
                            QStringLiteral("9Z9"),
                            QStringLiteral("4B2")};

struct Tally {
    long actions = 0;
    long inYields = 0;
    long runs = 0;
    long autoCompositions = 0;
    long settingsOpened = 0;
    long settingsClosed = 0;
};

/// Closes every pop-up and modal window as soon as it shows (a posted close, so that a dialog's
/// own event loop runs it), so that nothing waits for an answer and no key goes to a pop-up
/// that a timer would close at a time of its own.
class ModalCloser : public QObject {
public:
    ModalCloser() { qApp->installEventFilter(this); }
    ~ModalCloser() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget->isWindow() &&
                (widget->windowType() == Qt::Popup || widget->windowModality() != Qt::NonModal))
                QMetaObject::invokeMethod(widget, &QWidget::close, Qt::QueuedConnection);
        }
        return false;
    }
};

/// Time-dependent choices of the widgets made independent of the time while it lives: a
/// keyboard search in a list or a combo box goes on with every key instead of starting afresh
/// after a pause.
class TimelessKeyboard {
public:
    TimelessKeyboard() : m_interval(QApplication::keyboardInputInterval()) {
        QApplication::setKeyboardInputInterval(std::numeric_limits<int>::max());
    }
    ~TimelessKeyboard() { QApplication::setKeyboardInputInterval(m_interval); }

private:
    int m_interval;
};

class Monkey {
public:
    Monkey(std::uint32_t seed, long actions) : m_random(seed), m_budget(actions) {
        m_clock.onYield = [this](const YieldPoint &) { inYield(); };
        m_store = std::make_unique<IniSettingsStore>(m_settings.path());
        m_settingsWindow = std::make_unique<ui::SettingsWindowInstance>(
            ui::Form2Context{*m_store,
                             [this] { return std::make_unique<TraceMidiOutput>(m_clock, m_log); },
                             m_services,
                             {},
                             96});
        m_main = std::make_unique<ui::Form1>(
            ui::Form1Context{m_services, *m_settingsWindow, m_device, m_store.get(),
                             [] { return std::make_unique<EspeakStressSource>(); }, &m_exports},
            96);
        m_settingsWindow->setParentWindow(m_main.get());
        m_main->setStressExceptionsFolder(m_settings.path());
        m_main->setSavePathQuestion(
            [this](const QString &, const QString &, const QString &name, const QString &) {
                return chance(3) ? QString() : m_settings.filePath(name.isEmpty() ? "x.mid" : name);
            });
        // the poem the monkey saved, when it did
        m_main->setOpenPathQuestion([this](const QString &, const QString &, const QString &) {
            return chance(3) ? QString() : m_settings.filePath(QStringLiteral("стихотворение.txt"));
        });
        QObject::connect(m_main.get(), &ui::Form1::settingsWindowRequested, m_settingsWindow.get(),
                         &ui::SettingsWindowInstance::showWindow);
        m_main->show();
    }

    ~Monkey() {
        m_main.reset();
        m_settingsWindow.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    bool spent() const { return m_tally.actions >= m_budget; }

    /// Acts until the budget is spent, then closes the main window (from inside a run when one
    /// is in progress).
    void run() {
        while (!spent()) {
            act();
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        m_closeInYield = true;
        if (m_main->busy())
            return; // unreachable: nothing runs between the top-level actions
        m_main->close();
        EXPECT_FALSE(m_main->isVisible());
        QCoreApplication::processEvents();
    }

    const Tally &tally() const { return m_tally; }
    /// A digest of every choice and of the controls it met: the same for two runs that did the
    /// same.
    std::uint64_t journal() const { return m_journal; }

private:
    bool chance(int oneIn) { return pick(oneIn) == 0; }
    int pick(int count) {
        const int choice = std::uniform_int_distribution<int>(0, count - 1)(m_random);
        note(static_cast<std::uint64_t>(count) << 32 | static_cast<std::uint32_t>(choice));
        return choice;
    }
    template <typename T> const T &pickFrom(const QList<T> &list) {
        return list[pick(int(list.size()))];
    }
    /// Adds `value` to the journal (an FNV-1a hash).
    void note(std::uint64_t value) {
        m_journal ^= value;
        m_journal *= 0x100000001b3ULL;
    }
    void note(const QString &text) {
        for (const QChar c : text)
            note(c.unicode());
    }

    void inYield() {
        // The main window's load yields while it is being made: nothing to touch yet.
        if (!m_main)
            return;
        if (m_closeInYield && m_main->isVisible()) {
            m_main->close();
            return;
        }
        if (m_depth >= 3 || spent())
            return;
        if (chance(40)) {
            ++m_depth;
            ++m_tally.inYields;
            act();
            --m_depth;
        }
        if (chance(25))
            QCoreApplication::processEvents();
    }

    /// The windows the monkey may touch now.
    QList<QWidget *> windows() {
        QList<QWidget *> list{m_main.get()};
        if (ui::Form2 *settings = m_settingsWindow->form(); settings && settings->isVisible())
            list << settings;
        if (auto *about = m_main->findChild<QWidget *>(QStringLiteral("Form3")))
            list << about;
        return list;
    }

    template <typename W> QList<W *> controls() {
        QList<W *> found;
        for (QWidget *window : windows())
            for (W *w : window->findChildren<W *>())
                if (w->isEnabled())
                    found << w;
        return found;
    }

    /// One enabled control of that kind, picked at random; null when there is none.
    template <typename W> QPointer<W> anyControl() {
        const QList<W *> found = controls<W>();
        if (found.isEmpty())
            return nullptr;
        W *control = pickFrom(found);
        note(QLatin1String(control->metaObject()->className()) + u' ' + control->objectName());
        return control;
    }

    void act() {
        ++m_tally.actions;
        switch (pick(14)) {
        case 0:
        case 1:
            clickSomething();
            break;
        case 2:
        case 3:
            pressKey();
            break;
        case 4:
            editText();
            break;
        case 5:
            editLine();
            break;
        case 6:
            toggleSettingsWindow();
            break;
        case 7:
            startRun();
            break;
        case 8:
            startAutoComposition();
            break;
        case 9:
            stop();
            break;
        case 10:
            turnKnobs();
            break;
        case 11:
            useMenus();
            break;
        case 12:
            m_main->command1Click();
            break;
        default:
            QCoreApplication::processEvents();
            break;
        }
    }

    void clickSomething() {
        if (QPointer<QAbstractButton> button = anyControl<QAbstractButton>())
            button->click();
    }

    void pressKey() {
        static const QList<std::pair<int, QString>> keys = {
            {Qt::Key_Escape, QString()},
            {Qt::Key_Return, QStringLiteral("\r")},
            {Qt::Key_Tab, QStringLiteral("\t")},
            {Qt::Key_Backspace, QString()},
            {Qt::Key_Delete, QString()},
            {Qt::Key_Left, QString()},
            {Qt::Key_Down, QString()},
            {Qt::Key_Apostrophe, QStringLiteral("'")},
            {0, QStringLiteral("ы")},
            {0, QStringLiteral("о")},
            {Qt::Key_A, QStringLiteral("a")},
            {Qt::Key_Space, QStringLiteral(" ")}};
        const auto &[key, text] = pickFrom(keys);
        const Qt::KeyboardModifiers modifiers = chance(8) ? Qt::ControlModifier : Qt::NoModifier;
        const QList<QWidget *> targets = windows();
        QPointer<QWidget> target = QApplication::focusWidget();
        if (!target || chance(2))
            target = pickFrom(targets);
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(target, &press);
        if (!target)
            return;
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        QApplication::sendEvent(target, &release);
    }

    void editText() {
        QPointer<QPlainTextEdit> edit = anyControl<QPlainTextEdit>();
        if (!edit)
            return;
        if (chance(2))
            edit->setPlainText(pickFrom(kTexts));
        else
            edit->insertPlainText(pickFrom(kTexts).left(pick(20)));
    }

    void editLine() {
        QPointer<QLineEdit> line = anyControl<QLineEdit>();
        if (!line)
            return;
        line->setFocus();
        line->selectAll();
        line->insert(pickFrom(kCodes));
        if (line && chance(3))
            line->setText(QString::number(pick(1000) - 100));
    }

    void toggleSettingsWindow() {
        ui::Form2 *settings = m_settingsWindow->form();
        if (settings && settings->isVisible() && chance(2)) {
            settings->close();
            ++m_tally.settingsClosed;
        } else {
            m_main->nastrojkaClick();
            ++m_tally.settingsOpened;
        }
    }

    void startRun() {
        ++m_tally.runs;
        m_main->command2Click();
    }
    void startAutoComposition() {
        ++m_tally.autoCompositions;
        m_main->command5Click();
    }
    void stop() {
        if (chance(2))
            m_main->cmdStopClick();
        else {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(m_main.get(), &escape);
        }
    }

    void turnKnobs() {
        if (QPointer<QScrollBar> bar = anyControl<QScrollBar>())
            bar->setValue(bar->minimum() + pick(bar->maximum() - bar->minimum() + 1));
        if (QPointer<QComboBox> combo = anyControl<QComboBox>()) {
            if (combo->count() > 0)
                combo->setCurrentIndex(pick(combo->count()));
            if (combo && combo->isEditable() && chance(3))
                combo->setEditText(pickFrom(kCodes));
        }
    }

    void useMenus() {
        switch (pick(4)) {
        case 0:
            m_main->spravkaClick();
            break;
        case 1:
            if (auto *about = m_main->findChild<QWidget *>(QStringLiteral("Form3")))
                about->close();
            break;
        case 2: {
            std::unique_ptr<QMenu> menu(m_main->createText1ContextMenu());
            triggerSomeAction(menu.get());
            break;
        }
        default: {
            std::unique_ptr<QMenu> menu(m_main->createList1ContextMenu());
            triggerSomeAction(menu.get());
            break;
        }
        }
    }

    void triggerSomeAction(QMenu *menu) {
        QList<QAction *> actions;
        for (QAction *action : menu->actions())
            if (action->isEnabled() && !action->isSeparator())
                actions << action;
        if (!actions.isEmpty())
            pickFrom(actions)->trigger();
    }

    ModalCloser m_modalCloser;
    TimelessKeyboard m_timelessKeyboard;
    std::mt19937 m_random;
    long m_budget;
    std::uint64_t m_journal = 0xcbf29ce484222325ULL;
    QTemporaryDir m_settings;
    FakeServices m_clock;
    TraceLog m_log{[](const QString &) {}};
    TracingSoundServices m_services{m_clock, m_log};
    TraceMidiOutput m_device{m_clock, m_log};
    FileExport m_exports;
    std::unique_ptr<IniSettingsStore> m_store;
    std::unique_ptr<ui::SettingsWindowInstance> m_settingsWindow;
    std::unique_ptr<ui::Form1> m_main;
    Tally m_tally;
    int m_depth = 0;
    bool m_closeInYield = false;
};

/// The environment variable `name` as a number, `fallback` when it is not set; nullopt when it
/// is no number.
std::optional<unsigned long> numberFromEnvironment(const char *name, unsigned long fallback) {
    if (!qEnvironmentVariableIsSet(name))
        return fallback;
    bool ok = false;
    const unsigned long value = qgetenv(name).trimmed().toULong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

TEST(Monkey, BothWindows) {
    const std::optional<unsigned long> seed =
        numberFromEnvironment("RUVO_MONKEY_SEED", std::random_device{}());
    ASSERT_TRUE(seed && *seed <= std::numeric_limits<std::uint32_t>::max())
        << "RUVO_MONKEY_SEED: a number from 0 to 4294967295";
    const std::optional<unsigned long> actions =
        numberFromEnvironment("RUVO_MONKEY_ACTIONS", kDefaultActions);
    ASSERT_TRUE(actions && *actions > 0 &&
                *actions <= static_cast<unsigned long>(std::numeric_limits<long>::max()))
        << "RUVO_MONKEY_ACTIONS: a number of actions, at least 1";
    // Printed first, so that a run that crashes or hangs can be replayed too.
    std::printf("monkey: seed %lu, %lu actions; replay with RUVO_MONKEY_SEED=%lu "
                "RUVO_MONKEY_ACTIONS=%lu %s --gtest_filter=Monkey.BothWindows\n",
                *seed, *actions, *seed, *actions,
                qPrintable(QCoreApplication::applicationFilePath()));
    std::fflush(stdout);
    SCOPED_TRACE("RUVO_MONKEY_SEED=" + std::to_string(*seed) +
                 " RUVO_MONKEY_ACTIONS=" + std::to_string(*actions));

    const auto start = std::chrono::steady_clock::now();
    Tally tally;
    std::uint64_t journal = 0;
    {
        Monkey monkey(static_cast<std::uint32_t>(*seed), static_cast<long>(*actions));
        monkey.run();
        tally = monkey.tally();
        journal = monkey.journal();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("monkey: %.1f s, %ld actions (%.0f a second, %ld inside yields), %ld runs, "
                "%ld auto-compositions, settings window %ld opened %ld closed; journal %016llx\n",
                seconds, tally.actions, tally.actions / seconds, tally.inYields, tally.runs,
                tally.autoCompositions, tally.settingsOpened, tally.settingsClosed,
                static_cast<unsigned long long>(journal));
}

} // namespace
} // namespace ruvo::testing
