#pragma once

#include <juce_dsp/juce_dsp.h>

namespace kavro
{
struct BandEdges
{
    float lowHz;
    float highHz;
};

// The noise band from the two edge settings: kept at least a quarter of the (skewed) 20 Hz..20 kHz
// range apart, moved by the modulation offsets (a full offset is two octaves; link moves both), and
// clamped to 20 Hz..limitHz with the high edge never below the low one.
BandEdges noiseBandEdges (float loHz, float hiHz, float loOffset, float hiOffset, float linkOffset, float limitHz);

// A high-cut and a low-cut filter in series, per channel, with edges retuned only when they change.
class NoiseBandFilter
{
public:
    void prepare (double sampleRate);
    void reset();
    void setEdges (BandEdges);
    void forgetEdges() { edges = { -1.0f, -1.0f }; }

    float process (int channel, float x)
    {
        return lowPass.processSample (channel, highPass.processSample (channel, x));
    }

private:
    juce::dsp::StateVariableTPTFilter<float> highPass, lowPass;
    BandEdges edges { -1.0f, -1.0f };
};
} // namespace kavro
