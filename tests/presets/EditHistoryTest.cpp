/*
 * Drives an undo history with hand-made parameter states and checks which steps it keeps, merges,
 * drops and hands back. The history sees only the snapshots passed to it, so each test changes its
 * own Live between calls and passes the state before and after, or the state at a gesture's begin
 * and end. Undo and redo return a step to look at and leave Live as it was. Most results are
 * compared as short text built from a step's changes.
 */
#include "presets/EditHistory.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
using kavro::EditHistory;

// Three parameters and what surrounds them, changed by hand between the history's calls.
struct Live
{
    // Three values, so only parameters 0 to 2 are valid; set() does not check the index.
    EditHistory::Snapshot now { { 0.0f, 0.0f, 0.0f }, {} };

    Live& set (int parameter, float value)
    {
        now.values[(size_t) parameter] = value;
        return *this;
    }

    // A replacement of the whole state that moves parameter 0 to `value`.
    void replace (EditHistory& history, float value, const juce::String& label = {})
    {
        // The copy must come before set(), or both snapshots would be equal and hold no change.
        const auto before = now;
        set (0, value);
        history.record (EditHistory::Kind::preset, label, before, now);
    }
};

// "parameter:before>after" per change, in six significant digits.
std::string describe (const EditHistory::Step* step)
{
    // A missing step becomes text, so an unexpected null fails the comparison instead of crashing
    // the test.
    if (step == nullptr)
        return "none";
    std::ostringstream text;
    for (const auto& change : step->changes)
        text << (text.tellp() > 0 ? " " : "") << change.parameter << ":" << change.before << ">" << change.after;
    return text.str();
}

TEST (EditHistory, KeepsTheNewestStepsUpToItsCapacity)
{
    EditHistory history (3);
    Live live;
    // Records 0>0.1, 0.1>0.2 and so on up to 0.4>0.5; with room for three, the first two fall out.
    for (int i = 1; i <= 5; ++i)
        live.replace (history, 0.1f * (float) i);
    EXPECT_EQ (history.size(), 3u);

    EXPECT_EQ (describe (history.undo()), "0:0.4>0.5");
    EXPECT_EQ (describe (history.undo()), "0:0.3>0.4");
    EXPECT_EQ (describe (history.undo()), "0:0.2>0.3");
    EXPECT_EQ (history.undo(), nullptr) << "the two oldest were dropped";
    EXPECT_FALSE (history.canUndo());
    EXPECT_TRUE (history.canRedo());
}

TEST (EditHistory, ANewStepDropsWhatCouldBeRedone)
{
    EditHistory history;
    Live live;
    live.replace (history, 0.25f);
    live.replace (history, 0.5f);
    ASSERT_NE (history.undo(), nullptr);
    // Undo did not touch Live, which still holds 0.5, so it is put back to 0.25 by hand before the
    // new step starts from there.
    live.set (0, 0.25f).replace (history, 0.75f);

    EXPECT_FALSE (history.canRedo());
    EXPECT_EQ (history.redo(), nullptr);
    EXPECT_EQ (describe (history.undo()), "0:0.25>0.75");
    EXPECT_EQ (describe (history.undo()), "0:0>0.25");
    // Steps already undone still count towards the size.
    EXPECT_EQ (history.size(), 2u);
}

TEST (EditHistory, UndoAndRedoHandBackTheExactValuesAndSurroundings)
{
    EditHistory history;
    Live live;
    live.now.surroundings.preset = { "a", "Alpha", "Pads", 3, false };
    const auto before = live.now;
    // The tiny offset is lost in six digits, where describe() would print 0.1, so this test
    // compares the floats themselves.
    live.set (1, 0.1f + 1.0e-7f).set (2, 1.0f / 3.0f);
    live.now.surroundings.preset = { "b", "Beta", "Bass", 4, true };
    live.now.surroundings.macroNames[2] = "Bloom";
    history.record (EditHistory::Kind::random, "variation", before, live.now);

    // A braced list is evaluated left to right, so undo runs before redo. Both must give the same
    // before and after: redo does not swap them.
    for (const auto* step : { history.undo(), history.redo() })
    {
        ASSERT_NE (step, nullptr);
        EXPECT_EQ (step->kind, EditHistory::Kind::random);
        EXPECT_EQ (step->label, "variation");
        ASSERT_EQ (step->changes.size(), 2u) << "parameter 0 did not change";
        EXPECT_EQ (step->changes[0].parameter, 1);
        EXPECT_EQ (step->changes[0].after, 0.1f + 1.0e-7f);
        EXPECT_EQ (step->changes[1].after, 1.0f / 3.0f);
        EXPECT_EQ (step->before.preset.name, "Alpha");
        EXPECT_FALSE (step->before.preset.modified);
        EXPECT_EQ (step->after.preset.index, 4);
        EXPECT_TRUE (step->after.preset.modified);
        EXPECT_EQ (step->after.macroNames[2], "Bloom");
    }
    EXPECT_FALSE (history.canRedo());
}

