// "Спеть мелодию" heard: the main window on the real services and the real voice (espeak-ng
// re-sung), sounding on a private PulseAudio server whose null sink is recorded back on this
// process's clock. The item sings the note list with every syllable lit in the poem in the
// order it is sung, and Esc pressed while it sings leaves the recording below -60 dBFS within
// 50 ms of the key, the output's own latency included.
#include "export/live_singer.h"
#include "export/music_export.h"
#include "platform/midi/machine_midi_output.h"
#include "platform/settings/ini_settings_store.h"
#include "support/pitch.h"
#include "support/pulse_server.h"
#include "support/sound_rig.h"
#include "support/timed_recording.h"
#include "ui/main_window.h"
#include "ui/score_view.h"
#include "ui/score_window.h"
#include "ui/vowel_table_source.h"

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

using ruvo::testing::TimedMonitorRecording;
using Clock = TimedMonitorRecording::Clock;

constexpr int kRate = TimedMonitorRecording::kRate;
/// -60 dBFS
constexpr float kSilence = 0.001f;
constexpr double kStopBoundMs = 50.0;
constexpr std::chrono::milliseconds kHeardAfterKey{500};
/// Six syllables, twice: about four seconds sung at the window's tempo.
const char *const kPoem = "ма'ма мы'ла ра'му, ма'ма мы'ла ра'му\n";

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

/// The last sample above -60 dBFS in [from, to); -1 when there is none.
std::int64_t lastSounding(const std::vector<float> &samples, std::int64_t from, std::int64_t to) {
    to = std::min<std::int64_t>(to, static_cast<std::int64_t>(samples.size()));
    for (std::int64_t i = to - 1; i >= std::max<std::int64_t>(from, 0); --i) {
        if (std::fabs(samples[static_cast<std::size_t>(i)]) > kSilence)
            return i;
    }
    return -1;
}

/// The recording's loudest sample.
float peakOf(const std::vector<float> &samples) {
    float peak = 0;
    for (const float sample : samples)
        peak = std::max(peak, std::fabs(sample));
    return peak;
}

class HeardSungMelody : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_rig.start())
            GTEST_FAIL() << "the private PulseAudio server did not start";
        ASSERT_TRUE(m_settings.isValid());
        m_store = std::make_unique<ruvo::IniSettingsStore>(m_settings.path());
        m_tables = std::make_unique<ruvo::ui::StoredVowelTableSource>(m_store.get(), [] {});
        ruvo::MachineMidiOptions midi;
        midi.backends = {QStringLiteral("synth")};
        midi.audio = m_rig.audio;
        m_midi = ruvo::makeMachineMidiOutput(midi);
        m_singer = std::make_unique<ruvo::AudioSinger>(m_rig.audio);
        ruvo::ui::Form1Context context{*m_rig.services, *m_tables, *m_midi, m_store.get(), {}};
        context.singer = m_singer.get();
        context.exports = &m_exports;
        m_form = std::make_unique<ruvo::ui::Form1>(context, 96);
        m_form->show();
        m_form->findChild<QPlainTextEdit *>(QStringLiteral("Text1"))
            ->setPlainText(QString::fromUtf8(kPoem));
        m_form->findChild<QPushButton *>(QStringLiteral("Command1"))->click();
    }

    /// Chooses "Спеть мелодию" (or the item named `name`, captioned `caption`) in List1's
    /// menu; returns once the song has ended.
    void sing(const char *name = "SingMelody",
              const QString &caption = QStringLiteral("Спеть мелодию")) {
        QMenu *menu = m_form->createList1ContextMenu();
        QAction *item = menu->findChild<QAction *>(QLatin1String(name));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(), caption);
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
        delete menu;
        // the song runs from the event loop, after the menu's event
        QCoreApplication::sendPostedEvents(m_form.get(), QEvent::MetaCall);
    }

    QString highlighted() const {
        const auto selections =
            m_form->findChild<QPlainTextEdit *>(QStringLiteral("Text1"))->extraSelections();
        return selections.isEmpty() ? QString() : selections.first().cursor.selectedText();
    }

    ruvo::testing::SoundRig m_rig;
    QTemporaryDir m_settings;
    std::unique_ptr<ruvo::IniSettingsStore> m_store;
    std::unique_ptr<ruvo::ui::StoredVowelTableSource> m_tables;
    std::unique_ptr<ruvo::MidiOutput> m_midi;
    std::unique_ptr<ruvo::AudioSinger> m_singer;
    ruvo::FileExport m_exports;
    std::unique_ptr<ruvo::ui::Form1> m_form;
};

