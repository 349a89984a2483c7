/*
 * Keeps window geometry as Base64 text under one entry per name; restoring and saving must agree
 * on that encoding.
 */
#include "ui/window_place.h"

#include "interfaces/settings_store.h"

#include <QByteArray>
#include <QWidget>

namespace ruvo::ui {

namespace {

const QString kApplication = QStringLiteral("windows");
const QString kSection = QStringLiteral("Places");

} // namespace

bool restorePlace(QWidget *window, SettingsStore *store, const QString &name) {
    if (!store)
        return false;
    const QString kept = store->read(kApplication, kSection, name);
    if (kept.isEmpty())
        return false;
    // restoreGeometry refuses bytes that hold no valid geometry, and its false becomes the result.
    return window->restoreGeometry(QByteArray::fromBase64(kept.toLatin1()));
}

void savePlace(const QWidget *window, SettingsStore *store, const QString &name) {
    if (!store)
        return;
    const QString place = QString::fromLatin1(window->saveGeometry().toBase64());
    // Reading first spares the store a write when nothing has changed.
    if (store->read(kApplication, kSection, name) != place)
        store->write(kApplication, kSection, name, place);
}

} // namespace ruvo::ui
