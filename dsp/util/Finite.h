#pragma once

#include <cmath>

namespace kavro
{
// True when every value is finite. Stateful detectors check their states once per block: a state
// that turned NaN never recovers by itself (every comparison with NaN is false, so attack/release
// choices and thresholds silently take one side for ever), and one that went infinite turns NaN at
// its next step. Such a detector starts again instead.
template <typename... Values>
bool allFinite (Values... values)
{
    return (std::isfinite (values) && ...);
}
} // namespace kavro
