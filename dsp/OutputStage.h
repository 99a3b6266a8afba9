#pragma once

#include "dsp/util/WholeSampleDelay.h"

#include <juce_dsp/juce_dsp.h>

namespace kavro
{
// The end of the chain: the dry/wet blend against the dry signal delayed by the engine's latency,
// with a saturated low restore that gives back bass the filter removed, then the output volume.
//
// With oversampling the wet path carries the phase of the oversampler's IIR filters, which near the
// top of the band is far from a whole-sample delay: a partial mix against the delayed dry signal
// comb-filters there. While the mix is partial the dry signal is therefore taken from a twin of the
// oversampler (same filters, nothing between up and down), which matches that phase; at mix 0 the
// dry path stays the exact delayed input. The two dry signals crossfade in time, never per sample.
class OutputStage
{
public:
    // wetHasOversamplerPhase: the wet path runs through an oversampler, so a partial mix needs the
    // matched dry signal.
    void prepare (double sampleRate, int latencySamples, int maxBlockSize, float mix, float volumeDb,
                  bool wetHasOversamplerPhase);
    void grow (int numSamples);
    void reset();

    void setTargets (float mix, float volumeDb);
    void jumpToTargets();

    // Works out the block's mix, sample by sample (mixOffsets holds one offset per sample), and says
    // whether the dry path will hear the phase-matched dry signal in this block.
    bool planMix (const float* mixOffsets, int numSamples);

    // wet is processed in place, with the mix planned for this block. matchedDry is the block's dry
    // input through the oversampler's twin; it is read only when planMix asked for it.
    void mixDryWet (juce::AudioBuffer<float>& wet, const juce::AudioBuffer<float>& dry,
                    const juce::AudioBuffer<float>& matchedDry, const juce::AudioBuffer<float>& filtered, int channels,
                    int numSamples);
    void applyVolume (juce::AudioBuffer<float>& buffer, const float* volumeOffsets, int channels, int numSamples);

    static float volumeGain (float volumeDb)
    {
        return volumeDb <= -100.0f ? 0.0f : juce::Decibels::decibelsToGain (volumeDb);
    }

private:
    WholeSampleDelay dryDelay; // by the engine's latency
    juce::AudioBuffer<float> delayedDry;
    juce::SmoothedValue<float> mixSmoother, volumeSmoother;
    float lowRestoreCoeff = 0.0f;
    float lowRestoreDry[2] {}, lowRestoreWet[2] {};

    bool matchPhase = false;
    float matchedWeight = 0.0f, matchedWeightStep = 1.0f; // 0: delayed dry, 1: phase-matched dry
    juce::AudioBuffer<float> mixCurves;
};
} // namespace kavro
