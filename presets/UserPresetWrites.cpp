/*
 * Writes and renames preset files while settling which uuid each one carries. Both functions
 * complete the metadata first, wrap it around the state's XML and pass the result to
 * presetfile::write. They differ in where the uuid comes from: save looks in the file it is about
 * to replace, rename in the preset it moves.
 */
#include "presets/UserPresetWrites.h"

namespace kavro::userpresets
{
SaveResult save (const juce::File& folder, PresetMeta meta, const juce::ValueTree& state, const juce::String& paramsTag)
{
    folder.createDirectory();
    const auto target = presetlist::fileNamed (folder, meta.name + ".preset");

    // The caller's uuid is dropped, or saving a loaded preset under a new name would give two
    // files the same one.
    meta.uuid = {};
    if (target.existsAsFile())
        if (const auto existing = presetfile::readFile (target, paramsTag))
            meta.uuid = existing->meta.uuid;
    if (meta.uuid.isEmpty())
        meta.uuid = presetfile::newUuid();

    auto params = state.isValid() ? state.createXml() : nullptr;
    if (params == nullptr)
        return { target, "State nicht serialisierbar" };
    if (! presetfile::write (*presetfile::wrap (meta, std::move (params)), target))
        return { target, "Schreiben fehlgeschlagen" };
    return { target };
}

std::optional<juce::String> rename (const PresetInfo& info, const juce::String& newName,
                                    const std::set<juce::String>& sharedUuids, const PresetMeta& owner,
                                    const juce::String& paramsTag)
{
    const auto oldFile = info.file;
    const auto target = presetlist::fileNamed (oldFile.getParentDirectory(), newName + ".preset");
    if (target.existsAsFile())
        return std::nullopt;

    auto preset = presetfile::readFile (oldFile, paramsTag);
    // A file that cannot be read as a preset is moved unchanged and keeps its key.
    if (! preset)
        return oldFile.moveFileTo (target) ? std::optional (info.key) : std::nullopt;

    auto meta = preset->meta;
    meta.name = newName;
    // If two files carry uuid A, the renamed one gets a new uuid and the other keeps A.
    if (meta.uuid.isEmpty())
        meta.uuid = info.key;
    else if (sharedUuids.count (meta.uuid) > 0)
        meta.uuid = presetfile::newUuid();
    if (meta.plugin.isEmpty())
    {
        meta.plugin = owner.plugin;
        meta.pluginName = owner.pluginName;
        meta.pluginVersion = owner.pluginVersion;
    }
    auto params = preset->state.createXml();
    if (params == nullptr || ! presetfile::write (*presetfile::wrap (meta, std::move (params)), target))
        return std::nullopt;
    // Deleting comes last, so a failed write leaves the old file in place.
    oldFile.deleteFile();
    return meta.uuid;
}
} // namespace kavro::userpresets
