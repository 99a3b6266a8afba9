/*
 * Exercises the processor's edit history from the outside: page gestures, preset loads, random
 * rolls, host automation and state restores go in, and the reports of undoEdit() and redoEdit()
 * come back to be checked. An UndoRig owns a fresh processor and offers helpers that act on it as
 * a page would. Visible state is captured with seen() before and after an action and compared with
 * differences(), where an empty string means equal. Messages are pumped after an action where its
 * deferred callbacks must land before the next snapshot.
 */
#include "plugin/PluginProcessor.h"
#include "support/AllocationCounter.h"
#include "support/MessagePump.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace
{
// What the user sees of an instance: every parameter's normalised value, the macros' names, the
// preset in the bar and its modified mark.
struct Seen
{
    std::vector<float> values;
    juce::StringArray macroNames;
    juce::String preset;
    bool modified = false;
};

struct UndoRig
{
    UndoRig() { pumpMessages (20); } // until the startup preset's own callbacks are through

    Seen seen() const
    {
        Seen now;
        // Values are stored in getParameters() order, so a position in this vector is also the
        // parameter's index; idOf() and the getParameterIndex() lookups in the tests rely on that.
        for (const auto* parameter : processor.getParameters())
            now.values.push_back (parameter->getValue());
        for (int i = 0; i < 3; ++i)
            now.macroNames.add (processor.getMacroName (i));
        now.preset = processor.presetManager->getStateForUI()["current"]["name"].toString();
        now.modified = processor.presetManager->isModified();
        return now;
    }

    // What differs between two views, by parameter ID; empty when nothing does.
    juce::String differences (const Seen& a, const Seen& b) const
    {
        juce::StringArray found;
        // The comparison is exact, with no tolerance, so undo must bring back the very same float.
        // Both views must come from the same processor, as only a's size bounds the loop.
        for (size_t i = 0; i < a.values.size(); ++i)
            if (a.values[i] != b.values[i])
                found.add (idOf ((int) i));
        if (a.macroNames != b.macroNames)
            found.add ("macro names " + a.macroNames.joinIntoString (",") + " / " + b.macroNames.joinIntoString (","));
        if (a.preset != b.preset)
            found.add ("preset " + a.preset + " / " + b.preset);
        if (a.modified != b.modified)
            found.add (a.modified ? "modified / not" : "not modified / modified");
        return found.joinIntoString (" ");
    }

    juce::String idOf (int index) const
    {
        return dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index])->paramID;
    }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor.apvts.getParameter (id); }

    // A drag on the page: one gesture through the given normalised values.
    void drag (const char* id, std::initializer_list<float> values)
    {
        auto& dragged = parameter (id);
        dragged.beginChangeGesture();
        for (auto value : values)
            dragged.setValueNotifyingHost (value);
        dragged.endChangeGesture();
    }

    // A choice or toggle set from the page: the relays make it one complete gesture.
    void choose (const char* id, float plainValue)
    {
        juce::ParameterAttachment relay (parameter (id), [] (float) {});
        // Takes a plain value, unlike drag(), which takes normalised ones. JUCE sends no gesture
        // when the value equals the current one, so callers must pick a value that differs.
        relay.setValueAsCompleteGesture (plainValue);
    }

    juce::String keyOf (const juce::String& presetName) const
    {
        for (const auto& info : processor.presetManager->list())
            if (info.name == presetName)
                return info.key;
        return {};
    }

    // Declared before the processor so that it is constructed first and destroyed last, and is in
    // place for the processor's whole life.
    TempHome home;
    KavroLabAudioProcessor processor;
};

juce::String describe (const KavroLabAudioProcessor::EditReport& report)
{
    // An applied step reads like "parameter cutoff 1". An empty report reads "not applied   0",
    // with three spaces, because the separators stay when kind and name are empty.
    return (report.applied ? "" : "not applied ") + report.kind + " " + report.name + " " + juce::String (report.count);
}

