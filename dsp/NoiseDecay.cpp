/*
 * Shapes band-limited noise by the loudness of the dry input. For each sample, process feeds the
 * rectified input to detect, which returns a squared control value from an envelope or a triggered
 * gate, and multiplies the noise by it and by the squared level. Call prepare, then setBlock,
 * before processing; the followers carry over between blocks.
 */
#include "dsp/NoiseDecay.h"

#include "dsp/mod/ModTargets.h"
#include "dsp/util/Finite.h"
#include "dsp/util/OnePole.h"

namespace kavro
{
void NoiseDecay::prepare (double newSampleRate, float level)
{
    sampleRate = newSampleRate;
    prepareNoise (sampleRate);

    cBaseline = onePoleForTime (0.2, sampleRate);
    cFast = onePoleForTime (0.003, sampleRate);
    cAttack = onePoleForTime (0.001, sampleRate);
    cRelease = onePoleForTime (0.01, sampleRate);
    cFollowAttack = onePoleForTime (0.0015, sampleRate);
    cDecay = onePoleForTime (0.15, sampleRate);
    holdSamples = juce::roundToInt (0.02 * sampleRate);

    levelSmoother.reset (sampleRate, 0.02);
    levelSmoother.setCurrentAndTargetValue (level);
    reset();
}

void NoiseDecay::reset()
{
    env = gate = fast = baseline = valley = peak = 0.0f;
    holdRemaining = 0;
    detectorArmed = true;
    band.reset();
}

void NoiseDecay::setBlock (const BlockSettings& newSettings)
{
    // A non-finite value would keep feeding itself through the followers, so the state is checked
    // once a block.
    if (! allFinite (env, gate, fast, baseline, valley, peak))
        reset();
    settings = newSettings;
    cDecay = onePoleForTime (juce::jlimit (5.0f, 500.0f, settings.releaseMs) * 0.001, sampleRate);
    for (int ch = 0; ch < juce::jlimit (1, 2, settings.numChannels); ++ch)
        generators[ch].setColour (settings.colour);
    levelSmoother.setTargetValue (settings.level);
}

float NoiseDecay::detect (float x)
{
    if (! settings.transient)
    {
        env += (x - env) * (x > env ? cFollowAttack : cDecay);
        return env * env;
    }

    fast += (x - fast) * cFast;
    env += (fast - env) * (fast > env ? cAttack : cRelease);
    const float s = env;
    // Drops at once with the signal but climbs over 0.2 s, so an attack stands well above it.
    baseline = baseline > s ? s : baseline + (s - baseline) * cBaseline;

    // Fires on a rise that stands out from both the slow baseline and the quietest level since arming.
    if (detectorArmed)
    {
        valley = std::min (valley, s);
        // With baseline and valley at 0.1, s must pass 0.18. After a reset the valley is 0, so its
        // test adds nothing beyond the 0.0025 floor.
        if (s > 0.0025f && s > 1.8f * baseline && s > 1.5f * valley)
        {
            detectorArmed = false;
            holdRemaining = holdSamples;
            peak = s;
        }
    }
    if (! detectorArmed)
    {
        peak = std::max (peak, s);
        // Re-arming needs the hold to be over and the level to have fallen: after a peak of 0.8,
        // below 0.44 is enough.
        if (holdRemaining == 0 && (s < 1.5f * baseline || s < 0.55f * peak))
        {
            detectorArmed = true;
            valley = s;
        }
    }
    if (holdRemaining > 0)
    {
        // The drive reaches 1 at s = 0.25, and its floor of 0.3 applies up to s = 0.0225, so quiet
        // hits still open the gate.
        gate = std::max (gate, juce::jlimit (0.3f, 1.0f, std::sqrt (4.0f * s)));
        --holdRemaining;
    }
    gate -= gate * cDecay;
    return gate * gate;
}

void NoiseDecay::process (float dryLeft, float dryRight, float levelOffset, float* out)
{
    const int channels = juce::jlimit (1, 2, settings.numChannels);
    out[0] = out[1] = 0.0f;
    if (! settings.enabled)
        return;

    // The detector and the level smoother advance before the silent exit below, so they stay
    // current while the generators pause.
    const float e = detect (0.5f * (std::abs (dryLeft) + std::abs (channels >= 2 ? dryRight : dryLeft)));
    const float amount = targets::apply (ModTarget::NdLevel, levelSmoother.getNextValue(), levelOffset);
    const float level = amount * amount;
    if (e <= 0.0f || level <= 0.0f)
        return;

    for (int ch = 0; ch < channels; ++ch)
    {
        const float n = band.process (ch, generators[ch].nextSample());
        float v = e * n * level * 10.0f;
        if (std::abs (v) > 4.0f)
        {
            // Values up to 4 pass unchanged; larger ones bend towards 7, for example 7 becomes
            // about 6.3.
            const float limited = 3.0f * fastmath::tanh ((std::abs (v) - 4.0f) / 3.0f) + 4.0f;
            v = v > 0.0f ? limited : -limited;
        }
        out[ch] = v;
    }
}
} // namespace kavro
