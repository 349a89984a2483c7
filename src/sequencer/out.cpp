#include "sequencer/out.h"

#include "sequencer/pattern_text.h"

#include <QScopeGuard>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace ruvo {

namespace {

constexpr std::uint32_t kNoteOn = 0x90;
constexpr std::uint32_t kNoteOff = 0x80;
constexpr std::uint32_t kProgramChange = 0xC0;
constexpr std::uint32_t kControlChange = 0xB0;
constexpr std::uint32_t kAllNotesOff = 123;
constexpr std::uint32_t kAllSoundOff = 120;
constexpr int kFirstCellPosition = 6; ///< where a track line's first step cell begins
constexpr int kDeviceNameLength = 32;
/// What a failed open returns, as the platform's unspecified error does.
constexpr int kOpenFailed = 1;

std::uint32_t shortMessage(std::uint32_t status, std::uint32_t data1, std::uint32_t data2) {
    return status | data1 << 8 | data2 << 16;
}

} // namespace

struct Out::State {
    State(MidiOutput &device_, SoundServices &services_) : device(device_), services(services_) {}

    MidiOutput &device;
    SoundServices &services;
    std::shared_ptr<StepTiming> timing;
    std::shared_ptr<void> waitPriority; // held while the outermost playback runs
    bool waitPriorityAsked = false;     // asked once per playback, even when refused
    int playDepth = 0;                  // nested playbacks inside event handlers count too
    bool abandonPendingStep = false;    // the user's stop: the wait returns without its step

    // device side
    bool eventsEnabled = false;
    QString deviceName;              // the last name a query returned
    std::uint16_t notedChannels = 0; // channels that got a note-on since the device opened

    // playing state
    int temp = 0;
    int mode = 0;
    int loud = 0;
    int list = 0;
    QStringList sections;
    PatternList patterns;
    SectionTracks tracks;
    std::vector<std::uint8_t> lastNotes;
    int stepPosition = 0;
    std::uint32_t stepStart = 0;
    std::int64_t stepStartUs = 0; // on the precise clock, when there is one
    bool stepPlayed = false;      // a step has played since the device opened

    std::optional<std::int64_t> preciseClockUs() {
        return timing ? timing->preciseClockUs() : std::nullopt;
    }

    void markStepStart() {
        stepStart = services.clockMs();
        if (const auto nowUs = preciseClockUs())
            stepStartUs = *nowUs;
    }

    /// Microseconds still to wait for the next step; 0 or less: the step is due. The period
    /// is read afresh at every poll, so a new XO_Temp counts in a wait already begun.
    std::int64_t remainingUs() {
        const std::int64_t periodUs = (static_cast<std::int64_t>(temp) + 1) * 1000;
        if (const auto nowUs = preciseClockUs())
            return periodUs - (*nowUs - stepStartUs);
        // Unsigned difference: a clock that wraps round between the readings still gives
        // the time that passed. Due when more than XO_Temp whole milliseconds have passed.
        const std::int64_t elapsedMs = static_cast<std::uint32_t>(services.clockMs() - stepStart);
        return periodUs - elapsedMs * 1000;
    }
};

Out::Out(MidiOutput &device, SoundServices &services)
    : m_state(std::make_unique<State>(device, services)), m_alive(std::make_shared<bool>(true)) {}

Out::~Out() {
    *m_alive = false;
}

void Out::setStepTiming(std::shared_ptr<StepTiming> timing) {
    m_state->timing = std::move(timing);
}

// ---- device side -----------------------------------------------------------------------

int Out::XO_Init(int Lng_Dev, int Lng_Init_Event) {
    const std::shared_ptr<bool> alive = m_alive;
    XO_Close();
    if (!*alive)
        return kOpenFailed;
    m_state->stepPlayed = false;
    const bool opened = m_state->device.open(Lng_Dev);
    // The switch is 16 bits wide: only its low half counts.
    m_state->eventsEnabled = static_cast<std::int16_t>(Lng_Init_Event) != 0;
    return opened ? 0 : kOpenFailed;
}

