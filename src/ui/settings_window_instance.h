#pragma once
// The one instance of the settings window: made hidden, with its full load, the first time
// the table is read or the window is asked for; shown without blocking its owner; gone when
// the user closes it, with its unsaved edits and its sequencer.

#include "ui/settings_window.h"
#include "ui/vowel_table_source.h"

#include <QObject>
#include <QPointer>

namespace ruvo::ui {

class SettingsWindowInstance final : public QObject, public VowelTableSource {
    Q_OBJECT
public:
    /// `parentWindow` (the main window) keeps the window over it and out of the task bar; it
    /// may also be given later, before the first instance is made.
    explicit SettingsWindowInstance(Form2Context context, QWidget *parentWindow = nullptr);
    ~SettingsWindowInstance() override;

    void setParentWindow(QWidget *parentWindow) { m_parentWindow = parentWindow; }

    /// The table as the window's rows show it now, unsaved edits included; makes the
    /// instance, hidden, when there is none.
    VowelTable currentTable() override;

    /// "Настройки": shows the window, making the instance first when there is none; when it
    /// is shown already, only activates it.
    void showWindow();

    /// The instance, or null when there is none.
    Form2 *form() const { return m_form; }

private:
    /// The instance, made and loaded when there is none; null only when it was closed during
    /// its own load and no other took its place.
    Form2 *instance();
    /// Warns of the codes of the loaded table that no note reads; a table already warned of
    /// is not told again when a later instance loads it.
    void warnOfUnplayableCodes(Form2 &form);

    Form2Context m_context;
    QString m_unplayableWarnedOf;
    QPointer<QWidget> m_parentWindow;
    QPointer<Form2> m_form;
};

} // namespace ruvo::ui
