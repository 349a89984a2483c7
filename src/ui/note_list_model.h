#pragma once
// The note list as a list model: the entries are read from the compact list in place, so a
// list of a million entries is shown without copying it.

#include "conversion/note_list.h"

#include <QAbstractListModel>

namespace ruvo::ui {

class NoteListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    void setNoteList(NoteList list);
    void clear() { setNoteList({}); }
    const NoteList &noteList() const { return m_list; }

private:
    NoteList m_list;
};

} // namespace ruvo::ui
