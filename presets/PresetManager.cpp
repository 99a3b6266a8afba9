/*
 * Keeps the preset list, the current preset, the favourites and the edit mark in step with the
 * live parameter state. Operations on files change the disk first, then rescan, set the current
 * preset and call notifyChanged, so a listener sees the finished result. The current preset is
 * held by key; currentIndex is derived from it and has to be worked out again whenever the list is
 * replaced. New parameter values go live inside withoutEdits, so that their callbacks do not count
 * as edits by the user.
 */
#include "presets/PresetManager.h"

#include "presets/UserPresetWrites.h"

namespace kavro
{
// Members are initialised in the order the class declares them. The initialiser of favourites
// calls userFolder(), which reads company and product, so those two must stay declared before it.
PresetManager::PresetManager (juce::AudioProcessorValueTreeState& liveState, juce::String companyName,
                              juce::String productName, juce::String code, juce::String versionString,
                              FactoryLoader loader)
    : state (liveState), company (std::move (companyName)), product (std::move (productName)),
      pluginCode (std::move (code)), version (std::move (versionString)), factoryLoader (std::move (loader)),
      favourites (userFolder().getChildFile (".favourites")), edits (liveState, [this] { notifyChanged(); })
{
    if (factoryLoader)
        factoryPresets = factoryLoader();
    // The favourites are read before the first rescan, which looks up each preset in them.
    favourites.read();
    // Runs before rescan so that the first list already shows upgraded files with their metadata,
    // each under a uuid of its own.
    presetlist::migrateBareFiles (userFolder(), paramsTag(),
                                  [this] (const juce::String& name)
                                  { return metaForNewFile (presetfile::newUuid(), name); });
    rescan();
}

PresetManager::~PresetManager()
{
    // Cleared first, so that calls still waiting in the message queue find a null reference and do
    // not reach a manager that is being destroyed.
    masterReference.clear();
}

juce::File PresetManager::getUserPresetDir (const juce::String& companyName, const juce::String& productName)
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile (companyName)
        .getChildFile (productName)
        .getChildFile ("Presets");
}

juce::String PresetManager::legalName (const juce::String& name)
{
    // The result may be empty, for example for a name of nothing but slashes; savePreset and
    // renamePreset refuse that.
    return juce::File::createLegalFileName (name).trim();
}

//==============================================================================
PresetMeta PresetManager::metaForNewFile (const juce::String& uuid, const juce::String& name) const
{
    // Category, tags, author and description stay empty here; a caller that has them fills them
    // in.
    PresetMeta meta;
    meta.uuid = uuid;
    meta.name = name;
    meta.plugin = pluginCode;
    meta.pluginName = product;
    meta.pluginVersion = version;
    meta.created = presetfile::timestampNow();
    return meta;
}

void PresetManager::rescan()
{
    // Replacing the list invalidates every PresetInfo pointer from find and every index taken
    // before. Callers work out what they need from the old entry first.
    auto scanned = presetlist::scan (factoryPresets, userFolder(), paramsTag());
    presets = std::move (scanned.entries);
    sharedUuids = std::move (scanned.sharedUuids);

    // Favourites of the older release were "category<TAB>name"; they become keys once.
    if (const auto legacy = favourites.takeLegacyEntries(); ! legacy.empty())
    {
        // The keys are gathered first and stored with one update. Presets that share category and
        // name all match the same old entry, so each of them gets the star.
        std::set<juce::String> added;
        for (const auto& info : presets)
            if (legacy.count (info.category + "\t" + info.name) > 0 && ! favourites.contains (info.key))
                added.insert (info.key);
        if (! added.empty())
            favourites.update (added, {});
    }
    // scan leaves the flags unset, so they are filled in after the old entries have been
    // converted.
    refreshFavouriteFlags();

    // If the key is gone the index becomes -1, while the current key, name and category stay as
    // they were.
    currentIndex = indexOf (currentKey);
}

void PresetManager::refreshFavouriteFlags()
{
    for (auto& info : presets)
        info.favourite = favourites.contains (info.key);
}

int PresetManager::indexOf (const juce::String& key) const
{
    // An empty key means no preset and is never searched for.
    if (key.isNotEmpty())
        for (size_t i = 0; i < presets.size(); ++i)
            if (presets[i].key == key)
                return (int) i;
    return -1;
}

const PresetInfo* PresetManager::find (const juce::String& key) const
{
    // The pointer refers into presets and holds only until the next rescan.
    const auto index = indexOf (key);
    return index >= 0 ? &presets[(size_t) index] : nullptr;
}

void PresetManager::setCurrent (const juce::String& key)
{
    // An unknown key is still stored, with index -1 and an empty name and category.
    currentKey = key;
    currentIndex = indexOf (key);
    const auto* info = currentIndex >= 0 ? &presets[(size_t) currentIndex] : nullptr;
    currentName = info != nullptr ? info->name : juce::String();
    currentCategory = info != nullptr ? info->category : juce::String();
}

