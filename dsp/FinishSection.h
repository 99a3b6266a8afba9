#pragma once

#include "dsp/OttCore.h"
#include "dsp/TiltEq.h"

#include <juce_dsp/juce_dsp.h>

#include <limits>

namespace kavro
{
// Tilt, then the compressor, blended by otMix and switched by otEnable with a 50 ms fade.
class FinishSection
{
public:
    struct BlockSettings
    {
        bool enabled = false;
        float mix = 0.0f, depth = 0.5f, tilt = 0.0f, shelfHz = 1000.0f; // mix, depth and tilt modulated
    };

    void prepare (double sampleRate, int numChannels, int maxBlockSize, const BlockSettings&);
    void grow (int numSamples) { preFinish.setSize (2, numSamples); }
    void reset (const BlockSettings& present);

    // Runs over the first channels of the buffer in place, or only advances its ramps while off.
    void process (juce::AudioBuffer<float>&, int channels, const BlockSettings&);

    bool isRunning() const { return processedLastBlock; }

private:
    static constexpr int chunkSize = 32;

    TiltEq tilt;
    OttCore ott;
    juce::SmoothedValue<float> fade, mixSmoother, depthSmoother, tiltSmoother, shelfSmoother;
    bool enabledLastBlock = true, processedLastBlock = false;
    juce::AudioBuffer<float> preFinish;
    // The equal-power gains of the last mix they were worked out for (none yet).
    float mixOfGains = std::numeric_limits<float>::quiet_NaN(), wetGain = 0.0f, dryGain = 1.0f;
};
} // namespace kavro
