/*
 * Runs the project's oversampler and the framework's side by side on the same signal and demands
 * equal samples, latency and factor. Each round goes up, through a nonlinear shaper and back down
 * in place, and the filter states carry over from round to round. Both are reset once along the
 * way, so the state after a reset is compared too.
 */
#include "dsp/Oversampler.h"

#include <gtest/gtest.h>

namespace
{
// Noise that fades into the range the filters flush to zero, then silence, then noise again: the
// flushing decides every later sample, so a difference there would show.
float testSample (juce::Random& random, int i)
{
    // Drawn before the branches, so the silent stretch uses up random numbers as well.
    const float noise = 2.0f * random.nextFloat() - 1.0f;
    if (i < 600)
        return 0.5f * noise;
    if (i < 900)
        return 1.0e-8f * noise;
    if (i < 1300)
        return 0.0f;
    return 0.8f * noise;
}

// Something between up and down, so the downsampler hears more than the upsampler's output.
void shape (const juce::dsp::AudioBlock<float>& block)
{
    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
        for (size_t i = 0; i < block.getNumSamples(); ++i)
        {
            auto& x = block.getChannelPointer (ch)[i];
            // The offset is zero on channel 0 and 0.01 on channel 1, so channel 1 still feeds the
            // downsampler something during the silence.
            x = x - 0.2f * x * x * x + 0.01f * (float) ch;
        }
}
} // namespace

TEST (Oversampler, MatchesTheFrameworksOversamplerBitForBit)
{
    using Framework = juce::dsp::Oversampling<float>;
    // Covers a single sample, odd lengths and the full prepared maximum. One pass through the list
    // is 906 samples, so the twelve rounds reach all four stretches of the test signal.
    const int blockSizes[] = { 1, 97, 256, 7, 512, 33 };
    constexpr int maxBlock = 512;
    for (int index = 0; index <= 2; ++index)
        for (int channels = 1; channels <= 2; ++channels)
        {
            Framework framework ((size_t) channels, (size_t) index, Framework::filterHalfBandPolyphaseIIR, true, true);
            framework.initProcessing (maxBlock);
            kavro::Oversampler lanes;
            lanes.prepare (index, maxBlock);
            ASSERT_EQ (lanes.latencyInSamples(), framework.getLatencyInSamples()) << index;
            ASSERT_EQ ((size_t) lanes.factor(), framework.getOversamplingFactor());

            juce::Random random (index * 2 + channels);
            int position = 0;
            for (int round = 0; round < 12; ++round)
            {
                if (round == 8)
                {
                    // Rounds 0 to 7 cover 1004 samples, so the reset falls in the silence. The
                    // noise returns at 1300, within round 10.
                    framework.reset();
                    lanes.reset();
                }
                const int numSamples = blockSizes[(size_t) round % std::size (blockSizes)];
                juce::AudioBuffer<float> expected (channels, numSamples);
                for (int i = 0; i < numSamples; ++i, ++position)
                    for (int ch = 0; ch < channels; ++ch)
                        expected.setSample (ch, i, testSample (random, position));
                auto actual = expected;

                juce::dsp::AudioBlock<float> expectedBlock (expected), actualBlock (actual);
                // The upsampled block belongs to the oversampler, which reads it again on the way
                // down, so shaping it in place is enough.
                shape (framework.processSamplesUp (expectedBlock));
                framework.processSamplesDown (expectedBlock);
                shape (lanes.upsample (actualBlock));
                lanes.downsample (actualBlock);

                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < numSamples; ++i)
                        ASSERT_EQ (actual.getSample (ch, i), expected.getSample (ch, i))
                            << "index " << index << ", " << channels << " channels, round " << round << ", sample "
                            << i;
            }
        }
}
