#pragma once
// The MIDI sequencer: opens a MIDI output device, holds a pattern of track lines and plays
// chosen sections of it step by step, raising events for every step, section and note.

#include "interfaces/midi_output.h"
#include "interfaces/sound_services.h"
#include "interfaces/step_timing.h"
#include "sequencer/pattern_text.h"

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
    /// Closes whatever is open (yielding once), opens device `Lng_Dev` (-1: the default
    /// device) and turns the events on when the low 16 bits of `Lng_Init_Event` are nonzero.
    /// Returns 0 on success; after a failed open every send fails silently.
    int XO_Init(int Lng_Dev, int Lng_Init_Event);
    /// Stops the playback, lets pending window events run once, closes the device.
    void XO_Close();
    /// The user's stop (Esc): the playback ends at once, without the step its wait leads to,
    /// and every channel that got a note-on is silenced: All Notes Off, and All Sound Off so
    /// that no release tail rings on. Unlike XO_Stop, which lets the last notes ring as the
    /// tracks play them. The device stays open.
    void stopAndSilence();
    /// Highest valid device index, -1 with no device.
    int XO_Dev_Count();
    /// Name of device `Lng_New` (at most 32 characters); an index the device list rejects
    /// returns the name of the previous successful query.
    QString XO_Dev(int Lng_New);
    void XO_Dev(int Lng_New, const QString &name); // no effect

    // sequencer
    /// Stores the section list (split at ",") and the pattern data (split at CR LF CR LF).
    /// Sends and plays nothing; a playback in progress uses the new text from its next
    /// section start.
    void XO_Load(const QString &Str_Load_List, const QString &Str_Load_Data);
    /// The same with the pattern data already split, kept as `patterns` keeps it (a long
    /// generated text in Latin-1, PatternList::fromLatin1, at one byte a character).
    void XO_Load(const QString &Str_Load_List, PatternList patterns);
    /// Plays the loaded sections from section 0 and returns after the last step, or after
    /// the pending step once XO_Stop, XO_Mode(0) or XO_Close came during a wait. Yields to the
    /// window's event loop while it waits; the owner may even destroy this object there. With
    /// no section loaded it returns at once.
    void XO_Play();
    /// Sets XO_Mode to 0.
    void XO_Stop();
    /// Step length in milliseconds; a step starts when more than XO_Temp ms have passed since
    /// the previous step's work ended. Read at every poll of the wait.
    int XO_Temp() const;
    void XO_Temp(int value);
    /// 1 while playing, 0 when stopped; writing 0 stops, writing 1 starts nothing.
    int XO_Mode() const;
    void XO_Mode(int value);
    /// Velocity of every note-on: 0 to 127 as it is, 128 to 255 as 127; outside 0 to 255 no
    /// note-on is sent (the tracks still remember their notes).
    int XO_Loud() const;
    void XO_Loud(int value);
    /// Index of the next section to start: k + 1 during section k.
    int XO_List() const;

    /// Where a playback stands, for a window to show: the step that plays next within its
    /// section (from 0) and the section's number of steps; both 0 when nothing plays.
    struct Progress {
        int step = 0;
        int steps = 0;
    };
    Progress progress() const;
    /// Microseconds until the step that started last has had its time (as long as the wait
    /// for a next step would be); 0 or less once it has. After a playback, the owner that
    /// closes the device lets its last step sound this long first.
    std::int64_t stepTimeLeftUs();

    // Events, raised synchronously while events are on: Tact with the step index within its
    // section at the start of every step; List with the section index and its number of
    // pattern references at every section start; Note with the note number after every
    // note-on attempt.
    std::function<void(int Lng_Event_Tact)> Tact;
    std::function<void(int Lng_Event_List, int Lng_Event_Count)> List;
    std::function<void(int Lng_Event_Note)> Note;

    /// The real-time side of the step wait (see StepTiming); null: the wait polls the
    /// sound services' millisecond clock without pause. Shared, so that a playback that
    /// outlives this object keeps it.
    void setStepTiming(std::shared_ptr<StepTiming> timing);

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
    /// The control change `controller` with value 0 on every channel that got a note-on.
    void sendToNotedChannels(std::uint32_t controller);

    std::unique_ptr<State> m_state;
    // Shared with a running XO_Play, which checks it after each yield: the owner may destroy
    // this object while playback waits.
    std::shared_ptr<bool> m_alive;
};

} // namespace ruvo
