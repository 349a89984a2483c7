#pragma once
// Fuzz body of the settings file load: the bytes are a Zeda.ini in a store folder of its own;
// the vowel table loaded from it must hold exactly the values the INI reader finds (the rest
// at their defaults), a save of that table must load back equal, and any value must come
// back from the writer's form unchanged.
//
// Input: the whole file, bytes as they are. The reader's checks run on every input; the load
// through the store and the save, which cost file system calls and a sync, on inputs whose
// size is a multiple of four, so that the reader gets most of the executions.

#include "fuzz_check.h"
#include "notation/vowel_table.h"
#include "notation/vowel_table_store.h"
#include "platform/settings/ini_settings_store.h"
#include "platform/settings/ini_text.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace ruvo::fuzz::settings_load {

// One folder for the process, under /dev/shm where it exists so that the many small writes
// stay in memory; every input gets a new subfolder, so that none sees what another left.
inline QString freshFolder() {
    static std::unique_ptr<QTemporaryDir> root = [] {
        const QString base = QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/ruvo-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/ruvo-fuzz-XXXXXX");
        return std::make_unique<QTemporaryDir>(base);
    }();
    static long long next = 0;
    return root->filePath(QString::number(next++));
}

inline QString storedValue(const QSettings::SettingsMap &values, const StoreAddress &address) {
    return values.value(address.section + u'/' + address.key).toString();
}

// The table that a load of `values` over the defaults must give.
inline VowelTable expectedTable(const QSettings::SettingsMap &values) {
    VowelTable table;
    for (int row = 0; row < VowelTable::kRowCount; ++row) {
        const QString stressed = storedValue(values, stressedCodeAddress(row));
        if (!stressed.isEmpty())
            table.setStressedCode(row, stressed);
        const QString unstressed = storedValue(values, unstressedCodeAddress(row));
        if (!unstressed.isEmpty())
            table.setUnstressedCode(row, unstressed);
        if (const auto colour = parseColourValue(storedValue(values, colourAddress(row))))
            table.setColour(row, *colour);
    }
    table.setPauseCode(storedValue(values, pauseCodeAddress()));
    return table;
}

inline void checkValueForms(const QSettings::SettingsMap &values) {
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QString value = it.value().toString();
        check(ini::parseValue(ini::formatValue(value)) == value,
              "a value reads back from its written form");
        const QString key = it.key();
        check(ini::parseValue(ini::formatValue(key)) == key, "a key's text reads back as a value");
    }
}

inline void checkColours(const VowelTable &table) {
    for (const VowelRow &row : table.rows())
        check(isColourValue(row.colour), "every colour is a colour value");
    check(kPauseCodes.contains(table.pauseCode()), "the pause code is one of the three");
}

inline int run(const std::uint8_t *data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QSettings::SettingsMap values = ini::parse(bytes);
    checkValueForms(values);

    if (size % 4 != 0)
        return 0;
    const QString folder = freshFolder();
    QDir().mkpath(folder);
    {
        QFile file(QDir(folder).filePath(QStringLiteral("Zeda.ini")));
        check(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size(),
              "the fuzz input is written");
    }
    IniSettingsStore store(folder);
    VowelTable loaded;
    int yields = 0;
    loadVowelTable(store, loaded, [&] { ++yields; });
    check(yields == 3 * VowelTable::kRowCount, "the load yields before each row value");
    checkColours(loaded);
    check(loaded == expectedTable(values), "the load takes exactly the values the reader finds");
    (void)readStoredDeviceIndex(store);

    IniSettingsStore copy(folder + QStringLiteral("-saved"));
    check(saveVowelTable(copy, loaded, {}), "a save into a new folder reaches the disk");
    VowelTable reloaded;
    reloaded.clearAll();
    loadVowelTable(copy, reloaded, {});
    VowelTable expected = loaded;
    for (int row = 0; row < VowelTable::kRowCount; ++row) {
        // an empty stored code keeps the table's own value, here the cleared one
        if (loaded.row(row).stressedCode.isEmpty())
            expected.setStressedCode(row, QString());
        if (loaded.row(row).unstressedCode.isEmpty())
            expected.setUnstressedCode(row, QString());
    }
    check(reloaded == expected, "a saved table loads back equal");

    QDir(folder).removeRecursively();
    QDir(folder + QStringLiteral("-saved")).removeRecursively();
    return 0;
}

} // namespace ruvo::fuzz::settings_load
