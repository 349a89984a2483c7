#pragma once
// The per-user store of text values, addressed by application name, section and key.

#include "interfaces/problem.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace ruvo {

/// Where one value lives under an application name.
struct SettingsKey {
    QString section;
    QString key;
};

/// One value and where it goes.
struct SettingsValue {
    QString section;
    QString key;
    QString text;
};

class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    /// The stored text, or the empty text when the key was never written.
    virtual QString read(const QString &application, const QString &section,
                         const QString &key) = 0;

    /// The texts of `keys`, in their order, from one reading of the store: a save that
    /// another process makes meanwhile is seen wholly or not at all.
    virtual QStringList readAll(const QString &application, const QList<SettingsKey> &keys) = 0;

    /// Stores `text`, replacing any earlier value. It has reached the disk when this returns
    /// true.
    virtual bool write(const QString &application, const QString &section, const QString &key,
                       const QString &text) = 0;

    /// Stores every value of `values` as one change: all of them have reached the disk when
    /// this returns true; on false none has, and the store is as it was.
    virtual bool writeAll(const QString &application, const QList<SettingsValue> &values) = 0;

    /// What went wrong with the store since the last call, each told once: a store file that
    /// could not be read or is no text, a save that did not reach the disk. Each names the
    /// file and the reason, for the user. The store goes on with what it could read.
    virtual QList<Problem> takeProblems() = 0;
};

} // namespace ruvo
