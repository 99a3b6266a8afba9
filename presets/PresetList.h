#pragma once

#include "presets/PresetFile.h"

#include <functional>
#include <set>
#include <vector>

// The list of presets the browser shows: the factory bank first, then the files of the user folder.
namespace kavro
{
// One preset embedded in the plug-in.
struct FactoryPreset
{
    juce::String uuid, name, category;
    juce::StringArray tags;
    juce::String author, description;
    juce::String xml; // the PARAMS element as text
};

// One entry of the preset list.
struct PresetInfo
{
    juce::String key, name, category;
    juce::StringArray tags;
    juce::String author, description;
    bool isUser = false, favourite = false, readonly = false;
    juce::File file;  // user presets
    juce::String xml; // factory presets
};

struct PresetList
{
    std::vector<PresetInfo> entries;    // factory first, then user; each by category, then name
    std::set<juce::String> sharedUuids; // carried by more than one listed preset
};

namespace presetlist
{
    // Every preset file below the folder, in its subfolders too.
    juce::Array<juce::File> presetFilesBelow (const juce::File& folder);

    // The file called exactly `name` inside the folder. The framework's getChildFile reads a leading
    // "~" as the home folder; a preset name is a name, never a path.
    juce::File fileNamed (const juce::File& folder, const juce::String& name);

    // The factory bank and the readable preset files below the user folder, each with a key of its
    // own. Favourite flags are left for the caller.
    PresetList scan (const std::vector<FactoryPreset>&, const juce::File& userFolder, const juce::String& paramsTag);

    // Presets of the older release are bare state trees: gives each its metadata, once per folder
    // (a marker file remembers it). metaForName gives a new file's metadata from its name.
    void migrateBareFiles (const juce::File& userFolder, const juce::String& paramsTag,
                           const std::function<PresetMeta (const juce::String& name)>& metaForName);
} // namespace presetlist
} // namespace kavro
