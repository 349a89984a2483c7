#pragma once
// Whether the program's sound output could be opened, and why not: a window tells the user,
// once, why a run that should sound is silent.

#include <QList>
#include <QString>
#include <optional>

namespace ruvo {

/// Why one audio API gave no output stream.
struct AudioApiFailure {
    enum class Kind {
        NoServer,      ///< its sound server could not be reached (PulseAudio, JACK)
        NoDevice,      ///< it found no output device (ALSA without a sound card)
        StreamRefused, ///< its output device did not take the stream
    };
    QString api; ///< the API's id: "pulse", "jack", "alsa"
    Kind kind = Kind::NoServer;
    /// The system's or the audio library's own words, as they give them; may be empty.
    QString reason;
};

/// Why the program's sound output could not be opened: nothing it plays sounds.
struct SoundOutputFailure {
    /// The silent API ("null") was chosen, so none was tried.
    bool silentChosen = false;
    /// Each API tried, in the order tried.
    QList<AudioApiFailure> apis;
};

class SoundOutputStatus {
public:
    virtual ~SoundOutputStatus() = default;
    /// Why the output could not be opened, once: the first call after the open failed gets it,
    /// every other call nothing (the output is tried once in a run of the program). Safe on
    /// any thread.
    virtual std::optional<SoundOutputFailure> takeOpenFailure() = 0;
};

} // namespace ruvo
