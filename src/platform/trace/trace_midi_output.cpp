/*
 * Formats short MIDI messages as trace lines stamped with the clock, and refuses them while the
 * output is not open.
 */
#include "platform/trace/trace_midi_output.h"

namespace ruvo {

namespace {

QString hexByte(std::uint32_t value) {
    return QString::number(value & 0xFF, 16).toUpper().rightJustified(2, u'0');
}

} // namespace

QString TraceMidiOutput::deviceName(int index) {
    return index == 0 ? QStringLiteral("trace") : QString();
}

bool TraceMidiOutput::open(int index) {
    // Index -1 also opens the device; any other index but 0 leaves the output closed, even if it
    // was open.
    m_open = index == 0 || index == -1;
    return m_open;
}

QString TraceMidiOutput::describe(std::uint32_t message) {
    const std::uint32_t status = message & 0xFF;
    QString text = QStringLiteral("midi ") + hexByte(status) + u' ' + hexByte(message >> 8);
    const std::uint32_t kind = status & 0xF0;
    // These kinds carry one data byte: 0x05C0 gives "midi C0 05".
    if (kind != 0xC0 && kind != 0xD0)
        text += u' ' + hexByte(message >> 16);
    return text;
}

bool TraceMidiOutput::sendShortMessage(std::uint32_t message) {
    if (!m_open)
        return false;
    m_log.write(m_clock.clockMs(), describe(message));
    return true;
}

} // namespace ruvo
