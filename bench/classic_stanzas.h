#pragma once
// The stanzas of tests/data/verse/classics.txt, unmarked, as a reader types them: the verse
// the verse benchmarks read over and over.

#include <QFile>
#include <QString>
#include <QStringList>

namespace ruvo::bench {

/// Each stanza with its lines ending in CR LF; empty when the file cannot be read.
inline QStringList classicStanzas() {
    QFile file(QStringLiteral(RUVO_TEST_DATA_DIR "/verse/classics.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList stanzas;
    QString current;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.startsWith(u'#') || line.startsWith(u'@'))
            continue;
        if (line.trimmed().isEmpty()) {
            if (!current.isEmpty())
                stanzas.append(current);
            current.clear();
        } else {
            current += line + QStringLiteral("\r\n");
        }
    }
    if (!current.isEmpty())
        stanzas.append(current);
    return stanzas;
}

} // namespace ruvo::bench