//==============================================================================
void PresetManager::runOnMessageThread (std::function<void (PresetManager&)> work)
{
    // The manager may be destroyed before a posted call runs, so the call holds a weak reference
    // and does nothing if the manager is gone.
    juce::WeakReference<PresetManager> weak (this);
    auto call = [weak, work = std::move (work)]
    {
        if (auto* manager = weak.get())
            work (*manager);
    };
    // On the message thread the work is finished when this returns; from another thread it happens
    // later, and the caller must not count on its result.
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        call();
    else
        juce::MessageManager::callAsync (std::move (call));
}

void PresetManager::withoutEdits (const std::function<void()>& change)
{
    // Parameter callbacks caused by the change, also late ones, must not count as edits: the
    // window closes with a message posted after it.
    edits.beginReplacement();
    // The change itself runs at once, before this method returns; only the end of the window is
    // posted.
    change();

    juce::WeakReference<PresetManager> weak (this);
    juce::MessageManager::callAsync (
        [weak]
        {
            if (auto* manager = weak.get())
                manager->edits.endReplacement();
        });
}

void PresetManager::replaceLiveState (juce::ValueTree tree)
{
    // The tree becomes the live state itself, so callers pass one that nobody else holds.
    // onBeforeApply gets it by reference and can still alter it before it goes live.
    withoutEdits (
        [&]
        {
            if (onBeforeApply)
                onBeforeApply (tree);
            state.replaceState (tree);
        });
    // Cleared after the swap, so that the mark describes the new state.
    edits.clear();
}

void PresetManager::applyTree (const juce::ValueTree& tree)
{
    runOnMessageThread (
        [tree] (PresetManager& manager)
        {
            // A tree of another type is ignored without a report. The copy is needed because
            // ValueTree objects share their data, and later parameter changes would otherwise
            // reach the caller's tree.
            if (tree.getType() == manager.state.state.getType())
                manager.replaceLiveState (tree.createCopy());
        });
}

void PresetManager::applyStartupPreset (const juce::String& key)
{
    const auto* info = find (key);
    // Only factory presets are accepted. On this or any later failure the method returns with the
    // live state and the current preset unchanged. It also sends no change notice, unlike
    // loadPreset.
    if (info == nullptr || info->isUser)
        return;

    const auto xml = juce::parseXML (info->xml);
    if (xml == nullptr)
        return;
    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid() || tree.getType() != state.state.getType())
        return;

    replaceLiveState (tree);
    setCurrent (key);
}

bool PresetManager::loadPreset (const juce::String& key)
{
    // Everything that can fail comes before applyTree, so a false result leaves the parameters and
    // the current preset alone.
    const auto* info = key.isNotEmpty() ? find (key) : nullptr;
    if (info == nullptr)
        return false;

    juce::ValueTree tree;
    if (info->isUser)
    {
        // The file is read again on each load, so changes made to it since the last scan take
        // effect.
        const auto preset = presetfile::readFile (info->file, paramsTag());
        if (! preset)
            return false;
        tree = preset->state;
    }
    else
    {
        const auto xml = juce::parseXML (info->xml);
        if (xml == nullptr)
            return false;
        tree = juce::ValueTree::fromXml (*xml);
    }
    if (! tree.isValid())
        return false;

    applyTree (tree);
    setCurrent (key);
    notifyChanged();
    return true;
}

juce::var PresetManager::savePreset (const juce::String& name, const juce::String& category,
                                     const juce::String& tagsText, const juce::String& description)
{
    auto failure = [] (const char* error)
    {
        // The var shares ownership of the object by reference count, so the raw pointer needs no
        // delete.
        auto* result = new juce::DynamicObject();
        result->setProperty ("ok", false);
        result->setProperty ("error", error);
        return juce::var (result);
    };

    // The cleaned name is used for the preset's metadata, so the listed name can differ from what
    // was typed.
    const auto legal = legalName (name);
    if (legal.isEmpty())
        return failure ("Ungueltiger Name");

    auto meta = metaForNewFile ({}, legal);
    meta.category = category.trim();
    meta.tags = presetfile::tagsFromString (tagsText);
    meta.description = description.trim();

    // On an error the list, the current preset and the edit mark all stay as they were.
    const auto written = userpresets::save (userFolder(), meta, state.copyState(), paramsTag());
    if (written.error != nullptr)
        return failure (written.error);

    rescan();
    // The written file's row, which holds a key of its own if another file carries the same uuid.
    juce::String key;
    for (const auto& info : presets)
        if (info.isUser && info.file == written.file)
            key = info.key;
    setCurrent (key);
    // What is live has just been saved, so it no longer counts as modified. This comes before the
    // notice so that listeners read the new mark.
    edits.clear();
    notifyChanged();

    auto* result = new juce::DynamicObject();
    result->setProperty ("ok", true);
    return juce::var (result);
}

