/*
 * Measures a block's level at three points, follows three bands and the transients of the signal,
 * and publishes the results through atomics for a reader on another thread. prepare must come
 * first, since the coefficients start at 0 and the followers would not move. Within a block,
 * analyseBands has to run before measureOutputAndPublish, which publishes the envelopes and the
 * blockHit left by it. take collects the published values.
 */
#include "dsp/Metering.h"

#include "dsp/util/OnePole.h"

namespace kavro
{
namespace
{
    void follow (float& envelope, float target, float attack, float release)
    {
        envelope += (target - envelope) * (envelope < target ? attack : release);
    }
} // namespace

void Metering::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    c220 = onePoleForFrequency (220.0, sampleRate);
    c3000 = onePoleForFrequency (3000.0, sampleRate);
    bandAttack = onePoleForTime (0.008, sampleRate);
    bandRelease = onePoleForTime (0.12, sampleRate);
    fastAttack = onePoleForTime (0.001, sampleRate);
    fastRelease = onePoleForTime (0.02, sampleRate);
    slowAttack = onePoleForTime (0.04, sampleRate);
    slowRelease = onePoleForTime (0.12, sampleRate);
    reset();
}

// Clears the followers only; the published values stay until the next measurement.
void Metering::reset()
{
    inputMeanSquare = preVolumeMeanSquare = outputMeanSquare = 0.0f;
    bandLow1 = bandLow2 = 0.0f;
    envLow = envMid = envHigh = 0.0f;
    hitFast = hitSlow = 0.0f;
}

void Metering::measure (const juce::AudioBuffer<float>& buffer, int channels, int numSamples, float& meanSquare,
                        std::atomic<float>& level) const
{
    double sum = 0.0;
    for (int ch = 0; ch < channels; ++ch)
    {
        const float* x = buffer.getReadPointer (ch);
        for (int i = 0; i < numSamples; ++i)
            sum += (double) x[i] * x[i];
    }
    // Averages over the channels together. The max covers a block with no channels, but numSamples
    // must be above 0.
    const float ms = (float) (sum / (std::max (channels, 1) * numSamples));
    // With 480 samples at 48000 Hz this runs at 100 steps a second, so 0.4 s spans 40 blocks.
    const float c = onePoleForTime (0.4, sampleRate / numSamples); // a follower that steps once a block
    meanSquare += (ms - meanSquare) * c;
    level.store (std::sqrt (meanSquare), std::memory_order_relaxed);
}

void Metering::measureInput (const juce::AudioBuffer<float>& dry, int channels, int numSamples)
{
    measure (dry, channels, numSamples, inputMeanSquare, inputLevel);
}

void Metering::measurePreVolume (const juce::AudioBuffer<float>& buffer, int channels, int numSamples)
{
    measure (buffer, channels, numSamples, preVolumeMeanSquare, preVolumeLevel);
}

void Metering::analyseBands (const juce::AudioBuffer<float>& buffer, int channels, int numSamples)
{
    const float* left = buffer.getReadPointer (0);
    const float* right = buffer.getReadPointer (channels >= 2 ? 1 : 0);
    blockHit = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const float m = 0.5f * (left[i] + right[i]);
        bandLow1 += (m - bandLow1) * c220;
        bandLow2 += (m - bandLow2) * c3000;

        // The three parts add up to m: the low one, the difference of the two low-passes, and the
        // rest above the second.
        follow (envLow, std::abs (bandLow1), bandAttack, bandRelease);
        follow (envMid, std::abs (bandLow2 - bandLow1), bandAttack, bandRelease);
        follow (envHigh, std::abs (m - bandLow2), bandAttack, bandRelease);

        // On an onset the 1 ms follower rises ahead of the 40 ms one; on a steady level the two
        // converge and the gap closes.
        follow (hitFast, std::abs (m), fastAttack, fastRelease);
        follow (hitSlow, std::abs (m), slowAttack, slowRelease);
        blockHit = std::max (blockHit, hitFast - hitSlow);
    }
}

Metering::Reading Metering::take (double measuredSampleRate)
{
    // The values are loaded one by one, so a reading can mix two blocks.
    return { measuredSampleRate,
             levels(),
             { vizCutoff.load(), vizResonance.load(), vizAmount.load(), vizModLow.load(), vizModHigh.load(),
               vizFilterType.load() },
             vizLow.load(),
             vizMid.load(),
             vizHigh.load(),
             vizHit.exchange (0.0f) };
}

void Metering::measureOutputAndPublish (const juce::AudioBuffer<float>& buffer, int channels, int numSamples,
                                        const FilterSnapshot& snapshot)
{
    measure (buffer, channels, numSamples, outputMeanSquare, outputLevel);

    vizCutoff.exchange (snapshot.cutoff);
    vizResonance.exchange (snapshot.resonance);
    vizAmount.exchange (snapshot.amount);
    vizModLow.exchange (snapshot.modLow);
    vizModHigh.exchange (snapshot.modHigh);
    vizFilterType.exchange (snapshot.filterType);

    vizLow.store (juce::jlimit (0.0f, 1.0f, 4.0f * envLow), std::memory_order_relaxed);
    vizMid.store (juce::jlimit (0.0f, 1.0f, 6.0f * envMid), std::memory_order_relaxed);
    vizHigh.store (juce::jlimit (0.0f, 1.0f, 10.0f * envHigh), std::memory_order_relaxed);

    // Raised only upwards here; the editor takes it with an exchange against 0.
    const float hit = juce::jlimit (0.0f, 1.0f, 6.0f * blockHit);
    // With one publishing thread, a take between the load and the store loses no hit: either it
    // took a value at least as large, or the new one is stored after it.
    if (hit > vizHit.load())
        vizHit.store (hit);
}
} // namespace kavro
