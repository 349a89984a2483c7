#pragma once
// The folder each file dialog of the windows opens in: where a file of its kind was last opened
// or saved. Kept across runs in dialogs.ini of the settings folder (Zeda.ini holds the vowel
// table alone), saved as every settings file is; before anything is kept, the home folder,
// never the working directory.

#include <QHash>
#include <QString>

namespace ruvo {
class SettingsStore;
}

namespace ruvo::ui {

/// The kinds of file the dialogs ask for; each has a folder of its own.
enum class DialogFileKind { Poem, Midi, Score, Sound };

class DialogFolders {
public:
    /// Keeps the folders in `store` (null: in this run only).
    explicit DialogFolders(SettingsStore *store) : m_store(store) {}

    /// The folder the dialog for `kind` opens in: the last one used for it that still exists,
    /// else the home folder.
    QString folderFor(DialogFileKind kind) const;
    /// `file` was opened or saved as a file of `kind`: its folder is the one to open in next.
    void remember(DialogFileKind kind, const QString &file);

private:
    SettingsStore *m_store;
    /// What this run used, ahead of the store, whose save may have failed.
    QHash<DialogFileKind, QString> m_used;
};

} // namespace ruvo::ui
