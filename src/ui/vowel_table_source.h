#pragma once
// Where the windows read the vowel table and the pause code at each use. The settings window
// is the source once it exists; until then a table made from the defaults and the store.

#include "interfaces/vowel_table_source.h"
#include "notation/vowel_table.h"

#include <functional>
#include <optional>

namespace ruvo {
class SettingsStore;
}

namespace ruvo::ui {

/// A table made on first use from the defaults with the stored values laid over them, then
/// kept as it is.
class StoredVowelTableSource final : public VowelTableSource {
public:
    /// `store` may be null: then the defaults alone. `yield` runs while the store is read.
    StoredVowelTableSource(SettingsStore *store, std::function<void()> yield);

    VowelTable currentTable() override;

private:
    SettingsStore *m_store;
    std::function<void()> m_yield;
    std::optional<VowelTable> m_table;
};

} // namespace ruvo::ui
