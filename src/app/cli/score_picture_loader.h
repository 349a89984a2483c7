#pragma once
// Opens the engraving module (engraving/score_picture_module.h) beside the full command line,
// once, when a command saves a score's picture.

#include "engraving/score_picture_module.h"

#include <QString>

namespace ruvo::cli {

/// The engraving module, opened at its first call; nullptr when it cannot be, with `why` (when
/// given) the system's words: "cannot load PATH: REASON".
const ScorePictureModule *scorePictureModule(QString *why = nullptr);

} // namespace ruvo::cli
