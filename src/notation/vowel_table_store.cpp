#include "notation/vowel_table_store.h"

namespace ruvo {

namespace {

StoreAddress rowAddress(const char *section, const char *keyPrefix, int row) {
    return {QString::fromLatin1(section), QString::fromLatin1(keyPrefix) + QString::number(row)};
}

QString readValue(SettingsStore &store, const StoreAddress &address) {
    return store.read(kStoreApplication, address.section, address.key);
}

bool writeValue(SettingsStore &store, const StoreAddress &address, const QString &text) {
    return store.write(kStoreApplication, address.section, address.key, text);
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

void loadVowelTable(SettingsStore &store, VowelTable &table, const std::function<void()> &yield) {
    for (int row = 0; row < VowelTable::kRowCount; ++row) {
        yieldIfAny(yield);
        const QString code = readValue(store, stressedCodeAddress(row));
        if (!code.isEmpty())
            table.setStressedCode(row, code);
    }
    for (int row = 0; row < VowelTable::kRowCount; ++row) {
        yieldIfAny(yield);
        const QString code = readValue(store, unstressedCodeAddress(row));
        if (!code.isEmpty())
            table.setUnstressedCode(row, code);
    }
    for (int row = 0; row < VowelTable::kRowCount; ++row) {
        yieldIfAny(yield);
        if (const auto colour = parseColourValue(readValue(store, colourAddress(row))))
            table.setColour(row, *colour);
    }
    // setPauseCode keeps the current code for any text but the three
    table.setPauseCode(readValue(store, pauseCodeAddress()));
}

bool saveVowelTable(SettingsStore &store, const VowelTable &table,
                    const std::function<void()> &yield) {
    bool allWritten = true;
    const auto save = [&](const StoreAddress &address, const QString &text) {
        allWritten = writeValue(store, address, text) && allWritten;
    };
    for (int row = 0; row < VowelTable::kRowCount; ++row) {
        yieldIfAny(yield);
        save(stressedCodeAddress(row), table.row(row).stressedCode);
    }
    for (int row = 0; row < VowelTable::kRowCount; ++row) {
        yieldIfAny(yield);
        save(unstressedCodeAddress(row), table.row(row).unstressedCode);
    }
    for (int row = 0; row < VowelTable::kRowCount; ++row) {
        yieldIfAny(yield);
        save(colourAddress(row), QString::number(table.row(row).colour));
    }
    save(pauseCodeAddress(), table.pauseCode());
    return allWritten;
}

QString readStoredDeviceIndex(SettingsStore &store) {
    const QString text = readValue(store, deviceIndexAddress());
    return text.isEmpty() ? QStringLiteral("0") : text;
}

} // namespace ruvo
