#pragma once
// The MIDI output of a command that plays in real time: its device takes the first message only
// once it sounds what it is sent, and closes only once what it was sent has been heard, so that
// neither the start nor the end of a playback is cut short.

#include "interfaces/midi_output.h"

#include <chrono>
#include <memory>

namespace ruvo {
class StopSignals;
} // namespace ruvo

namespace ruvo::cli {

class PlayedOutMidiOutput final : public MidiOutput {
public:
    /// The longest close waits for the device to play out: a release tail longer than this
    /// is cut, and a stream that no longer plays does not hold the program.
    static constexpr std::chrono::milliseconds kLongestPlayOut{1500};
    /// The longest open waits for the device to be ready: a large sound font loads in a
    /// second or two.
    static constexpr std::chrono::milliseconds kLongestStartWait{10000};

    /// Passes everything on to `inner`; a signal of `stop` ends any wait at once.
    PlayedOutMidiOutput(std::unique_ptr<MidiOutput> inner, const StopSignals &stop);
    ~PlayedOutMidiOutput() override;

    int deviceCount() override { return m_inner->deviceCount(); }
    QString deviceName(int index) override { return m_inner->deviceName(index); }
    /// Opens the device, then waits until it sounds what it is sent (a synthesizer's sound
    /// font loaded), at most kLongestStartWait and not at all once a stop signal has come.
    bool open(int index) override;
    /// Waits until the device has played out what it was sent (a synthesizer's buffered
    /// audio, the release of its last notes), at most kLongestPlayOut and not at all once a
    /// stop signal has come; then closes it.
    void close() override;
    bool sendShortMessage(std::uint32_t message) override {
        return m_inner->sendShortMessage(message);
    }
    bool playedOut() override { return m_inner->playedOut(); }
    bool readyToSound() override { return m_inner->readyToSound(); }
    Problem problem() override { return m_inner->problem(); }

private:
    /// Waits while `busy()` holds, at most `longest` and not once a stop signal has come.
    template <typename Busy> void waitWhile(Busy busy, std::chrono::milliseconds longest);

    std::unique_ptr<MidiOutput> m_inner;
    const StopSignals &m_stop;
};

} // namespace ruvo::cli
