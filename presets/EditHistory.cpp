/*
 * Turns gestures and pairs of snapshots into undo steps kept in one deque, where `applied` divides
 * the steps in effect from those that can be redone. Gestures gather in `held` until none is open,
 * then closeGestures compares the stored values with the current ones; record compares two whole
 * snapshots. Both pass their step to add, while undo and redo only move the boundary and leave
 * applying the values to the caller.
 */
#include "presets/EditHistory.h"

namespace kavro
{
namespace
{
    // The modified mark alone is no change: it follows the others.
    bool sameToTheEye (const EditHistory::Surroundings& a, const EditHistory::Surroundings& b)
    {
        return a.macroNames == b.macroNames && a.preset.key == b.preset.key && a.preset.name == b.preset.name
            && a.preset.category == b.preset.category && a.preset.index == b.preset.index;
    }
} // namespace

void EditHistory::beginGesture (int parameter, const Snapshot& now)
{
    if (! juce::isPositiveAndBelow (parameter, (int) now.values.size()))
        return;
    if (held.empty())
        heldBefore = now.surroundings;

    for (auto& entry : held)
        if (entry.parameter == parameter)
        {
            ++entry.open;
            return;
        }
    held.push_back ({ parameter, now.values[(size_t) parameter], 1 });
}

void EditHistory::endGesture (int parameter, const Snapshot& now)
{
    bool anyOpen = false, ended = false;
    for (auto& entry : held)
    {
        // An entry whose gestures have ended stays in `held` with a count of 0, so touching its
        // parameter again within the step keeps the first before value.
        if (! ended && entry.parameter == parameter && entry.open > 0)
        {
            --entry.open;
            ended = true;
        }
        anyOpen = anyOpen || entry.open > 0;
    }
    if (ended && ! anyOpen)
        closeGestures (now);
}

void EditHistory::closeGestures (const Snapshot& now)
{
    if (held.empty())
        return;

    Step step { Kind::parameter, {}, {}, heldBefore, now.surroundings };
    for (const auto& entry : held)
    {
        const auto after = now.values[(size_t) entry.parameter];
        // A parameter dragged away and back to its starting value adds no change.
        if (after != entry.before)
            step.changes.push_back ({ entry.parameter, entry.before, after });
    }
    held.clear();
    add (std::move (step));
}

void EditHistory::record (Kind kind, const juce::String& label, const Snapshot& before, const Snapshot& after)
{
    jassert (before.values.size() == after.values.size());
    Step step { kind, label, {}, before.surroundings, after.surroundings };
    for (size_t i = 0; i < std::min (before.values.size(), after.values.size()); ++i)
        if (before.values[i] != after.values[i])
            step.changes.push_back ({ (int) i, before.values[i], after.values[i] });
    add (std::move (step));
}

void EditHistory::add (Step step)
{
    if (step.changes.empty() && sameToTheEye (step.before, step.after))
        return;

    // With five steps and two undone, `applied` is 3: the last two are erased and the new step
    // becomes the fourth.
    steps.erase (steps.begin() + (std::ptrdiff_t) applied, steps.end());
    steps.push_back (std::move (step));
    if (steps.size() > capacity)
        steps.pop_front();
    applied = steps.size();
}

const EditHistory::Step* EditHistory::undo()
{
    // Undo decrements before indexing and redo increments after, so a redo right after an undo
    // returns the same step.
    return canUndo() ? &steps[--applied] : nullptr;
}

const EditHistory::Step* EditHistory::redo()
{
    return canRedo() ? &steps[applied++] : nullptr;
}
} // namespace kavro
