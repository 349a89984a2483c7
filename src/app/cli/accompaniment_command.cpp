// ruvo-cli accompaniment: the pattern text a melody run leaves for the auto-composition.

#include "app/cli/cli_io.h"
#include "app/cli/commands.h"
#include "app/cli/melody_options.h"
#include "platform/null/null_midi_output.h"
#include "platform/virtual/virtual_sound_services.h"
#include "playback/melody_run.h"
#include "sequencer/out.h"

namespace ruvo::cli {

namespace {

int runAccompaniment(const QCommandLineParser &parser) {
    auto input = readMelodyInput(parser, true);
    if (!input)
        return kExitUsage;
    input->text.clear(); // the run needs the notes alone

    // nothing sounds: the virtual clock and a device that sends nowhere
    VirtualSoundServices services;
    NullMidiOutput device;
    Out xo(device, services);
    xo.XO_Init(0, -1);
    xo.XO_Loud(100);
    xo.XO_Temp(input->window.tempo);
    PlaybackState state;
    MelodyRun(state, services, xo, input->window).run(input->notes);
    // in pieces: the whole text is several times as long as the poem
    input->window.text5.forEachPiece([](QByteArrayView piece) {
        writeOutBytes(QByteArray::fromRawData(piece.data(), piece.size()));
    });
    return kExitOk;
}

} // namespace

Command accompanimentCommand() {
    QList<CommandPart> parts = melodyOptions(true);
    parts << poemArgument();
    return {QStringLiteral("accompaniment"),
            QStringLiteral("the accompaniment pattern text a melody run composes"), parts,
            runAccompaniment};
}

} // namespace ruvo::cli
