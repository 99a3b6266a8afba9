#pragma once

#include "presets/EditHistory.h"
#include "presets/EditTracker.h"
#include "presets/Favourites.h"
#include "presets/PresetList.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <set>
#include <vector>

namespace kavro
{
// Everything the plug-in knows about presets: the factory bank, the user folder with favourites,
// the current preset and whether the parameters changed since it was loaded or saved. Runs on the
// message thread. The list is PresetList's, the stars Favourites', the file writes
// UserPresetWrites', the edits EditTracker's; this class keeps them in step.
class PresetManager
{
public:
    using FactoryLoader = std::function<std::vector<FactoryPreset>()>;

    PresetManager (juce::AudioProcessorValueTreeState&, juce::String company, juce::String product,
                   juce::String pluginCode, juce::String version, FactoryLoader);
    ~PresetManager();

    static juce::File getUserPresetDir (const juce::String& company, const juce::String& product);

    // A name with the characters files cannot hold removed, at most 128 characters, trimmed.
    static juce::String legalName (const juce::String&);

    std::function<void()> onChanged; // always called on the message thread
    // Whether a first edit calls onChanged (an editor is open to show it); off until asked.
    void followEdits (bool followed) { edits.follow (followed); }
    std::function<void (juce::ValueTree&)> onBeforeApply; // runs on every tree before it goes live

    void rescan();
    void setCurrent (const juce::String& key);
    bool loadPreset (const juce::String& key);
    void applyTree (const juce::ValueTree&);
    void applyStartupPreset (const juce::String& key);
    juce::var savePreset (const juce::String& name, const juce::String& category, const juce::String& tagsText,
                          const juce::String& description);
    bool renamePreset (const juce::String& key, const juce::String& newName);
    bool deletePreset (const juce::String& key);
    bool setFavorite (const juce::String& key, bool on);
    bool loadAdjacent (int step);
    void notifyChanged();
    void notifyExternalStateLoad();

    // A macro was renamed: counts as a change of the preset.
    void markModified();

    PresetIdentity identity() const;
    // Brings back an identity an undo or redo recorded, after `writeParameters` set the parameters
    // that go with it; their callbacks, late ones too, are not edits: the recorded mark stands.
    void restore (const PresetIdentity&, const std::function<void()>& writeParameters);

    juce::var getStateForUI() const;

    const std::vector<PresetInfo>& list() const { return presets; }
    const juce::String& currentPresetKey() const { return currentKey; }
    int currentPresetIndex() const { return currentIndex; }
    bool isModified() const { return edits.isModified(); }

private:
    juce::File userFolder() const { return getUserPresetDir (company, product); }
    juce::String paramsTag() const { return state.state.getType().toString(); }
    void refreshFavouriteFlags();
    void replaceLiveState (juce::ValueTree tree);
    void withoutEdits (const std::function<void()>& change);
    int indexOf (const juce::String& key) const;
    void runOnMessageThread (std::function<void (PresetManager&)>);
    const PresetInfo* find (const juce::String& key) const;
    PresetMeta metaForNewFile (const juce::String& uuid, const juce::String& name) const;

    juce::AudioProcessorValueTreeState& state;
    juce::String company, product, pluginCode, version;
    FactoryLoader factoryLoader;
    std::vector<FactoryPreset> factoryPresets;
    std::vector<PresetInfo> presets;
    std::set<juce::String> sharedUuids; // carried by more than one listed preset
    Favourites favourites;
    juce::String currentKey, currentName, currentCategory;
    int currentIndex = -1;
    EditTracker edits;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetManager)
};
} // namespace kavro
