#include "plugin/OnOffParameter.h"

namespace kavro
{
OnOffParameter::OnOffParameter (const juce::ParameterID& id, const juce::String& parameterName, bool defaultOn)
    : RangedAudioParameter (id, parameterName), defaultValue (defaultOn ? 1.0f : 0.0f), value (defaultValue)
{
}

void OnOffParameter::setValue (float newValue)
{
    value.store (newValue >= 0.5f ? 1.0f : 0.0f, std::memory_order_relaxed);
}

juce::String OnOffParameter::getText (float normalised, int) const
{
    return normalised >= 0.5f ? "On" : "Off";
}

// Hosts and users type what they see, or a number: "on", "yes", "true" or a number of one half or more.
float OnOffParameter::getValueForText (const juce::String& text) const
{
    const auto lower = text.trim().toLowerCase();
    if (lower == "on" || lower == "yes" || lower == "true")
        return 1.0f;
    if (lower == "off" || lower == "no" || lower == "false")
        return 0.0f;
    return lower.getFloatValue() >= 0.5f ? 1.0f : 0.0f;
}
} // namespace kavro
