#include "platform/rtmidi/rtmidi_port_output.h"

#include <dlfcn.h>
#include <rtmidi/RtMidi.h>

#include <exception>
#include <iostream>
#include <streambuf>

namespace ruvo {

namespace {

/// RtMidi writes the reason of a failed start to std::cerr before it throws, and libasound
/// writes its own; both are the normal case of a machine without a sequencer, and the
/// failure is reported by an empty device list. Applies only while an API starts.
class QuietStartup {
public:
    QuietStartup() : m_saved(std::cerr.rdbuf(&m_discard)) { silenceAlsaMessages(); }
    ~QuietStartup() { std::cerr.rdbuf(m_saved); }
    QuietStartup(const QuietStartup &) = delete;
    QuietStartup &operator=(const QuietStartup &) = delete;

private:
    struct Discard : std::streambuf {
        int overflow(int c) override { return c; }
    };

    static void ignoreAlsaMessage(const char *, int, const char *, int, const char *, ...) {}

    static void silenceAlsaMessages() {
        using Handler = void (*)(const char *, int, const char *, int, const char *, ...);
        using SetHandler = int (*)(Handler);
        // libasound comes with RtMidi; its hook is looked up rather than linked.
        if (void *symbol = dlsym(RTLD_DEFAULT, "snd_lib_error_set_handler"))
            reinterpret_cast<SetHandler>(symbol)(&ignoreAlsaMessage);
    }

    Discard m_discard;
    std::streambuf *m_saved;
};

// Every RtMidi warning or error of an open API lands here instead of stderr; the failing call
// reports it through its result.
void noteFailure(RtMidiError::Type, const std::string &, void *userData) {
    *static_cast<bool *>(userData) = true;
}

RtMidi::Api rtMidiApiOf(RtMidiPortOutput::Api api) {
    switch (api) {
    case RtMidiPortOutput::Api::Alsa:
        return RtMidi::LINUX_ALSA;
    }
    return RtMidi::UNSPECIFIED;
}

std::unique_ptr<RtMidiOut> startApi(RtMidiPortOutput::Api api, const QString &clientName,
                                    bool *failureFlag) {
    QuietStartup quiet;
    // RtMidi's errors, and memory running out inside the libraries (libjack allocates with new
    // and lets std::bad_alloc through RtMidi): every step of this backend fails as a step
    try {
        auto out = std::make_unique<RtMidiOut>(rtMidiApiOf(api), clientName.toStdString());
        out->setErrorCallback(&noteFailure, failureFlag);
        return out;
    } catch (const std::exception &) {
        return nullptr;
    }
}

} // namespace

RtMidiPortOutput::RtMidiPortOutput(Api api, const QString &clientName)
    : m_out(startApi(api, clientName, &m_failed)) {}

RtMidiPortOutput::~RtMidiPortOutput() {
    close();
}

void RtMidiPortOutput::refreshPorts() {
    m_ports.clear();
    m_listed = true;
    if (!m_out)
        return;
    try {
        const unsigned count = m_out->getPortCount();
        for (unsigned i = 0; i < count; ++i)
            m_ports.push_back(m_out->getPortName(i));
    } catch (const std::exception &) {
        m_ports.clear();
    }
}

int RtMidiPortOutput::deviceCount() {
    refreshPorts();
    return static_cast<int>(m_ports.size());
}

QString RtMidiPortOutput::deviceName(int index) {
    if (!m_listed)
        refreshPorts();
    if (index < 0 || index >= static_cast<int>(m_ports.size()))
        return {};
    return QString::fromStdString(m_ports[static_cast<std::size_t>(index)]);
}

std::optional<unsigned> RtMidiPortOutput::livePortOf(int index) {
    if (!m_listed)
        refreshPorts();
    if (index == -1)
        index = 0;
    if (index < 0 || index >= static_cast<int>(m_ports.size()))
        return std::nullopt;
    const std::string wanted = m_ports[static_cast<std::size_t>(index)];
    const unsigned count = m_out->getPortCount();
    for (unsigned i = 0; i < count; ++i) {
        if (m_out->getPortName(i) == wanted)
            return i;
    }
    return std::nullopt;
}

bool RtMidiPortOutput::open(int index) {
    close();
    if (!m_out)
        return false;
    try {
        const std::optional<unsigned> port = livePortOf(index);
        if (!port)
            return false;
        m_failed = false;
        m_out->openPort(*port, "out");
        m_open = m_out->isPortOpen() && !m_failed;
    } catch (const std::exception &) {
        m_open = false;
    }
    return m_open;
}

void RtMidiPortOutput::close() {
    if (!m_open)
        return;
    m_open = false;
    try {
        m_out->closePort();
    } catch (const std::exception &) {
    }
}

bool RtMidiPortOutput::sendShortMessage(std::uint32_t message) {
    if (!m_open)
        return false;
    const unsigned char status = message & 0xFF;
    const unsigned char bytes[3] = {status, static_cast<unsigned char>((message >> 8) & 0xFF),
                                    static_cast<unsigned char>((message >> 16) & 0xFF)};
    const unsigned kind = status & 0xF0;
    const std::size_t size = kind == 0xC0 || kind == 0xD0 ? 2 : 3;
    m_failed = false;
    try {
        m_out->sendMessage(bytes, size);
    } catch (const std::exception &) {
        return false;
    }
    return !m_failed;
}

} // namespace ruvo
