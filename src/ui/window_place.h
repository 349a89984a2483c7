#pragma once
// A window's size and place kept in the per-user store (windows.ini, [Places]), so that it
// opens next time where the user left it.

#include <QString>

class QWidget;

namespace ruvo {
class SettingsStore;
}

namespace ruvo::ui {

/// Puts `window` where it was when savePlace last kept it under `name`; false (the window as
/// it was) when nothing was kept, the store is null, or what was kept is no place; a place
/// that lies off every screen comes back onto one.
bool restorePlace(QWidget *window, SettingsStore *store, const QString &name);

/// Keeps the size and place of `window` under `name` (nothing when the store is null or the
/// place is kept already).
void savePlace(const QWidget *window, SettingsStore *store, const QString &name);

} // namespace ruvo::ui
