/*
 * Reduces a mono sidechain to one control value per sample in a buffer that other code reads
 * through output(). Both modes start from the same rectified signal with its lows removed, then go
 * through either the follower's envelope or the trigger's peak detector and stage machine.
 * Settings reach the loop only as coefficients and sample counts, which process() works out again
 * when a setting changes. The state carries over from block to block, so prepare() must come first
 * to size the buffer and clear it.
 */
#include "dsp/mod/EnvelopeFollower.h"

#include "dsp/util/Finite.h"
#include "dsp/util/OnePole.h"

#include <cmath>

namespace kavro
{
void EnvelopeFollower::prepare (double newSampleRate, int maxBlockSize)
{
    sampleRate = newSampleRate > 0.0 ? (float) newSampleRate : 48000.0f;
    out.assign ((size_t) std::max (maxBlockSize, 1), 0.0f);
    derivedValid = false;
    updateDerived();
    reset();
}

void EnvelopeFollower::grow (int numSamples)
{
    out.assign ((size_t) numSamples, 0.0f);
    reset();
}

void EnvelopeFollower::reset()
{
    lp = 0.0f;
    envelope = followHold = 0.0f;
    peak = 0.0f;
    armed = true;
    sinceTrigger = 268435456; // the first crossing triggers at once
    stage = idle;
    level = triggerHold = 0.0f;
}

void EnvelopeFollower::updateDerived()
{
    const float fs = sampleRate;
    auto coefficient = [fs] (float ms) { return onePolePoleForTime (std::max (ms, 0.01f) * 0.001f, fs); };
    auto increment = [fs] (float ms)
    {
        // A time shorter than one sample gives a full step; 5 ms at 48 kHz is 240 samples, so
        // 1/240 per sample.
        const float n = std::max (ms, 0.0f) * 0.001f * fs;
        return n >= 1.0f ? 1.0f / n : 1.0f;
    };

    attackCoeff = coefficient (settings.attackMs);
    decayCoeff = coefficient (settings.decayMs);
    attackIncrement = increment (settings.attackMs);
    decayIncrement = increment (settings.decayMs);
    holdLength = std::max (settings.holdMs, 0.0f) * 0.001f * fs;
    inputCoeff = onePoleForFrequency (30.0f, fs); // the input's high-pass
    // At -100 dB or below the threshold is zero, and any nonzero input exceeds it.
    thresholdLevel = settings.thresholdDb > -100.0f ? std::pow (10.0f, settings.thresholdDb / 20.0f) : 0.0f;
    rearmLevel =
        settings.thresholdDb - 10.0f > -100.0f ? std::pow (10.0f, (settings.thresholdDb - 10.0f) / 20.0f) : 0.0f;
    peakCoeff = onePolePoleForTime (std::max (0.005f, 1.0f / fs), fs);

    // At 120 BPM this is 0.125 s, or 6000 samples at 48 kHz.
    const float seconds = settings.tempo < 20.0f ? 0.75f : 0.25f * 60.0f / std::min (settings.tempo, 400.0f);
    minInterval = std::max (1, (int) (fs * seconds));
}

void EnvelopeFollower::process (const Settings& newSettings, const float* sidechain, int numSamples)
{
    jassert (numSamples <= (int) out.size()); // the engine grows the follower before a longer block
    numSamples = std::min (numSamples, (int) out.size());

    if (! derivedValid || ! (newSettings == settings))
    {
        settings = newSettings;
        updateDerived();
        derivedValid = true;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = sidechain != nullptr ? sidechain[i] : 0.0f;
        lp += (x - lp) * inputCoeff;
        const float r = std::abs (x - lp);
        float y;

        if (! settings.trigger)
        {
            if (r >= envelope)
            {
                // The coefficient is the share of the old distance that remains, so a larger one
                // moves more slowly. Every sample at or above the envelope refills the hold.
                envelope = r + (envelope - r) * attackCoeff;
                followHold = holdLength;
            }
            else if (followHold > 0.0f)
                followHold -= 1.0f;
            else
                envelope = r + (envelope - r) * decayCoeff;
            y = envelope;
        }
        else
        {
            // The peak rises at once and falls gradually, so the rectified wave's dips to zero
            // within a cycle don't rearm the trigger.
            peak = std::max (peak * peakCoeff, r);
            const int since = sinceTrigger;
            // Stopping just past the interval keeps the count from overflowing during long
            // silences.
            sinceTrigger = std::min (since + 1, minInterval + 1);
            if (armed && peak > thresholdLevel && since >= minInterval)
            {
                armed = false;
                sinceTrigger = 0;
                stage = attack; // from the current level
            }
            if (peak < rearmLevel)
                armed = true;

            switch (stage)
            {
                case attack:
                    level += attackIncrement;
                    if (level >= 1.0f)
                    {
                        level = 1.0f;
                        triggerHold = holdLength;
                        stage = hold;
                    }
                    break;
                case hold:
                    if (triggerHold <= 0.0f)
                        stage = decay;
                    else
                        triggerHold -= 1.0f;
                    break;
                case decay:
                    level -= decayIncrement;
                    if (level <= 0.0f)
                    {
                        level = 0.0f;
                        stage = idle;
                    }
                    break;
                case idle:
                    break;
            }
            y = level;
        }

        // A NaN fails the comparison and comes out as 0.
        out[(size_t) i] = y > 0.0f ? std::min (y, 1.0f) : 0.0f;
    }

    // A NaN or infinity in the recursive state would feed back into every later block, so one
    // check per block clears it.
    if (! allFinite (lp, envelope, peak, level))
        reset();
}
} // namespace kavro
