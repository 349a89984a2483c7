#include "ui/translations.h"

#include <QLibraryInfo>
#include <QTranslator>

namespace ruvo::ui {

std::unique_ptr<QTranslator> loadQtTranslations(const QLocale &locale) {
    auto translator = std::make_unique<QTranslator>();
    // "qt" loads qtbase and the other modules' catalogues together
    if (!translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return nullptr;
    return translator;
}

} // namespace ruvo::ui
