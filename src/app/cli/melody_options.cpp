/*
 * Declares the options of the melody commands and turns the parsed command line into a
 * MelodyInput. A command lists its options through the functions here, and after parsing
 * readMelodyInput takes the values back out by the same names. It settles the mode, the numbers
 * and the table first, then reads the poem and converts it. The first step that fails ends it with
 * nullopt.
 */
#include "app/cli/melody_options.h"

#include "app/cli/cli_io.h"
#include "app/cli/table_options.h"
#include "conversion/conversion.h"

namespace ruvo::cli {

namespace {

const QString kBeep = QStringLiteral("beep");
const QString kMidi = QStringLiteral("midi");
const QString kTempo = QStringLiteral("tempo");
const QString kInstrument = QStringLiteral("instrument");

// toInt clears `ok` for text that is no int, so one test covers both bad text and a number out of
// range. Both bounds are allowed: for the tempo's 50 to 300, "300" passes and "301" is refused.
std::optional<int> intOption(const QCommandLineParser &parser, const QString &name, int low,
                             int high) {
    bool ok = false;
    const int value = parser.value(name).toInt(&ok);
    if (!ok || value < low || value > high) {
        printError(QStringLiteral("--%1 takes a whole number from %2 to %3, not \"%4\"")
                       .arg(name)
                       .arg(low)
                       .arg(high)
                       .arg(parser.value(name)));
        return std::nullopt;
    }
    return value;
}

QCommandLineOption tempoOption() {
    return {kTempo, QStringLiteral("Tempo 50 to 300 (default 100; larger is slower)."),
            QStringLiteral("T")};
}

} // namespace

QList<CommandPart> sungMelodyOptions() {
    return {tableOptions(), OptionGroup{{tempoOption()}}};
}

QList<CommandPart> melodyOptions(bool beepOnly) {
    const QCommandLineOption beep{kBeep, QStringLiteral("Speaker mode (\"играть Beep\").")};
    const QCommandLineOption midi{kMidi, QStringLiteral("MIDI mode (\"играть Midi\").")};
    const QCommandLineOption tempo = tempoOption();
    const QCommandLineOption instrument{
        kInstrument, QStringLiteral("Instrument 0 to 15 of the main window's list."),
        QStringLiteral("N")};
    if (beepOnly)
        return {tableOptions(), OptionGroup{{beep, instrument}}};
    return {tableOptions(), OptionGroup{{beep, midi}, OptionGroup::Shape::OneOf},
            OptionGroup{{tempo, instrument}}};
}

Positional poemArgument() {
    return {QStringLiteral("FILE"), QStringLiteral("Poem, UTF-8; - for stdin.")};
}

std::optional<MelodyInput> readMelodyInput(const QCommandLineParser &parser, bool midiByDefault,
                                           bool withSources) {
    MelodyInput input;
    // optionNames() holds only what was given on the command line, so a command that never
    // declared --midi can be asked about it without Qt's warning for an undefined option.
    const bool beep = parser.optionNames().contains(kBeep);
    const bool midi = parser.optionNames().contains(kMidi);
    if (beep && midi) {
        printError(QStringLiteral("--beep and --midi exclude each other"));
        return std::nullopt;
    }
    // With midiByDefault true, no flag gives MIDI and --beep still gives the speaker.
    input.window.midi = beep ? false : (midi || midiByDefault);
    // Without the option the window keeps the tempo it was constructed with.
    if (parser.optionNames().contains(kTempo)) {
        const auto tempo = intOption(parser, kTempo, 50, 300);
        if (!tempo)
            return std::nullopt;
        input.window.tempo = *tempo;
    }
    if (parser.optionNames().contains(kInstrument)) {
        const auto instrument = intOption(parser, kInstrument, 0, 15);
        if (!instrument)
            return std::nullopt;
        input.window.instrument = *instrument;
    }
    // Comes before the poem is read, so a bad option is refused without waiting on standard input.
    auto table = tableFromOptions(parser);
    if (!table)
        return std::nullopt;
    input.window.table = *table;
    const auto positional = parser.positionalArguments();
    const QString path = positional.isEmpty() ? QString() : positional.first();
    auto text = readTextInput(path);
    if (!text)
        return std::nullopt;
    // Moved before the conversion, which reads input.text from here on.
    input.text = std::move(*text);
    input.notes = whileDoing(QStringLiteral("converting %1").arg(inputName(path)), [&] {
        return convertToNotes(input.text, defaultStripSet(), *table, table->pauseCode(),
                              withSources ? &input.sources : nullptr);
    });
    return input;
}

} // namespace ruvo::cli
