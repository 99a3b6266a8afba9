#pragma once

#include "dsp/NoiseBandFilter.h"
#include "dsp/NoiseGenerator.h"

#include <array>

namespace kavro
{
// What both noise layers are made of: a generator per channel, each from a fixed seed of the
// layer's own (so renders repeat and the layers never correlate), and the band filter they pass.
class BandedNoise
{
public:
    void setBand (BandEdges edges) { band.setEdges (edges); }
    void forgetBand() { band.forgetEdges(); }

protected:
    explicit BandedNoise (std::array<juce::int64, 2> channelSeeds) : seeds (channelSeeds) {}

    // Restarts the generators from their seeds and prepares the band filter.
    void prepareNoise (double sampleRate)
    {
        for (size_t ch = 0; ch < seeds.size(); ++ch)
            generators[ch].prepare (sampleRate, seeds[ch]);
        band.prepare (sampleRate);
    }

    NoiseGenerator generators[2];
    NoiseBandFilter band;

private:
    std::array<juce::int64, 2> seeds;
};
} // namespace kavro
