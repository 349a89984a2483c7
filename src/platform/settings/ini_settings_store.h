#pragma once
// The settings store as a folder of INI files, one per application name ("Zeda.ini"), one
// INI section per store section, in UTF-8 (ini_text.h).
//
// Every read reads the file afresh (a single readAll() reads it once for all its values), so
// a value another process saved is seen at the next read. Every save takes the file's lock,
// reads the file under it, applies its values to what is there and writes the whole file
// anew through the program's one safe save (files/file_update.h): a change that another
// process saved before is never lost, and readers see the old file or the new one, never a
// part. Only a regular file is read or replaced.
//
// Problems are told through takeProblems(), or at once to a handler: a file that cannot be
// read or is no regular file (the defaults are used), a file that is no UTF-8 text (what
// could be read is used, and the first save keeps the original beside it as
// "Zeda.ini.unreadable", or "Zeda.ini.unreadable.1" and so on when that name is taken), a
// save that failed, with the system's reason.

#include "interfaces/settings_store.h"

#include <QSet>
#include <QSettings>
#include <QString>
#include <functional>
#include <optional>

namespace ruvo {

class IniSettingsStore final : public SettingsStore {
public:
    /// A store in `folder`; the folder is made on the first write.
    explicit IniSettingsStore(QString folder);

    /// The per-user configuration folder of the program "ruvo" (~/.config/ruvo). With HOME
    /// unset the home folder is the one the password database gives the user, as the system's
    /// own programs take it; empty when there is none either.
    static QString defaultFolder();
    /// Why defaultFolder() is empty, for the user.
    static QString noDefaultFolderReason();

    QString read(const QString &application, const QString &section, const QString &key) override;
    QStringList readAll(const QString &application, const QList<SettingsKey> &keys) override;

    /// Rewrites the application's file with the new value and returns whether that reached
    /// the disk. On failure the file stays as it was.
    bool write(const QString &application, const QString &section, const QString &key,
               const QString &text) override;
    bool writeAll(const QString &application, const QList<SettingsValue> &values) override;

    QList<Problem> takeProblems() override;
    /// From now on, problems go to `handler` as they arise instead of waiting for
    /// takeProblems(); each is still told once.
    void setProblemHandler(std::function<void(const Problem &problem)> handler);

    const QString &folder() const { return m_folder; }
    /// The file of `application`, or the empty text for a name that is no plain file name.
    QString filePath(const QString &application) const;

    /// The suffix of the copy kept of a file that was no UTF-8 text.
    static constexpr const char *kUnreadableSuffix = ".unreadable";

private:
    std::optional<QSettings::SettingsMap> load(const QString &path);
    /// Tells `problem` now (a failed save: each one counts).
    void report(const Problem &problem);
    /// Tells `problem` unless it was told before (a file's state, met at every read).
    void tellOnce(const Problem &problem);

    QString m_folder;
    QList<Problem> m_problems;
    QSet<QString> m_told; ///< the problems told once, by their words
    std::function<void(const Problem &)> m_handler;
};

} // namespace ruvo
