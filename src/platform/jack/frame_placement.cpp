#include "platform/jack/frame_placement.h"

#include <algorithm>

namespace ruvo {

namespace {

/// How far frame `a` lies after frame `b` (negative: before), frame times wrapping around.
std::int64_t framesAfter(std::uint32_t a, std::uint32_t b) {
    return static_cast<std::int32_t>(a - b);
}

} // namespace

std::int64_t FramePlacement::framesOf(std::int64_t ns, std::uint32_t sampleRate) {
    constexpr std::int64_t kNsPerSecond = 1'000'000'000;
    if (ns <= 0)
        return 0;
    return ns / kNsPerSecond * sampleRate + ns % kNsPerSecond * sampleRate / kNsPerSecond;
}

std::uint32_t FramePlacement::dueFrame(std::int64_t sentNs, const Server &server) {
    if (!m_anchored) {
        // One period on: the cycle running now may have been written already, the next one
        // is certain to come after this send.
        m_anchored = true;
        m_anchorNs = sentNs;
        m_anchorFrame = server.frameNow + server.periodFrames;
    }
    const std::uint32_t due = m_anchorFrame + static_cast<std::uint32_t>(
                                                  framesOf(sentNs - m_anchorNs, server.sampleRate));
    const std::int64_t lead = framesAfter(due, server.firstUnwritten);
    const std::int64_t mostLead =
        static_cast<std::int64_t>(kMostPeriodsAhead) * server.periodFrames;
    // The server's frames have run ahead of the steady clock (a cycle would be written before
    // the message comes), or fallen behind it (the message would wait ever longer).
    std::int64_t move = 0;
    if (lead < 0)
        move = -lead;
    else if (lead > mostLead)
        move = mostLead - lead;
    // Each frame is at or after the one before: the steady clock only moves on, and so does
    // the first unwritten frame, which bounds both moves.
    m_anchorFrame += static_cast<std::uint32_t>(move);
    return due + static_cast<std::uint32_t>(move);
}

std::optional<std::uint32_t> FramePlacement::offsetInCycle(std::uint32_t due,
                                                           std::uint32_t cycleStart,
                                                           std::uint32_t cycleFrames,
                                                           std::uint32_t earliest) {
    const std::int64_t ahead = framesAfter(due, cycleStart);
    if (ahead >= static_cast<std::int64_t>(cycleFrames))
        return std::nullopt;
    return static_cast<std::uint32_t>(std::max<std::int64_t>(ahead, earliest));
}

} // namespace ruvo
