#pragma once
// The engraved score on pages: the printed score, the PDF and the SVG. A page holds whole
// systems: a page break falls between two systems, never across one.

#include "engraving/engraved_score.h"

#include <QIODevice>
#include <QMarginsF>
#include <QPageSize>
#include <vector>

class QPagedPaintDevice;

namespace ruvo {

/// The paper a score is printed on.
struct PageSetup {
    QPageSize size{QPageSize::A4};
    QMarginsF margins{56.7, 56.7, 56.7, 56.7}; ///< 2 cm, in points
    /// The width the score's lines may take, in points.
    qreal lineWidth() const;
};

/// A page's part of the score, in the score's points: from `top` to `bottom`, the systems
/// from `firstSystem` to before `endSystem` (the title with the first).
struct ScorePage {
    qreal top = 0;
    qreal bottom = 0;
    std::size_t firstSystem = 0;
    std::size_t endSystem = 0;
};

/// The pages of `score` for pages `height` points tall: each as many whole systems as fit, a
/// system taller than a page alone on its own.
std::vector<ScorePage> scorePages(const EngravedScore &score, qreal height);

/// Paints `score` on the pages of `device` (a QPrinter, a QPdfWriter) within its page
/// layout's margins, a score wider than the page scaled to its width. False when the device
/// cannot be painted on.
bool paintScorePages(const EngravedScore &score, QPagedPaintDevice &device);

/// Writes `score` to `out` as a PDF of `setup`'s pages, its texts as text, its fonts embedded,
/// `title` as the document's title.
bool writeScorePdf(const EngravedScore &score, QIODevice &out, const QString &title,
                   const PageSetup &setup = {});

/// Writes `score` to `out` as an SVG picture, one tall page with `margin` points around it.
bool writeScoreSvg(const EngravedScore &score, QIODevice &out, const QString &title,
                   qreal margin = 28.35);

} // namespace ruvo
