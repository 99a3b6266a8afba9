/*
 * Checks how modulation sources add up to offsets and how those offsets change the parameters. The
 * first tests cover the scaling functions alone; the fixture then runs a matrix in the order its
 * users must keep, first beginning a block with parameters and an optional sidechain, then asking
 * for the per-sample sums. Offsets for block targets can be read as soon as the block has begun,
 * while per-sample ones glide over 20 ms and need enough samples to settle. The last tests render
 * noise through the whole processor and compare an idle LFO with one that kept running.
 */
#include "AudioAnalysis.h"
#include "dsp/mod/ModMatrix.h"
#include "support/ProcessorRig.h"

#include <gtest/gtest.h>

namespace
{
using namespace kavro;

TEST (ModTargets, ScaleAndClampEachTarget)
{
    struct Case
    {
        ModTarget target;
        float base, sum, expected;
    };
    // Some targets add a scaled sum and others multiply by a power of two. Reso gives 0.707 + 0.5
    // * 9.9 = 5.657, while NdRelease moves two octaves per unit, so 150 becomes 300 at 0.5 and
    // would be 600 at 1, where the limit of 500 holds it. A NaN sum must end at a finite value.
    const Case cases[] = {
        { ModTarget::Amount, 0.3f, 0.5f, 0.8f },
        { ModTarget::Amount, 0.3f, 1.0f, 1.0f },
        { ModTarget::Reso, 0.707f, 0.5f, 5.657f },
        { ModTarget::Reso, 0.707f, -1.0f, 0.1f },
        { ModTarget::FbAmount, 0.1f, 0.5f, 0.325f },
        { ModTarget::FbAmount, 0.1f, 1.0f, 0.45f },
        { ModTarget::SrHz, 1000.0f, 0.5f, 4000.0f },
        { ModTarget::SrHz, 1000.0f, -1.0f, 200.0f },
        { ModTarget::SrHz, 192000.0f, 0.0f, 192000.0f },
        { ModTarget::Vol, 1.0f, -1.0f, 0.0f },
        { ModTarget::Vol, 1.0f, 1.0f, 2.0f },
        { ModTarget::Vol, 1.0f, 3.0f, 2.0f },
        { ModTarget::NdRelease, 150.0f, 0.5f, 300.0f },
        { ModTarget::NdRelease, 150.0f, 1.0f, 500.0f },
        { ModTarget::NdRelease, 150.0f, -1.0f, 37.5f },
        { ModTarget::GrSpray, 35.0f, 0.5f, 160.0f },
        { ModTarget::GrFb, 0.4f, 1.0f, 0.95f },
        { ModTarget::Tilt, 0.0f, -2.0f, -1.0f },
        { ModTarget::Lfo1Rate, 1.0f, 0.5f, 2.0f },
        { ModTarget::Lfo2Rate, 20.0f, 1.0f, 30.0f },
        { ModTarget::Lfo1Depth, 1.0f, -1.5f, 0.0f },
        { ModTarget::Lfo2Depth, 1.0f, 2.0f, 3.0f },
        { ModTarget::Mix, 1.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f },
    };
    // The tolerance is mostly relative because the expected values run from 0 to 192000. The small
    // absolute part keeps it above zero for the rows that expect 0.
    for (const auto& c : cases)
        EXPECT_NEAR (targets::apply (c.target, c.base, c.sum), c.expected, std::abs (c.expected) * 1.0e-4f + 1.0e-6f)
            << "target " << (int) c.target << " base " << c.base << " sum " << c.sum;
}

TEST (ModTargets, OffsetNormalisedMovesAlongTheSkewedRange)
{
    const juce::NormalisableRange<float> attack { 0.1f, 200.0f, 0.0f, 0.3f };
    // A zero sum must give back the base exactly, without the rounding of a trip through the
    // normalised range.
    EXPECT_EQ (targets::offsetNormalised (attack, 5.0f, 0.0f), 5.0f);
    const float p = attack.convertTo0to1 (5.0f);
    // With the skew of 0.3, 5 ms sits at about 0.33 of the range. Moving 0.5 further lands at
    // 0.83, which is about 107 ms and not the midpoint of the milliseconds.
    EXPECT_NEAR (targets::offsetNormalised (attack, 5.0f, 0.5f), attack.convertFrom0to1 (p + 0.5f), 1.0e-4f);
    // 150 ms already sits at about 0.92, so another 0.5 passes the end and is held at 200.
    EXPECT_FLOAT_EQ (targets::offsetNormalised (attack, 150.0f, 0.5f), 200.0f);
    EXPECT_FLOAT_EQ (targets::offsetNormalised (attack, 5.0f, -2.0f), 0.1f);
}

class Matrix : public testing::Test
{
protected:
    // 4096 is the longest block a test in this fixture begins.
    void SetUp() override { matrix.prepare (48000.0, 4096); }

