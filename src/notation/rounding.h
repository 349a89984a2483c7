#pragma once
// Rounding as the program does it everywhere: to the nearest integer, halves to the even
// neighbour (62.5 -> 62, 127.5 -> 128).

#include <cmath>
#include <cstdint>

namespace ruvo {

/// Rounds to the nearest integer, halves to the even neighbour; the result is a double.
inline double roundHalfEven(double x) {
    const double lower = std::floor(x);
    const double diff = x - lower;
    if (diff < 0.5)
        return lower;
    if (diff > 0.5)
        return lower + 1.0;
    return std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
}

/// Rounds to `decimals` decimal places, halves to even (the last digit's tie).
inline double roundHalfEven(double x, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return roundHalfEven(x * scale) / scale;
}

/// Rounds half to even and converts to a 64-bit integer (the value must fit).
inline std::int64_t roundToInt(double x) {
    return static_cast<std::int64_t>(roundHalfEven(x));
}

} // namespace ruvo
