/*
 * Builds a small fixed-size window from controls placed by hand in twips, then shrinks their texts
 * until they fit. The constructor sets the window font first, so that the controls start from it.
 * The credits box is fitted at once by fitLines, while the labels wait for the closing loop, which
 * hands them to fitCaption. The link label needs readmePath, which looks on disk during
 * construction.
 */
#include "ui/about_window.h"

#include "build_info.h"

#include "ui/caption_fit.h"
#include "ui/icons.h"
#include "ui/twips.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QUrl>

namespace ruvo::ui {

namespace {

constexpr double kCaptionPointSize = 8.0;

// Takes `geometry` in pixels, so callers convert from twips first; `parent` owns the label.
QLabel *label(QWidget *parent, const char *name, const QString &text, QRect geometry,
              Qt::Alignment alignment) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(geometry);
    l->setAlignment(alignment | Qt::AlignVCenter);
    return l;
}

/// Makes the font of `box` smaller until each of its lines fits its width and all of them its
/// height.
void fitLines(QPlainTextEdit *box) {
    const QStringList lines = box->toPlainText().split(u'\n');
    // Both document margins and 2 spare pixels: a margin of 4 gives 10.
    const int margin = 2 * static_cast<int>(box->document()->documentMargin()) + 2;
    QFont font = box->font();
    // Holds the font by reference, so each call measures the size the loop has just set.
    auto fits = [&] {
        const QFontMetrics metrics(font);
        for (const QString &line : lines)
            if (metrics.horizontalAdvance(line) + margin > box->width())
                return false;
        // At 96 dpi the credits box is 49 pixels high: with a margin of 10, three lines fit at a
        // spacing of 13 but not at 14.
        return lines.size() * metrics.lineSpacing() + margin <= box->height();
    };
    // Gives up at 5 points even if the text is still too large; from 8 points that is at most six
    // steps.
    while (!fits() && font.pointSizeF() > 5.0)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    box->setFont(font);
}

QString creditsText() {
    return QStringLiteral("  В программе использованы:\n"
                          "- соответствие звуков нотам (the Ruvo developers)\n"
                          "- звукоцветовое соответствие (the Ruvo developers)");
}

} // namespace

QString readmePath() {
    const QDir bin(QCoreApplication::applicationDirPath());
    // In order of preference; the first two start from the executable's folder, not the working
    // directory.
    const QStringList candidates{
        bin.filePath(QStringLiteral("../share/doc/ruvo/README.md")),
        bin.filePath(QStringLiteral("README.md")),
        // the source tree this program was built from
        QFileInfo(QStringLiteral(__FILE__)).dir().filePath(QStringLiteral("../../README.md"))};
    for (const QString &path : candidates)
        if (!path.isEmpty() && QFileInfo(path).isFile())
            return QFileInfo(path).canonicalFilePath();
    return {};
}

Form3::Form3(double logicalDpi, QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form3"));
    // Closing deletes the object, so it must be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(QStringLiteral("О программе"));
    setWindowIcon(aboutWindowIcon());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    QFont captionFont = font();
    captionFont.setPointSizeF(kCaptionPointSize);
    setFont(captionFont);
    // A twip is 1/1440 inch, so at 96 dpi this is 262 by 150 pixels.
    setFixedSize(twipsToPixels(3930, logicalDpi), twipsToPixels(2250, logicalDpi));
    auto at = [logicalDpi](int l, int t, int w, int h) {
        return twipsRect(l, t, w, h, logicalDpi);
    };

    QLabel *product =
        label(this, "LabelProduct", QStringLiteral("Ruvo  версия ") + QLatin1String(kVersion),
              at(240, 120, 3375, 255), Qt::AlignHCenter);
    QFont bold = product->font();
    bold.setBold(true);
    product->setFont(bold);
    label(this, "LabelTagline", QStringLiteral("генерация музыки из стихотворений"),
          at(120, 360, 3735, 255), Qt::AlignHCenter);

    auto *credits = new QPlainTextEdit(creditsText(), this);
    credits->setObjectName(QStringLiteral("TextCredits"));
    credits->setGeometry(at(120, 720, 3735, 735));
    credits->setReadOnly(true);
    credits->setFrameShape(QFrame::NoFrame);
    credits->setBackgroundRole(QPalette::Window);
    credits->viewport()->setAutoFillBackground(false);
    credits->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    credits->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // fitLines takes each line of text as one line on screen, which wrapping would break. It also
    // reads the box's size, so the geometry must be set before it runs.
    credits->setLineWrapMode(QPlainTextEdit::NoWrap);
    fitLines(credits);

    label(this, "LabelSite", QStringLiteral("Сайт программы: "), at(840, 1440, 1455, 255),
          Qt::AlignLeft);
    const QString readme = readmePath();
    // Without a file the name keeps the link colour but has no anchor, so a click opens nothing.
    // Full encoding keeps a space or quote in the path from breaking the href attribute.
    const QString link =
        readme.isEmpty() ? QStringLiteral("<span style=\"color:#0000ff\">README.md</span>")
                         : QStringLiteral("<a href=\"%1\" style=\"color:#0000ff\">README.md</a>")
                               .arg(QUrl::fromLocalFile(readme).toString(QUrl::FullyEncoded));
    QLabel *address = label(this, "LabelAddress", link, at(2160, 1440, 1575, 255), Qt::AlignRight);
    address->setTextFormat(Qt::RichText);
    address->setOpenExternalLinks(true);
    address->setToolTip(readme);

    label(this, "LabelDate", QStringLiteral("22.12.2026"), at(240, 1920, 1095, 255), Qt::AlignLeft);
    // The signature keeps its right edge and grows to the left, so that it is not cut.
    label(this, "LabelSignature", QStringLiteral("the Ruvo developers"), at(1440, 1920, 2295, 255),
          Qt::AlignRight);

    // The link label's text is markup; measuring its tags would shrink the font far more than the
    // visible name needs.
    for (QLabel *l : findChildren<QLabel *>())
        fitCaption(l, l->text().contains(u'<') ? QStringLiteral("README.md") : l->text());
}

} // namespace ruvo::ui
