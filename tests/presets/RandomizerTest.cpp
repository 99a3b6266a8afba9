/*
 * Checks the randomizer through the processor's live parameters, for its modes "roll", "variation"
 * and "undo". Tests reseed it before a draw, so each result can be repeated from its seed, and
 * loops over many seeds stand in for a proof that the limits hold. A roll draws new values within
 * set ranges, a variation moves the present values by a small step, and undo exchanges the present
 * sound with the one before.
 */
#include "support/MessagePump.h"
#include "support/ProcessorRig.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
// Ranges are checked in plain units through value(), step sizes in the 0 to 1 scale through
// normalised(), where a step is equally large across the whole range.
class RandomizerTest : public testing::Test
{
protected:
    float value (const char* id) { return rig.processor.apvts.getRawParameterValue (id)->load(); }
    float normalised (const char* id) { return rig.processor.apvts.getParameter (id)->getValue(); }
    void set (const char* id, float plain) { rig.set (id, plain); }
    // Returns false if nothing was done, as for an undo with no earlier change.
    bool dice (const char* mode) { return rig.processor.randomizer->randomize (mode); }

    ProcessorRig rig;
};

TEST_F (RandomizerTest, UndoSwapsWithTheSoundBeforeTheLastChange)
{
    EXPECT_FALSE (dice ("undo")) << "nothing to undo yet";

    rig.processor.randomizer->reseed (7);
    const auto before = rig.processor.apvts.copyState();
    ASSERT_TRUE (dice ("roll"));
    const auto rolled = rig.processor.apvts.copyState();
    // Makes sure the roll changed something; otherwise the comparisons after each undo would prove
    // nothing.
    EXPECT_FALSE (rolled.isEquivalentTo (before));

    ASSERT_TRUE (dice ("undo"));
    EXPECT_TRUE (rig.processor.apvts.copyState().isEquivalentTo (before));
    ASSERT_TRUE (dice ("undo"));
    EXPECT_TRUE (rig.processor.apvts.copyState().isEquivalentTo (rolled)) << "a second undo brings the roll back";
}

TEST_F (RandomizerTest, RollsStayInTheirRangesAndLeaveSwitchedOffModulesAlone)
{
    // Taken at their start values and compared after each of the 200 rolls. Besides module
    // settings the list holds the output values "volume" and "mix", which a roll leaves alone too.
    const char* untouched[] = { "otMix",      "otDepth", "shTilt",  "ndLevel",  "ndRelease",
                                "grFeedback", "grMix",   "grSpray", "grDelay",  "lfoToCutoff",
                                "lfo2Wave",   "volume",  "mix",     "otEnable", "lfo2RateHz" };
    std::map<std::string, float> kept;
    for (auto* id : untouched)
        kept[id] = value (id);

    // The distance between the noise edges is judged on this skewed scale, not in hertz. With the
    // low edge at 1268.75 Hz, which is 0.5 here, the high edge must reach 0.75, about 6342 Hz.
    const juce::NormalisableRange<float> edges { 20.0f, 20000.0f, 0.0f, 0.25f };
    for (int seed = 0; seed < 200; ++seed)
    {
        rig.processor.randomizer->reseed (seed);
        // Alternates the spelling, as the mode is accepted in either case.
        ASSERT_TRUE (dice (seed % 2 == 0 ? "roll" : "ROLL"));
        EXPECT_GE (value ("cutoff"), 40.0f - 0.01f);
        EXPECT_LE (value ("cutoff"), 2000.0f + 0.01f);
        EXPECT_GE (value ("filterDrive"), 0.1f - 1.0e-5f);
        EXPECT_LE (value ("filterDrive"), 0.35f + 1.0e-5f);
        EXPECT_LE (value ("resonance"), 2.0f + 1.0e-4f);
        const float fb = value ("fbAmount");
        // Feedback is either off or clearly present; values between 0 and 0.05 must not occur.
        EXPECT_TRUE (fb == 0.0f || (fb >= 0.05f - 1.0e-5f && fb <= 0.25f + 1.0e-5f)) << fb;
        // The cap at 1 covers low edges above 0.75, where a gap of 0.25 no longer fits and the
        // high edge must sit at the top.
        EXPECT_GE (edges.convertTo0to1 (value ("noiseHiHz")),
                   std::min (1.0f, edges.convertTo0to1 (value ("noiseLoHz")) + 0.25f) - 1.0e-4f);
        for (auto* id : untouched)
            ASSERT_EQ (value (id), kept[id]) << id << " after seed " << seed;
    }
}