TEST_F(HeardSungMelody, TheItemSingsEverySyllableLitInTurn) {
    m_form->showScoreWindow();
    ruvo::ui::ScoreWindow *score = m_form->scoreWindow();
    ASSERT_NE(score, nullptr);
    // the score engraved and on the screen before the song, so that its notes can be lit
    QSignalSpy shown(score, &ruvo::ui::ScoreWindow::scoreShown);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.count() > 0 && !score->engraving(); }, 30000));
    TimedMonitorRecording recording(m_rig.server);
    ASSERT_TRUE(recording.waitUntilRecording()) << "the recorder did not start";
    QStringList lit;
    std::vector<int> litNotes;
    QTimer watch;
    watch.setInterval(2);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QString syllable = highlighted();
        if (!syllable.isEmpty() && (lit.isEmpty() || lit.back() != syllable))
            lit << syllable;
        const int note = score->view().litEntry();
        if (note >= 0 && (litNotes.empty() || litNotes.back() != note))
            litNotes.push_back(note);
    });
    watch.start();
    const Clock::time_point started = Clock::now();
    sing();
    const Clock::time_point ended = Clock::now();
    watch.stop();
    const std::vector<float> samples = recording.stop();

    std::printf("sung for %.0f ms, peak %.3f; lit: %s\n", msBetween(started, ended),
                peakOf(samples), qPrintable(lit.join(u' ')));
    EXPECT_GT(peakOf(samples), 0.05f) << "the voice was not heard at the sink";
    EXPECT_GT(msBetween(started, ended), 2500.0) << "the song returned before it was sung";
    // two syllables of a row can be the same (ма ма), and are lit as one
    const QStringList expected{QStringLiteral("ма'"), QStringLiteral("ма"),  QStringLiteral("мы'"),
                               QStringLiteral("ла"),  QStringLiteral("ра'"), QStringLiteral("му")};
    EXPECT_EQ(lit.mid(0, 6), expected);
    EXPECT_EQ(lit.size(), 12);
    // the score window lights every sung note once, in the note list's order
    EXPECT_EQ(litNotes.size(), 12U);
    EXPECT_TRUE(std::is_sorted(litNotes.begin(), litNotes.end()));
    EXPECT_EQ(score->view().litEntry(), -1) << "the lit note goes dark with the song";
    EXPECT_TRUE(highlighted().isEmpty()) << "the lit syllable goes with the song";
    EXPECT_TRUE(m_form->findChild<QPushButton *>(QStringLiteral("Command2"))->isEnabled());
}

/// The median fundamental of the recording's voiced 40 ms stretches, in Hz; 0 when none is.
double medianFundamental(const std::vector<float> &samples) {
    constexpr std::size_t kWindow = kRate / 25;
    std::vector<double> found;
    for (std::size_t begin = 0; begin + kWindow <= samples.size(); begin += kWindow)
        if (const auto hz = ruvo::testing::yinFundamental(samples, {begin, begin + kWindow}, kRate,
                                                          60.0, 1200.0))
            found.push_back(*hz);
    if (found.empty())
        return 0.0;
    std::nth_element(found.begin(), found.begin() + found.size() / 2, found.end());
    return found[found.size() / 2];
}

TEST_F(HeardSungMelody, TheLowVoiceSingsAnOctaveBelowTheHighOne) {
    const auto heard = [this](const char *name, const QString &caption) {
        TimedMonitorRecording recording(m_rig.server);
        EXPECT_TRUE(recording.waitUntilRecording()) << "the recorder did not start";
        sing(name, caption);
        return medianFundamental(recording.stop());
    };
    const double high = heard("SingMelody", QStringLiteral("Спеть мелодию"));
    const double low = heard("SingMelodyLow", QStringLiteral("Спеть мелодию низким голосом"));
    ASSERT_GT(high, 0.0) << "no sung pitch heard from the high voice";
    ASSERT_GT(low, 0.0) << "no sung pitch heard from the low voice";
    const double cents = ruvo::testing::centsBetween(high, low);
    std::printf("heard at the sink: high voice %.1f Hz, low voice %.1f Hz, %.0f cents apart\n",
                high, low, cents);
    EXPECT_NEAR(cents, 1200.0, 100.0) << "the low voice is not an octave below the high one";
}

TEST_F(HeardSungMelody, EscapeWhileItSingsSilencesTheSinkWithin50Ms) {
    TimedMonitorRecording recording(m_rig.server);
    ASSERT_TRUE(recording.waitUntilRecording()) << "the recorder did not start";
    Clock::time_point pressed;
    QTimer::singleShot(1500, m_form.get(), [&] {
        pressed = Clock::now();
        QTest::keyClick(m_form.get(), Qt::Key_Escape);
    });
    sing();
    const Clock::time_point returned = Clock::now();
    ASSERT_TRUE(recording.waitUntilRecorded(pressed + kHeardAfterKey));
    const std::vector<float> samples = recording.stop();
    EXPECT_LT(msBetween(pressed, returned), kStopBoundMs) << "the song returns at once";

    const std::int64_t key = recording.sampleAt(pressed);
    const std::int64_t end = recording.sampleAt(pressed + kHeardAfterKey);
    EXPECT_GE(lastSounding(samples, key - kRate / 10, key), 0)
        << "nothing sounded in the 100 ms before the key: the stop was not heard";
    const std::int64_t last = lastSounding(samples, key, end);
    const double after = last < 0 ? 0.0 : 1000.0 * static_cast<double>(last + 1 - key) / kRate;
    std::printf("silent %.1f ms after Esc on the sink's clock; the song returned %.1f ms after "
                "it\n",
                after, msBetween(pressed, returned));
    EXPECT_LT(after, kStopBoundMs) << "the voice went on " << after << " ms after Esc";
    EXPECT_TRUE(highlighted().isEmpty());
}

} // namespace
