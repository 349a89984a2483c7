// ruvo-cli note: the frequency and MIDI number of one note code.

#include "app/cli/cli_io.h"
#include "app/cli/commands.h"
#include "notation/note_code.h"

namespace ruvo::cli {

int runNote(const QStringList &args) {
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("CODE"), QStringLiteral("A note code: 1A3, 4F#2, 2P."));
    if (!parseArguments(parser, args, 1))
        return kExitUsage;
    if (parser.positionalArguments().isEmpty()) {
        printError(QStringLiteral("note: a note code is needed, for example 1A3"));
        return kExitUsage;
    }
    const QString code = parser.positionalArguments().first();
    const NoteCodeParts parts = parseNoteCode(code);
    switch (parts.kind) {
    case NoteKind::Pause:
        writeOut(code + QStringLiteral("\tpause\n"));
        return kExitOk;
    case NoteKind::Note: {
        const double hz = noteFrequency(parts.letter, parts.sharp, parts.octave);
        const int midi = midiNoteNumber(parts.letter, parts.sharp, parts.octave);
        writeOut(QStringLiteral("%1\t%2\t%3\t%4\n")
                     .arg(code, formatFrequency(hz), QString::number(midi), upperHex(midi)));
        return kExitOk;
    }
    case NoteKind::NotACode:
        break;
    }
    printError(QStringLiteral("\"%1\" is not a note code (length 1, 2 or 4; letter C D E F G A B; "
                              "optional #; octave digit; or a pause such as 1P)")
                   .arg(code));
    return kExitUsage;
}

} // namespace ruvo::cli
