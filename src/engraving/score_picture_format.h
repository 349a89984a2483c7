#pragma once
// The engraved score's file formats, by the file name's extension: what a command may ask of
// the engraving before it loads it (app/cli/score_picture_loader.h), with QtCore alone.

#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <optional>

namespace ruvo {

enum class ScorePictureFormat { Pdf, Svg };

/// The format named by the file's extension (".pdf", ".svg", any case).
inline std::optional<ScorePictureFormat> scorePictureFormatOf(const QString &path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"pdf")
        return ScorePictureFormat::Pdf;
    if (suffix == u"svg")
        return ScorePictureFormat::Svg;
    return std::nullopt;
}

/// The extensions a score picture takes: ".pdf", ".svg".
inline QStringList scorePictureExtensions() {
    return {QStringLiteral(".pdf"), QStringLiteral(".svg")};
}

} // namespace ruvo
