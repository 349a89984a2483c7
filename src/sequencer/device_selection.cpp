#include "sequencer/device_selection.h"

#include "notation/vowel_table_store.h"

#include <QRegularExpression>
#include <cmath>

namespace ruvo {

namespace {

constexpr int kLoudness = 100;
// The events of a window's sequencer are on: the 16-bit "true".
constexpr int kEventsOn = -1;

} // namespace

bool DeviceNameList::select(int index) {
    if (index < -1 || index >= count())
        return false;
    m_selected = index;
    return true;
}

std::optional<std::int16_t> toInteger16(const QString &text) {
    static const QRegularExpression number(
        QStringLiteral(R"(^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$)"));
    if (!number.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    // nearbyint rounds halves to the even neighbour in the default rounding mode
    const double rounded = std::nearbyint(value);
    // Tested after rounding: 32767.4 becomes 32767 and passes, while 32767.5 becomes 32768 and is
    // refused.
    if (rounded < -32768.0 || rounded > 32767.0)
        return std::nullopt;
    return static_cast<std::int16_t>(rounded);
}

void SetLoudness(Out &out) {
    out.XO_Loud(kLoudness);
}

void SetTempo(Out &out, int tempo) {
    out.XO_Temp(tempo);
}

bool OpenMidiOutput(Out &out, DeviceList &list, SettingsStore &store, int tempo) {
    list.clear();
    const int highest = out.XO_Dev_Count();
    for (int i = 0; i <= highest; ++i)
        list.addName(out.XO_Dev(i));

    const std::optional<std::int16_t> stored = toInteger16(readStoredDeviceIndex(store));
    if (!stored || !list.select(*stored))
        return false;

    // The index is read back from the list, as 16 bits sign-extended.
    out.XO_Init(static_cast<std::int16_t>(list.selectedIndex()), kEventsOn);
    SetLoudness(out);
    SetTempo(out, tempo);
    return true;
}

} // namespace ruvo
