#pragma once
// The vowel table and the MIDI device index in the settings store: the addresses, the forms
// of the values, and the load and save of the whole table.

#include "notation/vowel_table.h"
#include "interfaces/settings_store.h"

#include <QString>
#include <functional>
#include <optional>

namespace ruvo {

/// The application name of every value of the program.
inline const QString kStoreApplication = QStringLiteral("Zeda");

/// Section and key of one row value: "ZedaUd"/"Text2_<row>", "ZedaPr"/"Text3_<row>",
/// "ZedaColor"/"Picture1_<row>".
struct StoreAddress {
    QString section;
    QString key;
};
StoreAddress stressedCodeAddress(int row);
StoreAddress unstressedCodeAddress(int row);
StoreAddress colourAddress(int row);
/// "Pausa"/"Combo5".
StoreAddress pauseCodeAddress();
/// "Ruvo"/"Ruvo".
StoreAddress deviceIndexAddress();

/// The colour value that `text` stands for: a whole decimal number (optional sign, digits
/// only) that is an RGB value 0 to 16777215 or the button-face value -2147483633.
std::optional<ColourValue> parseColourValue(const QString &text);

/// Overlays the stored values on `table` (which holds the defaults): non-empty codes as they
/// are, colours that parse, a pause code that is one of the three. Everything else keeps
/// the table's value. `yield` runs before each of the thirty row values.
void loadVowelTable(SettingsStore &store, VowelTable &table, const std::function<void()> &yield);

/// Writes all thirty row values and the pause code, in that order, going on after a value
/// that could not be written. `yield` runs before each row value. Returns true when every
/// value reached the disk.
bool saveVowelTable(SettingsStore &store, const VowelTable &table,
                    const std::function<void()> &yield);

/// The stored MIDI device index as text, "0" when none is stored. The device selection
/// converts it itself.
QString readStoredDeviceIndex(SettingsStore &store);

} // namespace ruvo
