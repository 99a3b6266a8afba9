/*
 * Generates noise for one or two channels, blends the second towards independence by width, and
 * passes it through the band filters, with a sample-and-hold before or after them. setBlock picks
 * the noise and the hold position, and process then runs once per sample. The phase, the held
 * values and the filter memory carry over between blocks until reset.
 */
#include "dsp/NoiseSource.h"

#include "dsp/mod/ModTargets.h"

#include <cmath>

namespace kavro
{
void NoiseSource::prepare (double newSampleRate, float reductionRateHz)
{
    sampleRate = newSampleRate;
    prepareNoise (sampleRate);
    reductionRate.reset (sampleRate, 0.02);
    reductionRate.setCurrentAndTargetValue (reductionRateHz);
    cachedWidth = cachedRate = -1.0f;
    reset();
}

void NoiseSource::reset()
{
    band.reset();
    held[0] = held[1] = 0.0f;
    phase = 0.0;
    started = false;
}

void NoiseSource::setBlock (const Settings& newSettings, int channels, float reductionRateHz)
{
    settings = newSettings;
    numChannels = juce::jlimit (1, 2, channels);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        if (settings.crackle)
            generators[ch].setCrackle (settings.crackleType, settings.density);
        else
            generators[ch].setColour (settings.colour);
    }
    reductionRate.setTargetValue (reductionRateHz);
}

// Up to 48000 Hz this cancels the generator's whiteGain: held at 12000 in a 96000 Hz stream, it is
// 0.707 against a whiteGain of 1.414.
float NoiseSource::reductionGain (float rateHz, double sr)
{
    const double numerator = std::min ((double) rateHz, sr) * 48000.0;
    const double denominator = std::min ((double) rateHz, 48000.0) * sr;
    return numerator == denominator ? 1.0f : (float) std::sqrt (numerator / denominator);
}

void NoiseSource::process (float width, float srOffset, float* out)
{
    const float rate = targets::apply (ModTarget::SrHz, reductionRate.getNextValue(), srOffset);

    // Crackle is never decimated: only the standard noise runs the reduction phase.
    bool update = true;
    const double step = rate / sampleRate;
    if (step < 1.0 && ! settings.crackle)
    {
        // At 12000 Hz in a 48000 Hz stream the step is 0.25, so a new value is taken every fourth
        // sample. The first sample after a reset updates too, or the zero in held would be played.
        phase += step;
        if (phase >= 1.0)
            phase -= 1.0;
        else
            update = ! started;
    }
    started = true;

    const bool compensate = ! settings.crackle && ! settings.reduceAfterBand
        && (settings.colour == NoiseColour::white || settings.colour == NoiseColour::pink);
    if (compensate && rate != cachedRate)
    {
        cachedRate = rate;
        cachedGain = reductionGain (rate, sampleRate);
    }
    const float gain = compensate ? cachedGain : 1.0f;

    // The generators advance even while a value is held, so the reduction rate does not alter
    // their sequence.
    const float left = generators[0].nextSample();
    const float right = numChannels >= 2 ? generators[1].nextSample() : 0.0f;

    if (width != cachedWidth)
    {
        cachedWidth = width;
        widthCos = std::cos (width * juce::MathConstants<float>::halfPi);
        widthSin = std::sin (width * juce::MathConstants<float>::halfPi);
    }
    // Width 0 makes both channels equal, width 1 makes them independent; the cosine and sine keep
    // the power of the blend constant.
    const float raw[2] = { left, widthCos * left + widthSin * right };

    for (int ch = 0; ch < numChannels; ++ch)
    {
        float x = raw[ch];
        if (! settings.reduceAfterBand)
        {
            // Held before the band, the steps are smoothed by the filters, which still run on each
            // sample.
            if (update)
                held[ch] = x = x * gain;
            else
                x = held[ch];
        }

        x = band.process (ch, x);

        if (settings.reduceAfterBand)
        {
            // Held after the band, the steps reach the output unfiltered.
            if (update)
                held[ch] = x;
            else
                x = held[ch];
        }
        out[ch] = x;
    }
}
} // namespace kavro
