#pragma once
// The vowel table and the MIDI device index in the settings store: the addresses, the forms
// of the values, and the load and save of the whole table.

#include "interfaces/settings_store.h"
#include "notation/vowel_table.h"

#include <QString>
#include <functional>
#include <optional>

namespace ruvo {

/// The application name of every value of the program.
inline const QString kStoreApplication = QStringLiteral("Zeda");

/// Section and key of one row value: "ZedaUd"/"Text2_<row>", "ZedaPr"/"Text3_<row>",
/// "ZedaColor"/"Picture1_<row>".
using StoreAddress = SettingsKey;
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

/// The 31 addresses of the table in the order of its load and save: the stressed codes of
/// rows 0 to 9, the unstressed codes, the colours, then the pause code.
QList<StoreAddress> vowelTableAddresses();

/// Overlays the stored values on `table` (which holds the defaults): non-empty codes as they
/// are, colours that parse, a pause code that is one of the three. Everything else keeps
/// the table's value. `yield` runs before each of the thirty row values. The 31 values come
/// from one reading of the store (made after the first yield), so a save of another process
/// is seen wholly or not at all.
void loadVowelTable(SettingsStore &store, VowelTable &table, const std::function<void()> &yield);

/// Saves all thirty row values and the pause code, taken in that order with `yield` run
/// before each row value, as one change of the store: the whole table reaches the disk, or
/// nothing does and the store keeps the table it had. Returns true when it reached the disk.
bool saveVowelTable(SettingsStore &store, const VowelTable &table,
                    const std::function<void()> &yield);

/// The stored MIDI device index as text, "0" when none is stored. The device selection
/// converts it itself.
QString readStoredDeviceIndex(SettingsStore &store);
/// Stores `index` as the MIDI device index the windows open; true when it reached the disk.
bool storeDeviceIndex(SettingsStore &store, int index);

} // namespace ruvo
