#pragma once
// The note list: the ordered entries of a converted poem, kept compactly as one text and the
// end offset of every entry, so that a long poem costs a few bytes per entry.

#include <QString>
#include <QStringList>
#include <QStringView>
#include <iterator>
#include <vector>

namespace ruvo {

class NoteList {
public:
    NoteList() = default;
    /// A list from its text and the end offset of every entry (ascending, the last one at most
    /// the text's size).
    NoteList(QString text, std::vector<qsizetype> ends)
        : m_text(std::move(text)), m_ends(std::move(ends)) {}
    NoteList(std::initializer_list<QStringView> entries) {
        for (QStringView e : entries)
            append(e);
    }

    qsizetype size() const { return static_cast<qsizetype>(m_ends.size()); }
    bool isEmpty() const { return m_ends.empty(); }

    /// Entry `index` (0 to size() - 1), valid until the list changes.
    QStringView view(qsizetype index) const {
        const qsizetype begin = index == 0 ? 0 : m_ends[index - 1];
        return QStringView(m_text).mid(begin, m_ends[index] - begin);
    }
    QString at(qsizetype index) const { return view(index).toString(); }
    /// Every entry, one after the other without separators: what the writers copy in blocks.
    QStringView text() const { return m_text; }
    /// The end offset of every entry in text().
    const std::vector<qsizetype> &ends() const { return m_ends; }

    void append(QStringView entry) {
        m_text.append(entry);
        m_ends.push_back(m_text.size());
    }
    /// Appends `head` followed by `tail` as one entry.
    void append(QStringView head, QStringView tail) {
        m_text.append(head);
        append(tail);
    }
    void reserve(qsizetype entries, qsizetype characters) {
        m_ends.reserve(static_cast<size_t>(entries));
        m_text.reserve(characters);
    }
    void clear() {
        m_text.clear();
        m_ends.clear();
    }

    QStringList toStringList() const {
        QStringList list;
        list.reserve(size());
        for (qsizetype i = 0; i < size(); ++i)
            list.append(at(i));
        return list;
    }
    operator QStringList() const { return toStringList(); }

    friend bool operator==(const NoteList &a, const NoteList &b) {
        return a.m_ends == b.m_ends && a.m_text == b.m_text;
    }

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = QString;
        using difference_type = qsizetype;
        using pointer = void;
        using reference = QString;

        const_iterator(const NoteList *list, qsizetype index) : m_list(list), m_index(index) {}
        QString operator*() const { return m_list->at(m_index); }
        const_iterator &operator++() {
            ++m_index;
            return *this;
        }
        const_iterator operator++(int) {
            auto old = *this;
            ++m_index;
            return old;
        }
        friend bool operator==(const const_iterator &, const const_iterator &) = default;

    private:
        const NoteList *m_list;
        qsizetype m_index;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    QString m_text;
    std::vector<qsizetype> m_ends;
};

} // namespace ruvo
