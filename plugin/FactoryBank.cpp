/*
 * Turns the embedded preset resources into the bank of factory presets. The manifest is read first
 * into a map keyed by preset name; each .preset resource is then parsed and matched to it by base
 * file name. A resource that does not parse is left out, while one the manifest does not mention
 * still gets an entry.
 */
#include "plugin/FactoryBank.h"

#include "FactoryPresetData.h"

namespace kavro
{
namespace
{
    // The index is a position in the resource list; originalFilenames runs parallel to it, so one
    // index yields both name and content.
    juce::String resourceText (int index)
    {
        int size = 0;
        const char* data = FactoryPresetData::getNamedResource (FactoryPresetData::namedResourceList[index], size);
        return juce::String::fromUTF8 (data, size);
    }

    std::map<juce::String, FactoryPreset> readManifest()
    {
        std::map<juce::String, FactoryPreset> entries;
        for (int i = 0; i < FactoryPresetData::namedResourceListSize; ++i)
        {
            if (juce::String (FactoryPresetData::originalFilenames[i]) != "manifest.json")
                continue;

            // Text that does not parse yields a var without an array, so the bank then rests on
            // the files' own metadata.
            const auto manifest = juce::JSON::parse (resourceText (i));
            if (const auto* array = manifest.getArray())
            {
                for (const auto& item : *array)
                {
                    FactoryPreset entry;
                    entry.name = item["name"].toString();
                    entry.category = item["category"].toString();
                    entry.uuid = item["uuid"].toString();
                    entry.author = item["author"].toString();
                    entry.description = item["description"].toString();
                    if (const auto* tags = item["tags"].getArray())
                        for (const auto& tag : *tags)
                            entry.tags.add (tag.toString());
                    // A name listed twice keeps its last entry.
                    entries[entry.name] = entry;
                }
            }
        }
        return entries;
    }
} // namespace

std::vector<FactoryPreset> loadFactoryPresets()
{
    const auto manifest = readManifest();
    std::vector<FactoryPreset> bank;

    for (int i = 0; i < FactoryPresetData::namedResourceListSize; ++i)
    {
        const juce::String fileName = FactoryPresetData::originalFilenames[i];
        if (! fileName.endsWithIgnoreCase (".preset"))
            continue;

        const auto base = fileName.upToLastOccurrenceOf (".", false, false);
        const auto xml = juce::parseXML (resourceText (i));
        const auto preset = xml != nullptr ? presetfile::readElement (*xml, "PARAMS") : std::nullopt;
        if (! preset)
            continue;

        // The file's own metadata wins over the manifest's where it has any.
        const auto fromManifest = manifest.find (base);
        FactoryPreset entry = fromManifest != manifest.end() ? fromManifest->second : FactoryPreset {};
        const auto& meta = preset->meta;
        // Legacy files contribute only their state; their other details come from the manifest or
        // the file name.
        if (! preset->legacy)
        {
            for (auto [field, value] : { std::pair { &entry.uuid, meta.uuid },
                                         { &entry.category, meta.category },
                                         { &entry.author, meta.author },
                                         { &entry.description, meta.description } })
                if (value.isNotEmpty())
                    *field = value;
            if (! meta.tags.isEmpty())
                entry.tags = meta.tags;
        }
        entry.name = ! preset->legacy && meta.name.isNotEmpty() ? meta.name : base;
        // The fallback follows the final name: Rain.preset with no name or uuid anywhere becomes
        // "factory:Rain", so renaming such a preset changes its identity.
        if (entry.uuid.isEmpty())
            entry.uuid = "factory:" + entry.name;
        entry.xml = preset->state.toXmlString();
        bank.push_back (std::move (entry));
    }
    return bank;
}
} // namespace kavro
