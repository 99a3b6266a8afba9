/*
 * Checks the pieces of the noise-modulated filter on their own, then the whole filter. The pieces
 * are the inject curves, the resonance compensation, the state-variable and comb filters and the
 * wavefolder, held against known responses or worked values. The whole filter is driven in a fixed
 * order: prepare, setBlock, then for each run setSample per slot, prepareRun and processRun, which
 * overwrites the channel data. It runs at twice the base rate, so one base-rate sample is two
 * sub-samples in every buffer.
 */
#include "dsp/filters/NoiseFmFilter.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
using namespace kavro;
using testsignals::gainAtDb;

TEST (InjectCurves, MoveTheCutoffByTheirOctaves)
{
    struct Case
    {
        int curve;
        float noise, expectedOctaves;
    };
    // Curve 0 is proportional to the noise, 4 octaves at 1 and -2 at -0.5. Curve 2 keeps a shift
    // of one octave even without noise. Curve 3 saturates: half the noise still gives about 6.75
    // of its 7 octaves.
    const Case cases[] = {
        { 0, 1.0f, 4.0f },
        { 1, 1.0f, 6.5f },
        { 2, 1.0f, 7.5f },
        { 3, 1.0f, 7.0f },
        { 2, 0.0f, 1.0f },
        { 0, -0.5f, -2.0f },
        { 3, 0.5f, 7.0f * std::tanh (2.0f) / std::tanh (4.0f) },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (injectOctaves (injectCurves[(size_t) c.curve], c.noise, 1.0f), c.expectedOctaves, 1.0e-5f)
            << "curve " << c.curve << " noise " << c.noise;

    // The last argument scales the whole result, here 7.5 octaves down to 3.75.
    EXPECT_FLOAT_EQ (injectOctaves (injectCurves[2], 1.0f, 0.5f), 3.75f);
}

TEST (ResonanceCompensation, ScalesEachModelByItsExponent)
{
    // These values fit (2 / resonance) raised to an exponent per model: 1 for clean, 0.4 for bite,
    // which gives about 0.525, and 0 for comb, which is left alone.
    EXPECT_FLOAT_EQ (NoiseFmFilter::resonanceCompensation (FilterModel::clean, 10.0f), 0.2f);
    EXPECT_FLOAT_EQ (NoiseFmFilter::resonanceCompensation (FilterModel::bite, 10.0f), std::pow (0.2f, 0.4f));
    EXPECT_FLOAT_EQ (NoiseFmFilter::resonanceCompensation (FilterModel::comb, 10.0f), 1.0f);
    EXPECT_FLOAT_EQ (NoiseFmFilter::resonanceCompensation (FilterModel::clean, 2.0f), 1.0f);
}

TEST (CleanSvf, IsAButterworthAtLowResonance)
{
    constexpr double sr = 96000.0;
    struct Case
    {
        int tap;
        double hz, expectedDb;
    };
    // For a second-order Butterworth, two octaves into the stop band means a loss of 10 log10(1 +
    // 4^4), which is 24.1 dB, and the cutoff itself lies at 3.01 dB.
    const Case cases[] = {
        { CleanSvf::highPass, 1000.0, -3.01 }, { CleanSvf::highPass, 250.0, -24.1 },
        { CleanSvf::highPass, 8000.0, 0.0 },   { CleanSvf::lowPass, 1000.0, -3.01 },
        { CleanSvf::lowPass, 4000.0, -24.1 },  { CleanSvf::bandPass, 1000.0, -3.01 }, // the band tap peaks at Q
    };
    for (const auto& c : cases)
    {
        CleanSvf svf;
        svf.prepare (sr);
        svf.setCutoffAndResonance (1000.0f, 0.7071f);
        svf.setTap (c.tap);
        svf.reset();
        // The lambda holds the filter by reference, so its state runs on through the whole
        // measurement.
        EXPECT_NEAR (gainAtDb ([&] (float x) { return svf.process (x); }, c.hz, sr), c.expectedDb, 0.3)
            << "tap " << c.tap << " at " << c.hz << " Hz";
    }
}

TEST (CombFilter, EchoesOnePeriodOfTheCutoffLater)
{
    constexpr double sr = 96000.0;
    for (float cutoff : { 20.0f, 480.0f, 3000.0f })
    {
        CombFilter comb;
        comb.prepare (sr);
        comb.setCutoff (cutoff);
        comb.setResonance (0.707f);
        EXPECT_NEAR (comb.delaySamples(), sr / cutoff, 1.0e-3);

        std::vector<float> y (8000);
        for (size_t i = 0; i < y.size(); ++i)
            y[i] = comb.process (i == 0 ? 1.0f : 0.0f);
        // The search stops just past the first echo, so later repeats cannot be picked. At 480 Hz
        // the period is 200 samples and the window covers indices 1 to 202; starting at 1 leaves
        // out the impulse itself.
        const auto end = (std::ptrdiff_t) std::min ((size_t) (sr / cutoff) + 3, y.size());
        const auto echo = std::max_element (y.begin() + 1, y.begin() + end);
        EXPECT_NEAR ((double) (echo - y.begin()), sr / cutoff, 1.0) << cutoff << " Hz";
    }

    // The echo comes back saturated and scaled by the feedback the resonance sets: 0.66 at the
    // lowest, 0.97 at the highest.
    for (auto [resonance, feedback] : { std::pair { 0.1f, 0.66f }, { 0.707f, 0.7368f }, { 10.0f, 0.97f } })
    {
        CombFilter comb;
        comb.prepare (sr);
        comb.setCutoff (480.0f);
        comb.setResonance (resonance);
        float echo = 0.0f;
        // 96000 / 480 is 200 samples, so the last pass of the loop returns exactly the first echo.
        // At the lowest resonance that is tanh(1) times 0.66, about 0.503.
        for (int i = 0; i <= 200; ++i)
            echo = comb.process (i == 0 ? 1.0f : 0.0f);
        EXPECT_NEAR (echo, std::tanh (1.0f) * feedback, 0.01f) << "resonance " << resonance;
    }
}

TEST (WavefoldDrive, ZeroIsTheIdentityAndFullFoldsSixAndThreeQuarterTimes)
{
    WavefoldDrive drive;
    // Compared exactly, not within a tolerance: with no drive the input must pass through
    // untouched, even beyond 1.
    const auto off = WavefoldDrive::amountFor (0.0f);
    for (float x : { -2.0f, -0.3f, 0.0f, 0.7f, 5.0f })
        EXPECT_EQ (drive.process (x, off), x);

    // Drive maps to 6.75 folds at full, split into whole folds and a remainder. A drive of 0.1
    // gives 0.675, so no whole fold and only the fractional one.
    const auto full = WavefoldDrive::amountFor (1.0f);
    EXPECT_EQ (full.folds, 6);
    EXPECT_NEAR (full.fraction, 0.75, 1.0e-9);
    const auto light = WavefoldDrive::amountFor (0.1f);
    EXPECT_EQ (light.folds, 0);
    EXPECT_NEAR (light.fraction, 0.675, 1.0e-6);

    // Folding adds harmonics: a pure sine comes out with energy outside its own frequency.
    constexpr double sr = 96000.0;
    const auto x = testsignals::sine (500.0, sr, 9600, 0.8f);
    double residual = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
        residual += std::abs (drive.process (x[i], full) - x[i]);
    EXPECT_GT (residual / (double) x.size(), 0.05);
}

TEST (WavefoldDrive, FoldsTheSameOnAvxAsOnSse2)
{
    // Calling the AVX path on a processor without it would crash the test program, so the check
    // has to come first.
    if (! fastmath::lanes::hasAvx())
        GTEST_SKIP() << "this processor has no AVX";

    // Every fold count, a fractional last fold, signals past the fold's range and both signs, with
    // the drive switched off in between (the states must hold still alike).
    WavefoldDrive sse, avx;
    juce::Random random (7);
    for (int i = 0; i < 20000; ++i)
    {
        // The drive steps every 500 samples through 0, then about 1/8 up to 1, and starts over
        // after 4500. With 6.75 folds at full, those steps reach whole fold counts from 0 to 6,
        // and the small random part keeps the last fold's fraction moving.
        const float drive = (i / 500) % 9 == 0 ? 0.0f : (float) ((i / 500) % 9) / 8.0f - 0.01f * random.nextFloat();
        const auto amount = WavefoldDrive::amountFor (drive);
        // The two lanes carry different signals, noise within 1.5 either way and a sine of 0.6, so
        // mixing up the lanes would show.
        const __m128d x = _mm_setr_pd (3.0 * (random.nextDouble() - 0.5), 0.6 * std::sin (0.01 * i));
        alignas (16) double expected[2], actual[2];
        _mm_store_pd (expected, sse.process (x, amount));
        _mm_store_pd (actual, avx.processAvx (x, amount));
        // Comparing bytes is stricter than comparing values: it tells 0.0 from -0.0.
        ASSERT_EQ (std::memcmp (expected, actual, sizeof expected), 0) << "sample " << i << ", drive " << drive;
    }
}

// Holds one filter at 48000 Hz and twofold oversampling, so times inside it count at 96000 a
// second. Its helpers feed a constant, noiseless signal, which leaves crossfades and comb tuning
// as the things that move.
class NoiseFmFilterTest : public testing::Test
{
protected:
    void prepare (NoiseFmFilter::BlockSettings settings = {})
    {
        filter.prepare (48000.0, 2, settings);
        // Given the same settings as prepare, so the filter starts out settled on them.
        filter.setBlock (settings);
    }

    // One base-rate sample (two sub-samples) with no noise.
    void step (float cutoff = 1000.0f)
    {
        NoiseFmFilter::SampleInputs in;
        in.cutoff = cutoff;
        const float noise[2] = { 0.0f, 0.0f };
        filter.setSample (0, in, noise);
        filter.prepareRun (1);
        float left[2] = { 0.1f, 0.1f }, right[2] = { 0.1f, 0.1f };
        float* channels[2] = { left, right };
        filter.processRun (channels, 1);
    }

    // Counts in sub-samples, two per step, the unit in which the crossfade lengths are given. The
    // cap ends the loop if a fade never finishes, and the comparison then fails.
    int subSamplesWhile (bool (NoiseFmFilter::*running)() const)
    {
        int count = 0;
        while ((filter.*running)() && count < 100000)
        {
            step();
            count += 2;
        }
        return count;
    }

    NoiseFmFilter filter;
};

// Coefficients and folds are worked out a run ahead: a run of many samples must sound exactly as
// the same samples one run each, for every model, one or two channels, drive and feedback on.
TEST (NoiseFmFilter, ARunOfManySamplesSoundsAsTheSameSamplesOneByOne)
{
    for (const auto model : { FilterModel::clean, FilterModel::comb, FilterModel::bite })
        for (int channels = 1; channels <= 2; ++channels)
        {
            NoiseFmFilter::BlockSettings settings;
            settings.model = model;
            settings.slope = FilterSlope::db24;
            settings.inject = 3;
            settings.numChannels = channels;
            NoiseFmFilter whole, single;
            for (auto* filter : { &whole, &single })
            {
                filter->prepare (48000.0, 2, settings);
                filter->setBlock (settings);
            }

            constexpr int length = 150;
            std::vector<float> input[2], wholeOut[2], singleOut[2];
            juce::Random random (11);
            for (int ch = 0; ch < 2; ++ch)
            {
                for (int j = 0; j < 2 * length; ++j)
                    input[ch].push_back (random.nextFloat() - 0.5f);
                // Processing happens in place, so both filters need their own copy of the input.
                wholeOut[ch] = singleOut[ch] = input[ch];
            }
            auto inputsAt = [] (int i)
            {
                NoiseFmFilter::SampleInputs in;
                // Every input that shapes the coefficients moves from sample to sample, so a value
                // taken from the wrong slot of a run changes the output. Drive also passes through
                // exactly 0 every 50 samples, switching the folding off and on within the signal.
                in.cutoff = 300.0f + 20.0f * (float) i;
                in.cutoffOctaves = 0.01f * (float) (i % 7);
                in.resonance = 1.0f + 0.05f * (float) i;
                in.amount = 0.7f;
                in.drive = (float) (i % 50) / 50.0f;
                in.feedback = 0.3f;
                return in;
            };
            auto noiseAt = [] (int i, float* noise)
            {
                noise[0] = std::sin (0.3f * (float) i);
                noise[1] = std::cos (0.7f * (float) i);
            };

            for (int start = 0; start < length; start += NoiseFmFilter::maxRun)
            {
                // The last run is cut to what is left when the length is not a multiple of maxRun.
                const int n = std::min (NoiseFmFilter::maxRun, length - start);
                for (int r = 0; r < n; ++r)
                {
                    float noise[2];
                    noiseAt (start + r, noise);
                    // The slot counts from the start of the run, while the inputs and noise follow
                    // the position in the whole signal.
                    whole.setSample (r, inputsAt (start + r), noise);
                }
                whole.prepareRun (n);
                float* run[2] = { wholeOut[0].data() + 2 * start, wholeOut[1].data() + 2 * start };
                whole.processRun (run, n);
            }
            for (int i = 0; i < length; ++i)
            {
                float noise[2];
                noiseAt (i, noise);
                single.setSample (0, inputsAt (i), noise);
                single.prepareRun (1);
                float* run[2] = { singleOut[0].data() + 2 * i, singleOut[1].data() + 2 * i };
                single.processRun (run, 1);
            }

            for (int ch = 0; ch < channels; ++ch)
                ASSERT_EQ (std::memcmp (wholeOut[ch].data(), singleOut[ch].data(), sizeof (float) * 2 * length), 0)
                    << "model " << (int) model << ", " << channels << " channel(s), channel " << ch;
        }
}

TEST_F (NoiseFmFilterTest, ModelChangesCrossfadeOver24MsAndSlopeChangesOver3Ms)
{
    prepare();
    NoiseFmFilter::BlockSettings toComb;
    toComb.model = FilterModel::comb;
    filter.setBlock (toComb);
    // 0.024 times 96000 is 2304 sub-samples, or 1152 steps; the slope fade below is 288, or 144
    // steps.
    EXPECT_EQ (filter.modelCrossfadeLength(), (int) (0.024 * 96000.0));
    EXPECT_EQ (subSamplesWhile (&NoiseFmFilter::isCrossfadingModels), filter.modelCrossfadeLength());

    // Copied from the comb settings so that only the slope changes and no second model fade
    // starts.
    NoiseFmFilter::BlockSettings to24 = toComb;
    to24.slope = FilterSlope::db24;
    filter.setBlock (to24);
    EXPECT_EQ (filter.slopeCrossfadeLength(), (int) (0.003 * 96000.0));
    EXPECT_EQ (subSamplesWhile (&NoiseFmFilter::isCrossfadingSlopes), filter.slopeCrossfadeLength());

    // Setting the same block again must not restart either fade, since nothing in it has changed.
    filter.setBlock (to24);
    EXPECT_FALSE (filter.isCrossfadingModels());
    EXPECT_FALSE (filter.isCrossfadingSlopes());
}

TEST_F (NoiseFmFilterTest, CombTuningGlidesAtALimitedSpeed)
{
    NoiseFmFilter::BlockSettings comb;
    comb.model = FilterModel::comb;
    prepare (comb);

    step (1000.0f);
    EXPECT_NEAR (filter.combDelay (0), 96000.0 / 1000.0, 1.0e-3) << "a fresh comb jumps to its tuning";

    // From 96 samples of delay to 480: at most 1.5 x factor (3) samples per base-rate sample.
    float previous = filter.combDelay (0);
    int steps = 0;
    // The cap of 1000 steps keeps a glide that never arrives from hanging the test.
    while (std::abs (filter.combDelay (0) - 480.0f) > 1.0e-3f && steps < 1000)
    {
        step (200.0f);
        EXPECT_LE (filter.combDelay (0) - previous, 3.0f + 1.0e-3f);
        previous = filter.combDelay (0);
        ++steps;
    }
    // 480 - 96 is 384 samples of delay, and 384 / 3 is 128. Since 128 is the fewest steps the
    // limit allows, the glide must use the full speed all the way instead of easing in.
    EXPECT_EQ (steps, 128);
}
} // namespace
