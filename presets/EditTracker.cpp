#include "presets/EditTracker.h"

namespace kavro
{
namespace
{
    const juce::Identifier kParam { "PARAM" };
    const juce::Identifier kId { "id" };

    template <typename Call>
    void forEachParameterId (const juce::ValueTree& tree, Call&& call)
    {
        for (const auto& child : tree)
            if (child.hasType (kParam))
                call (child[kId].toString());
    }
} // namespace

EditTracker::EditTracker (juce::AudioProcessorValueTreeState& liveState, std::function<void()> onEdit)
    : state (liveState), onFirstEdit (std::move (onEdit))
{
    forEachParameterId (state.state, [this] (const juce::String& id) { state.addParameterListener (id, this); });
}

EditTracker::~EditTracker()
{
    stopTimer();
    forEachParameterId (state.state, [this] (const juce::String& id) { state.removeParameterListener (id, this); });
}

void EditTracker::markModified()
{
    if (replacing == 0 && ! dirty.exchange (true))
        onFirstEdit();
}

void EditTracker::follow (bool followed)
{
    changePending = false;
    if (followed)
        startTimer (offThreadNewsMs);
    else
        stopTimer();
}

void EditTracker::parameterChanged (const juce::String&, float)
{
    if (replacing > 0 || dirty.exchange (true))
        return;
    // An edit on the message thread (the page, a host's own controls) is told at once; one from
    // another thread (automation on the audio thread) waits for the timer.
    if (juce::MessageManager::existsAndIsCurrentThread() && isTimerRunning())
        onFirstEdit();
    else
        changePending = true;
}

void EditTracker::timerCallback()
{
    if (changePending.exchange (false))
        onFirstEdit();
}
} // namespace kavro
