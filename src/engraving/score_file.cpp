/*
 * Turns a score into a picture file: the extension picks the format, the music font is checked,
 * the score is engraved to the page's width, and a callback writes the result to the device that
 * files::saveFile hands it.
 */
#include "engraving/score_file.h"

#include "engraving/engraved_score.h"
#include "engraving/score_pages.h"
#include "files/file_update.h"

namespace ruvo {

ExportResult saveScorePicture(const Score &score, const QString &path,
                              const files::LockWait &wait) {
    const auto format = scorePictureFormatOf(path);
    if (!format) {
        Problem unknown(Problem::Kind::UnknownExtension, path);
        unknown.names = scorePictureExtensions();
        return {false, unknown};
    }
    // Both refusals come before files::saveFile, so an unknown extension or a missing font ends
    // the save before anything is written.
    if (const QString missing = engravingProblem(); !missing.isEmpty()) {
        Problem noFont(Problem::Kind::NoMusicFont, path);
        noFont.detail = missing;
        return {false, noFont};
    }
    const PageSetup page;
    EngraveOptions options;
    // The SVG is engraved to the same printable width as the PDF.
    options.lineWidth = page.lineWidth();
    const EngravedScore engraved = engrave(score, options);
    const auto write = [&](QIODevice &out, Problem *) {
        // the device's message names the file and the system's reason
        return *format == ScorePictureFormat::Pdf ? writeScorePdf(engraved, out, score.title, page)
                                                  : writeScoreSvg(engraved, out, score.title);
    };
    Problem error;
    if (!files::saveFile(path, write, &error, wait))
        return {false, error};
    return {true, {}};
}

} // namespace ruvo