    void block (const float* sidechain = nullptr, int n = 512) { matrix.beginBlock (params, sidechain, n, {}); }

    // The sums of a whole block, sample by sample.
    std::vector<SampleOffsets> run (int n = 512)
    {
        std::vector<SampleOffsets> out;
        for (int i = 0; i < n; ++i)
            out.push_back (matrix.next (i));
        return out;
    }

    ModMatrix matrix;
    ModParams params;
};

TEST_F (Matrix, WithoutAmountsEveryOffsetIsExactlyZero)
{
    // The sources are made busy while their amounts stay at zero. The sums must be exactly zero,
    // as even a tiny residue would alter an unmodulated sound.
    params.macros[0].value = 1.0f;
    params.lfos[1].wave = Lfo::square;
    const auto loud = std::vector<float> (512, 0.9f);
    for (int b = 0; b < 4; ++b)
    {
        block (loud.data());
        for (const auto& offsets : run())
            for (float s : offsets.sums)
                ASSERT_EQ (s, 0.0f);
        for (float s : matrix.blockOffsets().sums)
            ASSERT_EQ (s, 0.0f);
    }
}

TEST_F (Matrix, MacrosReachTheirTargetsUnipolarOrBipolar)
{
    params.macros[0].value = 1.0f;
    params.macros[0].amounts[(size_t) ModTarget::Cutoff] = 1.0f;
    params.macros[0].amounts[(size_t) ModTarget::Vol] = -1.0f;
    params.macros[0].amounts[(size_t) ModTarget::GrSpray] = 0.5f;
    block();
    // The ramp takes 960 samples at 48 kHz, so the last of 2000 is the settled value.
    auto last = run (2000).back(); // past the 20 ms ramps
    EXPECT_FLOAT_EQ (last[SampleTarget::cutoff], 1.0f);
    EXPECT_FLOAT_EQ (targets::apply (ModTarget::Vol, 1.0f, last[SampleTarget::vol]), 0.0f);
    // The block offset is the plain product 1.0 * 0.5 and needs no ramp to get there.
    EXPECT_FLOAT_EQ (matrix.blockOffsets()[BlockTarget::grSpray], 0.5f);

    params.macros[0].bipolar = true;
    // In bipolar mode the knob's middle is neutral: 0.5 maps to 0, so every amount gives a zero
    // offset.
    params.macros[0].value = 0.5f;
    block();
    last = run (2000).back();
    EXPECT_FLOAT_EQ (last[SampleTarget::cutoff], 0.0f);
    EXPECT_FLOAT_EQ (matrix.blockOffsets()[BlockTarget::grSpray], 0.0f);
}

TEST_F (Matrix, EnvelopeBlockTargetsTakeTheFirstSample)
{
    params.env.attackMs = 0.1f;
    params.env.amounts[(size_t) ModTarget::GrSpray] = 1.0f;
    params.env.amounts[(size_t) ModTarget::Cutoff] = 1.0f;

    std::vector<float> sidechain (512, 0.0f);
    sidechain[0] = 0.8f; // loud first sample, silence after
    block (sidechain.data());
    const float e0 = matrix.envelope().output()[0];
    EXPECT_GT (e0, 0.0f);
    // This is checked before any per-sample sum is drawn, so the block value comes from the
    // envelope's first sample at full amount, with no glide.
    EXPECT_FLOAT_EQ (matrix.blockOffsets()[BlockTarget::grSpray], e0);

    // Per sample the envelope's own values come through (after the amount's 20 ms glide in).
    for (int b = 0; b < 2; ++b)
    {
        // Two rounds of 512 samples make 1024, just past the 960 of the glide. Beginning a block
        // alone is not enough here; the sums have to be drawn for the glide to move on.
        block (sidechain.data());
        run (512);
    }
    block (sidechain.data());
    const auto offsets = run (1);
    EXPECT_NEAR (offsets[0][SampleTarget::cutoff], matrix.envelope().output()[0], 1.0e-6f);
}

TEST_F (Matrix, ASwitchedOffSourceGlidesOutOver20Ms)
{
    params.lfos[0].wave = Lfo::square; // +1 at the start
    params.lfos[0].amounts[(size_t) ModTarget::Amount] = 1.0f;
    block();
    run (2000);
    // The amount stays at 1, so the fall to zero comes from the switch alone.
    params.lfos[0].enabled = false;
    block (nullptr, 2000);
    const auto out = run (2000);
    EXPECT_GT (std::abs (out[100][SampleTarget::amount]), 0.1f) << "still audible 2 ms after";
    // The exact comparison demands that the ramp lands on zero and does not merely approach it.
    EXPECT_EQ (out[960][SampleTarget::amount], 0.0f) << "gone after 20 ms";
    EXPECT_EQ (matrix.blockOffsets()[BlockTarget::tilt], 0.0f);
}

TEST_F (Matrix, MacrosMoveTheEnvelopeSettingsInTheirNormalisedRange)
{
    // With a slow attack the envelope climbs slowly; a macro on EnvAttack of -1 makes it instant.
    params.env.attackMs = 200.0f;
    const std::vector<float> loud (512, 0.5f);
    block (loud.data());
    const float slow = matrix.envelope().output()[100];

    // Preparing again resets the envelope, so both runs climb from the same start and differ only
    // by the macro.
    matrix.prepare (48000.0, 4096);
    params.macros[2].value = 1.0f;
    params.macros[2].amounts[(size_t) ModTarget::EnvAttack] = -1.0f;
    block (loud.data());
    EXPECT_GT (matrix.envelope().output()[100], slow * 10.0f);
}

// The follower holds for the hold time after a burst, and a macro on the decay shortens the fall
// that comes after it.
TEST_F (Matrix, TheEnvelopeHoldsAndAMacroMovesItsDecay)
{
    std::vector<float> burst (4096, 0.0f);
    // The alternating sign keeps the magnitude at 0.5 without a constant offset, which the
    // follower would let decay.
    for (int i = 0; i < 256; ++i)
        burst[(size_t) i] = i % 2 == 0 ? 0.5f : -0.5f;
    // The envelope 25 ms and 50 ms after the burst, relative to its height at the burst's end.
    auto after = [&] (int ms)
    {
        // One block holds the burst and the whole fall: the latest sample read is 255 + 50 * 48 =
        // 2655 of 4096.
        block (burst.data(), 4096);
        const float* out = matrix.envelope().output();
        return out[255 + ms * 48] / out[255];
    };

    params.env.attackMs = 0.1f;
    params.env.decayMs = 5.0f;
    params.env.holdMs = 50.0f;
    // Without the hold, 25 ms would be five time constants and leave under 1 percent, so staying
    // above 0.95 can only come from the hold.
    EXPECT_GT (after (25), 0.95f) << "held";

    matrix.prepare (48000.0, 4096);
    params.env.decayMs = 500.0f;
    params.env.holdMs = 0.0f;
    // After 50 ms of a 500 ms decay about 0.90 remains.
    EXPECT_GT (after (50), 0.8f) << "a slow decay";

    matrix.prepare (48000.0, 4096);
    params.macros[1].value = 1.0f;
    params.macros[1].amounts[(size_t) ModTarget::EnvDecay] = -1.0f;
    // The decay setting is still 500 ms. Falling below 1 percent in 50 ms takes more than 4.6 time
    // constants, so the macro must have brought it under about 11 ms.
    EXPECT_LT (after (50), 0.01f) << "the macro's shortest decay";
}

// Through the whole processor: a fresh instance without modulation renders exactly as before.
TEST (Modulation, AllAmountsZeroLeaveTheSoundUntouched)
{
    auto render = [] (bool sourcesBusy)
    {
        ProcessorRig rig;
        if (sourcesBusy)
        {
            // Only the sources' own settings change here; no amount is set, so nothing may reach
            // the sound.
            rig.set ("macro1", 1.0f);
            rig.set ("lfoWave", 3.0f);
            rig.set ("lfo2RateHz", 20.0f);
            rig.set ("envMode", 1.0f);
        }
        rig.prepare (48000.0, 256);
        juce::AudioBuffer<float> audio (2, 9600);
        // The fixed seed gives both renders the same noise, which the exact comparison below
        // relies on.
        juce::Random random (9);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample (ch, i, random.nextFloat() - 0.5f);
        rig.processInBlocks (audio, 256);
        return audio;
    };
    const auto quiet = render (false), busy = render (true);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < quiet.getNumSamples(); ++i)
            ASSERT_EQ (quiet.getSample (ch, i), busy.getSample (ch, i)) << i;
}
// An LFO on the cutoff makes the sound brighten and darken at the LFO's rate.
TEST (Modulation, AnLfoOnTheCutoffMovesTheBrightness)
{
    ProcessorRig rig;
    rig.set ("lfoRateHz", 1.0f);
    rig.set ("lfoToCutoff", 0.5f);
    rig.set ("amount", 0.1f);
    rig.prepare (48000.0, 512);

    juce::AudioBuffer<float> audio (2, 2 * 48000);
    // Noise has energy at all frequencies, so its spectral centroid follows the filter's cutoff.
    juce::Random random (4);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (ch, i, 0.5f * (random.nextFloat() - 0.5f));
    rig.processInBlocks (audio, 512);

    // Eighth-second windows: the sine's peak falls in windows 2 and 10, its trough in 6 and 14.
    const auto trace = kavro::analysis::centroidTrace (audio, 48000.0, 0.125);
    // The windows indexed below go up to 14, so a shorter trace must stop the test first.
    ASSERT_EQ (trace.size(), 16u);
    for (size_t cycle = 0; cycle < 2; ++cycle)
        EXPECT_GT (trace[2 + 8 * cycle], 3.0 * trace[6 + 8 * cycle]) << "cycle " << cycle;
}
} // namespace

