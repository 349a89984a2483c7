#pragma once
// Saving the engraved score as a file: a PDF of A4 pages or an SVG picture, chosen by the
// file name's extension, through the program's one safe save, as every export is saved.

#include "engraving/score_picture_format.h"
#include "export/export_file.h"
#include "export/score_model.h"
#include "files/file_lock.h"

#include <QString>

namespace ruvo {

/// Engraves `score` and saves it to `path` in the format of its extension. Needs a
/// QGuiApplication.
ExportResult saveScorePicture(const Score &score, const QString &path,
                              const files::LockWait &wait = {});

} // namespace ruvo
