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

    // Compresses the first numSamples samples of every channel in place.
    void process (float* const* channels, int numChannels, int numSamples);

    // Compresses one sample of every channel in place.
    void process (float* samples, int numChannels);

    // A band filter or envelope went NaN or infinite (the envelopes show both).
    bool hasBlownUp() const;

private:
    // The curves' constants with a chosen band in each lane, laid out for aligned loads.
    struct CurveLanes
    {
        alignas (16) float upKneeStart[4], upKneeEnd[4], upThreshold[4], downKneeStart[4], downKneeEnd[4],
            downThreshold[4], downFactor[4], offsetDb[4];
    };
    static constexpr CurveLanes curveLanes (std::array<int, 4> bands);
    static const CurveLanes threeBands;
    static const std::array<CurveLanes, 3> oneBand;

    // bandGainDb of the lanes' bands times the lanes' depths.
    static __m128 gainsDb (__m128 levelDb, __m128 depth, const CurveLanes&);

    // One two-pole section of a fourth-order Linkwitz-Riley crossover (two in series make a split,
    // one alone the matching all-pass), in the topology-preserving form, coefficients as the
    // framework's filter computes them.
    struct SectionCoefficients
    {
        float g = 0.0f, r2 = 0.0f, r2PlusG = 0.0f, h = 0.0f;
        static SectionCoefficients at (float hz, double sampleRate);
    };
    struct SectionState
    {
        alignas (16) float s1[4] {}, s2[4] {};
    };

    static float makeupFor (float depth);

    // At most this many samples go through the stages at a time (stack scratch).
    static constexpr int run = 32;
    void processRun (float* const* channels, int numChannels, int offset, int numSamples);

    double sampleRate = 44100.0;
    int channelCount = 2;
    float depth = 0.5f;
    float makeup = 1.0f;
    SectionCoefficients low, high;
    // The sections' states, channels side by side: the low split's two sections (left, right), the
    // high split's first section beside the all-pass that keeps the low band in phase (left, right,
    // left, right), the high split's second section.
    SectionState lowFirst, lowSecond, highFirstAndAllpass, highSecond;
    // The band envelopes, channels side by side: the low and middle bands' (left, right, left,
    // right), the high band's (left, right and two idle lanes).
    alignas (16) float lowAndMiddleEnvelopes[4] {}, highEnvelopes[4] {};
    // Their attack and release poles, lane by lane: [0] for the low and middle bands, [1] the high.
    alignas (16) float attackPoles[2][4] {}, releasePoles[2][4] {};
    juce::SmoothedValue<float> depthSmoother, makeupSmoother;
};
} // namespace kavro
