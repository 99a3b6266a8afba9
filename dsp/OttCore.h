#pragma once

#include <juce_dsp/juce_dsp.h>

#include <emmintrin.h>

#include <array>

namespace kavro
{
// A three-band upward and downward compressor ("OTT"): split at 88.3 Hz and 2.5 kHz, RMS envelopes
// per band, soft knees, makeup in front and a soft clip after, all scaled by depth.
class OttCore
{
public:
    struct BandCurve
    {
        float upKneeStart, upKneeEnd, upThreshold;
        float downKneeStart, downKneeEnd, downThreshold;
        float downFactor, offsetDb;
    };

    static constexpr std::array<BandCurve, 3> curves {
        { { -43.8f, -37.8f, -40.8f, -36.8f, -30.8f, -33.8f, 0.9850075f, 10.3f },
          { -44.8f, -38.8f, -41.8f, -33.2f, -27.2f, -30.2f, 0.9850075f, 5.7f },
          { -43.8f, -37.8f, -40.8f, -38.5f, -32.5f, -35.5f, 0.999f, 10.3f } }
    };

    // The gain in dB a band at level levelDb receives at depth 1.
    static float bandGainDb (const BandCurve& c, float level)
    {
        level = std::max (level, -120.0f);

        float up = 0.0f;
        if (level < c.upKneeStart)
            up = c.upThreshold - level;
        else if (level < c.upKneeEnd)
            up = (c.upKneeEnd - level) * (c.upKneeEnd - level) * (1.0f / 12);

        float down = 0.0f;
        if (level > c.downKneeEnd)
            down = level - c.downThreshold;
        else if (level > c.downKneeStart)
            down = (level - c.downKneeStart) * (level - c.downKneeStart) * (1.0f / 12);

        return std::min (0.76019186f * up, 24.0f) - c.downFactor * down + c.offsetDb + 15.0f;
    }

    // bandGainDb of the three bands at once, one lane each (the fourth repeats the third), times depth.
    static __m128 bandGainsDb (__m128 levelDb, float depth);

    void prepare (double sampleRate, int numChannels, float depth);
    void reset();

    void setDepth (float newDepth);

    // Compresses one sample of every channel in place.
    void process (float* samples, int numChannels);

    // A band filter or envelope went NaN or infinite (the envelopes show both).
    bool hasBlownUp() const;

private:
    void updateDerivedParameters();

    double sampleRate = 44100.0;
    int channelCount = 2;
    float time = 0.45f, depth = 0.5f;
    float makeup = 1.0f;
    juce::dsp::LinkwitzRileyFilter<float> split88, split2500, allpass2500;
    // Per channel, one lane per band (the fourth lane idles), so that a channel's three detectors
    // run as one.
    alignas (16) float envelope[2][4] {};
    alignas (16) float attackPoles[4] {}, releasePoles[4] {};
    juce::SmoothedValue<float> depthSmoother, makeupSmoother;
};
} // namespace kavro
