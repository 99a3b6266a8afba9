#pragma once

// The noise-modulated filter, and how to drive it. Per block, then per base-rate sample, then per
// oversampled sub-sample:
//
//     filter.prepare (baseRate, oversamplingFactor, settings);   // once, and on every change of rate
//     filter.setBlock (settings);                                // each block
//     filter.beginBlockStats();                                  // when the visualiser wants them
//     for each base-rate sample:
//         filter.beginSample (inputs);              // smoothed, modulated values; cutoff offset in octaves
//         filter.updateChannels (noise);            // coefficients from each channel's noise
//         for each of the factor sub-samples:
//             filter.processSubSample (frame);      // every channel's sample, in place
//             filter.endSubSample();                // advances the crossfades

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

    void beginSample (const SampleInputs&);
    void updateChannels (const float* noise);
    // One sub-sample of every channel (numChannels values), in place.
    void processSubSample (float* frame);
    void endSubSample();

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
    void updateCoefficients (FilterModel, const float* cutoffHz);
    // Runs a model over one sub-sample of every channel.
    void runModel (FilterModel, const float* x, float* y);
    float soft (float v) const;

    double baseRate = 44100.0, oversampledRate = 88200.0;
    int factor = 2;
    int numChannels = 2;
    float limitHz = 20000.0f;

    std::array<CleanSvf, 2> cleanStage1, cleanStage2;
    std::array<CombFilter, 2> combs;
    BiteFilter bite;
    WavefoldDrive drive;

    FilterModel currentModel = FilterModel::clean, incomingModel = FilterModel::clean;
    int modelFadePosition = -1, modelFadeLength = 1;
    bool slope24 = false;
    int slopeFadePosition = -1, slopeFadeLength = 1;
    double trackedDelay = -1.0;
    bool combTracking = false;
    float combBase = 1000.0f;

    float feedbackLp[2] {}, feedbackPreviousLp[2] {}, feedbackDc[2] {};
    float feedbackLpCoeff = 0.0f, feedbackDcPole = 0.0f;

    juce::SmoothedValue<float> depthSmoother, offsetSmoother, shapeSmoother;

    // Per base-rate sample.
    float smoothedCutoff = 1000.0f;
    float amount = 0.0f, feedback = 0.0f, resonance = 0.707f, resoDrive = 0.0f;
    float cutoffOctaves = 0.0f;
    InjectCurve inject { 4.0f, 0.0f, 0.0f };
    float tanhShape = 1.0f;
    float shapeOfTanh = std::numeric_limits<float>::quiet_NaN(); // the shape tanhShape was worked out for
    float compensation[3] { 1.0f, 1.0f, 1.0f };
    WavefoldDrive::Amount driveAmount;

    BlockStats stats {};
};
} // namespace kavro
