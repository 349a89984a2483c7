#pragma once
// The engraving tests' scores: a poem of tests/data converted, recorded and read as a score,
// as ruvo-cli export reads it, and scores written by hand for the marks a poem rarely shows.

#include "export/score_model.h"

#include <QString>

namespace ruvo::testing {

/// The score of the poem tests/data/`name` (or the file `name`, when absolute) at the window's
/// default settings.
Score scoreOfPoem(const QString &name);

/// A note of a hand-made score: `quarters` long, at MIDI note `midi` (-1: a rest), singing
/// `text`.
ScoreNote scoreNote(int entry, int quarters, int midi, const QString &text = {},
                    Syllabic syllabic = Syllabic::Single, bool accent = false);

/// Every syllable the score sings, in order.
QStringList sungSyllables(const Score &score);

} // namespace ruvo::testing
