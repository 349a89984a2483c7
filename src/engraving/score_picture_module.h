#pragma once
// The engraving as a module of its own, ruvo-engraving.so: the full command line links no
// window toolkit (QtGui and the display libraries it brings would load, and take room, in every
// command), and opens this module only when it saves a score's picture.

#include "engraving/score_picture_format.h"
#include "export/export_file.h"
#include "export/score_model.h"
#include "files/file_lock.h"

class QCoreApplication;

namespace ruvo {

struct ScorePictureModule {
    /// The application a command that engraves runs under: a QGuiApplication on the offscreen
    /// platform, since the engraving measures and draws text.
    QCoreApplication *(*makeApplication)(int &argc, char **argv);
    /// saveScorePicture (score_file.h).
    ExportResult (*save)(const Score &score, const QString &path, const files::LockWait &wait);
};

/// The module's entry, an extern "C" function of this name.
using ScorePictureModuleEntry = const ScorePictureModule *();
inline constexpr char kScorePictureModuleEntry[] = "ruvoScorePictureModule";

} // namespace ruvo
