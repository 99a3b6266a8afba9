/*
 * Builds the sorted preset list from the factory bank and the user's files, and upgrades bare
 * state files to full preset documents. scan reads each file through presetfile::readFile, settles
 * its key and sorts at the end. migrateBareFiles should run before the first scan, so that
 * upgraded files are listed under their new uuid. Nothing is kept in memory between calls; the
 * marker file on disk is the only record of a finished upgrade.
 */
#include "presets/PresetList.h"

#include "presets/SafeIo.h"

namespace kavro::presetlist
{
namespace
{
    // A file's category from its folder: the folder's name, unless it is the user folder itself.
    juce::String folderCategory (const juce::File& file, const juce::File& userFolder)
    {
        // Only the direct parent counts: a file in Bass/Deep gets the category "Deep".
        const auto parent = file.getParentDirectory();
        return parent.getFullPathName().equalsIgnoreCase (userFolder.getFullPathName()) ? juce::String()
                                                                                        : parent.getFileName();
    }

    PresetInfo factoryEntry (const FactoryPreset& factory)
    {
        PresetInfo info;
        info.key = factory.uuid;
        info.name = factory.name;
        info.category = factory.category;
        info.tags = factory.tags;
        info.author = factory.author;
        info.description = factory.description;
        // A factory entry carries its XML text and no file, and isUser keeps its default of false;
        // the manager picks the way to load by that flag.
        info.readonly = true;
        info.xml = factory.xml;
        return info;
    }
} // namespace

juce::Array<juce::File> presetFilesBelow (const juce::File& folder)
{
    // Linked folders are followed, but not round in circles.
    return folder.findChildFiles (juce::File::findFiles, true, "*.preset", juce::File::FollowSymlinks::noCycles);
}

juce::File fileNamed (const juce::File& folder, const juce::String& name)
{
    return juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + name);
}

PresetList scan (const std::vector<FactoryPreset>& factoryPresets, const juce::File& folder,
                 const juce::String& paramsTag)
{
    PresetList list;
    for (const auto& factory : factoryPresets)
        list.entries.push_back (factoryEntry (factory));

    // Keys must be unique in the list, or an operation on one row would act on another's file. A
    // file whose uuid an earlier entry holds already (a copied file) is keyed by its path instead;
    // files are taken in path order so the same one keeps the uuid every time.
    std::set<juce::String> takenKeys;
    // Factory keys are claimed before any file is read, so a user file that carries a factory uuid
    // is the one that falls back to its path.
    for (const auto& info : list.entries)
        takenKeys.insert (info.key);

    folder.createDirectory();
    auto files = presetFilesBelow (folder);
    std::sort (files.begin(), files.end(),
               [] (const juce::File& a, const juce::File& b) { return a.getFullPathName() < b.getFullPathName(); });
    for (const auto& file : files)
    {
        const auto preset = presetfile::readFile (file, paramsTag);
        // A file that cannot be read as a preset is left out of the list; the scan goes on.
        if (! preset)
            continue;

        PresetInfo info;
        info.name = preset->meta.name;
        info.category = preset->meta.category.isNotEmpty() ? preset->meta.category : folderCategory (file, folder);
        // For example "user:Bass/Deep.preset". The slashes are unified so that the key does not
        // depend on the platform's separator.
        const auto pathKey = "user:" + file.getRelativePathFrom (folder).replaceCharacter ('\\', '/');
        info.key = preset->meta.uuid;
        // This has to come before the fallback below, which overwrites the uuid in info.key.
        if (info.key.isNotEmpty() && takenKeys.count (info.key) > 0)
            list.sharedUuids.insert (info.key);
        if (info.key.isEmpty() || takenKeys.count (info.key) > 0)
            info.key = pathKey;
        // A uuid attribute is free text and could equal another file's path key. The suffix then
        // counts up from "#2" until the key is unused; for a key that is already unique the loop
        // does not run.
        for (int copy = 2; takenKeys.count (info.key) > 0; ++copy)
            info.key = pathKey + "#" + juce::String (copy);
        takenKeys.insert (info.key);
        info.tags = preset->meta.tags;
        info.author = preset->meta.author;
        info.description = preset->meta.description;
        info.isUser = true;
        info.file = file;
        list.entries.push_back (std::move (info));
    }

    std::stable_sort (list.entries.begin(), list.entries.end(),
                      [] (const PresetInfo& a, const PresetInfo& b)
                      {
                          // Factory entries sort before user entries. Categories compare with
                          // case, names without; entries that tie keep bank order or path order,
                          // because the sort is stable.
                          if (a.isUser != b.isUser)
                              return ! a.isUser;
                          if (const int byCategory = a.category.compare (b.category); byCategory != 0)
                              return byCategory < 0;
                          return a.name.compareIgnoreCase (b.name) < 0;
                      });
    return list;
}

void migrateBareFiles (const juce::File& folder, const juce::String& paramsTag,
                       const std::function<PresetMeta (const juce::String& name)>& metaForName)
{
    const auto marker = folder.getChildFile (".migrated");
    // There are three cases: a folder with a marker is done, one without is upgraded, and a
    // missing folder is created and marked at once, since it holds nothing to upgrade.
    if (folder.isDirectory())
    {
        if (marker.existsAsFile())
            return;

        for (const auto& file : presetFilesBelow (folder))
        {
            const auto preset = presetfile::readFile (file, paramsTag);
            if (! preset || ! preset->legacy)
                continue;

            auto meta = metaForName (file.getFileNameWithoutExtension());
            // A bare file had its category only through its folder, so it is written into the
            // metadata here.
            meta.category = folderCategory (file, folder);
            // The file is parsed a second time because wrap needs the XML element, while readFile
            // returned a ValueTree.
            if (auto params = safeio::parseXmlFile (file))
                presetfile::write (*presetfile::wrap (meta, std::move (params)), file);
        }
    }
    else if (! folder.createDirectory())
        return;

    // Only the existence of the marker is tested; the time inside is not read here.
    safeio::replaceWithText (marker, presetfile::timestampNow());
}
} // namespace kavro::presetlist
