// How many stanzas of the classics (tests/data/verse/classics.txt, unmarked, read with
// espeak-ng's stress) get the metre, the feet and the rhyme scheme the literary references
// give. The figures are printed; the test holds them to the floor they reach.

#include "platform/espeak/espeak_stress_source.h"
#include "verse/scansion.h"

#include "support/printers.h"

#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>

#include <cstdio>

namespace ruvo::verse {
namespace {

// Scans a file of reference stanzas and measures in how many of them VerseReader finds the
// expected metre, feet and rhyme scheme. referenceStanzas() turns each "@" header and the text
// lines under it into one record; the test reads each text, counts the three kinds of agreement
// and prints the stanzas that differ. A wrong reading is no failure in itself, as only the final
// shares are held to a floor, but a text that does not read as exactly one stanza ends the test.
struct ReferenceStanza {
    QString metre;
    // Empty when the header's second field is not a number; it then equals the reader's own empty
    // feet.
    std::optional<int> feet;
    QString rhyme;
    QString title;
    QString text;
};

QList<ReferenceStanza> referenceStanzas() {
    QFile file(QStringLiteral(RUVO_TEST_DATA_DIR "/verse/classics.txt"));
    // An unreadable file gives an empty list, which the test's minimum of 40 stanzas turns into a
    // failure.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<ReferenceStanza> stanzas;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'@')) {
            // A header "@x 4 abab Two words" gives metre "x", feet 4, rhyme "abab" and title "Two
            // words". value() returns an empty string for a missing field, so a short header does
            // not go out of range.
            const QStringList fields = line.mid(1).trimmed().split(u' ');
            ReferenceStanza stanza;
            stanza.metre = fields.value(0);
            bool number = false;
            const int feet = fields.value(1).toInt(&number);
            if (number)
                stanza.feet = feet;
            stanza.rhyme = fields.value(2);
            stanza.title = fields.mid(3).join(u' ');
            stanzas.append(stanza);
        } else if (!line.trimmed().isEmpty() && !stanzas.isEmpty()) {
            // Blank lines are dropped, so they cannot split a reference into two stanzas; text
            // before the first header is ignored.
            stanzas.back().text += line + u'\n';
        }
    }
    return stanzas;
}

TEST(ClassicsAccuracy, MetreFeetAndRhymeOfEachStanza) {
    const QList<ReferenceStanza> stanzas = referenceStanzas();
    // Also keeps share() below from dividing by zero.
    ASSERT_GE(stanzas.size(), 40);
    EspeakStressSource source;
    ASSERT_TRUE(source.isAvailable()) << source.errorText().toStdString();
    VerseReader reader(source);
    int metreRight = 0;
    int feetRight = 0;
    int rhymeRight = 0;
    for (const ReferenceStanza &reference : stanzas) {
        const QList<Stanza> read = reader.read(reference.text);
        ASSERT_EQ(read.size(), 1) << reference.title.toStdString();
        const Stanza &stanza = read.front();
        const bool metre = metreId(stanza.metre) == reference.metre;
        // Feet count only under the right metre, so feetRight cannot exceed metreRight.
        const bool feet = metre && stanza.feet == reference.feet;
        const bool rhyme = stanza.rhyme == reference.rhyme;
        metreRight += metre ? 1 : 0;
        feetRight += feet ? 1 : 0;
        rhymeRight += rhyme ? 1 : 0;
        if (metre && feet && rhyme)
            continue;
        QStringList patterns;
        for (const VerseLine &line : stanza.lines)
            patterns.append(line.pattern);
        // The byte arrays behind the constData() pointers are temporaries that live until the end
        // of this whole statement; split up, the pointers would dangle.
        std::printf("  %s: %s %s %s, expected %s %s %s (%s)\n",
                    reference.title.toUtf8().constData(),
                    metreId(stanza.metre).toUtf8().constData(),
                    stanza.feet ? QByteArray::number(*stanza.feet).constData() : "-",
                    stanza.rhyme.toUtf8().constData(), reference.metre.toUtf8().constData(),
                    reference.feet ? QByteArray::number(*reference.feet).constData() : "-",
                    reference.rhyme.toUtf8().constData(), patterns.join(u' ').toUtf8().constData());
    }
    const auto share = [&](int right) { return 100.0 * right / double(stanzas.size()); };
    std::printf("verse accuracy over %lld stanzas: metre %d (%.1f %%), feet %d (%.1f %%), "
                "rhyme %d (%.1f %%)\n",
                static_cast<long long>(stanzas.size()), metreRight, share(metreRight), feetRight,
                share(feetRight), rhymeRight, share(rhymeRight));
    // With 40 stanzas one miss gives 97.5 and passes, two give 95.0 and fail.
    EXPECT_GE(share(metreRight), 97.0);
    EXPECT_GE(share(feetRight), 97.0);
    EXPECT_GE(share(rhymeRight), 97.0);
}

} // namespace
} // namespace ruvo::verse