TEST (UndoRedo, EachUserActionIsOneStepUndoneAndRedoneExactly)
{
    struct Action
    {
        const char* what;
        std::function<void (UndoRig&)> act;
        const char* kind;
        const char* name; // null: the preset in the bar after the action
    };
    const Action actions[] = {
        { "a drag",
          [] (UndoRig& rig) {
              // Three values inside one gesture must make one step with a count of 1, and undo
              // must return to the value before 0.3, not to 0.45.
              rig.drag ("cutoff", { 0.3f, 0.45f, 0.6123457f });
          },
          "parameter", "cutoff" },
        { "a choice",
          [] (UndoRig& rig)
          { rig.choose ("filterType", rig.parameter ("filterType").getValue() > 0.0f ? 0.0f : 1.0f); },
          "parameter", "filterType" },
        { "a polarity flip inside the macro's gesture",
          [] (UndoRig& rig)
          {
              // The macro's gesture opens first and closes last, so the complete gesture of
              // macro1Pol nests inside it. Both changes must land in one step, named after the
              // outer parameter.
              auto& macro = rig.parameter ("macro1");
              macro.beginChangeGesture();
              rig.choose ("macro1Pol", 1.0f);
              macro.setValueNotifyingHost (0.5f);
              macro.endChangeGesture();
          },
          "parameter", "macro1" },
        { "a preset", [] (UndoRig& rig) { rig.processor.loadPreset (rig.keyOf ("AM Radio")); }, "preset", nullptr },
        { "the next preset", [] (UndoRig& rig) { rig.processor.loadAdjacentPreset (1); }, "preset", nullptr },
        { "INIT", [] (UndoRig& rig) { rig.processor.loadPreset ("factory-init-0001"); }, "preset", "Init" },
        { "a roll",
          [] (UndoRig& rig)
          {
              rig.processor.randomizer->reseed (7);
              rig.processor.randomize ("roll");
          },
          "random", "roll" },
        { "a variation", [] (UndoRig& rig) { rig.processor.randomize ("variation"); }, "random", "variation" },
        { "a macro renamed", [] (UndoRig& rig) { rig.processor.renameMacro (1, "Bloom"); }, "macroName", "macro2" },
    };

    for (const auto& action : actions)
    {
        SCOPED_TRACE (action.what);
        // A new rig for each action starts with an empty history, so a single undo must use it up.
        UndoRig rig;
        const auto before = rig.seen();
        action.act (rig);
        pumpMessages (20);
        const auto after = rig.seen();
        // Without a visible change the undo and redo checks below would pass for nothing.
        ASSERT_NE (rig.differences (before, after), "");

        // Counts parameters whose value differs, however often each one moved. Names are not
        // counted, so a rename that moves no parameter expects "macroName macro2 0".
        int changed = 0;
        for (size_t i = 0; i < before.values.size(); ++i)
            changed += before.values[i] != after.values[i] ? 1 : 0;
        const auto expected = juce::String (action.kind) + " " + (action.name ? action.name : after.preset) + " "
            + juce::String (changed);

        EXPECT_EQ (describe (rig.processor.undoEdit()), expected);
        pumpMessages (20);
        EXPECT_EQ (rig.differences (rig.seen(), before), "");
        EXPECT_FALSE (rig.processor.canUndoEdit());

        EXPECT_EQ (describe (rig.processor.redoEdit()), expected);
        pumpMessages (20);
        EXPECT_EQ (rig.differences (rig.seen(), after), "");
        EXPECT_FALSE (rig.processor.canRedoEdit());
    }
}

TEST (UndoRedo, NothingToUndoOrRedoAppliesNothing)
{
    UndoRig rig;
    const auto before = rig.seen();
    EXPECT_EQ (describe (rig.processor.undoEdit()), "not applied   0");
    EXPECT_EQ (describe (rig.processor.redoEdit()), "not applied   0");
    EXPECT_EQ (rig.differences (rig.seen(), before), "");
}

