// ruvo-cli export: records the melody run (or the auto-composition of its accompaniment) on the
// virtual clock and saves it as a Standard MIDI File or a sound file (WAV, FLAC, Ogg Vorbis, Opus,
// MP3), chosen by the extension of -o; the melody also as a MusicXML score, or as the score
// engraved on A4 pages (PDF) or on one tall page (SVG); or the melody sung by a voice into a
// sound file (alone, or beside the auto-composition's bass and drums).

#include "app/cli/cli_io.h"
#include "app/cli/commands.h"
#include "app/cli/melody_options.h"
#include "app/cli/midi_backends.h"
#include "app/cli/score_picture_loader.h"
#include "app/cli/voice_options.h"
#include "export/export_file.h"
#include "export/sound_file_format.h"
#include "export/sung_melody.h"
#include "files/problem_text.h"
#include "files/save_target.h"
#include "platform/espeak/espeak_speech_sounds.h"
#include "platform/realtime/stop_signals.h"
#include "platform/virtual/virtual_sound_services.h"

#include <cstdio>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace ruvo::cli {

namespace {

/// Exports whose sound lasts longer than this show their progress, milliseconds.
constexpr std::uint32_t kLongExportMs = 60 * 1000;

const QString kOutput = QStringLiteral("output");
const QString kAccompaniment = QStringLiteral("accompaniment");
const QString kRate = QStringLiteral("rate");

/// The sample rate asked for OUT: 44100 unless --rate says 48000; an Opus file takes 48000
/// only, so there no --rate means 48000 and --rate 44100 is refused.
std::optional<int> sampleRate(const QCommandLineParser &parser, const QString &out) {
    const auto sound = soundFileFormatOf(out);
    const int only = sound ? onlySampleRate(*sound) : 0;
    if (!parser.isSet(kRate))
        return only ? only : 44100;
    const QString text = parser.value(kRate);
    if (text != u"44100" && text != u"48000") {
        printError(QStringLiteral("--rate takes 44100 or 48000, not \"%1\"").arg(text));
        return std::nullopt;
    }
    if (only && text.toInt() != only) {
        printError(QStringLiteral("%1: an %2 file is %3 Hz only; leave out --rate or give %3")
                       .arg(out, soundFileFormatName(*sound))
                       .arg(only));
        return std::nullopt;
    }
    return text.toInt();
}

/// "ruvo-cli: export 40%" on stderr at every tenth of a long WAV export.
std::function<void(double)> progressPrinter(const Performance &performance) {
    if (performance.endMs < kLongExportMs)
        return {};
    auto lastTenth = std::make_shared<int>(0);
    return [lastTenth](double done) {
        const int tenth = static_cast<int>(done * 10);
        if (tenth <= *lastTenth)
            return;
        *lastTenth = tenth;
        std::fprintf(stderr, "ruvo-cli: export %d%%\n", tenth * 10);
        std::fflush(stderr);
    };
}

/// "ruvo-cli: export: waiting for another save of OUT to finish" on stderr when another save
/// of the same file holds it, so that a wait is never silent.
std::function<void(bool)> waitingPrinter(const QString &out) {
    return [out](bool waiting) {
        if (waiting)
            printError(QStringLiteral("export: waiting for another save of %1 to finish").arg(out));
    };
}

/// Gives the memory freed so far back to the system. The C library keeps freed blocks for
/// reuse, and the sequencer's one long text would otherwise stand on top of them.
void returnFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

/// Every extension -o takes: the export's, then the engraved score's.
QStringList outputExtensions() {
    return exportExtensions() + scorePictureExtensions();
}

/// The extensions -o takes, as messages list them: ".mid, .wav, ..., .pdf or .svg".
QString knownOutputExtensions() {
    QStringList suffixes = outputExtensions();
    const QString last = suffixes.takeLast();
    return suffixes.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

/// Why OUT cannot be written, by its extension; none when it can.
Problem outputFormatProblem(const QString &out, int rate) {
    if (scorePictureFormatOf(out))
        return {};
    Problem problem = exportFormatProblem(out, rate);
    if (problem.kind == Problem::Kind::UnknownExtension)
        problem.names = outputExtensions();
    return problem;
}

/// Saves the performance to OUT: the export writes its formats, the engraving the score's
/// pictures.
ExportResult save(const Performance &performance, const QString &out, const WavOptions &wav) {
    if (!scorePictureFormatOf(out))
        return writePerformance(performance, out, wav);
    QString why;
    const ScorePictureModule *engraving = scorePictureModule(&why);
    if (!engraving)
        return {false, Problem(Problem::Kind::CannotWrite, out).because(Problem::text(why))};
    return engraving->save(readScore(performance), out, {wav.waitingForFile, wav.cancelled});
}

/// Whether --voice may sing into OUT: a sound file, and not in speaker mode (the voice keeps
/// the MIDI mode's times); prints why not.
bool voiceFits(const QCommandLineParser &parser, std::optional<ExportFormat> format,
               const QString &out) {
    if (format != ExportFormat::Audio) {
        printError(
            QStringLiteral("%1: --voice sings into a sound file (%2)")
                .arg(out, QStringLiteral(".") + soundFileSuffixes().join(QStringLiteral(", ."))));
        return false;
    }
    if (parser.isSet(QStringLiteral("beep"))) {
        printError(QStringLiteral("--voice sings on the MIDI mode's times; leave out --beep"));
        return false;
    }
    return true;
}

/// What the voice sings for the recorded `melody`, alone or (`accompaniment` given) on the
/// auto-composition's times, whose own melody it then replaces.
std::shared_ptr<SungPart> sungPart(SingingVoice voice, const Performance &melody,
                                   Performance *accompaniment, SpeechSounds &speech) {
    auto sung = std::make_shared<SungPart>();
    sung->speech = &speech;
    sung->voice = speakingVoiceOf(voice);
    if (accompaniment) {
        sung->notes = sungNotesOn(*accompaniment, melody, voice);
        accompaniment->events = withoutMelody(accompaniment->events);
    } else {
        sung->notes = sungNotes(melody, voice);
    }
    return sung;
}

MelodySettings settingsOf(const HeadlessMelodyWindow &window) {
    MelodySettings settings;
    settings.midiMode = window.midi;
    settings.tempo = window.tempo;
    settings.instrument = window.instrument;
    settings.table = window.table;
    return settings;
}

/// Saves `performance` to `out` as save() does, given up at a stop signal; the command's exit
/// code, after printing why a save failed.
int saveAndTell(const Performance &performance, const QString &out, WavOptions &wav) {
    // SIGINT, SIGTERM or SIGHUP during the save gives it up: the old file stays as it was, the
    // temporary file and the lock file go, and the program then ends as the signal ends it
    // (full_main.cpp).
    const StopSignals stop;
    wav.cancelled = [&stop] { return stop.received() != 0; };
    const ExportResult result = save(performance, out, wav);
    if (stop.received() != 0)
        return kExitFailure;
    if (!result.ok) {
        printError(files::englishText(result.error));
        return kExitFailure;
    }
    return kExitOk;
}

/// The melody sung by `voice` into the sound file `out`, alone or with the auto-composition's
/// bass and drums: the melody run recorded in MIDI mode, whose times the voice keeps.
int exportSung(const QCommandLineParser &parser, SingingVoice voice, const QString &out, int rate) {
    auto input = readMelodyInput(parser, true, true);
    if (!input)
        return kExitUsage;
    EspeakSpeechSounds speech;
    if (!speech.isAvailable()) {
        printError(QStringLiteral("export: the voice cannot sing: %1").arg(speech.errorText()));
        return kExitFailure;
    }
    MelodySettings settings = settingsOf(input->window);
    settings.midiMode = true;
    VirtualSoundServices clock;
    const EntryLyrics lyrics = entryLyrics(input->text, std::move(input->sources));
    const Performance melody = recordMelody(input->notes, lyrics, settings, clock);
    WavOptions wav;
    wav.sampleRate = rate;
    wav.waitingForFile = waitingPrinter(out);
    if (!parser.isSet(kAccompaniment)) {
        wav.sung = sungPart(voice, melody, nullptr, speech);
        wav.progress = progressPrinter(melody);
        return saveAndTell(melody, out, wav);
    }
    VirtualSoundServices composing;
    AccompanimentText text5 = composeAccompaniment(input->notes, settings, composing);
    input.reset();
    VirtualSoundServices playing;
    Performance performance = recordAutoComposition(std::move(text5), settings.tempo, playing);
    wav.sung = sungPart(voice, melody, &performance, speech);
    wav.soundFont = configuredSoundFont();
    wav.progress = progressPrinter(performance);
    return saveAndTell(performance, out, wav);
}

int runExport(const QCommandLineParser &parser) {
    if (!parser.isSet(kOutput)) {
        printError(QStringLiteral("export needs -o OUT, a file ending in %1")
                       .arg(knownOutputExtensions()));
        return kExitUsage;
    }
    const QString out = parser.value(kOutput);
    const auto rate = sampleRate(parser, out);
    if (!rate)
        return kExitUsage;
    if (const Problem problem = outputFormatProblem(out, *rate)) {
        printError(files::englishText(problem));
        return kExitUsage;
    }
    const auto format = exportFormatOf(out);
    const bool score =
        !format || *format == ExportFormat::MusicXml || *format == ExportFormat::CompressedMusicXml;
    if (score && parser.isSet(kAccompaniment)) {
        printError(QStringLiteral("%1: --accompaniment saves a MIDI or sound file; a score "
                                  "(MusicXML, PDF, SVG) holds the melody")
                       .arg(out));
        return kExitUsage;
    }
    // checked before the rendering, which may take long, and again by the save itself
    if (const Problem problem = files::saveProblem(out)) {
        printError(files::englishText(problem));
        return kExitUsage;
    }
    const bool accompaniment = parser.isSet(kAccompaniment);
    const auto voice = singingVoice(parser);
    if (!voice)
        return kExitUsage;
    if (*voice && !voiceFits(parser, format, out))
        return kExitUsage;
    if (*voice)
        return exportSung(parser, **voice, out, *rate);
    // the melody's lyrics need the entries' origins, the auto-composition the notes alone
    auto input = readMelodyInput(parser, accompaniment, !accompaniment);
    if (!input)
        return kExitUsage;

    const MelodySettings settings = settingsOf(input->window);
    Performance performance;
    if (accompaniment) {
        input->text.clear();
        VirtualSoundServices composing;
        AccompanimentText text5 = composeAccompaniment(input->notes, settings, composing);
        input.reset(); // the notes are done with: the sequencer gets their room
        returnFreedMemory();
        VirtualSoundServices clock;
        performance = recordAutoComposition(std::move(text5), settings.tempo, clock);
    } else {
        VirtualSoundServices clock;
        const EntryLyrics lyrics = entryLyrics(input->text, std::move(input->sources));
        performance = recordMelody(input->notes, lyrics, settings, clock);
    }
    input.reset();
    WavOptions wav;
    wav.sampleRate = *rate;
    wav.waitingForFile = waitingPrinter(out);
    if (format == ExportFormat::Audio) {
        wav.progress = progressPrinter(performance);
        // the synthesizer renders MIDI mode and the auto-composition; the speaker's tones
        // need no font
        if (accompaniment || settings.midiMode)
            wav.soundFont = configuredSoundFont();
    }
    return saveAndTell(performance, out, wav);
}

} // namespace

bool exportEngravesAScore(const QStringList &arguments) {
    if (arguments.size() < 2 || arguments.at(1) != u"export")
        return false;
    for (qsizetype i = 2; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        QString out;
        if ((argument == u"-o" || argument == u"--output") && i + 1 < arguments.size())
            out = arguments.at(i + 1);
        else if (argument.startsWith(QStringLiteral("--output=")))
            out = argument.mid(9);
        else if (argument.startsWith(QStringLiteral("-o")) && argument.size() > 2)
            out = argument.mid(2);
        if (!out.isEmpty() && scorePictureFormatOf(out))
            return true;
    }
    return false;
}

Command exportCommand() {
    const OptionGroup what{
        {{kAccompaniment,
          QStringLiteral("Save what the auto-composition plays (melody, bass, drums) after a "
                         "melody run in MIDI mode, unless --beep.")},
         {kRate,
          QStringLiteral("Sample rate of a sound file: 44100 (default) or 48000; an .opus is "
                         "48000 only."),
          QStringLiteral("44100|48000")},
         {kVoiceOption,
          QStringLiteral("Sing the melody into a sound file with the voice высокий (high) or "
                         "низкий (low, an octave below), on the MIDI mode's times; with "
                         "--accompaniment beside the bass and drums."),
          QStringLiteral("high|low")}}};
    const OptionGroup output{
        {{{QStringLiteral("o"), kOutput},
          QStringLiteral("The file to write, in the format of its extension: %1 (.musicxml is a "
                         "score of the melody, .mxl the same compressed, .pdf the score engraved "
                         "on A4 pages, .svg on one tall page).")
              .arg(knownOutputExtensions()),
          QStringLiteral("OUT")}},
        OptionGroup::Shape::Required};
    QList<CommandPart> parts = melodyOptions(false);
    parts << what << poemArgument() << output;
    return {QStringLiteral("export"),
            QStringLiteral("saves the melody or the auto-composition as a MIDI or sound file, the "
                           "melody also as a score (MusicXML, PDF, SVG)"),
            parts, runExport};
}

} // namespace ruvo::cli
