/*
 * Moves the vowel table and the device index between memory and the settings store.
 * vowelTableAddresses fixes one order for the table's 31 values, and loading and saving both walk
 * it by position, so the three must change together. The optional yield runs before each of the 30
 * row values but not before the pause code. The table is read in bulk and written as one change,
 * while the device index is read and written alone.
 */
#include "notation/vowel_table_store.h"

namespace ruvo {

namespace {

/// The table's row values: the stressed codes, the unstressed codes and the colours.
constexpr int kRowValueCount = 3 * VowelTable::kRowCount;

// Row 3 of the stressed codes, for example, lies under section "ZedaUd", key "Text2_3". These
// names are the stored format: after a change of them, values saved earlier are no longer found.
StoreAddress rowAddress(const char *section, const char *keyPrefix, int row) {
    return {QString::fromLatin1(section), QString::fromLatin1(keyPrefix) + QString::number(row)};
}

QString readValue(SettingsStore &store, const StoreAddress &address) {
    return store.read(kStoreApplication, address.section, address.key);
}

void yieldIfAny(const std::function<void()> &yield) {
    if (yield)
        yield();
}

} // namespace

StoreAddress stressedCodeAddress(int row) {
    return rowAddress("ZedaUd", "Text2_", row);
}
StoreAddress unstressedCodeAddress(int row) {
    return rowAddress("ZedaPr", "Text3_", row);
}
StoreAddress colourAddress(int row) {
    return rowAddress("ZedaColor", "Picture1_", row);
}
StoreAddress pauseCodeAddress() {
    return {QStringLiteral("Pausa"), QStringLiteral("Combo5")};
}
StoreAddress deviceIndexAddress() {
    return {QStringLiteral("Ruvo"), QStringLiteral("Ruvo")};
}

// Takes an optional sign and then decimal digits only, so an empty text, a lone sign or a space
// gives nullopt. The range test comes last: "+255" gives 255, but "16777216" is one past the
// largest RGB value and is refused.
std::optional<ColourValue> parseColourValue(const QString &text) {
    qsizetype pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == u'-' || text[pos] == u'+')) {
        negative = text[pos] == u'-';
        ++pos;
    }
    if (pos == text.size())
        return std::nullopt;
    long long magnitude = 0;
    for (; pos < text.size(); ++pos) {
        const char16_t c = text[pos].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        magnitude = magnitude * 10 + (c - u'0');
        // far beyond every colour value, and far from overflowing
        if (magnitude > 0xFFFFFFFFLL)
            return std::nullopt;
    }
    const long long value = negative ? -magnitude : magnitude;
    if (!isColourValue(value))
        return std::nullopt;
    return static_cast<ColourValue>(value);
}

// Positions 0 to 9 are the stressed codes, 10 to 19 the unstressed ones, 20 to 29 the colours, and
// 30 is the pause code.
QList<StoreAddress> vowelTableAddresses() {
    QList<StoreAddress> addresses;
    addresses.reserve(kRowValueCount + 1);
    for (int row = 0; row < VowelTable::kRowCount; ++row)
        addresses.append(stressedCodeAddress(row));
    for (int row = 0; row < VowelTable::kRowCount; ++row)
        addresses.append(unstressedCodeAddress(row));
    for (int row = 0; row < VowelTable::kRowCount; ++row)
        addresses.append(colourAddress(row));
    addresses.append(pauseCodeAddress());
    return addresses;
}

// An empty or unusable stored value leaves what `table` already holds, so the caller decides the
// fallback by what it passes in, such as a table of defaults.
void loadVowelTable(SettingsStore &store, VowelTable &table, const std::function<void()> &yield) {
    const QList<StoreAddress> addresses = vowelTableAddresses();
    QStringList values;
    // The values are read at once, where the first of them would be read, and taken one by
    // one with a yield before each row value.
    const auto next = [&](qsizetype index) {
        if (index < kRowValueCount)
            yieldIfAny(yield);
        // The first yield has already run here, so a save made during it is still seen; once the
        // list is filled, later saves are not.
        if (values.isEmpty())
            values = store.readAll(kStoreApplication, addresses);
        // A list shorter than expected reads as empty texts, which keep the table's values.
        return index < values.size() ? values.at(index) : QString();
    };
    qsizetype index = 0;
    for (int row = 0; row < VowelTable::kRowCount; ++row) {
        const QString code = next(index++);
        if (!code.isEmpty())
            table.setStressedCode(row, code);
    }
    for (int row = 0; row < VowelTable::kRowCount; ++row) {
        const QString code = next(index++);
        if (!code.isEmpty())
            table.setUnstressedCode(row, code);
    }
    for (int row = 0; row < VowelTable::kRowCount; ++row) {
        if (const auto colour = parseColourValue(next(index++)))
            table.setColour(row, *colour);
    }
    // setPauseCode keeps the current code for any text but the three
    table.setPauseCode(next(index));
}

// Events may run between two values, so the table should not change until this returns. False
// comes straight from the store's writeAll.
bool saveVowelTable(SettingsStore &store, const VowelTable &table,
                    const std::function<void()> &yield) {
    const QList<StoreAddress> addresses = vowelTableAddresses();
    QList<SettingsValue> values;
    values.reserve(addresses.size());
    const auto take = [&](const QString &text) {
        // The count of values taken so far is the position of the next address. The calls below
        // must therefore follow the order of vowelTableAddresses, or texts would land under the
        // wrong keys.
        const StoreAddress &address = addresses.at(values.size());
        if (values.size() < kRowValueCount)
            yieldIfAny(yield);
        values.append({address.section, address.key, text});
    };
    for (int row = 0; row < VowelTable::kRowCount; ++row)
        take(table.row(row).stressedCode);
    for (int row = 0; row < VowelTable::kRowCount; ++row)
        take(table.row(row).unstressedCode);
    for (int row = 0; row < VowelTable::kRowCount; ++row)
        take(QString::number(table.row(row).colour));
    take(table.pauseCode());
    // one change of the store: readers never see half of the new table
    return store.writeAll(kStoreApplication, values);
}

// A value never written reads as "0". Any other text is returned as stored, without a check that
// it is a number.
QString readStoredDeviceIndex(SettingsStore &store) {
    const QString text = readValue(store, deviceIndexAddress());
    return text.isEmpty() ? QStringLiteral("0") : text;
}

bool storeDeviceIndex(SettingsStore &store, int index) {
    const StoreAddress address = deviceIndexAddress();
    return store.write(kStoreApplication, address.section, address.key, QString::number(index));
}

} // namespace ruvo
