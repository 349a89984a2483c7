// The settings window's sequencer XO1: at the load it lists the machine's MIDI outputs in
// Cbo_Dev, selects the stored device index and opens that device with loudness and step time
// 100, or stops at the first step that fails and leaves XO1 closed at 0 and 0.
#include "notation/vowel_table_store.h"
#include "sequencer/device_selection.h"
#include "settings_window_fixture.h"

#include <QRegularExpression>

using ruvo::testing::SettingsWindowTest;

namespace {

struct DeviceCase {
    const char *title;
    QStringList backends;    ///< the machine's outputs, in list order
    const char *storedIndex; ///< nullptr: none stored
    int selected;            ///< Cbo_Dev's selection afterwards
    bool opened;             ///< loudness and step time set
    bool traceSounds;        ///< the note of the calculator reaches the trace device
};

const DeviceCase kCases[] = {
    {"no device", {"none"}, nullptr, -1, false, false},
    {"two devices, none stored", {"trace", "null"}, nullptr, 0, true, true},
    {"two devices, stored 1", {"trace", "null"}, "1", 1, true, false},
    {"two devices, stored 1 of null first", {"null", "trace"}, "1", 1, true, true},
    {"two devices, stored 5", {"trace", "null"}, "5", -1, false, false},
    {"stored text that is no number", {"trace", "null"}, "abc", -1, false, false},
    {"stored -1, the default device", {"trace", "null"}, "-1", -1, true, true},
};

} // namespace

class SettingsDeviceTest : public SettingsWindowTest,
                           public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(SettingsDeviceTest, OpensTheStoredDeviceOrStopsAtTheFirstFailingStep) {
    const DeviceCase &c = GetParam();
    if (c.storedIndex)
        ASSERT_TRUE(store->write("Zeda", "Ruvo", "Ruvo", QLatin1String(c.storedIndex)));
    midiFactory = [this, backends = c.backends] {
        ruvo::MachineMidiOptions options;
        options.backends = backends;
        options.traceClock = &services;
        options.traceSink = [this](const QString &line) { lines << line; };
        return std::unique_ptr<ruvo::MidiOutput>(ruvo::makeMachineMidiOutput(options));
    };

    ruvo::ui::Form2 &window = form();
    auto *cboDev = child<QComboBox>("Cbo_Dev");
    const int devices = c.backends == QStringList{"none"} ? 0 : 2;
    ASSERT_EQ(cboDev->count(), devices);
    for (int i = 0; i < devices; ++i)
        EXPECT_EQ(cboDev->itemText(i), c.backends[i]);
    EXPECT_EQ(cboDev->currentIndex(), c.selected);

    ASSERT_NE(window.xo1(), nullptr);
    EXPECT_EQ(window.xo1()->XO_Loud(), c.opened ? 100 : 0);
    EXPECT_EQ(window.xo1()->XO_Temp(), c.opened ? 100 : 0);

    // The rest of the load ran whatever the device did.
    EXPECT_EQ(text("Text1"), QStringLiteral("2C3"));
    EXPECT_EQ(window.currentTable(), ruvo::VowelTable());

    child<QRadioButton>("Option2")->setChecked(true);
    const Played played = playNote();
    EXPECT_EQ(played.lines.filter(QStringLiteral("midi 90 3C")).size(), c.traceSounds ? 1 : 0)
        << played.lines.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(StoredIndex, SettingsDeviceTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DeviceCase> &info) {
                             QString name = QString::fromUtf8(info.param.title);
                             name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")),
                                          QStringLiteral("_"));
                             return name.toStdString();
                         });

TEST_F(SettingsWindowTest, EachInstanceOpensItsOwnDeviceAndItsUnloadClosesIt) {
    ruvo::ui::Form2 &window = form();
    EXPECT_EQ(lines.filter(QStringLiteral("open 0")).size(), 1);
    EXPECT_EQ(window.xo1()->XO_Loud(), 100);
    EXPECT_EQ(window.xo1()->XO_Temp(), 100);
    lines.clear();
    window.close();
    EXPECT_EQ(lines.filter(QStringLiteral("close")).size(), 1);
    ruvo::testing::dropClosedWindows();
    lines.clear();
    form();
    EXPECT_EQ(lines.filter(QStringLiteral("open 0")).size(), 1);
}
