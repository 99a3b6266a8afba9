#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace kavro
{
// An on/off parameter that holds what it means. The framework's own keeps whatever fraction it is
// given (a host's 0.48 stays 0.48 and means off), so a host reads back a value it never meant, and a
// restored state that means the same thing is skipped and leaves the fraction. This one stores 0 or
// 1 from any source, so what is read is always what is heard.
//
//     OnOffParameter polarity { { "m1Polarity", 1 }, "M1 Polarity", false };
//     polarity.setValueNotifyingHost (0.48f); // polarity.getValue() == 0.0f
class OnOffParameter final : public juce::RangedAudioParameter
{
public:
    OnOffParameter (const juce::ParameterID& id, const juce::String& parameterName, bool defaultOn);

    float getValue() const override { return value.load (std::memory_order_relaxed); }
    void setValue (float newValue) override;
    float getDefaultValue() const override { return defaultValue; }
    int getNumSteps() const override { return 2; }
    bool isDiscrete() const override { return true; }
    bool isBoolean() const override { return true; }
    juce::String getText (float normalised, int) const override;
    float getValueForText (const juce::String& text) const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

private:
    const juce::NormalisableRange<float> range { 0.0f, 1.0f, 1.0f };
    const float defaultValue;
    std::atomic<float> value;

    static_assert (std::atomic<float>::is_always_lock_free);
};
} // namespace kavro
