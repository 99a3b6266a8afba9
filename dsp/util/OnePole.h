#pragma once

#include <cmath>

// One-pole followers y += (x - y) c. Each coefficient is computed in the caller's precision (float
// or double) and handed back as a float.
namespace kavro
{
// The coefficient c for a time constant.
template <typename T>
inline float onePoleForTime (T seconds, T sampleRate)
{
    return (float) (T (1) - std::exp (T (-1) / (seconds * sampleRate)));
}

// The coefficient c for a corner frequency.
template <typename T>
inline float onePoleForFrequency (T hz, T sampleRate)
{
    return (float) (T (1) - std::exp (-T (6.283185307179586) * hz / sampleRate));
}

// The pole 1 - c for a time constant, for a follower written y = p y + (1 - p) x.
template <typename T>
inline float onePolePoleForTime (T seconds, T sampleRate)
{
    return (float) std::exp (T (-1) / (seconds * sampleRate));
}
} // namespace kavro
