#pragma once
// Shared by the window tests: a main window on the real services (their yields counted, a hook
// at each), shown and active, with the vowel table from a settings folder of its own; key events
// that carry any text.

#include "export/music_export.h"
#include "platform/espeak/espeak_stress_source.h"
#include "platform/null/null_midi_output.h"
#include "platform/realtime/realtime_sound_services.h"
#include "platform/settings/ini_settings_store.h"
#include "support/fake_services.h"
#include "ui/main_window.h"
#include "ui/vowel_table_source.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace ruvo::testing {

/// Sends `text` to `target` as one key press and release, as a keyboard layout would.
inline void typeText(QWidget *target, const QString &text, int key = 0) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_settings.isValid());
        store = std::make_unique<IniSettingsStore>(m_settings.path());
        tables =
            std::make_unique<ui::StoredVowelTableSource>(store.get(), [this] { services.yield(); });
    }

    /// The window, built now at `dpi`, shown and active.
    ui::Form1 &window(double dpi = 96) {
        if (!m_window) {
            m_window = std::make_unique<ui::Form1>(
                ui::Form1Context{services, *tables, noDevice, nullptr,
                                 [] { return std::make_unique<EspeakStressSource>(); }, &exports},
                dpi);
            m_window->show();
            m_window->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
            services.resetYields();
        }
        return *m_window;
    }

    /// The handlers' parking of the focus: no control of the window has it, so the next key
    /// goes nowhere.
    bool focusIsParked() { return window().focusWidget() == nullptr; }

    template <typename W> W *child(const char *name) {
        W *w = window().findChild<W *>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    void destroyWindow() { m_window.reset(); }

    RealtimeSoundServices realServices;
    FakeServices services{realServices};
    NullMidiOutput noDevice;
    FileExport exports;
    std::unique_ptr<IniSettingsStore> store;
    std::unique_ptr<ui::StoredVowelTableSource> tables;

private:
    QTemporaryDir m_settings;
    std::unique_ptr<ui::Form1> m_window;
};

} // namespace ruvo::testing
