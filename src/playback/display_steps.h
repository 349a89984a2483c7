#pragma once
// The frequency graph and the colour panel: one point and one colour per entry of a melody run.

#include "interfaces/picture_surface.h"
#include "notation/vowel_table.h"
#include "playback/entry_fields.h"
#include "playback/playback_state.h"

#include <optional>

namespace ruvo {

/// Start of a run: clear the graph, solid fill, x back to 0.
void prepareGraph(PictureSurface &graph, PlaybackState &state);

/// The colour of the row whose stressed or unstressed code equals the entry (the last such
/// row wins), or button-face for the pause code; nullopt for any other entry.
std::optional<ColourValue> vowelColourOf(QStringView entry, const VowelTable &table,
                                         const QString &pauseCode);

/// The entry's vowelColourOf, on the panel and as the graph's fill; no change without one.
void vowelColourStep(QStringView entry, const VowelTable &table, const QString &pauseCode,
                     PictureSurface &graph, PictureSurface &panel);

/// One circle at the entry's height; the graph wraps to x = 0 past its width.
void graphPointStep(const EntryFields &fields, PictureSurface &graph, PlaybackState &state);

/// End of a run: the panel button-face, the graph cleared.
void resetDisplay(PictureSurface &graph, PictureSurface &panel);

} // namespace ruvo