// Gestures as the plug-in sees them, one script per case: "b0" begins a gesture of parameter 0,
// "e0" ends one, "s0=0.5" sets it. `steps` describes what the history then holds, newest first.
TEST (EditHistory, GroupsGesturesIntoOneStepUntilTheLastEnds)
{
    struct Case
    {
        const char* what;
        std::vector<const char*> script;
        std::vector<std::string> steps;
    };
    // In the nested case parameter 1 is already 0.2 when its gesture begins, so its change starts
    // there, not at 0. Ending it records nothing yet, as parameter 0 is still held; the last end
    // closes both into one step, with 0 at 0.25.
    const Case cases[] = {
        { "a drag", { "b0", "s0=0.25", "s0=0.5", "e0" }, { "0:0>0.5" } },
        { "nested: each before as its own gesture began",
          { "b0", "s0=0.5", "s1=0.2", "b1", "s1=0.75", "e1", "s0=0.25", "e0" },
          { "0:0>0.25 1:0.2>0.75" } },
        { "one parameter's gestures nested", { "b0", "b0", "s0=0.5", "e0", "s0=0.75", "e0" }, { "0:0>0.75" } },
        { "there and back again", { "b0", "s0=0.5", "s0=0", "e0" }, {} },
        { "an end without a begin is ignored", { "e0", "b1", "s1=0.5", "e0", "s1=0.75", "e1" }, { "1:0>0.75" } },
        { "changes outside gestures are not steps", { "s2=0.5", "b0", "s0=0.5", "e0", "s2=0.75" }, { "0:0>0.5" } },
        { "two gestures in a row", { "b0", "s0=0.5", "e0", "b1", "s1=0.5", "e1" }, { "1:0>0.5", "0:0>0.5" } },
    };

    for (const auto& c : cases)
    {
        EditHistory history;
        Live live;
        for (const juce::String event : c.script)
        {
            // Takes the single character after the letter, so scripts can only name one-digit
            // parameters.
            const auto parameter = event.substring (1, 2).getIntValue();
            if (event[0] == 'b')
                history.beginGesture (parameter, live.now);
            else if (event[0] == 'e')
                history.endGesture (parameter, live.now);
            else
                live.set (parameter, event.fromFirstOccurrenceOf ("=", false, false).getFloatValue());
        }

        std::vector<std::string> steps;
        while (const auto* step = history.undo())
            steps.push_back (describe (step));
        EXPECT_EQ (steps, c.steps) << c.what;
    }
}

TEST (EditHistory, AGestureLeftOpenClosesWhenAskedAndItsLateEndIsIgnored)
{
    EditHistory history;
    Live live;
    history.beginGesture (0, live.now);
    live.set (0, 0.5f);
    // Closing takes 0.5 as the final value, so the later 0.75 belongs to no gesture.
    history.closeGestures (live.now);
    live.set (0, 0.75f);
    history.endGesture (0, live.now);

    EXPECT_EQ (history.size(), 1u);
    EXPECT_EQ (describe (history.undo()), "0:0>0.5");
}

TEST (EditHistory, AStepThatChangesOnlyTheNamesIsKeptOneThatChangesOnlyTheMarkIsNot)
{
    EditHistory history;
    Live live;
    auto before = live.now;
    live.now.surroundings.preset.modified = true;
    history.record (EditHistory::Kind::macroName, "macro1", before, live.now);
    EXPECT_FALSE (history.canUndo());

    // Taken again so that the modified mark is equal on both sides and the macro name is the only
    // difference.
    before = live.now;
    live.now.surroundings.macroNames[0] = "Bloom";
    history.record (EditHistory::Kind::macroName, "macro1", before, live.now);
    const auto* step = history.undo();
    ASSERT_NE (step, nullptr);
    // A step can exist without parameter changes; the rename is found only in its surroundings.
    EXPECT_TRUE (step->changes.empty());
    EXPECT_EQ (step->before.macroNames[0], "");
    EXPECT_EQ (step->after.macroNames[0], "Bloom");
}
} // namespace