bool PresetManager::renamePreset (const juce::String& key, const juce::String& newName)
{
    const auto* info = find (key);
    if (info == nullptr || ! info->isUser)
        return false;

    const auto legal = legalName (newName);
    if (legal.isEmpty())
        return false;

    const auto newKey = userpresets::rename (*info, legal, sharedUuids, metaForNewFile ({}, {}), paramsTag());
    if (! newKey)
        return false;

    // Has to be worked out before rescan, which replaces both presets and currentIndex. After
    // rescan, info must not be used either.
    const bool wasCurrent = currentIndex >= 0 && presets[(size_t) currentIndex].key == key;
    rescan();
    // The old key may no longer be listed, so the current preset moves to the new key and takes
    // its new name. The edit mark is left alone, since renaming saves no parameters.
    if (wasCurrent)
        setCurrent (*newKey);
    notifyChanged();
    return true;
}

bool PresetManager::deletePreset (const juce::String& key)
{
    // deleteFile also succeeds when the file is already gone, so an entry whose file was removed
    // by other means can still be cleared from the list.
    const auto* info = key.isNotEmpty() ? find (key) : nullptr;
    if (info == nullptr || ! info->isUser || ! info->file.deleteFile())
        return false;

    const bool wasCurrent = currentIndex >= 0 && presets[(size_t) currentIndex].key == key;
    // The star goes with the file, so that no favourite is kept for a key that was deleted.
    favourites.update ({}, { key });
    rescan();
    // Only the identity is dropped; the parameters keep sounding as they are.
    if (wasCurrent)
        setCurrent ({});
    notifyChanged();
    return true;
}

bool PresetManager::setFavorite (const juce::String& key, bool on)
{
    if (Favourites::storable (key))
    {
        if (on)
            favourites.update ({ key }, {});
        else
            favourites.update ({}, { key });
        // Favourites play no part in the sort order, so new flags are enough and no rescan is
        // needed.
        refreshFavouriteFlags();
        notifyChanged();
    }
    return true;
}

bool PresetManager::loadAdjacent (int step)
{
    const int n = (int) presets.size();
    if (n == 0)
        return true;
    // Without a current preset, a step forward starts before the first entry and a step back
    // starts at it. With n = 5, step 1 gives (-1 + 1) = 0, the first entry; step -1 gives -1,
    // which wraps to 4, the last.
    const int start = currentIndex >= 0 ? currentIndex : (step >= 0 ? -1 : 0);
    const int target = ((start + step % n) % n + n) % n; // step reduced first: start + step may overflow
    loadPreset (presets[(size_t) target].key);
    return true;
}

//==============================================================================
void PresetManager::notifyChanged()
{
    runOnMessageThread (
        [] (PresetManager& manager)
        {
            // Tested when the call is delivered, since the callback may have been set or removed
            // after it was posted.
            if (manager.onChanged)
                manager.onChanged();
        });
}

void PresetManager::notifyExternalStateLoad()
{
    runOnMessageThread (
        [] (PresetManager& manager)
        {
            // All three steps run in one call, so a listener never sees the old name beside the
            // cleared mark. The parameters are not touched.
            manager.setCurrent ({});
            manager.edits.clear();
            manager.notifyChanged();
        });
}

void PresetManager::markModified()
{
    edits.markModified();
}

PresetIdentity PresetManager::identity() const
{
    return { currentKey, currentName, currentCategory, currentIndex, edits.isModified() };
}

void PresetManager::restore (const PresetIdentity& identity, const std::function<void()>& writeParameters)
{
    withoutEdits (writeParameters);
    // The recorded name stands even if the list has changed since; the index is where the key is now.
    currentKey = identity.key;
    currentName = identity.name;
    currentCategory = identity.category;
    currentIndex = indexOf (identity.key);
    // Set after the parameters are written, so that the recorded mark has the last word.
    edits.setModified (identity.modified);
    notifyChanged();
}

juce::var PresetManager::getStateForUI() const
{
    auto* current = new juce::DynamicObject();
    // The field called "uuid" carries the list key, which for some user files is a path key and
    // not a uuid.
    current->setProperty ("uuid", currentKey);
    current->setProperty ("name", currentName);
    current->setProperty ("category", currentCategory);
    current->setProperty ("modified", edits.isModified());
    // The position in the "presets" array below, which keeps the order of the list; -1 when the
    // current key is not listed.
    current->setProperty ("index", currentIndex);

    juce::Array<juce::var> list;
    for (const auto& info : presets)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("uuid", info.key);
        entry->setProperty ("name", info.name);
        entry->setProperty ("category", info.category);
        juce::Array<juce::var> tags;
        for (const auto& tag : info.tags)
            tags.add (tag);
        entry->setProperty ("tags", tags);
        entry->setProperty ("author", info.author);
        entry->setProperty ("description", info.description);
        entry->setProperty ("source", info.isUser ? "user" : "factory");
        entry->setProperty ("favorite", info.favourite);
        entry->setProperty ("readonly", info.readonly);
        list.add (juce::var (entry));
    }

    auto* result = new juce::DynamicObject();
    result->setProperty ("current", juce::var (current));
    result->setProperty ("presets", list);
    return juce::var (result);
}
} // namespace kavro
