/*
 * Shows each entry of a run as a panel colour and a circle on the graph. The colour step has to
 * run before the point step, because drawCircle is given no colour. The graph position is kept in
 * PlaybackState between entries, so prepareGraph comes before the first point.
 */
#include "playback/display_steps.h"

#include "notation/rounding.h"

namespace ruvo {

namespace {
constexpr int kPointRadius = 30;
constexpr int kPointSpacing = 200;
constexpr std::int16_t kPauseHeight = -100; // above the top edge: not seen
} // namespace

void prepareGraph(PictureSurface &graph, PlaybackState &state) {
    graph.clear();
    graph.setFillSolid();
    state.graphX = 0;
}

std::optional<ColourValue> vowelColourOf(QStringView entry, const VowelTable &table,
                                         const QString &pauseCode) {
    if (entry == pauseCode)
        return kButtonFaceColour;
    std::optional<ColourValue> colour;
    for (const VowelRow &row : table.rows())
        if (entry == row.stressedCode || entry == row.unstressedCode)
            colour = row.colour;
    return colour;
}

void vowelColourStep(QStringView entry, const VowelTable &table, const QString &pauseCode,
                     PictureSurface &graph, PictureSurface &panel) {
    if (const std::optional<ColourValue> colour = vowelColourOf(entry, table, pauseCode)) {
        panel.setBackColour(*colour);
        graph.setFillColour(*colour);
    }
}

void graphPointStep(const EntryFields &fields, PictureSurface &graph, PlaybackState &state) {
    if (fields.distance && fields.octave) {
        const int h = graph.heightTwips();
        const float baseLine = static_cast<float>(h) - static_cast<float>(h) / 3.0f;
        // With a height of 1215 the base line is 810; distance 3 in octave 4 then gives 810 - 2 *
        // 10 * 3 = 750. Octave 2 lies on the line for every letter.
        const double y =
            static_cast<double>(baseLine) - (*fields.octave - 2) * 10 * *fields.distance;
        state.graphY = static_cast<std::int16_t>(roundToInt(y));
    } else if (fields.isPause) {
        state.graphY = kPauseHeight;
    }
    // An entry that is neither a readable note nor a pause is drawn at the previous height.
    graph.drawCircle(state.graphX, state.graphY, kPointRadius);
    state.graphX += kPointSpacing;
    // With a width of 5415 the last x is 5400; the step to 5600 clears the graph and returns to 0.
    if (state.graphX > graph.widthTwips()) {
        state.graphX = 0;
        graph.clear();
    }
}

void resetDisplay(PictureSurface &graph, PictureSurface &panel) {
    panel.setBackColour(kButtonFaceColour);
    graph.clear();
}

} // namespace ruvo
