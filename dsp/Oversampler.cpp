/*
 * Doubles the sample rate up to two times and brings it back, with half-band filters built as two
 * parallel all-pass chains. upsample() runs from the first stage to the last and returns a view of
 * the last stage's buffer; what the caller does to it in place is what downsample() reads on the
 * way back. A final first-order all-pass rounds the latency up to whole samples. prepare() designs
 * the filters and sizes the buffers, and a block must not be longer than the size last given to it
 * or to grow().
 */
#include "dsp/Oversampler.h"

namespace kavro
{
namespace
{
    // The framework's choices for a maximum-quality polyphase IIR oversampler, stage by stage: the
    // first stage's transitions are half as wide, every later stage asks 10 dB less rejection.
    struct StageDesign
    {
        float upWidth, upStopbandDb, downWidth, downStopbandDb;
    };

    StageDesign designOfStage (int stage)
    {
        // Stage 0 gets 0.05 and -90 dB up, 0.06 and -75 dB down; stage 1 gets 0.10 and -80 dB up,
        // 0.12 and -65 dB down.
        const float narrowing = stage == 0 ? 0.5f : 1.0f;
        return { 0.10f * narrowing, -90.0f + 10.0f * (float) stage, 0.12f * narrowing, -75.0f + 10.0f * (float) stage };
    }

    // Clears lanes within 1e-8 of zero, which keeps decaying filter states from lingering as
    // denormals, slow on many processors.
    __m128 snapToZero (__m128 v)
    {
        // The framework's threshold, with its comparisons: NaN becomes zero as well.
        const __m128 audible =
            _mm_or_ps (_mm_cmplt_ps (v, _mm_set1_ps (-1.0e-8f)), _mm_cmpgt_ps (v, _mm_set1_ps (1.0e-8f)));
        return _mm_and_ps (audible, v);
    }
} // namespace

// Packs both chains into one register per section, direct left and right in lanes 0 and 1, delayed
// left and right in lanes 2 and 3, so one pass of process() serves two paths and two channels.
void Oversampler::AllpassPaths::design (float transitionWidth, float stopbandDb)
{
    const auto structure =
        juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidth, stopbandDb);
    std::vector<float> direct, delayed;
    for (int i = 0; i < structure.directPath.size(); ++i)
        direct.push_back (structure.directPath.getObjectPointer (i)->coefficients[0]);
    // The delayed path's first section is the delay itself.
    for (int i = 1; i < structure.delayedPath.size(); ++i)
        delayed.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);
    jassert (direct.size() == delayed.size() || direct.size() == delayed.size() + 1);

    jassert (direct.size() <= (size_t) maxSections);
    numSections = std::min ((int) direct.size(), maxSections);
    for (size_t n = 0; n < (size_t) numSections; ++n)
    {
        const float delayedAlpha = n < delayed.size() ? delayed[n] : 0.0f;
        alphas[n] = _mm_setr_ps (direct[n], direct[n], delayedAlpha, delayedAlpha);
    }
    clear();
    // When the direct path has one section more, the delayed lanes must skip the last one. An
    // alpha of 0 would not do that: the section would output its state, which is then the previous
    // input, and so add a delay. The mask passes x through instead.
    const bool delayedHasLast = direct.size() == delayed.size();
    lastSectionMask = _mm_castsi128_ps (_mm_setr_epi32 (-1, -1, delayedHasLast ? -1 : 0, delayedHasLast ? -1 : 0));
}

inline __m128 Oversampler::AllpassPaths::process (__m128 x)
{
    // The last section is taken out of the loop for the mask and indexed directly, so at least one
    // section must exist.
    const int last = numSections - 1;
    for (int n = 0; n < last; ++n)
    {
        const __m128 y = _mm_add_ps (_mm_mul_ps (alphas[n], x), states[n]);
        // The new state needs both this section's input and its output, so x is replaced by y only
        // afterwards.
        states[n] = _mm_sub_ps (x, _mm_mul_ps (alphas[n], y));
        x = y;
    }
    const __m128 y = _mm_add_ps (_mm_mul_ps (alphas[last], x), states[last]);
    states[last] = _mm_sub_ps (x, _mm_mul_ps (alphas[last], y));
    return _mm_or_ps (_mm_and_ps (lastSectionMask, y), _mm_andnot_ps (lastSectionMask, x));
}

