#pragma once
// Where a MIDI message sent to a JACK port is written: the frame of the steady time it was sent,
// and that frame's place in the cycle it falls in. Plain arithmetic, no JACK calls: the output
// passes in what it read of the server.
//
// The frames of the sends follow the steady clock at the server's sample rate, from an anchor
// one period after the server's frame time at the first send. So messages sent 101 ms apart are
// written 4848 frames apart at 48 kHz, whatever the server's own estimate of its frame time
// does meanwhile: on a loaded machine it wanders by a few hundred frames a second, and frames
// read from it at each send would carry that into every interval. The anchor moves only to
// keep each message in a cycle that is still to come and no more than three periods after it:
// by the least amount that does, so that the one interval around such a move is all that
// changes.

#include <cstdint>
#include <optional>

namespace ruvo {

class FramePlacement {
public:
    /// How far a message's frame may lie after the first frame still to be written when it is
    /// sent, in periods: one for its place in a cycle, one for a process callback not yet run,
    /// one for a server that runs late without losing time.
    static constexpr std::uint32_t kMostPeriodsAhead = 3;

    /// What the output knows of the server when a message is sent.
    struct Server {
        std::uint32_t frameNow = 0;       ///< the server's frame time now (jack_frame_time)
        std::uint32_t firstUnwritten = 0; ///< the first frame of the cycles still to be written
        std::uint32_t periodFrames = 0;   ///< frames of one cycle
        std::uint32_t sampleRate = 0;     ///< frames a second
    };

    /// Forgets the anchor: the next message anchors anew (a new connection).
    void reset() { m_anchored = false; }

    /// The frame a message sent at steady time `sentNs` (nanoseconds) is written at; the
    /// frames of successive sends never go back.
    std::uint32_t dueFrame(std::int64_t sentNs, const Server &server);

    /// Where a message due at frame `due` goes in the cycle of `cycleFrames` frames that
    /// starts at frame `cycleStart`: its offset there, or nullopt when it is due in a later
    /// cycle. A message that is late goes at once, and none before `earliest` (the offset of
    /// the last one written in the cycle: a cycle's events are in time order). Frame times
    /// wrap around.
    static std::optional<std::uint32_t> offsetInCycle(std::uint32_t due, std::uint32_t cycleStart,
                                                      std::uint32_t cycleFrames,
                                                      std::uint32_t earliest);

private:
    /// Frames of `ns` nanoseconds at `sampleRate`, rounded down; exact for any span of days.
    static std::int64_t framesOf(std::int64_t ns, std::uint32_t sampleRate);

    bool m_anchored = false;
    std::int64_t m_anchorNs = 0;
    std::uint32_t m_anchorFrame = 0;
};

} // namespace ruvo
