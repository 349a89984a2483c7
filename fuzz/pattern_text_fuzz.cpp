// libFuzzer target: loads random pattern text and plays it on the virtual clock, with a step
// budget, a change of loudness and a reload in the middle of the playback.
//
// Input: the section list up to the first NUL byte, then the pattern data (both UTF-8, invalid
// sequences replaced); the first byte also picks the loudness.

#include "platform/midi_output.h"
#include "platform/virtual/virtual_sound_services.h"
#include "sequencer/out.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

class CheckingMidi final : public ruvo::MidiOutput {
public:
    int deviceCount() override { return 1; }
    QString deviceName(int) override { return QStringLiteral("check"); }
    bool open(int) override { return true; }
    void close() override {}
    bool sendShortMessage(std::uint32_t message) override {
        // Every message the sequencer sends is a well-formed channel message.
        const std::uint32_t status = message & 0xFF;
        if (status < 0x80 || (message >> 8 & 0xFF) > 0x7F || (message >> 16 & 0xFF) > 0x7F ||
            message >> 24 != 0)
            __builtin_trap();
        return true;
    }
};

constexpr int kStepBudget = 3000;
constexpr int kLoudness[] = {100, 0, 127, 200, 255, 256, 300, -1};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const char *bytes = reinterpret_cast<const char *>(data);
    const void *nul = std::memchr(bytes, 0, size);
    const std::size_t listSize = nul ? static_cast<const char *>(nul) - bytes : 0;
    const QString sections = nul ? QString::fromUtf8(bytes, static_cast<qsizetype>(listSize))
                                 : QStringLiteral("0,1+0, 2 ");
    const std::size_t dataStart = nul ? listSize + 1 : 0;
    const QString patterns =
        QString::fromUtf8(bytes + dataStart, static_cast<qsizetype>(size - dataStart));

    ruvo::VirtualSoundServices clock(size > 0 && data[0] % 2 ? 0xFFFFFF00u : 0u);
    CheckingMidi midi;
    ruvo::Out xo(midi, clock);
    xo.XO_Init(0, -1);
    xo.XO_Temp(size > 1 ? data[1] % 3 : 0);
    xo.XO_Loud(kLoudness[size > 0 ? data[0] % 8 : 0]);
    int steps = 0;
    xo.Tact = [&](int) {
        ++steps;
        if (steps == kStepBudget / 2)
            xo.XO_Load(patterns.left(patterns.size() / 2), sections + patterns);
        if (steps >= kStepBudget)
            xo.XO_Stop();
    };
    xo.List = [](int, int count) {
        if (count < 0)
            __builtin_trap();
    };
    xo.XO_Load(sections, patterns);
    xo.XO_Play();
    if (xo.XO_Mode() != 0 || steps > kStepBudget + 1)
        __builtin_trap();
    xo.XO_Close();
    return 0;
}
