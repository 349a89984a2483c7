/*
 * Keeps one folder per file kind, looked up in this run's memory first and then in the settings
 * store. Existence is checked on reading, not on remembering, so a folder that vanishes is used
 * again once it returns.
 */
#include "ui/dialog_folders.h"

#include "interfaces/settings_store.h"

#include <QDir>
#include <QFileInfo>

namespace ruvo::ui {

namespace {

/// dialogs.ini, [Folders]
const QString kApplication = QStringLiteral("dialogs");
const QString kSection = QStringLiteral("Folders");

// Saved settings are found by these names: renaming one loses the folder kept under it.
QString keyOf(DialogFileKind kind) {
    switch (kind) {
    case DialogFileKind::Poem:
        return QStringLiteral("Poems");
    case DialogFileKind::Midi:
        return QStringLiteral("Midi");
    case DialogFileKind::Score:
        return QStringLiteral("Scores");
    case DialogFileKind::Sound:
        return QStringLiteral("Sound");
    }
    return {};
}

// A relative path is refused because it would resolve against the working directory.
bool isFolder(const QString &path) {
    return !path.isEmpty() && QDir::isAbsolutePath(path) && QFileInfo(path).isDir();
}

} // namespace

QString DialogFolders::folderFor(DialogFileKind kind) const {
    QString folder = m_used.value(kind);
    if (folder.isEmpty() && m_store)
        folder = m_store->read(kApplication, kSection, keyOf(kind));
    return isFolder(folder) ? folder : QDir::homePath();
}

void DialogFolders::remember(DialogFileKind kind, const QString &file) {
    const QString folder = QFileInfo(file).absolutePath();
    // An unchanged folder never reaches the store, so a failed write is not retried until the
    // folder changes.
    if (m_used.value(kind) == folder)
        return;
    m_used.insert(kind, folder);
    if (m_store && m_store->read(kApplication, kSection, keyOf(kind)) != folder)
        m_store->write(kApplication, kSection, keyOf(kind), folder);
}

} // namespace ruvo::ui
