#include "dsp/OutputStage.h"

#include "dsp/mod/ModTargets.h"
#include "dsp/util/Crossfade.h"
#include "dsp/util/FastMathLanes.h"
#include "dsp/util/OnePole.h"

namespace kavro
{
void OutputStage::prepare (double sampleRate, int latencySamples, int maxBlockSize, float mix, float volumeDb,
                           bool wetHasOversamplerPhase)
{
    dryDelay.prepare (latencySamples);

    lowRestoreCoeff = onePoleForFrequency (100.0, sampleRate);

    mixSmoother.reset (sampleRate, 0.02);
    volumeSmoother.reset (sampleRate, 0.02);
    mixSmoother.setCurrentAndTargetValue (mix);
    volumeSmoother.setCurrentAndTargetValue (volumeGain (volumeDb));

    // 10 ms from one dry signal to the other: their difference lies in the top octaves only.
    matchPhase = wetHasOversamplerPhase;
    matchedWeightStep = (float) (1.0 / std::max (1.0, 0.01 * sampleRate));
    matchedWeight = matchPhase && mix > 0.0f ? 1.0f : 0.0f;
    grow (maxBlockSize);
    reset();
}

void OutputStage::grow (int numSamples)
{
    mixCurves.setSize (2, numSamples);
    delayedDry.setSize (2, numSamples);
}

void OutputStage::reset()
{
    dryDelay.reset();
    for (int ch = 0; ch < 2; ++ch)
        lowRestoreDry[ch] = lowRestoreWet[ch] = 0.0f;
}

void OutputStage::setTargets (float mix, float volumeDb)
{
    mixSmoother.setTargetValue (mix);
    volumeSmoother.setTargetValue (volumeGain (volumeDb));
}

void OutputStage::jumpToTargets()
{
    mixSmoother.setCurrentAndTargetValue (mixSmoother.getTargetValue());
    volumeSmoother.setCurrentAndTargetValue (volumeSmoother.getTargetValue());
}

bool OutputStage::planMix (const float* mixOffsets, int numSamples)
{
    float* mixes = mixCurves.getWritePointer (0);
    float* weights = mixCurves.getWritePointer (1);
    bool matchedHeard = false;
    for (int i = 0; i < numSamples; ++i)
    {
        const float mix = targets::apply (ModTarget::Mix, mixSmoother.getNextValue(), mixOffsets[i]);
        if (matchPhase)
            matchedWeight = mix > 0.0f ? std::min (1.0f, matchedWeight + matchedWeightStep)
                                       : std::max (0.0f, matchedWeight - matchedWeightStep);
        mixes[i] = mix;
        weights[i] = matchedWeight;
        matchedHeard = matchedHeard || (matchedWeight > 0.0f && mix < 1.0f);
    }
    return matchedHeard;
}

void OutputStage::mixDryWet (juce::AudioBuffer<float>& wet, const juce::AudioBuffer<float>& dry,
                             const juce::AudioBuffer<float>& matchedDry, const juce::AudioBuffer<float>& filtered,
                             int channels, int numSamples)
{
    for (int ch = 0; ch < channels; ++ch)
        dryDelay.process (ch, dry.getReadPointer (ch), delayedDry.getWritePointer (ch), numSamples);

    // Left and right in the first two lanes; a mono signal leaves the second one silent.
    const bool stereo = channels >= 2;
    float* outLeft = wet.getWritePointer (0);
    float* outRight = wet.getWritePointer (channels - 1);
    const auto frame = [stereo] (const juce::AudioBuffer<float>& buffer, int i)
    { return _mm_setr_ps (buffer.getSample (0, i), stereo ? buffer.getSample (1, i) : 0.0f, 0.0f, 0.0f); };
    const auto crossfadeLanes = [] (__m128 from, __m128 to, float weight)
    {
        const __m128 w = _mm_set1_ps (weight);
        return _mm_add_ps (_mm_mul_ps (_mm_sub_ps (_mm_set1_ps (1.0f), w), from), _mm_mul_ps (w, to));
    };

    const float* mixes = mixCurves.getReadPointer (0);
    const float* weights = mixCurves.getReadPointer (1);
    const __m128 coeff = _mm_set1_ps (lowRestoreCoeff);
    __m128 restoreDry = _mm_setr_ps (lowRestoreDry[0], lowRestoreDry[1], 0.0f, 0.0f);
    __m128 restoreWet = _mm_setr_ps (lowRestoreWet[0], lowRestoreWet[1], 0.0f, 0.0f);
    for (int i = 0; i < numSamples; ++i)
    {
        const __m128 dryDelayed = frame (delayedDry, i);
        restoreDry = _mm_add_ps (restoreDry, _mm_mul_ps (_mm_sub_ps (dryDelayed, restoreDry), coeff));
        restoreWet = _mm_add_ps (restoreWet, _mm_mul_ps (_mm_sub_ps (frame (filtered, i), restoreWet), coeff));

        const __m128 lift =
            fastmath::lanes::tanh (_mm_mul_ps (_mm_set1_ps (0.7f), _mm_sub_ps (restoreDry, restoreWet)));
        const __m128 restored = _mm_add_ps (_mm_setr_ps (outLeft[i], stereo ? outRight[i] : 0.0f, 0.0f, 0.0f), lift);
        const __m128 dryAligned = crossfadeLanes (dryDelayed, frame (matchedDry, i), weights[i]);
        alignas (16) float out[4];
        _mm_store_ps (out, crossfadeLanes (dryAligned, restored, mixes[i]));
        outLeft[i] = out[0];
        if (stereo)
            outRight[i] = out[1];
    }

    alignas (16) float dryState[4], wetState[4];
    _mm_store_ps (dryState, restoreDry);
    _mm_store_ps (wetState, restoreWet);
    for (int ch = 0; ch < 2; ++ch)
    {
        lowRestoreDry[ch] = dryState[ch];
        lowRestoreWet[ch] = wetState[ch];
    }
}

void OutputStage::applyVolume (juce::AudioBuffer<float>& buffer, const float* volumeOffsets, int channels,
                               int numSamples)
{
    float* out[2] = { buffer.getWritePointer (0), buffer.getWritePointer (channels - 1) };
    for (int i = 0; i < numSamples; ++i)
    {
        const float gain = volumeSmoother.getNextValue() * targets::apply (ModTarget::Vol, 1.0f, volumeOffsets[i]);
        for (int ch = 0; ch < channels; ++ch)
            out[ch][i] *= gain;
    }
}
} // namespace kavro
