#pragma once
// The colour values the windows paint with, as the vowel table stores them.

#include <cstdint>

namespace ruvo {

/// A colour value: red + 256 * green + 65536 * blue, or kButtonFaceColour.
using ColourValue = std::int32_t;

/// The system's button-face colour (hex 8000000F), not a fixed RGB value.
inline constexpr ColourValue kButtonFaceColour = -2147483633;

} // namespace ruvo
