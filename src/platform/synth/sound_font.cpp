/*
 * Picks the sound font file for the synthesizer and words the message for a configured one that
 * cannot serve. chooseSoundFont puts the configured path and then the defaults through
 * soundFontProblem, where an empty answer means usable. Its result carries both the font taken and
 * the one refused, from which soundFontRefusal builds its text.
 */
#include "platform/synth/sound_font.h"

#include <QFile>
#include <QFileInfo>

namespace ruvo {

namespace {

/// A SoundFont 2 file (SF3 too) is a RIFF file of form "sfbk". FluidSynth's own check logs its
/// findings as errors; the header is all it reads, so it is read here.
bool hasSoundFontHeader(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(12);
    // Bytes 4 to 7 hold the RIFF size, which is not checked. A file shorter than 12 bytes fails.
    return header.size() == 12 && header.startsWith("RIFF") && header.mid(8, 4) == "sfbk";
}

} // namespace

QStringList defaultSoundFonts() {
    return {QStringLiteral("/usr/share/sounds/sf2/default-GM.sf2"),
            QStringLiteral("/usr/share/sounds/sf2/FluidR3_GM.sf2"),
            QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2")};
}

QString soundFontProblem(const QString &path) {
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("no such file");
    if (info.isDir())
        return QStringLiteral("a directory");
    if (!info.isFile())
        return QStringLiteral("not a regular file");
    if (!info.isReadable())
        return QStringLiteral("not readable");
    // The header comes last because it opens the file: on a named pipe, ruled out above, opening
    // could block.
    if (!hasSoundFontHeader(path))
        return QStringLiteral("not a sound font");
    return {};
}

SoundFontChoice chooseSoundFont(const QString &configured) {
    SoundFontChoice choice;
    if (!configured.isEmpty()) {
        choice.reason = soundFontProblem(configured);
        if (choice.reason.isEmpty()) {
            choice.path = configured;
            return choice;
        }
        // The reason set above stays with the refused path, even when a default is found below.
        choice.refused = configured;
    }
    for (const QString &path : defaultSoundFonts()) {
        // Why a default fails is not recorded; if all fail, path stays empty.
        if (soundFontProblem(path).isEmpty()) {
            choice.path = path;
            break;
        }
    }
    return choice;
}

QString findSoundFont(const QString &configured) {
    return chooseSoundFont(configured).path;
}

QString soundFontRefusal(const SoundFontChoice &choice, const QString &setting) {
    if (choice.refused.isEmpty())
        return {};
    const QString used =
        choice.path.isEmpty()
            ? QStringLiteral("no other sound font is found: the built-in synthesizer is silent")
            : QStringLiteral("the built-in synthesizer uses %1").arg(choice.path);
    // One arg() call fills all four places in a single pass, so a path that itself contains %1 is
    // not substituted again.
    return QStringLiteral("%1: %2 is refused (%3); %4")
        .arg(setting, choice.refused, choice.reason, used);
}

} // namespace ruvo
