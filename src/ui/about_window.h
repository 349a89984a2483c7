#pragma once
// The about window: product, version, tagline, credits, where to read about the program, a
// date and a signature. It has no behaviour of its own and closes with its close box.

#include <QDialog>

namespace ruvo::ui {

/// Where the program's description lies: README.md of an installed program's documentation
/// folder or of the source tree it was built from; empty when neither is there.
QString readmePath();

class Form3 : public QDialog {
    Q_OBJECT
public:
    /// Laid out at `logicalDpi`; not modal, shown over `parent`, and deleted when closed.
    explicit Form3(double logicalDpi, QWidget *parent = nullptr);
};

} // namespace ruvo::ui