void Oversampler::AllpassPaths::clear()
{
    for (auto& state : states)
        state = _mm_setzero_ps();
}

void Oversampler::AllpassPaths::snapStatesToZero()
{
    for (int n = 0; n < numSections; ++n)
        states[n] = snapToZero (states[n]);
}

void Oversampler::prepare (int oversamplingIndex, int maxBlockSize)
{
    // Index 0, 1 and 2 give no, twofold and fourfold oversampling; other values are clamped.
    const int numStages = juce::jlimit (0, 2, oversamplingIndex);
    stages.clear();
    stages.resize ((size_t) numStages);
    for (int s = 0; s < numStages; ++s)
    {
        auto& stage = stages[(size_t) s];
        const auto design = designOfStage (s);
        stage.up.design (design.upWidth, design.upStopbandDb);
        stage.down.design (design.downWidth, design.downStopbandDb);
    }

    // The framework rounds its latency up to whole samples with a fractional delay of at least
    // 0.618 samples, where a first-order Thiran allpass stays close to flat in group delay.
    using Framework = juce::dsp::Oversampling<float>;
    const float uncompensated =
        Framework (1, (size_t) numStages, Framework::filterHalfBandPolyphaseIIR, true, false).getLatencyInSamples();
    // A latency of 3.3 leaves 0.7, giving 4 in all; 3.6 leaves 0.4, below the limit, so 1.4 is
    // used and the total becomes 5. A latency that is already whole gives 1, which becomes 0 and
    // switches the all-pass off.
    float fraction = 1.0f - (uncompensated - std::floor (uncompensated));
    if (fraction == 1.0f)
        fraction = 0.0f;
    else if (fraction < 0.618f)
        fraction += 1.0f;
    latency = uncompensated + fraction;

    delaysFraction = fraction > 0.0f;
    const int whole = (int) std::floor (fraction);
    float thiranFraction = fraction - (float) whole;
    // For 1.4 the whole sample goes back into the all-pass, whose alpha is then -0.4 / 2.4 =
    // -0.167.
    if (thiranFraction < 0.618f && whole >= 1)
        ++thiranFraction;
    jassert (! delaysFraction || thiranFraction >= 0.618f); // all of it in the allpass, none in a delay line
    thiranAlpha = (1.0f - thiranFraction) / (1.0f + thiranFraction);

    grow (maxBlockSize);
}

void Oversampler::grow (int maxBlockSize)
{
    // Blocks of 512 samples need 1024 in stage 0 and 2048 in stage 1. The reset below also drops
    // the filter states, so growing cuts off their tail.
    for (size_t s = 0; s < stages.size(); ++s)
        stages[s].buffer.setSize (2, maxBlockSize << (s + 1));
    reset();
}

void Oversampler::reset()
{
    for (auto& stage : stages)
    {
        stage.up.clear();
        stage.down.clear();
        stage.downDelay = _mm_setzero_ps();
        stage.buffer.clear();
    }
    thiranLastInput.fill (0.0f);
    thiranLastOutput.fill (0.0f);
}

juce::dsp::AudioBlock<float> Oversampler::upsample (const juce::dsp::AudioBlock<float>& block)
{
    const int numSamples = (int) block.getNumSamples();
    const bool stereo = block.getNumChannels() >= 2;
    const float* left = block.getChannelPointer (0);
    const float* right = stereo ? block.getChannelPointer (1) : nullptr;
    int length = numSamples;
    for (auto& stage : stages)
    {
        upsampleStage (stage, left, right, length);
        length *= 2;
        left = stage.buffer.getReadPointer (0);
        right = stereo ? stage.buffer.getReadPointer (1) : nullptr;
    }
    // Without stages the caller's own block comes back, so processing the result works on the
    // input directly.
    if (stages.empty())
        return block;
    return juce::dsp::AudioBlock<float> (stages.back().buffer)
        .getSubsetChannelBlock (0, block.getNumChannels())
        .getSubBlock (0, (size_t) length);
}

