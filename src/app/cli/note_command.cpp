// ruvo-cli note: the frequency and MIDI number of one note code; with --play the note
// calculator's speaker tone.

#include "app/cli/cli_io.h"
#include "app/cli/commands.h"
#include "app/cli/run_environment.h"
#include "notation/note_code.h"
#include "playback/note_calculator.h"
#include "sequencer/device_selection.h"
#include "sequencer/out.h"

#include <cstdio>

namespace ruvo::cli {

namespace {

const QString kPlay = QStringLiteral("play");
const QString kMidi = QStringLiteral("midi");

/// The note calculator's speaker tone: the shown frequency (three decimals) rounded to whole
/// hertz, for the length's duration.
void playOnSpeaker(RunEnvironment &env, double hz, double factor) {
    env.services().tone(speakerFrequency(hz), speakerDurationMs(factor));
}

/// Opens the MIDI device of the note calculator's path: a sequencer of 100 ms steps.
bool openMidi(RunEnvironment &env) {
    Out &xo = env.makeSequencer();
    if (!env.openDevice(QStringLiteral("note"), -1))
        return false;
    SetLoudness(xo);
    SetTempo(xo, 100);
    return true;
}

/// The note calculator's MIDI path: the one-note pattern on the opened sequencer.
void playOnMidi(RunEnvironment &env, int midiNumber) {
    Out *xo = env.sequencer();
    if (!xo)
        return;
    env.startClock();
    NotePlayRequest request;
    request.onSpeaker = false;
    request.midiHex = midiHexText(midiNumber);
    playSelectedNote(request, QLocale::c(), env.services(), xo);
    env.closeSequencer();
}

int runNote(const QCommandLineParser &parser) {
    if (parser.positionalArguments().isEmpty()) {
        printError(QStringLiteral("note: a note code is needed, for example 1A3"));
        return kExitUsage;
    }
    const bool play = parser.isSet(kPlay);
    const bool midiPlay = play && parser.isSet(kMidi);
    if (parser.isSet(kMidi) && !play) {
        printError(QStringLiteral("note: --midi goes with --play"));
        return kExitUsage;
    }
    if (!runOptionValuesValid(parser))
        return kExitUsage;
    const QString code = parser.positionalArguments().first();
    const NoteCodeParts parts = parseNoteCode(code);
    std::unique_ptr<RunEnvironment> env;
    if (play && parts.kind != NoteKind::NotACode) {
        env = makeRunEnvironment(parser);
        if (!env)
            return kExitUsage;
        // the device first: a note that cannot sound prints nothing
        if (midiPlay && parts.kind == NoteKind::Note && !openMidi(*env))
            return env->exitCode(kExitFailure);
    }
    switch (parts.kind) {
    case NoteKind::Pause:
        writeOut(code + QStringLiteral("\tpause\n"));
        return kExitOk;
    case NoteKind::Note: {
        const double hz = noteFrequency(parts.letter, parts.sharp, parts.octave);
        const int midi = midiNoteNumber(parts.letter, parts.sharp, parts.octave);
        writeOut(QStringLiteral("%1\t%2\t%3\t%4\n")
                     .arg(code, formatFrequency(hz), QString::number(midi), upperHex(midi)));
        flushOut();
        if (env && midiPlay)
            playOnMidi(*env, midi);
        else if (env)
            playOnSpeaker(*env, hz, lengthFactor(parts.lengthDigit).value_or(0.0));
        return env ? env->exitCode(kExitOk) : kExitOk;
    }
    case NoteKind::NotACode:
        break;
    }
    printError(QStringLiteral("\"%1\" is not a note code (length 1, 2 or 4; letter C D E F G A B; "
                              "optional #; octave digit; or a pause such as 1P)")
                   .arg(code));
    return kExitUsage;
}

} // namespace

Command noteCommand() {
    const Positional code{QStringLiteral("CODE"), QStringLiteral("A note code: 1A3, 4F#2, 2P."),
                          false};
    const OptionGroup play{
        {{kPlay, QStringLiteral("Sound the note as the note calculator does.")},
         {kMidi, QStringLiteral("With --play: on the MIDI output instead of the speaker.")}}};
    QList<CommandPart> parts{code, play};
    parts << runOptions();
    return {QStringLiteral("note"),
            QStringLiteral("the frequency and MIDI number of a note code; --play sounds it"), parts,
            runNote};
}

} // namespace ruvo::cli
