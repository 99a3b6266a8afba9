#pragma once

#include <juce_core/juce_core.h>

#include <limits>

namespace kavro
{
// The framework's random sequence, inlined: the same numbers from the same seed as juce::Random,
// so that every render made before stays the same, without a call for each draw (the noise draws
// one per channel every sample).
class SeededRandom
{
public:
    void setSeed (juce::int64 newSeed) noexcept { seed = newSeed; }

    int nextInt() noexcept
    {
        seed = (juce::int64) ((((juce::uint64) seed) * 0x5deece66dLL + 11) & 0xffffffffffffLL);
        return (int) (seed >> 16);
    }

    // [0, 1)
    float nextFloat() noexcept
    {
        const auto result = static_cast<float> (static_cast<juce::uint32> (nextInt()))
            / (static_cast<float> (std::numeric_limits<juce::uint32>::max()) + 1.0f);
        return result == 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : result;
    }

private:
    juce::int64 seed = 0;
};
} // namespace kavro