void Out::XO_Close() {
    const std::shared_ptr<bool> alive = m_alive;
    XO_Stop();
    // Pending window events run here; one of them may close the owner and destroy this object.
    m_state->services.yield();
    if (!*alive)
        return;
    // Nothing else turns the last notes off: a synthesizer would hold them after the program
    // ends. Stopping a playback still leaves them ringing, as the tracks play them.
    sendToNotedChannels(kAllNotesOff);
    m_state->notedChannels = 0;
    m_state->device.close();
}

void Out::stopAndSilence() {
    m_state->mode = 0;
    m_state->abandonPendingStep = m_state->playDepth > 0;
    sendToNotedChannels(kAllNotesOff);
    sendToNotedChannels(kAllSoundOff);
}

void Out::sendToNotedChannels(std::uint32_t controller) {
    for (std::uint8_t channel = 0; channel < 16; ++channel)
        if (m_state->notedChannels & (1u << channel))
            m_state->device.sendShortMessage(shortMessage(kControlChange | channel, controller, 0));
}

int Out::XO_Dev_Count() {
    return static_cast<std::int16_t>(m_state->device.deviceCount()) - 1;
}

QString Out::XO_Dev(int Lng_New) {
    // A rejected index leaves the name of the previous successful query.
    if (Lng_New >= 0 && Lng_New < m_state->device.deviceCount())
        m_state->deviceName = m_state->device.deviceName(Lng_New).left(kDeviceNameLength);
    return m_state->deviceName;
}

void Out::XO_Dev(int, const QString &) {}

// ---- properties --------------------------------------------------------------------------

void Out::XO_Load(const QString &Str_Load_List, const QString &Str_Load_Data) {
    XO_Load(Str_Load_List, splitPatterns(Str_Load_Data));
}

void Out::XO_Load(const QString &Str_Load_List, PatternList patterns) {
    m_state->sections = splitSections(Str_Load_List);
    m_state->patterns = std::move(patterns);
}

void Out::XO_Stop() {
    m_state->mode = 0;
}
int Out::XO_Temp() const {
    return m_state->temp;
}
void Out::XO_Temp(int value) {
    m_state->temp = value;
}
int Out::XO_Mode() const {
    return m_state->mode;
}
void Out::XO_Mode(int value) {
    m_state->mode = value;
}
int Out::XO_Loud() const {
    return m_state->loud;
}
void Out::XO_Loud(int value) {
    m_state->loud = value;
}
int Out::XO_List() const {
    return m_state->list;
}

Out::Progress Out::progress() const {
    const State &s = *m_state;
    if (s.mode == 0 || s.tracks.isEmpty())
        return {};
    return {(s.stepPosition - kFirstCellPosition) / 2, sectionStepCount(s.tracks.line(0).size())};
}

std::int64_t Out::stepTimeLeftUs() {
    return m_state->stepPlayed ? m_state->remainingUs() : 0;
}

// ---- sequencer ---------------------------------------------------------------------------

namespace {

/// Calls an event handler through a copy of it, since the handler may destroy the object
/// that holds it; returns whether the object still lives.
template <typename... Args>
bool raise(const std::shared_ptr<bool> &alive, std::function<void(Args...)> handler, Args... args) {
    if (handler)
        handler(args...);
    return *alive;
}

} // namespace

void Out::XO_Play() {
    const std::shared_ptr<bool> alive = m_alive;
    State &s = *m_state;
    ++s.playDepth;
    // The object may be gone when the playback returns; its state, priority included, then
    // went with it.
    const auto leave = qScopeGuard([&s, alive] {
        if (*alive && --s.playDepth == 0) {
            s.waitPriority.reset();
            s.waitPriorityAsked = false;
            s.abandonPendingStep = false;
        }
    });
    s.list = 0;
    // Nothing loaded: there is no track to play, so the playback ends before it starts.
    if (s.sections.isEmpty()) {
        s.mode = 0;
        return;
    }
    if (!LoadNextSection())
        return;
    s.mode = 1;
    s.stepPosition = kFirstCellPosition;
    s.markStepStart();
    for (;;) {
        if (s.mode == 0)
            return;
        if (!WaitForStep() || s.abandonPendingStep || !PlayStep())
            return;
        s.markStepStart();
    }
}

