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

// A low-cut and a high-cut filter in series, per channel (two at most), with edges retuned only
// when they change: topology-preserving state-variable filters, Butterworth (Q 0.7071), the same
// arithmetic as the framework's, inlined because they run for every noise sample.
class NoiseBandFilter
{
public:
    void prepare (double sampleRate);
    void reset();
    void setEdges (BandEdges);
    void forgetEdges() { edges = { -1.0f, -1.0f }; }

    float process (int channel, float x) { return lowPass.run (channel, highPass.run (channel, x).high).low; }

private:
    struct Outputs
    {
        float high, low;
    };

    struct Stage
    {
        float g = 0.0f, r2 = 0.0f, h = 0.0f;
        float s1[2] {}, s2[2] {};

        void tune (double cutoffHz, double sampleRate);

        Outputs run (int channel, float x)
        {
            float& z1 = s1[channel];
            float& z2 = s2[channel];
            const float high = h * (x - z1 * (g + r2) - z2);
            const float band = high * g + z1;
            z1 = high * g + band;
            const float low = band * g + z2;
            z2 = band * g + low;
            return { high, low };
        }
    };

    Stage highPass, lowPass;
    double rate = 44100.0;
    BandEdges edges { -1.0f, -1.0f };
};
} // namespace kavro
