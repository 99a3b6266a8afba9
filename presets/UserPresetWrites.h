#pragma once

#include "presets/PresetList.h"

#include <optional>

// Writes to the user's preset files. Each write is complete or leaves the old file as it was.
namespace kavro::userpresets
{
struct SaveResult
{
    juce::File file;
    const char* error = nullptr; // the text the page shows, or nullptr when the file was written
};

// Writes the state as "<meta.name>.preset" in the folder (meta.name already a legal file name).
// Overwriting a file keeps its uuid, so favourites and the current selection survive; a new file
// gets a fresh one.
SaveResult save (const juce::File& folder, PresetMeta meta, const juce::ValueTree& state,
                 const juce::String& paramsTag);

// Renames a listed user preset to newName (a legal file name) in its folder and returns the key it
// is listed under afterwards; nothing when the target exists or the file cannot be written. A file
// without a uuid keeps the key it is listed under; one whose uuid is among sharedUuids (a copy)
// gets a uuid of its own, so the key can never move to the other file. A file written before
// presets named their plug-in is stamped with `owner`'s plugin fields.
std::optional<juce::String> rename (const PresetInfo&, const juce::String& newName,
                                    const std::set<juce::String>& sharedUuids, const PresetMeta& owner,
                                    const juce::String& paramsTag);
} // namespace kavro::userpresets
