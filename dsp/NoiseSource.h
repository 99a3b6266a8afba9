#pragma once

#include "dsp/BandedNoise.h"

#include <juce_dsp/juce_dsp.h>

namespace kavro
{
// The noise that moves the filter: a generator per channel, blended towards independence by width,
// band-limited, and optionally held at a lower sample rate before or after the band filters.
class NoiseSource : public BandedNoise
{
public:
    NoiseSource() : BandedNoise ({ 24289, 12648430 }) {}

    struct Settings
    {
        bool crackle = false;
        NoiseColour colour = NoiseColour::white;
        int crackleType = 0; // Dust, Crackle, Pops, Storm
        float density = 0.4f;
        bool reduceAfterBand = false; // "Post"
    };

    void prepare (double sampleRate, float reductionRateHz);
    void reset();

    void setBlock (const Settings&, int numChannels, float reductionRateHz);

    // One base-rate sample; srOffset is the sample-rate modulation offset. Writes numChannels values.
    void process (float width, float srOffset, float* out);

    // Compensation gain of a white or pink source held at rateHz before the band filters.
    static float reductionGain (float rateHz, double sampleRate);

private:
    juce::SmoothedValue<float> reductionRate;
    Settings settings;
    int numChannels = 2;
    double sampleRate = 44100.0;
    double phase = 0.0;
    bool started = false;
    float held[2] {};
    float cachedWidth = -1.0f, widthCos = 1.0f, widthSin = 0.0f;
    float cachedRate = -1.0f, cachedGain = 1.0f; // the reduction's gain for the rate last seen
};
} // namespace kavro
