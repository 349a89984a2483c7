#pragma once
// The settings store as a folder of INI files, one per application name ("Zeda.ini"), one
// INI section per store section, read and written through QSettings.

#include "interfaces/settings_store.h"

#include <QString>

namespace ruvo {

class IniSettingsStore final : public SettingsStore {
public:
    /// A store in `folder`; the folder is made on the first write.
    explicit IniSettingsStore(QString folder);

    /// The per-user configuration folder of the program "ruvo" (~/.config/ruvo).
    static QString defaultFolder();

    QString read(const QString &application, const QString &section, const QString &key) override;

    /// Rewrites the application's file with the new value (a new file renamed over the old
    /// one) and returns whether that reached the disk. On failure the file and every value
    /// read from it stay as they were.
    bool write(const QString &application, const QString &section, const QString &key,
               const QString &text) override;

    const QString &folder() const { return m_folder; }
    /// The file of `application`, or the empty text for a name that is no plain file name.
    QString filePath(const QString &application) const;

private:
    QString m_folder;
};

} // namespace ruvo
