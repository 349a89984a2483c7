#include "ui/settings_window_instance.h"

#include "notation/vowel_table_store.h"
#include "ui/store_problem_message.h"

#include <QMessageBox>

namespace ruvo::ui {

SettingsWindowInstance::SettingsWindowInstance(Form2Context context, QWidget *parentWindow)
    : m_context(std::move(context)), m_parentWindow(parentWindow) {}

SettingsWindowInstance::~SettingsWindowInstance() {
    // Dropped without its unload: the owner is going away, and with it the program.
    delete m_form.data();
}

Form2 *SettingsWindowInstance::instance() {
    if (m_form)
        return m_form;
    auto *form = new Form2(m_context, m_parentWindow);
    // Known before the load runs, so that a reader or "Настройки" inside the load's yields
    // finds this instance instead of making a second one.
    m_form = form;
    connect(form, &Form2::unloading, this, [this, form] {
        if (m_form == form)
            m_form = nullptr;
    });
    form->load();
    // Closed inside its load, the instance is no longer this one: none, or one that a reader
    // inside the load made afresh.
    if (m_form == form)
        warnOfUnplayableCodes(*form);
    return m_form.data();
}

void SettingsWindowInstance::warnOfUnplayableCodes(Form2 &form) {
    // What the store holds loads as it is; the user hears why those notes make no sound.
    const QString text = unplayableCodesText(unplayableCodes(form.currentTable()));
    if (text == m_unplayableWarnedOf)
        return;
    m_unplayableWarnedOf = text;
    if (text.isEmpty())
        return;
    QMessageBox *box = showWarning(
        &form, QStringLiteral("UnplayableStoredCodeMessage"),
        QStringLiteral("В файле настроек есть код, который не является ни нотой, ни паузой: "
                       "такие гласные не прозвучат."),
        text + QStringLiteral("\n\n") + noteCodeRuleText() +
            QStringLiteral(" Исправьте код в окне «Настройки» и сохраните изменения."));
    box->setWindowTitle(QStringLiteral("Настройки"));
}

VowelTable SettingsWindowInstance::currentTable() {
    if (Form2 *form = instance())
        return form->currentTable();
    // The window was closed while it loaded: the table it would have shown.
    VowelTable table;
    loadVowelTable(m_context.store, table, [] {});
    return table;
}

void SettingsWindowInstance::showWindow() {
    Form2 *form = instance();
    if (!form)
        return;
    if (!form->isVisible())
        form->show();
    form->raise();
    form->activateWindow();
}

} // namespace ruvo::ui
