/*
 * Loads the vowel table on the first request and answers later ones from that copy.
 */
#include "ui/vowel_table_source.h"

#include "notation/vowel_table_store.h"

namespace ruvo::ui {

StoredVowelTableSource::StoredVowelTableSource(SettingsStore *store, std::function<void()> yield)
    : m_store(store), m_yield(std::move(yield)) {}

VowelTable StoredVowelTableSource::currentTable() {
    if (!m_table) {
        VowelTable table;
        if (m_store)
            loadVowelTable(
                *m_store, table, m_yield ? m_yield : [] {});
        // Set only after the load, so a request made inside the yield loads its own table.
        m_table = table;
    }
    return *m_table;
}

} // namespace ruvo::ui
