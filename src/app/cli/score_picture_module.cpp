// The engraving module, ruvo-engraving.so, that the full command line opens to save a score's
// picture (engraving/score_picture_module.h).

#include "engraving/score_picture_module.h"
#include "engraving/score_file.h"

#include <QGuiApplication>

namespace {

QCoreApplication *makeApplication(int &argc, char **argv) {
    // a command line shows no window, and may run where there is no display
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QGuiApplication(argc, argv);
}

ruvo::ExportResult save(const ruvo::Score &score, const QString &path,
                        const ruvo::files::LockWait &wait) {
    return ruvo::saveScorePicture(score, path, wait);
}

} // namespace

extern "C" __attribute__((visibility("default"))) const ruvo::ScorePictureModule *
ruvoScorePictureModule() {
    static const ruvo::ScorePictureModule kModule{makeApplication, save};
    return &kModule;
}
