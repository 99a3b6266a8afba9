/*
 * Keeps the settings in one JSON file with no cached copy: update merges its keys into a fresh
 * read, so keys it was not given survive the rewrite.
 */
#include "plugin/UiSettings.h"

#include "presets/PresetManager.h"
#include "presets/SafeIo.h"

#include <cmath>

namespace kavro::uisettings
{
juce::File productFolder()
{
    return PresetManager::getUserPresetDir ("KAVRO", "Velbrook").getParentDirectory();
}

juce::File file()
{
    return productFolder().getChildFile ("ui-settings.json");
}

juce::var read()
{
    if (const auto text = safeio::loadText (file()))
    {
        auto parsed = safeio::parseJson (*text);
        // A top-level array or number has no DynamicObject; falling through to a new one lets
        // update use the pointer unchecked.
        if (parsed.getDynamicObject() != nullptr)
            return parsed;
    }
    return new juce::DynamicObject();
}

void update (std::initializer_list<std::pair<juce::Identifier, juce::var>> values)
{
    auto settings = read();
    for (const auto& [key, value] : values)
        settings.getDynamicObject()->setProperty (key, value);

    const auto settingsFile = file();
    settingsFile.getParentDirectory().createDirectory();
    safeio::replaceWithText (settingsFile, juce::JSON::toString (settings, false).replace ("\n", "\r\n"));
}

int initialOversamplingIndex()
{
    const auto settings = read();
    if (! settings.hasProperty ("oversampling"))
        return 1;
    const auto value = (double) settings["oversampling"];
    // Clamped before the conversion: an integer cannot hold 1e10.
    return std::isfinite (value) ? (int) juce::jlimit (0.0, 2.0, value) : 1;
}
} // namespace kavro::uisettings
