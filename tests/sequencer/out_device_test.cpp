// The device side of Out: counting, naming, opening and closing MIDI outputs.

#include "platform/virtual/virtual_sound_services.h"
#include "sequencer_rig.h"

#include <gtest/gtest.h>

#include <vector>

namespace ruvo::testing {
namespace {

/// A machine with the MIDI outputs a test names; it records opens and closes.
class FakeMachineMidi final : public MidiOutput {
public:
    explicit FakeMachineMidi(QStringList names) : m_names(std::move(names)) {}
    int deviceCount() override { return static_cast<int>(m_names.size()); }
    // An index out of range gives a null string, not a failure.
    QString deviceName(int index) override {
        return index >= 0 && index < m_names.size() ? m_names[index] : QString();
    }
    // The call is recorded before the index is judged, so refused opens appear in the list too.
    // With two names, -1, 0 and 1 are accepted and 7 is refused.
    bool open(int index) override {
        calls << QStringLiteral("open %1").arg(index);
        return index >= -1 && index < m_names.size();
    }
    void close() override { calls << QStringLiteral("close"); }
    bool sendShortMessage(std::uint32_t) override { return true; }

    QStringList calls;

private:
    QStringList m_names;
};

// The count is the highest index, not the number of devices: one device gives 0, and none gives
// -1.
TEST(OutDevice, TracerIsOneDeviceNamedTrace) {
    SequencerRig rig;
    EXPECT_EQ(rig.xo->XO_Dev_Count(), 0);
    EXPECT_EQ(rig.xo->XO_Dev(0), u"trace");
}

TEST(OutDevice, NoDeviceCountsMinusOneAndNamesNothing) {
    FakeMachineMidi midi({});
    VirtualSoundServices clock;
    Out xo(midi, clock);
    EXPECT_EQ(xo.XO_Dev_Count(), -1);
    EXPECT_EQ(xo.XO_Dev(0), QString());
}

TEST(OutDevice, NamesOfTwoDevicesAndARejectedIndexKeepsThePreviousName) {
    const QString exactly32 = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    // The second name has 32 + 4 = 36 characters, so the cut at 32 drops exactly "tail".
    FakeMachineMidi midi({QStringLiteral("Synth"), exactly32 + QStringLiteral("tail")});
    VirtualSoundServices clock;
    Out xo(midi, clock);
    EXPECT_EQ(xo.XO_Dev_Count(), 1);
    EXPECT_EQ(xo.XO_Dev(0), u"Synth");
    EXPECT_EQ(xo.XO_Dev(1), exactly32); // at most 32 characters
    EXPECT_EQ(xo.XO_Dev(5), exactly32);
    EXPECT_EQ(xo.XO_Dev(-1), exactly32);
    // A text passed along with the index does not rename the device: reading index 0 afterwards
    // still gives "Synth".
    xo.XO_Dev(0, QStringLiteral("ignored"));
    EXPECT_EQ(xo.XO_Dev(0), u"Synth");
}

TEST(OutDevice, InitClosesFirstThenOpensAndReportsTheResult) {
    FakeMachineMidi midi({QStringLiteral("A"), QStringLiteral("B")});
    VirtualSoundServices clock;
    Out xo(midi, clock);
    EXPECT_EQ(xo.XO_Init(1, -1), 0);
    EXPECT_EQ(xo.XO_Init(-1, -1), 0);
    EXPECT_NE(xo.XO_Init(7, -1), 0);
    // The first call closes as well, though nothing was open yet, and the refused index 7 is still
    // preceded by a close.
    EXPECT_EQ(midi.calls, QStringList({"close", "open 1", "close", "open -1", "close", "open 7"}));
    // The close before each open lets the event loop run once.
    EXPECT_EQ(clock.clockMs(), 3u);
}

// No XO_Init comes before this, yet XO_Close puts the mode back from 1 to 0 and passes one close
// on to the device.
TEST(OutDevice, CloseOfANeverOpenedObjectStopsAndCloses) {
    FakeMachineMidi midi({QStringLiteral("A")});
    VirtualSoundServices clock;
    Out xo(midi, clock);
    xo.XO_Mode(1);
    xo.XO_Close();
    EXPECT_EQ(xo.XO_Mode(), 0);
    EXPECT_EQ(midi.calls, QStringList({"close"}));
}

TEST(OutDevice, SendsFailSilentlyAfterAFailedOpen) {
    SequencerRig rig;
    EXPECT_NE(rig.xo->XO_Init(3, -1), 0); // the tracer has only device 0
    rig.services.setClock(0);
    // Drops what the failed open may have traced, so the checks see only the lines of the play
    // below.
    rig.lines.clear();
    rig.play("0", "0001:3C");
    EXPECT_TRUE(rig.messages().isEmpty());
    // The note is still played through and traced, 3C being hexadecimal for 60, while no MIDI
    // message goes out.
    EXPECT_TRUE(rig.lines.contains(QStringLiteral("101 note 60")));
}

} // namespace
} // namespace ruvo::testing
