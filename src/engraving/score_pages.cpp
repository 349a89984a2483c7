/*
 * Divides an engraved score into pages at system boundaries and paints it on paged devices or as
 * one SVG picture. writeScorePdf sets up a PDF device and hands it to paintScorePages, which gets
 * the breaks from scorePages and paints each page's band of the score. writeScoreSvg skips the
 * paging and paints the whole score at once.
 */
#include "engraving/score_pages.h"

#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <cmath>

namespace ruvo {

namespace {

constexpr qreal kPointsPerInch = 72;
/// The PDF's resolution, dots per inch: the painter's coordinates are as fine as that.
constexpr int kPdfResolution = 1200;

} // namespace

// A4 is 595 points wide, so the default margins leave 595 - 2 x 56.7 = 481.6.
qreal PageSetup::lineWidth() const {
    return size.rect(QPageSize::Point).width() - margins.left() - margins.right();
}

std::vector<ScorePage> scorePages(const EngravedScore &score, qreal height) {
    std::vector<ScorePage> pages;
    const std::vector<QRectF> &systems = score.systemRects();
    ScorePage page;
    for (std::size_t i = 0; i < systems.size(); ++i) {
        const bool fits = systems[i].bottom() - page.top <= height;
        // With a height of 700 and systems ending at 300, 600 and 900, the third opens page two.
        // The second test keeps a system taller than the page from leaving an empty page before
        // it.
        if (!fits && page.endSystem > page.firstSystem) {
            pages.push_back(page);
            page = {systems[i].top(), systems[i].top(), i, i};
        }
        page.bottom = systems[i].bottom();
        page.endSystem = i + 1;
    }
    // A score without systems still gives one page, as tall as the score.
    page.bottom = std::max(page.bottom, score.size().height());
    pages.push_back(page);
    return pages;
}

bool paintScorePages(const EngravedScore &score, QPagedPaintDevice &device) {
    const QRectF paper = device.pageLayout().paintRect(QPageLayout::Point);
    // Only shrinks: a score 963.2 wide on 481.6 gives 0.5, and a page then holds twice the height.
    // The inner max avoids a division by zero for an empty score.
    const qreal fit = std::min(1.0, paper.width() / std::max(1.0, score.size().width()));
    const qreal dots = device.logicalDpiX() / kPointsPerInch;
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    const std::vector<ScorePage> pages = scorePages(score, paper.height() / fit);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // The painter's begin() has opened the first page already.
        if (i > 0 && !device.newPage())
            return false;
        const ScorePage &page = pages[i];
        painter.save();
        painter.scale(dots * fit, dots * fit);
        painter.translate(0, -page.top);
        const QRectF band(0, page.top, score.size().width(), page.bottom - page.top);
        painter.setClipRect(band.adjusted(-1, -1, 1, 1));
        score.paint(painter, band);
        painter.restore();
    }
    return painter.end();
}

bool writeScorePdf(const EngravedScore &score, QIODevice &out, const QString &title,
                   const PageSetup &setup) {
    QPdfWriter pdf(&out);
    pdf.setCreator(QStringLiteral("Ruvo"));
    pdf.setTitle(title);
    pdf.setResolution(kPdfResolution);
    pdf.setPageLayout(
        QPageLayout(setup.size, QPageLayout::Portrait, setup.margins, QPageLayout::Point));
    return paintScorePages(score, pdf);
}

bool writeScoreSvg(const EngravedScore &score, QIODevice &out, const QString &title, qreal margin) {
    const QSizeF size = score.size() + QSizeF(2 * margin, 2 * margin);
    QSvgGenerator svg;
    svg.setOutputDevice(&out);
    svg.setTitle(title);
    // At 72 dots per inch one unit is one point. The size must be whole and is rounded up, while
    // the view box keeps the exact fraction.
    svg.setResolution(static_cast<int>(kPointsPerInch));
    svg.setSize(QSize(static_cast<int>(std::ceil(size.width())),
                      static_cast<int>(std::ceil(size.height()))));
    svg.setViewBox(QRectF(QPointF(0, 0), size));
    QPainter painter;
    if (!painter.begin(&svg))
        return false;
    painter.translate(margin, margin);
    score.paint(painter, QRectF(QPointF(0, 0), score.size()));
    return painter.end();
}

} // namespace ruvo
