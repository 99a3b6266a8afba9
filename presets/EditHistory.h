#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <deque>
#include <vector>

namespace kavro
{
// The current preset as the bar shows it: which one, and whether it changed since.
struct PresetIdentity
{
    juce::String key, name, category;
    int index = -1;
    bool modified = false;
};

// The user's edits, one step per action, for undo and redo. A step keeps what it changed before and
// after: undo hands back the step whose befores to apply, redo the one whose afters. Knows nothing
// of where the values come from; its owner reads them, applies what it is handed, and calls it on
// the message thread only.
//
//     EditHistory history;
//     history.beginGesture (cutoff, now());   // a drag starts: a step opens
//     history.endGesture (cutoff, now());     // the last open gesture ends: the step closes
//     const auto before = now();
//     loadThePreset();
//     history.record (EditHistory::Kind::preset, {}, before, now());
//     if (const auto* step = history.undo())
//         apply (step->changes, step->before);   // each change's `before`
class EditHistory
{
public:
    enum class Kind
    {
        parameter, // gestures on the controls
        preset,    // a preset loaded
        random,    // the dice
        macroName  // a macro renamed
    };

    // Everything a step may change besides the parameters.
    struct Surroundings
    {
        std::array<juce::String, 3> macroNames;
        PresetIdentity preset;
    };

    // Every parameter's normalised value, by index, and what surrounds them.
    struct Snapshot
    {
        std::vector<float> values;
        Surroundings surroundings;
    };

    struct Change
    {
        int parameter;
        float before, after;
    };

    struct Step
    {
        Kind kind;
        juce::String label; // the dice's mode, or which macro was renamed
        std::vector<Change> changes;
        Surroundings before, after;
    };

    explicit EditHistory (size_t maximumSteps = 200) : capacity (std::max<size_t> (1, maximumSteps)) {}

    // A step opens with the first gesture while none is open and closes as the last open one ends;
    // each parameter's before is its value as its first gesture in the step began. An end without
    // an open gesture of its parameter is ignored.
    void beginGesture (int parameter, const Snapshot& now);
    void endGesture (int parameter, const Snapshot& now);
    // Closes a step whose gestures are still open, as anything else that makes a step does first;
    // their ends, when they come, are ignored.
    void closeGestures (const Snapshot& now);

    // One step from the difference between two snapshots.
    void record (Kind, const juce::String& label, const Snapshot& before, const Snapshot& after);

    // The step to apply, valid until the history next changes; null when there is none.
    const Step* undo();
    const Step* redo();

    bool canUndo() const { return applied > 0; }
    bool canRedo() const { return applied < steps.size(); }
    size_t size() const { return steps.size(); }

private:
    // A step that changes nothing the user sees is not kept; a new one drops what could be redone.
    void add (Step);

    struct Held
    {
        int parameter;
        float before;
        int open; // gestures of the parameter not yet ended
    };

    size_t capacity;
    std::deque<Step> steps;
    size_t applied = 0;     // steps[0, applied) are live, the rest can be redone
    std::vector<Held> held; // the open step's parameters, in the order their gestures began
    Surroundings heldBefore;
};
} // namespace kavro
