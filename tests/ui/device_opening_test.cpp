// When the main window opens its sequencer's device: at its load, as the design has it, or,
// for the window program whose MIDI backends load once the window is shown, when the program
// asks (openSequencer) or a command that plays needs it first. On the virtual clock with the
// tracer as the device.

#include "platform/settings/ini_settings_store.h"
#include "platform/trace/trace_midi_output.h"
#include "platform/trace/tracing_sound_services.h"
#include "support/fake_services.h"
#include "ui/main_window.h"
#include "ui/vowel_table_source.h"

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace ruvo;
using ruvo::testing::FakeServices;

namespace {

/// The tracer as the window's device, counting how often the window lists and opens devices.
class CountedDevice final : public MidiOutput {
public:
    CountedDevice(SoundServices &clock, TraceLog &log) : m_trace(clock, log) {}
    int deviceCount() override {
        ++lists;
        return m_trace.deviceCount();
    }
    QString deviceName(int index) override { return m_trace.deviceName(index); }
    bool open(int index) override {
        ++opens;
        return m_trace.open(index);
    }
    void close() override { m_trace.close(); }
    bool sendShortMessage(std::uint32_t message) override {
        return m_trace.sendShortMessage(message);
    }

    int lists = 0;
    int opens = 0;

private:
    TraceMidiOutput m_trace;
};

class DeviceOpening : public ::testing::Test {
protected:
    void SetUp() override {
        store = std::make_unique<IniSettingsStore>(settings.path());
        tables = std::make_unique<ui::StoredVowelTableSource>(store.get(), [] {});
    }

    /// The window on the stored device (none stored: device 0), shown.
    ui::Form1 &window(bool openDeviceAtLoad) {
        ui::Form1Context context{services, *tables, device, store.get(), {}};
        context.openDeviceAtLoad = openDeviceAtLoad;
        form = std::make_unique<ui::Form1>(std::move(context), 96);
        form->show();
        return *form;
    }

    template <typename W> W *child(const char *name) {
        return form->findChild<W *>(QLatin1String(name));
    }
    int deviceListEntries() { return child<QComboBox>("Cbo_Dev")->count(); }
    int played(const QString &message) { return static_cast<int>(lines.count(message)); }

    QTemporaryDir settings;
    std::unique_ptr<IniSettingsStore> store;
    std::unique_ptr<ui::StoredVowelTableSource> tables;
    FakeServices clock;
    QStringList lines;
    TraceLog log{[this](const QString &line) { lines << line.section(u' ', 1); }};
    TracingSoundServices services{clock, log};
    CountedDevice device{clock, log};
    std::unique_ptr<ui::Form1> form;
};

TEST_F(DeviceOpening, AtTheLoadOrWhenTheProgramAsksAndThenOnce) {
    struct Case {
        bool atLoad;
        int opensAtLoad;
    };
    for (const Case c : {Case{true, 1}, Case{false, 0}}) {
        SCOPED_TRACE(c.atLoad ? "opened at the load" : "left for the program");
        device.lists = device.opens = 0;
        ui::Form1 &form = window(c.atLoad);
        EXPECT_EQ(device.opens, c.opensAtLoad);
        EXPECT_EQ(device.lists > 0, c.atLoad) << "a window that leaves it lists nothing";
        EXPECT_EQ(deviceListEntries(), c.opensAtLoad);
        form.openSequencer();
        form.openSequencer();
        EXPECT_EQ(device.opens, 1) << "the sequencer's part of the load runs once";
        EXPECT_EQ(deviceListEntries(), 1);
        EXPECT_EQ(child<QComboBox>("Cbo_Dev")->currentIndex(), 0) << "the stored device";
    }
}

TEST_F(DeviceOpening, AMelodyRunBeforeTheProgramAsksOpensTheDeviceFirst) {
    ui::Form1 &form = window(false);
    child<QPushButton>("Command1")->click();
    child<QRadioButton>("Option2")->click();
    child<QPushButton>("Command2")->click();
    EXPECT_EQ(device.opens, 1);
    // the sample poem's 40 notes, each after its program change
    EXPECT_EQ(played(QStringLiteral("midi C0 00")), 40);
    form.openSequencer();
    EXPECT_EQ(device.opens, 1) << "the program's later ask opens nothing more";
}

// The opening yields: a second click on "Проиграть мелодию" there is ignored, as one during the
// run is, and the melody plays once.
TEST_F(DeviceOpening, AClickWhileTheDeviceOpensForARunIsIgnored) {
    window(false);
    child<QPushButton>("Command1")->click();
    child<QRadioButton>("Option2")->click();
    int clicksInTheOpening = 0;
    clock.resetYields();
    clock.onYield = [&](const ruvo::testing::YieldPoint &) {
        if (device.opens == 0) {
            ++clicksInTheOpening;
            child<QPushButton>("Command2")->click();
        }
    };
    child<QPushButton>("Command2")->click();
    EXPECT_GT(clicksInTheOpening, 0) << "the opening did not yield";
    EXPECT_EQ(device.opens, 1);
    EXPECT_EQ(played(QStringLiteral("midi C0 00")), 40);
    // one run: a pause after each of the 44 entries (a second run on the closed device would
    // sound nothing, but pause all the same)
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^sleep "))).size(), 44);
}

} // namespace
