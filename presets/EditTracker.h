#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

namespace kavro
{
// Whether the parameters changed since the current preset was loaded or saved. Parameter callbacks
// come from any thread, the audio thread included, and touch atomics only. The news of a first edit
// is told at once when it is made on the message thread, and otherwise on a timer of a quarter
// second, which runs only while someone follows it (an editor is open): with nobody to tell, the
// instance wakes no thread.
//
//     EditTracker edits (apvts, [this] { tellThePage(); });
//     edits.follow (true);        // an editor opened
//     edits.beginReplacement();   // a preset goes live: its callbacks are not edits
//     apvts.replaceState (tree);
//     edits.clear();
//     ... and once the replacement's late callbacks are through: edits.endReplacement();
class EditTracker
    : private juce::AudioProcessorValueTreeState::Listener
    , private juce::Timer
{
public:
    EditTracker (juce::AudioProcessorValueTreeState&, std::function<void()> onFirstEdit);
    ~EditTracker() override;

    bool isModified() const { return dirty.load(); }
    void clear() { dirty = false; }
    // Puts back a mark recorded earlier, as an undo does.
    void setModified (bool modified) { dirty = modified; }

    // An edit the parameters do not show (a macro renamed), made on the message thread.
    void markModified();

    // Whether the news of a first edit is wanted (message thread). A first edit made while nobody
    // followed is not told later: whoever starts following reads isModified() anyway.
    void follow (bool followed);

    // Replacements may overlap (an undo right after a load): each one's late callbacks are covered
    // until its own end.
    void beginReplacement() { ++replacing; }
    void endReplacement() { --replacing; }

private:
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void timerCallback() override;

    juce::AudioProcessorValueTreeState& state;
    std::function<void()> onFirstEdit;
    std::atomic<bool> dirty { false }, changePending { false };
    std::atomic<int> replacing { 0 };
    static constexpr int offThreadNewsMs = 250;
};
} // namespace kavro
