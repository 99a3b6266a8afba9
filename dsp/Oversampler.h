#pragma once

#include <juce_dsp/juce_dsp.h>

#include <emmintrin.h>

#include <array>
#include <vector>

namespace kavro
{
// 1x, 2x or 4x oversampling by cascaded half-band polyphase allpass stages, with the framework's
// filters (juce::dsp::Oversampling, polyphase IIR, maximum quality, integer latency): the same
// design calls, the same operations per sample in the same order, the same fractional delay that
// rounds the latency to whole samples. Its output is the framework's, bit for bit; it differs only
// in running both channels, and both allpass paths of a stage, as the four lanes of one SSE2
// register. A mono signal runs in the left lanes beside silence.
class Oversampler
{
public:
    // Allocates: never on the audio thread, except for the one growth for an oversized block.
    void prepare (int oversamplingIndex, int maxBlockSize);
    // Room for blocks of up to maxBlockSize samples; starts again from silence.
    void grow (int maxBlockSize);
    void reset();

    int factor() const { return 1 << (int) stages.size(); }
    // Whole samples at the base rate, for the integer-latency design.
    float latencyInSamples() const { return latency; }

    // Upsamples block (one or two channels); the returned block, factor times as long, holds the
    // oversampled signal for processing in place until downsample writes it back into the same
    // block. At 1x the returned block is block itself.
    juce::dsp::AudioBlock<float> upsample (const juce::dsp::AudioBlock<float>& block);
    void downsample (const juce::dsp::AudioBlock<float>& block);

private:
    // One allpass chain pair of a 2x stage: lane 0/1 the direct path of left/right, lanes 2/3 the
    // delayed path. When the direct path has one allpass more, the delayed lanes pass its last
    // section unchanged.
    struct AllpassPaths
    {
        // The framework's designs at these settings have at most four sections per path.
        static constexpr int maxSections = 8;
        __m128 alphas[maxSections], states[maxSections];
        int numSections = 0;
        __m128 lastSectionMask = _mm_setzero_ps(); // all bits in the lanes the last section applies to

        void design (float transitionWidth, float stopbandDb);
        __m128 process (__m128 x);
        void clear();
        void snapStatesToZero();
    };

    struct Stage
    {
        AllpassPaths up, down;
        __m128 downDelay = _mm_setzero_ps(); // the delayed path's previous output, in lanes 0/1
        juce::AudioBuffer<float> buffer;     // this stage's output rate, two channels
    };

    // right is null for a mono signal.
    static void upsampleStage (Stage&, const float* left, const float* right, int numSamples);
    static void downsampleStage (Stage&, float* left, float* right, int numSamples);
    void delayByFraction (const juce::dsp::AudioBlock<float>&);

    std::vector<Stage> stages;
    float latency = 0.0f;

    // The first-order Thiran allpass that brings the latency to a whole number of samples.
    bool delaysFraction = false;
    float thiranAlpha = 0.0f;
    std::array<float, 2> thiranLastInput {}, thiranLastOutput {};
};
} // namespace kavro
