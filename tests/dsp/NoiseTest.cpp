/*
 * Checks the noise generators, the band filters and their edges, and the source that joins them,
 * by what comes out of them. Most comparisons rest on prepare giving the same random sequence each
 * time, so two objects prepared alike can be held against each other. Two tests run a framework
 * class beside its counterpart on equal input and demand identical floats, so even a different
 * rounding fails them. The source tests prepare first, then set the block and the band in either
 * order, and only then process sample by sample into a two-channel output.
 */
#include "dsp/NoiseSource.h"
#include "dsp/util/SeededRandom.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

namespace
{
using kavro::BandEdges;
using kavro::NoiseBandFilter;
using kavro::NoiseColour;
using kavro::NoiseGenerator;
using kavro::NoiseSource;
using kavro::SeededRandom;

// Draws from the caller's generator, so a second call carries on the sequence instead of starting
// it again.
std::vector<float> generate (NoiseGenerator& generator, int numSamples)
{
    std::vector<float> out ((size_t) numSamples);
    for (auto& x : out)
        x = generator.nextSample();
    return out;
}

TEST (NoiseGenerator, RepeatsItsSequenceAfterEveryPrepare)
{
    for (int mode = 0; mode < 4; ++mode)
    {
        NoiseGenerator a, b;
        a.prepare (48000.0, 24289);
        b.prepare (48000.0, 24289);
        // Modes 0 to 2 are cast straight to NoiseColour and mode 3 selects crackle, so changing
        // the enum's values changes what this loop covers.
        if (mode == 3)
        {
            a.setCrackle (3, 1.0f);
            b.setCrackle (3, 1.0f);
        }
        else
        {
            a.setColour ((NoiseColour) mode);
            b.setColour ((NoiseColour) mode);
        }

        const auto first = generate (a, 4096);
        EXPECT_EQ (first, generate (b, 4096)) << "mode " << mode;
        // The colour or crackle setting is not made again here, so the match also needs prepare to
        // keep it while it rewinds the random sequence.
        a.prepare (48000.0, 24289);
        EXPECT_EQ (first, generate (a, 4096)) << "mode " << mode << " after a second prepare";
    }
}

TEST (NoiseGenerator, ColoursHaveTheirLevelsAndBounds)
{
    struct Case
    {
        NoiseColour colour;
        double minRms, maxRms;
    };
    // White: a uniform draw has RMS 1/sqrt(3); pink and brown are scaled towards the same loudness.
    const Case cases[] = { { NoiseColour::white, 0.57, 0.59 },
                           { NoiseColour::pink, 0.1, 0.6 },
                           { NoiseColour::brown, 0.1, 0.8 } };
    for (const auto& c : cases)
    {
        NoiseGenerator generator;
        generator.prepare (48000.0, 12648430);
        generator.setColour (c.colour);
        // Ten seconds at this rate average the level out enough for white's narrow window, 0.57 to
        // 0.59 around 0.577.
        const auto x = generate (generator, 480000);
        EXPECT_GT (testsignals::rms (x), c.minRms) << (int) c.colour;
        EXPECT_LT (testsignals::rms (x), c.maxRms) << (int) c.colour;
        for (float v : x)
            ASSERT_LE (std::abs (v), 1.5f);
    }

    // No colour is set, so this relies on white being the initial one. The uniform draw's
    // 1/sqrt(3) times sqrt(96000 / 48000) gives sqrt(2/3), about 0.816.
    NoiseGenerator white96;
    white96.prepare (96000.0, 1);
    EXPECT_NEAR (testsignals::rms (generate (white96, 96000)), std::sqrt (2.0 / 3.0), 0.01)
        << "white gains sqrt(sr/48k)";
}

TEST (NoiseGenerator, CrackleDensitySpansSixteenTimesEachWay)
{
    // Half density gives 45, and the ends lie a factor of 16 away: 2.8125 at 0 and 720 at 1. The
    // last check runs into the ceiling of 8000 instead.
    const auto& pops = NoiseGenerator::crackleTable[2];
    EXPECT_FLOAT_EQ (NoiseGenerator::crackleEventRate (pops, 0.5f), 45.0f);
    EXPECT_FLOAT_EQ (NoiseGenerator::crackleEventRate (pops, 0.0f), 45.0f / 16.0f);
    EXPECT_FLOAT_EQ (NoiseGenerator::crackleEventRate (pops, 1.0f), 45.0f * 16.0f);
    EXPECT_FLOAT_EQ (NoiseGenerator::crackleEventRate (NoiseGenerator::crackleTable[0], 1.0f), 8000.0f) << "capped";

    // Sparse clicks: Pops at density 0 leave long stretches of silence, Dust at 1 almost none.
    auto silentShare = [] (int type, float density)
    {
        NoiseGenerator generator;
        generator.prepare (48000.0, 912545);
        generator.setCrackle (type, density);
        const auto x = generate (generator, 480000);
        // Only exact zeros count as silence; a sample that is merely very quiet counts as sound.
        return (double) std::count (x.begin(), x.end(), 0.0f) / (double) x.size();
    };
    EXPECT_GT (silentShare (2, 0.0f), 0.8);
    EXPECT_LT (silentShare (0, 1.0f), 0.01);
}

// The noise's own random numbers and band filters stand in for the framework's, so that renders
// made before stay the same to the bit.
TEST (NoiseGenerator, DrawsTheFrameworksSequence)
{
    // Besides zero and a negative seed, the last one sets 47 bits, so cutting the seed down to 32
    // bits would show.
    for (const juce::int64 seed : { (juce::int64) 0, (juce::int64) 1, (juce::int64) -7, (juce::int64) 0x5eed1234,
                                    (juce::int64) 0x7fffffffffffLL })
    {
        juce::Random framework (seed);
        SeededRandom ours;
        ours.setSeed (seed);
        for (int i = 0; i < 20000; ++i)
        {
            // Floats and integers alternate on one state. If either call advanced it by a
            // different number of steps, all later draws would be out of step too.
            ASSERT_EQ (ours.nextFloat(), framework.nextFloat()) << "seed " << seed << ", draw " << i;
            ASSERT_EQ (ours.nextInt(), framework.nextInt()) << "seed " << seed << ", draw " << i;
        }
    }
}

TEST (NoiseBandFilter, FiltersAsTheFrameworksStateVariableFilters)
{
    for (const double rate : { 44100.0, 96000.0 })
    {
        NoiseBandFilter ours;
        ours.prepare (rate);
        juce::dsp::StateVariableTPTFilter<float> highPass, lowPass;
        for (auto* filter : { &highPass, &lowPass })
        {
            filter->prepare ({ rate, 1, 2 });
            filter->setResonance (0.7071f);
        }
        highPass.setType (juce::dsp::StateVariableTPTFilterType::highpass);
        lowPass.setType (juce::dsp::StateVariableTPTFilterType::lowpass);

        juce::Random random (3);
        // The edges change without a reset, so the filter states carry over and the first samples
        // after each change are compared as well. The last pair puts both cutoffs on the same
        // frequency.
        for (const auto edges :
             { BandEdges { 20.0f, 20000.0f }, BandEdges { 340.5f, 2711.25f }, BandEdges { 5000.0f, 5000.0f } })
        {
            ours.setEdges (edges);
            highPass.setCutoffFrequency (edges.lowHz);
            lowPass.setCutoffFrequency (edges.highHz);
            for (int i = 0; i < 4000; ++i)
                for (int ch = 0; ch < 2; ++ch)
                {
                    const float x = random.nextFloat() * 2.0f - 1.0f;
                    // High-pass first, then low-pass: the other order would round differently and
                    // break the exact match.
                    ASSERT_EQ (ours.process (ch, x), lowPass.processSample (ch, highPass.processSample (ch, x)))
                        << rate << " Hz, sample " << i;
                }
        }
    }
}

TEST (NoiseBandEdges, KeepAQuarterOfTheRangeApartAndFollowModulation)
{
    const juce::NormalisableRange<float> range { 20.0f, 20000.0f, 0.0f, 0.25f };

    // The gap is measured on the range's skewed scale, not in hertz. 5000 Hz sits near 0.707, so
    // the high edge must reach about 0.957, roughly 16750 Hz instead of 6000, while the low edge
    // stays put.
    const auto pushed = kavro::noiseBandEdges (5000.0f, 6000.0f, 0.0f, 0.0f, 0.0f, 20000.0f);
    EXPECT_NEAR (range.convertTo0to1 (pushed.highHz) - range.convertTo0to1 (pushed.lowHz), 0.25f, 1.0e-5f);
    EXPECT_FLOAT_EQ (pushed.lowHz, 5000.0f);

    struct Case
    {
        float lo, hi, loOffset, hiOffset, link, limit;
        float expectedLo, expectedHi;
    };
    // An offset or link of 1 is worth two octaves, a factor of 4. The quarter-range gap applies to
    // the unmodulated edges only: in the seventh case 1000 and 19000 become 4000 and 4750 and stay
    // that close. In the last, 4750 would fall under 16000, so the high edge is raised to it.
    const Case cases[] = {
        { 100.0f, 10000.0f, 0.0f, 0.0f, 0.0f, 20000.0f, 100.0f, 10000.0f },
        { 100.0f, 10000.0f, 1.0f, -1.0f, 0.0f, 20000.0f, 400.0f, 2500.0f }, // two octaves each way
        { 100.0f, 10000.0f, 0.0f, 0.0f, 0.5f, 20000.0f, 200.0f, 20000.0f }, // link moves both, clamped
        { 100.0f, 10000.0f, 0.0f, 0.0f, 0.0f, 8000.0f, 100.0f, 8000.0f },   // limit of a low sample rate
        { 100.0f, 10000.0f, 0.0f, 0.0f, -1.0f, 20000.0f, 25.0f, 2500.0f },
        { 40.0f, 10000.0f, 0.0f, 0.0f, -1.0f, 20000.0f, 20.0f, 2500.0f },
        { 1000.0f, 19000.0f, 1.0f, -1.0f, 0.0f, 20000.0f, 4000.0f, 4750.0f },
        { 4000.0f, 19000.0f, 1.0f, -1.0f, 0.0f, 20000.0f, 16000.0f, 16000.0f }, // high never below low
    };
    for (const auto& c : cases)
    {
        const auto edges = kavro::noiseBandEdges (c.lo, c.hi, c.loOffset, c.hiOffset, c.link, c.limit);
        EXPECT_NEAR (edges.lowHz, c.expectedLo, c.expectedLo * 1.0e-4f) << c.lo << ".." << c.hi;
        EXPECT_NEAR (edges.highHz, c.expectedHi, c.expectedHi * 1.0e-4f) << c.lo << ".." << c.hi;
    }
}

TEST (NoiseSource, ReductionHoldsValuesAndCompensatesLevel)
{
    // A rate at or above the sample rate reduces nothing, so the gain is 1. Below it the gain is
    // sqrt(48000 / sr), which cancels white's growth with the sample rate: at 96000, 1.414 times
    // 0.707 is 1.
    EXPECT_FLOAT_EQ (NoiseSource::reductionGain (192000.0f, 44100.0), 1.0f);
    EXPECT_FLOAT_EQ (NoiseSource::reductionGain (192000.0f, 192000.0), 1.0f);
    EXPECT_NEAR (NoiseSource::reductionGain (200.0f, 44100.0), std::sqrt (48000.0 / 44100.0), 1.0e-6);
    EXPECT_NEAR (NoiseSource::reductionGain (200.0f, 96000.0), std::sqrt (0.5), 1.0e-6);

    // Held after the band filters, each value lasts sr / rate samples; crackle is never held.
    struct Case
    {
        bool crackle;
        double expectedRun;
    };
    for (const auto& c : { Case { false, 44100.0 / 200.0 }, Case { true, 1.0 } })
    {
        NoiseSource source;
        source.prepare (44100.0, 200.0f);
        source.setBlock ({ c.crackle, NoiseColour::white, 3, 1.0f, true }, 2, 200.0f);
        source.setBand ({ 20.0f, 20000.0f });

        int changes = 0;
        float previous = 0.0f, out[2];
        constexpr int numSamples = 44100;
        for (int i = 0; i < numSamples; ++i)
        {
            source.process (0.0f, 0.0f, out);
            // The run length is found from the number of changes. White held at 200 a second
            // should change about 200 times in these 44100 samples, 220.5 samples apart; the 2%
            // tolerance admits 197 to 204 changes.
            changes += out[0] != previous ? 1 : 0;
            previous = out[0];
        }
        EXPECT_NEAR ((double) numSamples / changes, c.expectedRun, c.expectedRun * 0.02)
            << (c.crackle ? "crackle" : "white");
    }
}

TEST (NoiseSource, MonoLeavesTheRightGeneratorAlone)
{
    auto makeSource = []
    {
        NoiseSource source;
        // A hold rate of 192000 at 48000 samples a second would make a value last a quarter of a
        // sample, so reduction plays no part in this test.
        source.prepare (48000.0, 192000.0f);
        source.setBand ({ 20.0f, 20000.0f });
        return source;
    };
    NoiseSource afterMono = makeSource(), fresh = makeSource();
    float out[2];

    afterMono.setBlock ({}, 1, 192000.0f);
    for (int i = 0; i < 100; ++i)
        afterMono.process (1.0f, 0.0f, out);

    float expected[2];
    afterMono.setBlock ({}, 2, 192000.0f);
    fresh.setBlock ({}, 2, 192000.0f);
    // Had the mono samples drawn from the right generator, it would now be on its 101st draw while
    // the fresh source is on its first. The left outputs do differ in position, so only out[1] is
    // compared.
    afterMono.process (1.0f, 0.0f, out);
    fresh.process (1.0f, 0.0f, expected);
    EXPECT_NEAR (out[1], expected[1], 1.0e-6f);

    // Width 0 puts the same noise on both sides.
    NoiseSource narrow = makeSource();
    narrow.setBlock ({}, 2, 192000.0f);
    for (int i = 0; i < 100; ++i)
    {
        narrow.process (0.0f, 0.0f, out);
        ASSERT_EQ (out[0], out[1]);
    }
}
} // namespace