TEST (UndoRedo, HostAutomationAndRestoredStatesNeitherMakeNorEraseSteps)
{
    UndoRig rig;
    const auto start = rig.seen();
    juce::MemoryBlock saved;
    rig.processor.getStateInformation (saved);

    rig.drag ("cutoff", { 0.7f });
    rig.parameter ("resonance").setValueNotifyingHost (0.9f);
    std::thread audio ([&rig] { rig.parameter ("amount").setValueNotifyingHost (0.1f); });
    audio.join();
    // Brings cutoff back to its starting value while the drag's step must stay in the history.
    rig.processor.setStateInformation (saved.getData(), (int) saved.getSize());
    pumpMessages (20);
    // The last write to resonance, made outside a gesture; 0.2 has to survive both undos below.
    rig.parameter ("resonance").setValueNotifyingHost (0.2f);
    rig.drag ("lfoDepth", { 0.8f });

    // Steps come back newest first, with nothing from the automation or the restore between them.
    EXPECT_EQ (describe (rig.processor.undoEdit()), "parameter lfoDepth 1");
    EXPECT_EQ (describe (rig.processor.undoEdit()), "parameter cutoff 1");
    EXPECT_FALSE (rig.processor.canUndoEdit());
    const auto undone = rig.seen();
    EXPECT_EQ (undone.values[(size_t) rig.parameter ("cutoff").getParameterIndex()],
               start.values[(size_t) rig.parameter ("cutoff").getParameterIndex()]);
    EXPECT_EQ (rig.parameter ("resonance").getValue(), 0.2f) << "automation is not the history's to undo";
}

// Validators begin and end gestures from threads of their own, and hosts automate from the audio
// thread: none of it is an edit, and none of it may allocate there.
TEST (UndoRedo, GesturesAndValuesOffTheMessageThreadAreIgnoredWithoutAllocating)
{
    UndoRig rig;
    auto& cutoff = rig.parameter ("cutoff");
    auto& wave = rig.parameter ("lfoWave");
    // Starts at 1 so that the check for zero can only pass if the thread really stored its count.
    std::size_t allocations = 1;
    std::thread other (
        [&]
        {
            // Created inside the thread's body, after the allocations that starting the thread may
            // need.
            const ScopedAllocationCount counted;
            cutoff.beginChangeGesture();
            cutoff.setValueNotifyingHost (0.8f);
            cutoff.endChangeGesture();
            wave.setValueNotifyingHost (1.0f);
            allocations = counted.allocations();
        });
    other.join();

    EXPECT_EQ (allocations, 0u);
    // Ignored by the history does not mean dropped: the value itself must still arrive.
    EXPECT_EQ (cutoff.getValue(), 0.8f);
    EXPECT_FALSE (rig.processor.canUndoEdit());
}

TEST (UndoRedo, AGestureLeftOpenBecomesAStepOfItsOwnBeforeAPresetLoads)
{
    UndoRig rig;
    auto& cutoff = rig.parameter ("cutoff");
    cutoff.beginChangeGesture();
    cutoff.setValueNotifyingHost (0.65f);
    rig.processor.loadPreset (rig.keyOf ("AM Radio"));
    cutoff.endChangeGesture(); // ignored: its step is closed

    // Only the kind is compared, which leaves the preset's parameter count open; a step not
    // applied would give "not" here.
    EXPECT_EQ (describe (rig.processor.undoEdit()).upToFirstOccurrenceOf (" ", false, false), "preset");
    EXPECT_EQ (describe (rig.processor.undoEdit()), "parameter cutoff 1");
    EXPECT_FALSE (rig.processor.canUndoEdit());
}

TEST (UndoRedo, KeepsAtLeastAHundredSteps)
{
    UndoRig rig;
    // Alternating between 0 and 1 makes each drag after the first a real change.
    for (int i = 0; i < 250; ++i)
        rig.drag ("cutoff", { (float) (i % 2) });
    int undone = 0;
    while (rig.processor.undoEdit().applied)
        ++undone;
    EXPECT_GE (undone, 100);
    // Fewer undos than drags shows that the history is bounded and lets go of steps.
    EXPECT_LT (undone, 250);
}
} // namespace
