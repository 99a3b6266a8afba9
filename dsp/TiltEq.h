#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace kavro
{
// A first-order tilt: lows and highs pivot around a shelf frequency in opposite directions, up to
// +-12 dB. Gains glide linearly across each chunk.
class TiltEq
{
public:
    // Starts at the given tilt and shelf frequency, without a glide.
    void prepare (double sampleRate, int numChannels, float tilt, float frequencyHz);
    void reset();

    // New tilt (-1..1) and frequency for the next chunk.
    void setTarget (float tilt, float frequencyHz);
    void process (float* const* channels, int numChannels, int numSamples);
    bool hasBlownUp() const;

    static float lowGainFor (float tilt) { return juce::Decibels::decibelsToGain (-12.0f * tilt); }

private:
    double sampleRate = 44100.0;
    int channelCount = 2;
    float coefficient = 0.0f;
    float lowGain = 1.0f, highGain = 1.0f, previousLowGain = 1.0f, previousHighGain = 1.0f;
    float lowState[2] {};
};
} // namespace kavro