TEST_F (RandomizerTest, RollsReachEveryChoiceAtRoughlyItsShare)
{
    std::map<int, int> models;
    for (int seed = 0; seed < 2000; ++seed)
    {
        rig.processor.randomizer->reseed (1000 + seed);
        dice ("roll");
        ++models[(int) value ("filterChar")];
    }
    // The tolerance allows 320 to 480 hits out of 2000 here and 720 to 880 for the other two. With
    // fixed seeds the counts are the same in each run.
    EXPECT_NEAR (models[0] / 2000.0, 0.2, 0.04);
    EXPECT_NEAR (models[1] / 2000.0, 0.4, 0.04);
    EXPECT_NEAR (models[2] / 2000.0, 0.4, 0.04);
}

TEST_F (RandomizerTest, VariationNudgesWithoutPushingFurtherOut)
{
    set ("cutoff", 10000.0f); // outside the roll's 40..2000 Hz
    set ("fbAmount", 0.0f);
    set ("filterType", 0.0f);
    const float cutoffBefore = normalised ("cutoff");
    for (int seed = 0; seed < 50; ++seed)
    {
        rig.processor.randomizer->reseed (seed);
        // Reset each time, so that the limits apply to a single step and not to the sum of several
        // variations.
        set ("cutoff", 10000.0f);
        ASSERT_TRUE (dice ("variation"));
        EXPECT_LE (value ("cutoff"), 10000.0f + 0.01f);
        // A step is at most 0.12 of the normalised range, and the line above requires that it does
        // not lead further from the roll's range.
        EXPECT_LE (std::abs (normalised ("cutoff") - cutoffBefore), 0.12f + 1.0e-4f);
        EXPECT_EQ (value ("fbAmount"), 0.0f);
        EXPECT_EQ (value ("filterType"), 0.0f) << "choices never change";
    }
}

// A module switched off keeps its settings through any number of variations, so that switching it
// on later brings back what the user left; switched on, the same settings are nudged.
TEST_F (RandomizerTest, VariationMovesOnlyTheModulesSwitchedOn)
{
    const std::pair<const char*, std::vector<const char*>> modules[] = {
        { "otEnable", { "otMix", "otDepth", "shTilt" } },
        { "ndEnable", { "ndLevel", "ndRelease" } },
        { "grEnable", { "grFeedback", "grMix", "grSpray" } },
    };
    for (const bool on : { false, true })
    {
        // Read again for each pass, after the switch is set, so the pass with the modules on is
        // measured from its own start.
        std::map<std::string, float> before;
        for (const auto& [enable, ids] : modules)
        {
            set (enable, on ? 1.0f : 0.0f);
            for (auto* id : ids)
                before[id] = value (id);
        }
        // Gathers over all 20 seeds, since one variation might leave a value where it was. When
        // off, a single movement is a failure; when on, one is enough.
        std::set<std::string> moved;
        for (int seed = 0; seed < 20; ++seed)
        {
            rig.processor.randomizer->reseed (seed);
            ASSERT_TRUE (dice ("variation"));
            for (const auto& [enable, ids] : modules)
                for (auto* id : ids)
                    if (value (id) != before[id])
                        moved.insert (id);
        }
        for (const auto& [enable, ids] : modules)
            for (auto* id : ids)
                EXPECT_EQ (moved.count (id) == 1, on) << id << (on ? " stayed put while on" : " moved while off");
    }
}

TEST_F (RandomizerTest, RollsMarkTheCurrentPresetModified)
{
    KavroLabAudioProcessor processor;
    pumpMessages (20); // closes the startup preset's apply window
    ASSERT_FALSE (processor.presetManager->isModified());
    processor.randomizer->randomize ("roll");
    // Checked without running the message loop again: the mark is set during the roll itself.
    EXPECT_TRUE (processor.presetManager->isModified());
}
} // namespace
