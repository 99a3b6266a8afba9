#include "dsp/OttCore.h"

#include "dsp/util/Crossfade.h"
#include "dsp/util/FastMath.h"
#include "dsp/util/Finite.h"
#include "dsp/util/OnePole.h"

namespace kavro
{
void OttCore::prepare (double newSampleRate, int numChannels, float newDepth)
{
    sampleRate = newSampleRate;
    channelCount = juce::jlimit (1, 2, numChannels);
    const juce::dsp::ProcessSpec spec { sampleRate, 32, 2 };
    using Type = juce::dsp::LinkwitzRileyFilterType;
    for (auto [filter, hz, type] : { std::tuple { &split88, 88.3f, Type::lowpass }, { &split2500, 2500.0f, Type::lowpass },
                                     { &allpass2500, 2500.0f, Type::allpass } })
    {
        filter->prepare (spec);
        filter->setType (type);
        filter->setCutoffFrequency (hz);
    }

    depth = newDepth;
    updateDerivedParameters();
    for (auto* smoother : { &depthSmoother, &makeupSmoother })
        smoother->reset (sampleRate, 0.02);
    depthSmoother.setCurrentAndTargetValue (depth);
    makeupSmoother.setCurrentAndTargetValue (makeup);
    reset();
}

void OttCore::reset()
{
    split88.reset();
    split2500.reset();
    allpass2500.reset();
    for (auto& band : envelope)
        band[0] = band[1] = 0.0f;
}

bool OttCore::hasBlownUp() const
{
    return ! allFinite (envelope[0][0], envelope[0][1], envelope[1][0], envelope[1][1], envelope[2][0], envelope[2][1]);
}

void OttCore::setDepth (float newDepth)
{
    time = 0.45f;
    depth = juce::jlimit (0.0f, 1.0f, newDepth);
    updateDerivedParameters();
}

void OttCore::updateDerivedParameters()
{
    static constexpr float attackMs[3] = { 47.8f, 22.4f, 13.5f };
    static constexpr float releaseMs[3] = { 282.0f, 282.0f, 132.0f };
    const double b = time * 1.85 + 0.15;
    auto pole = [&] (float ms) { return onePolePoleForTime (std::max (b * ms * 0.001, 0.00001), sampleRate); };
    for (int band = 0; band < 3; ++band)
    {
        attackPole[band] = pole (attackMs[band]);
        releasePole[band] = pole (releaseMs[band]);
    }
    makeup = 5.2f * depth > -100.0f ? std::pow (10.0f, 5.2f * depth * 0.05f) : 0.0f;
    depthSmoother.setTargetValue (depth);
    makeupSmoother.setTargetValue (makeup);
}

void OttCore::process (float* samples, int numChannels)
{
    const float d = depthSmoother.getNextValue();
    const float g = makeupSmoother.getNextValue();
    const int channels = std::min (numChannels, channelCount);

    // Split every channel first, then run the six band detectors side by side: their chains of
    // logarithms and powers are independent, so the processor can overlap them.
    float bands[2][3] {};
    for (int ch = 0; ch < channels; ++ch)
    {
        float lowA, highA;
        split88.processSample (ch, samples[ch] * g, lowA, highA);
        split2500.processSample (ch, highA, bands[ch][1], bands[ch][2]);
        bands[ch][0] = allpass2500.processSample (ch, lowA);
    }

    float gains[2][3] {};
    for (int ch = 0; ch < channels; ++ch)
    {
        for (int band = 0; band < 3; ++band)
        {
            const float power = bands[ch][band] * bands[ch][band];
            float& e = envelope[band][ch];
            e = power + (e - power) * (power > e ? attackPole[band] : releasePole[band]);

            // 20 log10 (sqrt e) = 10 log10 e; tiny envelopes count as -120 dB. A NaN or infinite
            // envelope counts as loud, never as the silence that earns the full upward gain.
            const float bounded = e < 1.0e30f ? e : 1.0e30f;
            const float levelDb = e <= 1.0e-12f ? -120.0f : 3.0102999566f * fastmath::log2 (bounded);
            const float gainDb = bandGainDb (curves[(size_t) band], levelDb) * d;
            gains[ch][band] = gainDb > -100.0f ? fastmath::exp2 (gainDb * 0.16609640474f) : 0.0f;
        }
    }

    const float clip = std::min (d, 1.0f);
    for (int ch = 0; ch < channels; ++ch)
    {
        float s = gains[ch][0] * bands[ch][0] + gains[ch][1] * bands[ch][1] + gains[ch][2] * bands[ch][2];
        if (d > 0.0f)
            s = crossfade (s, fastmath::tanh (s), clip);
        samples[ch] = s;
    }
}
} // namespace kavro
