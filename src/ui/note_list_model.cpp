#include "ui/note_list_model.h"

#include <limits>

namespace ruvo::ui {

int NoteListModel::rowCount(const QModelIndex &parent) const {
    if (parent.isValid())
        return 0;
    // A view counts rows in int; longer lists show their first 2^31 - 1 entries.
    return static_cast<int>(std::min<qsizetype>(m_list.size(), std::numeric_limits<int>::max()));
}

QVariant NoteListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() ||
        (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    return m_list.at(index.row());
}

void NoteListModel::setNoteList(NoteList list) {
    beginResetModel();
    m_list = std::move(list);
    endResetModel();
}

} // namespace ruvo::ui