void Oversampler::downsample (const juce::dsp::AudioBlock<float>& block)
{
    const bool stereo = block.getNumChannels() >= 2;
    const int numSamples = (int) block.getNumSamples();
    // Stages run backwards, each writing into the buffer of the one before it, and stage 0 into
    // block. With 64 samples and two stages, stage 1 turns 256 into 128 and stage 0 turns 128 into
    // 64.
    for (size_t s = stages.size(); s-- > 0;)
    {
        auto* destination = s > 0 ? &stages[s - 1].buffer : nullptr;
        float* left = destination != nullptr ? destination->getWritePointer (0) : block.getChannelPointer (0);
        float* right = ! stereo      ? nullptr
            : destination != nullptr ? destination->getWritePointer (1)
                                     : block.getChannelPointer (1);
        downsampleStage (stages[s], left, right, numSamples << s);
    }
    if (delaysFraction)
        delayByFraction (block);
}

void Oversampler::upsampleStage (Stage& stage, const float* left, const float* right, int numSamples)
{
    float* outLeft = stage.buffer.getWritePointer (0);
    float* outRight = stage.buffer.getWritePointer (1);
    for (int i = 0; i < numSamples; ++i)
    {
        // Both paths hear the same input sample; the direct one gives the even output sample.
        const float r = right != nullptr ? right[i] : 0.0f;
        alignas (16) float y[4];
        // Each path alone is an all-pass that keeps the input's level, so the doubled signal needs
        // no gain correction.
        _mm_store_ps (y, stage.up.process (_mm_setr_ps (left[i], r, left[i], r)));
        outLeft[2 * i] = y[0];
        outLeft[2 * i + 1] = y[2];
        outRight[2 * i] = y[1];
        outRight[2 * i + 1] = y[3];
    }
    stage.up.snapStatesToZero();
}

void Oversampler::downsampleStage (Stage& stage, float* left, float* right, int numSamples)
{
    const float* inLeft = stage.buffer.getReadPointer (0);
    const float* inRight = stage.buffer.getReadPointer (1);
    __m128 delay = stage.downDelay;
    for (int i = 0; i < numSamples; ++i)
    {
        // The direct path takes the even samples, the delayed path the odd ones.
        const __m128 x = _mm_setr_ps (inLeft[2 * i], right != nullptr ? inRight[2 * i] : 0.0f, inLeft[2 * i + 1],
                                      right != nullptr ? inRight[2 * i + 1] : 0.0f);
        const __m128 y = stage.down.process (x);
        alignas (16) float out[4];
        // delay holds the delayed path's output from the previous pair, the lag that design() left
        // out of the chain. Halving the sum of the two all-pass paths brings the passband back to
        // unity.
        _mm_store_ps (out, _mm_mul_ps (_mm_add_ps (delay, y), _mm_set1_ps (0.5f)));
        left[i] = out[0];
        if (right != nullptr)
            right[i] = out[1];
        delay = _mm_movehl_ps (y, y);
    }
    stage.downDelay = delay;
    stage.down.snapStatesToZero();
}

void Oversampler::delayByFraction (const juce::dsp::AudioBlock<float>& block)
{
    // Both channels in two lanes of one register: the allpass is a chain of dependent operations,
    // so one channel alone leaves the processor waiting.
    float* left = block.getChannelPointer (0);
    float* right = block.getNumChannels() >= 2 ? block.getChannelPointer (1) : nullptr;
    const __m128 alpha = _mm_set1_ps (thiranAlpha);
    __m128 previousInput = _mm_setr_ps (thiranLastInput[0], thiranLastInput[1], 0.0f, 0.0f);
    __m128 previousOutput = _mm_setr_ps (thiranLastOutput[0], thiranLastOutput[1], 0.0f, 0.0f);
    for (size_t i = 0; i < block.getNumSamples(); ++i)
    {
        const __m128 input = _mm_setr_ps (left[i], right != nullptr ? right[i] : 0.0f, 0.0f, 0.0f);
        // This is y[n] = x[n-1] + alpha * (x[n] - y[n-1]), which still needs the old
        // previousInput, so that one is replaced afterwards.
        previousOutput = _mm_add_ps (previousInput, _mm_mul_ps (alpha, _mm_sub_ps (input, previousOutput)));
        previousInput = input;
        alignas (16) float out[4];
        _mm_store_ps (out, previousOutput);
        left[i] = out[0];
        if (right != nullptr)
            right[i] = out[1];
    }
    alignas (16) float lastInput[4], lastOutput[4];
    _mm_store_ps (lastInput, previousInput);
    _mm_store_ps (lastOutput, previousOutput);
    thiranLastInput = { lastInput[0], lastInput[1] };
    thiranLastOutput = { lastOutput[0], lastOutput[1] };
}
} // namespace kavro
