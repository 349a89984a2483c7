#include "app/cli/score_picture_loader.h"

#include "files/native_path.h"

#include <QDir>
#include <climits>
#include <dlfcn.h>
#include <unistd.h>

#ifndef RUVO_ENGRAVING_FROM_BIN
#error "RUVO_ENGRAVING_FROM_BIN: the engraving module's path from the full command line's folder"
#endif

namespace ruvo::cli {

namespace {

QString moduleBesideProgram() {
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return QStringLiteral(RUVO_ENGRAVING_FROM_BIN);
    QByteArray folder(self, length);
    folder.truncate(folder.lastIndexOf('/') + 1);
    return QDir::cleanPath(files::pathFromNative(folder + RUVO_ENGRAVING_FROM_BIN));
}

struct Opened {
    const ScorePictureModule *module = nullptr;
    QString why;
};

Opened open() {
    Opened opened;
    const QString path = moduleBesideProgram();
    // RTLD_LOCAL: the module's names stay its own; the layers it shares with the program
    // resolve against the program's copy, which the program exports.
    void *handle = ::dlopen(files::nativePath(path).constData(), RTLD_NOW | RTLD_LOCAL);
    auto *entry =
        handle
            ? reinterpret_cast<ScorePictureModuleEntry *>(::dlsym(handle, kScorePictureModuleEntry))
            : nullptr;
    if (entry)
        opened.module = entry();
    if (!opened.module) {
        // dlerror's text begins with the path as it was given
        const char *error = ::dlerror();
        QString why = error ? QString::fromLocal8Bit(error) : QStringLiteral("no entry");
        if (why.startsWith(path + QStringLiteral(": ")))
            why.remove(0, path.size() + 2);
        opened.why = QStringLiteral("cannot load %1: %2").arg(path, why);
    }
    return opened;
}

} // namespace

const ScorePictureModule *scorePictureModule(QString *why) {
    static const Opened opened = open();
    if (why)
        *why = opened.why;
    return opened.module;
}

} // namespace ruvo::cli
