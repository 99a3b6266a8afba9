#include "dsp/TiltEq.h"

#include "dsp/util/Finite.h"

namespace kavro
{
void TiltEq::prepare (double newSampleRate, int numChannels, float tilt, float frequencyHz)
{
    sampleRate = newSampleRate;
    channelCount = juce::jlimit (1, 2, numChannels);
    setTarget (tilt, frequencyHz);
    previousLowGain = lowGain;
    previousHighGain = highGain;
    reset();
}

void TiltEq::reset()
{
    lowState[0] = lowState[1] = 0.0f;
}

void TiltEq::setTarget (float tilt, float frequencyHz)
{
    previousLowGain = lowGain;
    previousHighGain = highGain;
    tilt = juce::jlimit (-1.0f, 1.0f, tilt);
    const float frequency = juce::jlimit (20.0f, 20000.0f, frequencyHz);
    lowGain = lowGainFor (tilt);
    highGain = 1.0f / lowGain;

    // With the split at the shelf frequency itself, the two gains meet in quadrature there and both
    // directions boost it by up to 9 dB. A split at frequency x highGain (prewarped, in the
    // trapezoidal one-pole below) makes the response pass the shelf frequency at exactly 0 dB, as a
    // tilt should, with the same +-12 dB extremes.
    const double g =
        std::tan (juce::MathConstants<double>::pi * std::min ((double) frequency, 0.49 * sampleRate) / sampleRate)
        * highGain;
    coefficient = (float) (g / (1.0 + g));
}

void TiltEq::process (float* const* channels, int numChannels, int numSamples)
{
    const float lowStep = (lowGain - previousLowGain) / (float) numSamples;
    const float highStep = (highGain - previousHighGain) / (float) numSamples;
    for (int ch = 0; ch < std::min (channelCount, numChannels); ++ch)
    {
        float* x = channels[ch];
        float& low = lowState[ch];
        for (int k = 0; k < numSamples; ++k)
        {
            // The gains reach their new values at the chunk's last sample.
            const float gLow = previousLowGain + lowStep * (float) (k + 1);
            const float gHigh = previousHighGain + highStep * (float) (k + 1);
            const float v = (x[k] - low) * coefficient;
            const float lowPassed = v + low;
            low = lowPassed + v;
            x[k] = gHigh * (x[k] - lowPassed) + gLow * lowPassed;
        }
    }
}

bool TiltEq::hasBlownUp() const
{
    return ! allFinite (lowState[0], lowState[1]);
}
} // namespace kavro
