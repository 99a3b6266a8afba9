#pragma once

// The noise-modulated filter, and how to drive it. Per block, then per run of at most maxRun
// base-rate samples:
//
//     filter.prepare (baseRate, oversamplingFactor, settings);   // once, and on every change of rate
//     filter.setBlock (settings);                                // each block
//     filter.beginBlockStats();                                  // when the visualiser wants them
//     for each run of n base-rate samples:
//         for each sample i of the run:
//             filter.setSample (i, inputs, noise);  // smoothed, modulated values and each channel's noise
//         filter.prepareRun (n);                    // every sample's coefficients, several at a time
//         filter.processRun (channels, n);          // n * factor sub-samples per channel, in place
//
// The coefficients and the drive's folds depend only on the inputs, never on what the filter did,
// so a run's worth of each is worked out in a pass of its own, without a chain of dependencies
// from one sample to the next.

#include "dsp/filters/BiteFilter.h"
#include "dsp/filters/CleanSvf.h"
#include "dsp/filters/CombFilter.h"
#include "dsp/filters/WavefoldDrive.h"
#include "dsp/util/FastMath.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <limits>

namespace kavro
{
// The choices of the filter section, in their parameters' order.
enum class FilterModel
{
    clean,
    comb,
    bite
};

enum class FilterResponse
{
    lowCut,
    bandPass,
    highCut
};

enum class FilterSlope
{
    db12,
    db24
};

// How noise becomes a frequency offset: depth and offset in octaves at full amount, and a tanh
// shaping of the noise first (Soft, Deep, Bright, Aggressive).
struct InjectCurve
{
    float depth, offset, shape;
};

inline constexpr std::array<InjectCurve, 4> injectCurves {
    { { 4.0f, 0.0f, 0.0f }, { 6.5f, 0.0f, 0.0f }, { 6.5f, 1.0f, 0.0f }, { 7.0f, 0.0f, 4.0f } }
};

// Octaves the cutoff moves for a noise value at the given amount (before clamping); tanhShape is
// tanh (curve.shape), passed in so that the per-sample caller computes it once.
inline float injectOctaves (const InjectCurve& curve, float noise, float amount, float tanhShape)
{
    if (curve.shape > 0.01f)
        noise = fastmath::tanh (curve.shape * noise) / tanhShape;
    return (noise * curve.depth + curve.offset) * amount;
}

inline float injectOctaves (const InjectCurve& curve, float noise, float amount)
{
    return injectOctaves (curve, noise, amount, std::tanh (curve.shape));
}

// The noise-modulated filter: drive, feedback, and one of three filter models (Clean, Comb, Bite)
// whose frequency follows the noise every sample. Model, response and slope changes crossfade.
// Coefficients move once per base-rate sample; the audio runs at the oversampled rate.
class NoiseFmFilter
{
public:
    struct BlockSettings
    {
        FilterResponse response = FilterResponse::bandPass;
        FilterSlope slope = FilterSlope::db12;
        FilterModel model = FilterModel::clean;
        int inject = 0;
        int numChannels = 2;
    };

    // One base-rate sample's values, smoothed and modulated: the cutoff's modulation arrives as
    // octaves, which join the noise's in the exponent.
    struct SampleInputs
    {
        float cutoff = 1000.0f, cutoffOctaves = 0.0f, resonance = 0.707f, amount = 0.0f, drive = 0.0f, feedback = 0.0f;
    };

    void prepare (double baseSampleRate, int oversamplingFactor, const BlockSettings&);
    void reset();

    void setBlock (const BlockSettings&);

    static constexpr int maxRun = 64;

    void setSample (int index, const SampleInputs&, const float* noise);
    void prepareRun (int numSamples);
    void processRun (float* const* channels, int numSamples);

    // What the block did, for the visualiser.
    struct BlockStats
    {
        float maxAmount, minFrequency, maxFrequency;
    };
    void beginBlockStats();
    BlockStats blockStats() const { return stats; }

    float combDelay (int channel) const { return combs[(size_t) channel].delaySamples(); }
    bool isCrossfadingModels() const { return modelFadePosition >= 0; }
    bool isCrossfadingSlopes() const { return slopeFadePosition >= 0; }
    int modelCrossfadeLength() const { return modelFadeLength; }
    int slopeCrossfadeLength() const { return slopeFadeLength; }

    static float resonanceCompensation (FilterModel, float resonance);

private:
    void clearModel (FilterModel);
    bool modelRuns (FilterModel model) const
    {
        return currentModel == model || (modelFadePosition >= 0 && incomingModel == model);
    }
    void beginSample (int index);
    void setCoefficients (FilterModel, int index);
    // The drive over the run's sub-samples, in place.
    void driveRun (float* const* channels, int numSamples);
    // One sub-sample of every channel (numChannels values), in place.
    void processSubSample (float* frame);
    void endSubSample();
    // Runs a model over one sub-sample of every channel.
    void runModel (FilterModel, const float* x, float* y);
    float soft (float v) const;

    double baseRate = 44100.0, oversampledRate = 88200.0;
    int factor = 2;
    int numChannels = 2;
    float limitHz = 20000.0f;

    CleanSvf cleanStage1, cleanStage2;
    std::array<CombFilter, 2> combs;
    BiteFilter bite;
    WavefoldDrive drive;
    bool useAvx = false;

    FilterModel currentModel = FilterModel::clean, incomingModel = FilterModel::clean;
    int modelFadePosition = -1, modelFadeLength = 1;
    bool slope24 = false;
    int slopeFadePosition = -1, slopeFadeLength = 1;
    double trackedDelay = -1.0;

    float feedbackLp[2] {}, feedbackPreviousLp[2] {}, feedbackDc[2] {};
    float feedbackLpCoeff = 0.0f, feedbackDcPole = 0.0f;

    juce::SmoothedValue<float> depthSmoother, offsetSmoother, shapeSmoother;

    // The run's samples, left and right side by side where there are two.
    struct Run
    {
        SampleInputs inputs[maxRun];
        alignas (16) float octaves[2 * maxRun];
        alignas (16) float cutoffHz[2 * maxRun], combHz[2 * maxRun];
        float combBase[maxRun];
        bool combTracking[maxRun];
        alignas (16) float cleanG[2 * maxRun], cleanH[2 * maxRun], cleanH24[2 * maxRun];
        CleanSvf::ResonanceTerms cleanTerms[maxRun];
        alignas (16) double biteG[2 * maxRun], biteH[2 * maxRun];
        double biteDamping[maxRun];
    };
    Run run {};

    float tanhShape = 1.0f;
    float shapeOfTanh = std::numeric_limits<float>::quiet_NaN(); // the shape tanhShape was worked out for

    // Per base-rate sample.
    float feedback = 0.0f, resoDrive = 0.0f;
    float compensation[3] { 1.0f, 1.0f, 1.0f };

    BlockStats stats {};
};
} // namespace kavro
