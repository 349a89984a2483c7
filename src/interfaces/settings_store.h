#pragma once
// The per-user store of text values, addressed by application name, section and key.

#include <QString>

namespace ruvo {

class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    /// The stored text, or the empty text when the key was never written.
    virtual QString read(const QString &application, const QString &section,
                         const QString &key) = 0;

    /// Stores `text`, replacing any earlier value. It has reached the disk when this returns
    /// true.
    virtual bool write(const QString &application, const QString &section, const QString &key,
                       const QString &text) = 0;
};

} // namespace ruvo
