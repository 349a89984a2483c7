#include "platform/settings/ini_settings_store.h"

#include "platform/settings/ini_text.h"

#include <QDir>
#include <QFileDevice>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace ruvo {

namespace {

bool readIni(QIODevice &device, QSettings::SettingsMap &map) {
    map = ini::parse(device.readAll());
    // A damaged file still gives every value that could be read; reporting a format error
    // would make QSettings drop them all.
    return true;
}

bool writeIni(QIODevice &device, const QSettings::SettingsMap &map) {
    const QByteArray text = ini::format(map);
    if (device.write(text) != text.size())
        return false;
    // Qt 6.4's QSaveFile renames a file whose buffered or partial write failed (a full disk)
    // over the old one, so the writing must be seen to succeed before it commits.
    auto *file = qobject_cast<QFileDevice *>(&device);
    if (!file)
        return true;
    return file->flush() && file->error() == QFileDevice::NoError;
}

// Our own reader and writer behind QSettings: its plain INI format reads a bare value with a
// comma as a list and escapes text in ways a person would not type. QSettings still does the
// locking, the merge with changes made by other processes, and the atomic rewrite.
QSettings::Format storeFormat() {
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("ini"), readIni, writeIni, Qt::CaseSensitive);
    return format;
}

bool isPlainName(const QString &name) {
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') &&
           !name.contains(u'\\') && !name.contains(QChar(0));
}

QString settingsKey(const QString &section, const QString &key) {
    return section + u'/' + key;
}

} // namespace

IniSettingsStore::IniSettingsStore(QString folder) : m_folder(std::move(folder)) {}

QString IniSettingsStore::defaultFolder() {
    // AppConfigLocation of the program "ruvo", whatever name the running process has
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/ruvo");
}

QString IniSettingsStore::filePath(const QString &application) const {
    if (!isPlainName(application))
        return {};
    return QDir(m_folder).filePath(application + QStringLiteral(".ini"));
}

QString IniSettingsStore::read(const QString &application, const QString &section,
                               const QString &key) {
    const QString path = filePath(application);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return {};
    QSettings settings(path, storeFormat());
    return settings.value(settingsKey(section, key)).toString();
}

bool IniSettingsStore::write(const QString &application, const QString &section, const QString &key,
                             const QString &text) {
    const QString path = filePath(application);
    if (path.isEmpty() || section.isEmpty() || key.isEmpty())
        return false;
    if (!QDir().mkpath(m_folder))
        return false;

    QSettings settings(path, storeFormat());
    // A file that exists but could not be read must not be replaced by one that holds only
    // the new value.
    if (settings.status() != QSettings::NoError)
        return false;
    const QString fullKey = settingsKey(section, key);
    const QVariant before = settings.value(fullKey);
    settings.setValue(fullKey, text);
    settings.sync();
    if (settings.status() == QSettings::NoError)
        return true;

    // QSettings keeps a failed change in its cache of the file, where later reads would see
    // it and a later write would carry it to the disk. Put back what the disk holds.
    if (before.isValid())
        settings.setValue(fullKey, before);
    else
        settings.remove(fullKey);
    return false;
}

} // namespace ruvo