// An LFO that sits out a block only runs its phase; at its return it must sound exactly as one
// that ran all along, even when it comes back as a smoothed (jumping) wave whose smoother starts
// from where the idle wave left it.
TEST (MatrixIdleLfo, ResumesExactlyAsIfItHadRun)
{
    ModMatrix idle, running;
    ModParams idleParams, runningParams;
    // The two matrices differ only in this amount on the volume. It keeps one LFO working without
    // touching the cutoff, the only sum that is compared.
    runningParams.lfos[0].amounts[(size_t) ModTarget::Vol] = 0.1f; // keeps it running, elsewhere
    for (auto* m : { &idle, &running })
        m->prepare (48000.0, 512);
    for (auto* p : { &idleParams, &runningParams })
        p->lfos[0].rateHz = 7.0f;

    auto block = [] (ModMatrix& m, const ModParams& p)
    {
        m.beginBlock (p, nullptr, 300, {});
        std::vector<float> cutoff;
        for (int i = 0; i < 300; ++i)
            cutoff.push_back (m.next (i)[SampleTarget::cutoff]);
        return cutoff;
    };
    // Three blocks of 300 samples at 7 Hz bring the phase to about 0.13 of a cycle, so a phase
    // that stood still while idle would show up afterwards.
    for (int b = 0; b < 3; ++b)
    {
        block (idle, idleParams);
        block (running, runningParams);
    }
    for (auto* p : { &idleParams, &runningParams })
    {
        // The wave and the cutoff amount change in the same block, so the idle LFO returns
        // directly as a jumping wave.
        p->lfos[0].wave = Lfo::square;
        p->lfos[0].amounts[(size_t) ModTarget::Cutoff] = 0.5f;
    }
    const auto a = block (idle, idleParams), b = block (running, runningParams);
    EXPECT_EQ (a, b);
    // Two constant outputs would also be equal, so this makes sure that something moved.
    EXPECT_NE (a.front(), a.back()) << "the LFO moves the cutoff";
}