bool Out::WaitForStep() {
    const std::shared_ptr<bool> alive = m_alive;
    State &s = *m_state;
    while (s.remainingUs() > 0) {
        s.services.yield();
        if (!*alive)
            return false;
        if (s.abandonPendingStep)
            return true;
        if (s.timing) {
            const std::int64_t remaining = s.remainingUs();
            if (remaining > 0) {
                if (!s.waitPriorityAsked) {
                    s.waitPriorityAsked = true;
                    s.waitPriority = s.timing->raisePriority();
                }
                s.timing->pollPause(remaining);
            }
        }
    }
    return true;
}

bool Out::LoadNextSection() {
    const std::shared_ptr<bool> alive = m_alive;
    State &s = *m_state;
    if (s.list < 0 || s.list >= s.sections.size()) {
        s.mode = 0;
        return true;
    }
    const QStringList references = splitReferences(s.sections.at(s.list));
    if (s.eventsEnabled &&
        !raise<int, int>(alive, List, s.list, static_cast<int>(references.size())))
        return false;
    s.tracks = SectionTracks(references, s.patterns);
    s.lastNotes.assign(static_cast<std::size_t>(s.tracks.count()), 0);
    for (int i = 0; i < s.tracks.count(); ++i) {
        const TrackHeader header = readTrackHeader(s.tracks.line(i));
        if (header.channel && header.program)
            SendProgramChange(static_cast<std::uint8_t>(*header.channel),
                              static_cast<std::uint8_t>(*header.program));
    }
    ++s.list;
    return true;
}

bool Out::PlayStep() {
    const std::shared_ptr<bool> alive = m_alive;
    State &s = *m_state;
    if (s.eventsEnabled && !raise<int>(alive, Tact, (s.stepPosition - kFirstCellPosition) / 2))
        return false;
    // Bounds are read afresh for every line: an event handler may start a nested playback
    // that replaces the tracks.
    for (int i = 0; i < s.tracks.count(); ++i) {
        const PatternView line = s.tracks.line(i);
        const TrackHeader header = readTrackHeader(line);
        const PatternView cell = stepCell(line, s.stepPosition);
        const bool newNote = isNewNote(cell);
        std::optional<int> note;
        if (newNote)
            note = readHex(cell);
        const auto lastNote = [&s, i] {
            return i < static_cast<int>(s.lastNotes.size()) ? s.lastNotes[i] : std::uint8_t{0};
        };
        if (header.channel) {
            const auto channel = static_cast<std::uint8_t>(*header.channel);
            if (header.noteOff.everyStep)
                SendNoteOff(channel, lastNote());
            if (newNote && header.noteOff.beforeNewNote)
                SendNoteOff(channel, lastNote());
            if (note && s.loud >= 0 && s.loud <= 255 &&
                !SendNoteOn(channel, static_cast<std::uint8_t>(*note),
                            static_cast<std::uint8_t>(s.loud)))
                return false;
        }
        if (note && i < static_cast<int>(s.lastNotes.size()))
            s.lastNotes[i] = static_cast<std::uint8_t>(*note);
    }
    s.stepPlayed = true;
    s.stepPosition += 2;
    if (s.tracks.isEmpty() || s.stepPosition >= s.tracks.line(0).size()) {
        if (!LoadNextSection())
            return false;
        s.stepPosition = kFirstCellPosition;
    }
    return true;
}

bool Out::SendNoteOn(std::uint8_t channel, std::uint8_t note, std::uint8_t velocity) {
    // Velocities above 127 would turn the message into a status byte; the loudest note is
    // played instead.
    const std::uint8_t sent = std::min<std::uint8_t>(velocity, 127);
    if (note < 128) {
        m_state->device.sendShortMessage(shortMessage(kNoteOn | channel, note, sent));
        m_state->notedChannels |= static_cast<std::uint16_t>(1u << (channel & 0x0F));
    }
    if (!m_state->eventsEnabled)
        return true;
    // A copy of the token: the handler may destroy this object and with it m_alive.
    const std::shared_ptr<bool> alive = m_alive;
    return raise<int>(alive, Note, note);
}

void Out::SendNoteOff(std::uint8_t channel, std::uint8_t note) {
    if (note < 128)
        m_state->device.sendShortMessage(shortMessage(kNoteOff | channel, note, 0));
}

void Out::SendProgramChange(std::uint8_t channel, std::uint8_t program) {
    if (program < 128)
        m_state->device.sendShortMessage(shortMessage(kProgramChange | channel, program, 0));
}

} // namespace ruvo
