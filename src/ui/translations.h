#pragma once
// Qt's own texts (the file dialog, the text boxes' context menus, message box buttons) in the
// user's language, so that they speak the language of the window's own captions.

#include <QLocale>
#include <memory>

class QTranslator;

namespace ruvo::ui {

/// Qt's translations for `locale` from the system's Qt translations folder (Debian's
/// qt6-translations-l10n); null when there are none for it (English needs none).
std::unique_ptr<QTranslator> loadQtTranslations(const QLocale &locale);

} // namespace ruvo::ui
