#pragma once
// How a window gives its sequencer a device: list the MIDI outputs, select the stored device
// index, open that device with events on, set loudness and tempo. Shared by the windows and
// ruvo-cli; the list is whatever shows the devices (a hidden drop-down list, or just names).

#include "interfaces/settings_store.h"
#include "sequencer/out.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace ruvo {

/// A selection-only list of device names whose selected index is the device index.
class DeviceList {
public:
    virtual ~DeviceList() = default;
    virtual void clear() = 0;
    virtual void addName(const QString &name) = 0;
    virtual int count() const = 0;
    /// Selects entry `index`; -1 clears the selection. False (nothing changed) for any other
    /// index that is not an entry.
    virtual bool select(int index) = 0;
    /// The selected entry, -1 when none is.
    virtual int selectedIndex() const = 0;
};

/// A DeviceList of plain names.
class DeviceNameList final : public DeviceList {
public:
    void clear() override {
        m_names.clear();
        m_selected = -1;
    }
    void addName(const QString &name) override { m_names << name; }
    int count() const override { return static_cast<int>(m_names.size()); }
    bool select(int index) override;
    int selectedIndex() const override { return m_selected; }
    const QStringList &names() const { return m_names; }

private:
    QStringList m_names;
    int m_selected = -1;
};

/// The text as a 16-bit signed integer, converted as the stored index is: blanks around it
/// are ignored, a decimal fraction or exponent is rounded to the nearest integer (halves to
/// the even one). nullopt for text that is no number or lies outside -32768 to 32767.
std::optional<std::int16_t> toInteger16(const QString &text);

/// Lists the devices of `out` in `list`, selects the stored index (readStoredDeviceIndex),
/// opens the selected device with events on (XO_Init), then SetLoudness and SetTempo with
/// `tempo`. Stops at the first failing step: a stored text that is no number, or is neither
/// -1 nor the index of a listed device (always so without devices), leaves the device closed
/// and loudness and tempo as they were, and returns false. XO_Init's result is not read: a
/// device that refuses to open still gets loudness and tempo.
bool OpenMidiOutput(Out &out, DeviceList &list, SettingsStore &store, int tempo);

/// XO_Loud = 100.
void SetLoudness(Out &out);
/// XO_Temp = tempo: the main window's tempo scroll bar, or 100 in the settings window.
void SetTempo(Out &out, int tempo);

} // namespace ruvo
