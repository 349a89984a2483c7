#include "platform/synth/sound_font.h"

#include <QFileInfo>

namespace ruvo {

QStringList defaultSoundFonts() {
    return {QStringLiteral("/usr/share/sounds/sf2/default-GM.sf2"),
            QStringLiteral("/usr/share/sounds/sf2/FluidR3_GM.sf2"),
            QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2")};
}

QString findSoundFont(const QString &configured) {
    const auto readable = [](const QString &path) {
        const QFileInfo info(path);
        return info.isFile() && info.isReadable();
    };
    if (!configured.isEmpty() && readable(configured))
        return configured;
    for (const QString &path : defaultSoundFonts()) {
        if (readable(path))
            return path;
    }
    return {};
}

} // namespace ruvo
