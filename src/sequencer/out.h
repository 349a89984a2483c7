#pragma once
// The MIDI sequencer: opens a MIDI output device, holds a pattern of track lines and plays
// chosen sections of it step by step, raising events for every step, section and note.

#include "platform/midi_output.h"
#include "platform/sound_services.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

namespace ruvo {

class Out {
public:
    Out(MidiOutput &device, SoundServices &services);
    ~Out();
    Out(const Out &) = delete;
    Out &operator=(const Out &) = delete;

    // device side
    int XO_Init(int Lng_Dev, int Lng_Init_Event); // 0 on success
    void XO_Close();
    int XO_Dev_Count(); // highest valid index, -1 with none
    QString XO_Dev(int Lng_New);
    void XO_Dev(int Lng_New, const QString &name); // no effect

    // sequencer
    void XO_Load(const QString &Str_Load_List, const QString &Str_Load_Data);
    void XO_Play();
    void XO_Stop();
    int XO_Temp() const;
    void XO_Temp(int value);
    int XO_Mode() const;
    void XO_Mode(int value);
    int XO_Loud() const;
    void XO_Loud(int value);
    int XO_List() const;

    // events, raised synchronously while events are on
    std::function<void(int Lng_Event_Tact)> Tact;
    std::function<void(int Lng_Event_List, int Lng_Event_Count)> List;
    std::function<void(int Lng_Event_Note)> Note;

    /// Measures the step wait on `microseconds`, a monotonic clock finer than the
    /// millisecond clock, so that the step period does not wander with the phase of the
    /// millisecond ticks: a step then starts once (XO_Temp + 1) ms have passed since the
    /// previous step's work ended. Without one the wait reads the services' millisecond clock.
    void setPreciseClock(std::function<std::int64_t()> microseconds);

    /// Runs between two clock polls of the step wait, after the yield, with the microseconds
    /// still to wait. Without one the wait polls without pause; on real services a short
    /// sleep here keeps the processor free.
    void setPollPause(std::function<void(std::int64_t remainingUs)> pause);

private:
    struct State;
    // Each returns false when the object was destroyed inside it (by a handler of an event it
    // raised or of a window event it let run); the caller then returns at once.
    bool LoadNextSection();
    bool PlayStep();
    bool WaitForStep();
    bool SendNoteOn(std::uint8_t channel, std::uint8_t note, std::uint8_t velocity);
    void SendNoteOff(std::uint8_t channel, std::uint8_t note);
    void SendProgramChange(std::uint8_t channel, std::uint8_t program);

    std::unique_ptr<State> m_state;
    // Shared with a running XO_Play, which checks it after each yield: the owner may destroy
    // this object while playback waits.
    std::shared_ptr<bool> m_alive;
};

/// Makes `xo` wait in real time without spinning: the steady clock of the standard library
/// for the wait, and sleeps between polls that leave the final fraction of a millisecond to
/// polling, so that a step starts within a few tens of microseconds of its time.
void useSteadyStepWait(Out &xo);

} // namespace ruvo
