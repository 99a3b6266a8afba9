/*
 * Feeds synthetic signals through the envelope follower at 48 kHz and checks its output sample by
 * sample, both in its plain following mode and in trigger mode. Most tests build a signal, pass it
 * to a helper that cuts it into blocks for a freshly prepared follower, and then look at fixed
 * sample positions or count rises from zero. No follower state carries over between two helper
 * calls, so their results can be compared directly. One test holds its own follower to read the
 * minimum trigger interval.
 */
#include "dsp/mod/EnvelopeFollower.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

namespace
{
using kavro::EnvelopeFollower;
constexpr double sr = 48000.0;

// Runs the follower over a whole signal in blocks and returns its output.
std::vector<float> follow (EnvelopeFollower::Settings settings, const std::vector<float>& input, int blockSize = 480)
{
    EnvelopeFollower follower;
    follower.prepare (sr, blockSize);
    std::vector<float> out;
    for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
    {
        // The last block may be short: 1000 samples in blocks of 480 give 480, 480 and 40. The
        // output is then read for n samples only.
        const int n = (int) std::min ((size_t) blockSize, input.size() - start);
        follower.process (settings, input.data() + start, n);
        out.insert (out.end(), follower.output(), follower.output() + n);
    }
    return out;
}

std::vector<float> toneThenSilence (double toneSeconds, double silenceSeconds, float amplitude = 0.5f)
{
    auto x = testsignals::sine (1000.0, sr, (int) (toneSeconds * sr), amplitude);
    // Growing the vector appends zeros, so 0.5 s of tone and 1 s of silence make 24000 + 48000 =
    // 72000 samples.
    x.resize (x.size() + (size_t) (silenceSeconds * sr), 0.0f);
    return x;
}

TEST (EnvelopeFollower, SilenceStaysAtZero)
{
    const std::vector<float> silence (48000, 0.0f);
    for (bool trigger : { false, true })
    {
        EnvelopeFollower::Settings settings;
        settings.trigger = trigger;
        for (float y : follow (settings, silence))
            ASSERT_EQ (y, 0.0f);
    }
}

TEST (EnvelopeFollower, FollowRisesFastHoldsThenDecaysWithItsTimeConstant)
{
    for (float holdMs : { 0.0f, 100.0f })
    {
        EnvelopeFollower::Settings settings;
        settings.attackMs = 0.1f;
        settings.decayMs = 150.0f;
        settings.holdMs = holdMs;
        const auto out = follow (settings, toneThenSilence (0.5, 1.0));

        EXPECT_GT (out[(size_t) (0.001 * sr)], 0.3f) << "up within a millisecond";

        // After the tone: flat through the hold, then down by 1/e every 150 ms.
        const auto end = (size_t) (0.5 * sr);
        const auto holdEnd = end + (size_t) (holdMs * 0.001 * sr);
        const float start = out[holdEnd];
        // With no hold this compares 10 samples on either side of the tone's end. With 100 ms it
        // compares the two ends of the 4800-sample plateau.
        EXPECT_NEAR (out[holdEnd - 10], out[end + 10], 0.05f);
        // One time constant is 7200 samples, after which about 0.368 of the starting height must
        // remain. Dividing by the start makes the check independent of the level reached.
        EXPECT_NEAR (out[holdEnd + (size_t) (0.15 * sr)] / start, std::exp (-1.0f), 0.03f) << "hold " << holdMs;
    }
}

TEST (EnvelopeFollower, DcAloneDecaysToZero)
{
    const std::vector<float> dc (96000, 0.5f);
    // The input stays at 0.5 for two seconds, yet the output must end below 0.001, so a constant
    // offset does not count as level.
    const auto out = follow ({}, dc);
    EXPECT_LT (out.back(), 1.0e-3f);
}

TEST (EnvelopeFollower, TriggerFiresOnceOnASteadyToneAndReArmsTenDecibelsBelow)
{
    EnvelopeFollower::Settings settings;
    settings.trigger = true;
    settings.thresholdDb = -20.0f;
    settings.attackMs = 1.0f;
    settings.holdMs = 10.0f;
    settings.decayMs = 50.0f;

    auto countTriggers = [] (const std::vector<float>& out)
    {
        int triggers = 0;
        // Only a rise from exactly zero counts, so the envelope must have died away completely
        // before a second one can be seen. The loop starts at 1 because each sample is compared
        // with the one before it.
        for (size_t i = 1; i < out.size(); ++i)
            triggers += out[i] > out[i - 1] && out[i - 1] == 0.0f ? 1 : 0;
        return triggers;
    };

    // One long tone: one envelope. Two tones with a silence between: two.
    EXPECT_EQ (countTriggers (follow (settings, toneThenSilence (2.0, 0.1))), 1);
    // The 300 ms gap is far longer than the 10 ms hold and 50 ms decay, which lets the first
    // envelope reach zero before the second tone.
    auto twice = toneThenSilence (0.3, 0.3);
    const auto again = toneThenSilence (0.3, 0.1);
    twice.insert (twice.end(), again.begin(), again.end());
    EXPECT_EQ (countTriggers (follow (settings, twice)), 2);

    // A dip to 5 dB below the threshold does not re-arm; 15 dB below does.
    auto dipBy = [&] (float dipDb)
    {
        auto x = toneThenSilence (0.3, 0.0, 0.5f);
        // Amplitude 0.1 is -20 dB, the threshold itself. A dip of 5 gives about 0.056 (-25 dB) and
        // one of 15 about 0.018 (-35 dB), on either side of the re-arm level at -30 dB.
        const auto quiet =
            testsignals::sine (1000.0, sr, (int) (0.3 * sr), 0.1f * juce::Decibels::decibelsToGain (-dipDb));
        x.insert (x.end(), quiet.begin(), quiet.end());
        const auto loud = toneThenSilence (0.3, 0.1, 0.5f);
        x.insert (x.end(), loud.begin(), loud.end());
        return countTriggers (follow (settings, x));
    };
    EXPECT_EQ (dipBy (5.0f), 1);
    EXPECT_EQ (dipBy (15.0f), 2);
}

TEST (EnvelopeFollower, TriggersNoSoonerThanASixteenthNote)
{
    EnvelopeFollower follower;
    follower.prepare (sr, 512);
    EnvelopeFollower::Settings settings;
    settings.trigger = true;
    // A sixteenth is a quarter of a beat: 60 / 120 / 4 = 0.125 s, or 6000 samples. The other two
    // rows show the tempo limits, since 36000 samples belong to 20 BPM and 1800 to 400 BPM.
    for (auto [tempo, expected] : { std::pair { 120.0f, 6000 }, { 10.0f, 36000 }, { 1000.0f, 1800 } })
    {
        settings.tempo = tempo;
        follower.process (settings, nullptr, 1);
        EXPECT_EQ (follower.minimumTriggerInterval(), expected) << tempo << " BPM";
    }

    // Clicks every 50 ms at 120 BPM: only every third can fire (125 ms apart).
    settings.tempo = 120.0f;
    settings.attackMs = 0.1f;
    settings.decayMs = 5.0f;
    std::vector<float> clicks ((size_t) sr, 0.0f);
    for (size_t i = 0; i < clicks.size(); i += (size_t) (0.05 * sr))
        clicks[i] = 1.0f;
    const auto out = follow (settings, clicks);
    std::vector<size_t> starts;
    for (size_t i = 1; i < out.size(); ++i)
        if (out[i] > out[i - 1] && out[i - 1] == 0.0f)
            starts.push_back (i);
    // With fewer than two starts the loop below would compare nothing and pass.
    ASSERT_GE (starts.size(), 2u);
    for (size_t k = 1; k < starts.size(); ++k)
        EXPECT_GE (starts[k] - starts[k - 1], (size_t) (0.125 * sr));
}
} // namespace
