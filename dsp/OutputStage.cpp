/*
 * Blends the processed signal with the delayed dry input and applies the output volume. planMix()
 * must come before mixDryWet(), because it leaves the per-sample mix and dry weights in mixCurves,
 * where the blend reads them. The delay line, the low restore's one-poles, the smoothers and the
 * matched weight carry over between blocks. grow() sets the largest block that the scratch buffers
 * can take.
 */
#include "dsp/OutputStage.h"

#include "dsp/mod/ModTargets.h"
#include "dsp/util/Crossfade.h"
#include "dsp/util/FastMathLanes.h"
#include "dsp/util/OnePole.h"

#include <array>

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
    // At 48 kHz the step is 1 / 480; the lower bound on the divisor keeps the step from exceeding
    // 1.
    matchedWeightStep = (float) (1.0 / std::max (1.0, 0.01 * sampleRate));
    matchedWeight = matchPhase && mix > 0.0f ? 1.0f : 0.0f;
    grow (maxBlockSize);
    reset();
}

// Resizing may drop the buffers' contents, so it must not fall between planMix() and mixDryWet().
void OutputStage::grow (int numSamples)
{
    mixCurves.setSize (3, numSamples); // per sample: mix, matched weight, the low restore's argument
    delayedDry.setSize (2, numSamples);
}

// The smoothers and the matched weight stay as they are; jumpToTargets() is what ends a ramp.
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

// Runs once per block, since each call moves the mix smoother on by numSamples.
bool OutputStage::planMix (const float* mixOffsets, int numSamples)
{
    float* mixes = mixCurves.getWritePointer (0);
    float* weights = mixCurves.getWritePointer (1);
    bool matchedHeard = false;
    for (int i = 0; i < numSamples; ++i)
    {
        const float mix = targets::apply (ModTarget::Mix, mixSmoother.getNextValue(), mixOffsets[i]);
        // The modulated mix decides the direction. With a step of 1 / 480, a mix rising from 0
        // reaches the matched signal after 480 samples, and a return to 0 on the way reverses the
        // fade from where it stands. Without matchPhase the weight stays 0 and the result is
        // false.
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
    // The delay is fed in every call, even at full mix, so its history is current when the dry
    // signal is needed again.
    for (int ch = 0; ch < channels; ++ch)
        dryDelay.process (ch, dry.getReadPointer (ch), delayedDry.getWritePointer (ch), numSamples);

    const float* mixes = mixCurves.getReadPointer (0);
    const float* weights = mixCurves.getReadPointer (1);
    float* restoreArgument = mixCurves.getWritePointer (2);
    for (int ch = 0; ch < std::min (channels, 2); ++ch)
    {
        const float* dryDelayed = delayedDry.getReadPointer (ch);
        // mixFour loads these samples whatever their weight, so the buffer must hold numSamples
        // finite values even when the weight is 0.
        const float* matched = matchedDry.getReadPointer (ch);
        const float* filteredWet = filtered.getReadPointer (ch);
        float* out = wet.getWritePointer (ch);

        // The low restore's two one-poles depend on their last sample; what follows them does not,
        // and runs four samples at a time.
        float restoreDry = lowRestoreDry[ch], restoreWet = lowRestoreWet[ch];
        for (int i = 0; i < numSamples; ++i)
        {
            // Bass that the filter removed shows up as the difference of two low-passed signals:
            // with 0.5 dry and 0.1 filtered the argument is 0.28, and tanh adds about 0.27 to the
            // wet signal.
            restoreDry = restoreDry + (dryDelayed[i] - restoreDry) * lowRestoreCoeff;
            restoreWet = restoreWet + (filteredWet[i] - restoreWet) * lowRestoreCoeff;
            restoreArgument[i] = 0.7f * (restoreDry - restoreWet);
        }
        lowRestoreDry[ch] = restoreDry;
        lowRestoreWet[ch] = restoreWet;

        const auto crossfade = [] (__m128 from, __m128 to, __m128 weight)
        { return _mm_add_ps (_mm_mul_ps (_mm_sub_ps (_mm_set1_ps (1.0f), weight), from), _mm_mul_ps (weight, to)); };
        const auto mixFour = [&] (const float* argument, const float* wetIn, const float* dryIn, const float* matchedIn,
                                  const float* weight, const float* mix, float* result)
        {
            const __m128 restored = _mm_add_ps (_mm_loadu_ps (wetIn), fastmath::lanes::tanh (_mm_loadu_ps (argument)));
            const __m128 dryAligned = crossfade (_mm_loadu_ps (dryIn), _mm_loadu_ps (matchedIn), _mm_loadu_ps (weight));
            _mm_storeu_ps (result, crossfade (dryAligned, restored, _mm_loadu_ps (mix)));
        };

        int i = 0;
        for (; i + 4 <= numSamples; i += 4)
            mixFour (restoreArgument + i, out + i, dryDelayed + i, matched + i, weights + i, mixes + i, out + i);
        if (i < numSamples)
        {
            // The last few through the same lanes, from copies padded with silence.
            const int left = numSamples - i;
            const auto padded = [i, left] (const float* source)
            {
                std::array<float, 4> lanes {};
                std::copy_n (source + i, left, lanes.begin());
                return lanes;
            };
            const auto argument = padded (restoreArgument), wetIn = padded (out), dryIn = padded (dryDelayed),
                       matchedIn = padded (matched), weight = padded (weights), mix = padded (mixes);
            std::array<float, 4> result;
            mixFour (argument.data(), wetIn.data(), dryIn.data(), matchedIn.data(), weight.data(), mix.data(),
                     result.data());
            std::copy_n (result.begin(), left, out + i);
        }
    }
}

void OutputStage::applyVolume (juce::AudioBuffer<float>& buffer, const float* volumeOffsets, int channels,
                               int numSamples)
{
    // Takes one or two channels; with one, both pointers name channel 0 and only the first is
    // used.
    float* out[2] = { buffer.getWritePointer (0), buffer.getWritePointer (channels - 1) };
    for (int i = 0; i < numSamples; ++i)
    {
        // The gain is drawn once per sample, outside the channel loop; drawing it per channel
        // would run the stereo ramp at double speed and give the two sides different gains.
        const float gain = volumeSmoother.getNextValue() * targets::apply (ModTarget::Vol, 1.0f, volumeOffsets[i]);
        for (int ch = 0; ch < channels; ++ch)
            out[ch][i] *= gain;
    }
}
} // namespace kavro
