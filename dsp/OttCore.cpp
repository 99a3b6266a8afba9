#include "dsp/OttCore.h"

#include "dsp/util/Crossfade.h"
#include "dsp/util/FastMath.h"
#include "dsp/util/FastMathLanes.h"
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
    for (auto [filter, hz, type] : { std::tuple { &split88, 88.3f, Type::lowpass },
                                     { &split2500, 2500.0f, Type::lowpass },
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
    for (auto& channel : envelope)
        std::fill (std::begin (channel), std::end (channel), 0.0f);
}

bool OttCore::hasBlownUp() const
{
    return ! allFinite (envelope[0][0], envelope[0][1], envelope[0][2], envelope[1][0], envelope[1][1], envelope[1][2]);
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
        attackPoles[band] = pole (attackMs[band]);
        releasePoles[band] = pole (releaseMs[band]);
    }
    makeup = 5.2f * depth > -100.0f ? std::pow (10.0f, 5.2f * depth * 0.05f) : 0.0f;
    depthSmoother.setTargetValue (depth);
    makeupSmoother.setTargetValue (makeup);
}

__m128 OttCore::bandGainsDb (__m128 level, float depth)
{
    namespace lanes = fastmath::lanes;
    auto lane = [] (float BandCurve::*field)
    { return _mm_setr_ps (curves[0].*field, curves[1].*field, curves[2].*field, curves[2].*field); };
    level = _mm_max_ps (_mm_set1_ps (-120.0f), level); // as std::max (level, -120): NaN stays NaN

    const __m128 zero = _mm_setzero_ps(), twelfth = _mm_set1_ps (1.0f / 12);
    const __m128 upKneeStart = lane (&BandCurve::upKneeStart), upKneeEnd = lane (&BandCurve::upKneeEnd);
    const __m128 upRise = _mm_sub_ps (upKneeEnd, level);
    const __m128 up = lanes::select (
        _mm_cmplt_ps (level, upKneeStart), _mm_sub_ps (lane (&BandCurve::upThreshold), level),
        lanes::select (_mm_cmplt_ps (level, upKneeEnd), _mm_mul_ps (_mm_mul_ps (upRise, upRise), twelfth), zero));

    const __m128 downKneeStart = lane (&BandCurve::downKneeStart), downKneeEnd = lane (&BandCurve::downKneeEnd);
    const __m128 downRise = _mm_sub_ps (level, downKneeStart);
    const __m128 down =
        lanes::select (_mm_cmpgt_ps (level, downKneeEnd), _mm_sub_ps (level, lane (&BandCurve::downThreshold)),
                       lanes::select (_mm_cmpgt_ps (level, downKneeStart),
                                      _mm_mul_ps (_mm_mul_ps (downRise, downRise), twelfth), zero));

    // std::min (u, 24) is 24 only when 24 < u.
    const __m128 scaledUp = _mm_mul_ps (_mm_set1_ps (0.76019186f), up), cap = _mm_set1_ps (24.0f);
    const __m128 limitedUp = lanes::select (_mm_cmplt_ps (cap, scaledUp), cap, scaledUp);
    __m128 gain = _mm_sub_ps (limitedUp, _mm_mul_ps (lane (&BandCurve::downFactor), down));
    gain = _mm_add_ps (_mm_add_ps (gain, lane (&BandCurve::offsetDb)), _mm_set1_ps (15.0f));
    return _mm_mul_ps (gain, _mm_set1_ps (depth));
}

void OttCore::process (float* samples, int numChannels)
{
    const float d = depthSmoother.getNextValue();
    const float g = makeupSmoother.getNextValue();
    const int channels = std::min (numChannels, channelCount);

    // Split every channel first, then run each channel's three band detectors as the lanes of one
    // register.
    float bands[2][3] {};
    for (int ch = 0; ch < channels; ++ch)
    {
        float lowA, highA;
        split88.processSample (ch, samples[ch] * g, lowA, highA);
        split2500.processSample (ch, highA, bands[ch][1], bands[ch][2]);
        bands[ch][0] = allpass2500.processSample (ch, lowA);
    }

    alignas (16) float gains[2][4];
    namespace lanes = fastmath::lanes;
    for (int ch = 0; ch < channels; ++ch)
    {
        const __m128 x = _mm_setr_ps (bands[ch][0], bands[ch][1], bands[ch][2], 0.0f);
        const __m128 power = _mm_mul_ps (x, x);
        __m128 e = _mm_load_ps (envelope[ch]);
        const __m128 pole =
            lanes::select (_mm_cmpgt_ps (power, e), _mm_load_ps (attackPoles), _mm_load_ps (releasePoles));
        e = _mm_add_ps (power, _mm_mul_ps (_mm_sub_ps (e, power), pole));
        _mm_store_ps (envelope[ch], e);

        // 20 log10 (sqrt e) = 10 log10 e; tiny envelopes count as -120 dB. A NaN or infinite
        // envelope counts as loud, never as the silence that earns the full upward gain.
        const __m128 ceiling = _mm_set1_ps (1.0e30f);
        const __m128 bounded = lanes::select (_mm_cmplt_ps (e, ceiling), e, ceiling);
        const __m128 levelDb = lanes::select (_mm_cmple_ps (e, _mm_set1_ps (1.0e-12f)), _mm_set1_ps (-120.0f),
                                              _mm_mul_ps (_mm_set1_ps (3.0102999566f), lanes::log2 (bounded)));
        const __m128 gainDb = bandGainsDb (levelDb, d);
        _mm_store_ps (gains[ch],
                      lanes::select (_mm_cmpgt_ps (gainDb, _mm_set1_ps (-100.0f)),
                                     lanes::exp2 (_mm_mul_ps (gainDb, _mm_set1_ps (0.16609640474f))),
                                     _mm_setzero_ps()));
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
