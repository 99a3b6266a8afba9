/*
 * Turns preset documents into ParsedPreset values and metadata back into XML. Reading runs from
 * readFile through readElement to stateFromXml, and a failure at any of these steps ends in an
 * empty optional, so a caller never sees half a preset. Writing takes two calls: wrap builds the
 * element around the parameters, then write stores it. The functions share no state.
 */
#include "presets/PresetFile.h"

#include "presets/SafeIo.h"

#include <set>

namespace kavro::presetfile
{
juce::String newUuid()
{
    juce::Random random; // seeded afresh for each key
    random.setSeedRandomly();
    auto hex = [&random] (int digits)
    {
        juce::String text;
        for (int i = 0; i < digits; ++i)
            text << juce::String::toHexString (random.nextInt (16));
        return text;
    };
    // The fourth group has to start with 8, 9, a or b, which marks the standard variant. nextInt
    // (4) gives 0 to 3, so the index stays inside the four characters.
    const char variant = "89ab"[random.nextInt (4)];
    return hex (8) + "-" + hex (4) + "-4" + hex (3) + "-" + juce::String::charToString (variant) + hex (3) + "-"
        + hex (12);
}

juce::StringArray tagsFromString (const juce::String& text)
{
    juce::StringArray tags;
    // For example " pad, ,warm," ends up as "pad" and "warm".
    tags.addTokens (text, ",", {});
    tags.trim();
    tags.removeEmptyStrings (true);
    return tags;
}

namespace
{
    bool namesEachPropertyOnce (const juce::ValueTree& tree)
    {
        // The set belongs to one element, so a parent and its child may use the same property
        // name; only a repeat within one element fails the whole tree.
        std::set<juce::String> names;
        for (int i = 0; i < tree.getNumProperties(); ++i)
            if (! names.insert (tree.getPropertyName (i).toString()).second)
                return false;
        for (const auto& child : tree)
            if (! namesEachPropertyOnce (child))
                return false;
        return true;
    }
} // namespace

juce::ValueTree stateFromXml (const juce::XmlElement& params, const juce::String& paramsTag)
{
    juce::ValueTree state;
    if (params.getTagName() == paramsTag)
        state = juce::ValueTree::fromXml (params);
    else
    {
        // The tree takes its type from the tag, and PresetManager::applyTree compares types
        // exactly, so a tag such as "params" has to be renamed first. The copy is needed because
        // the caller's element is const.
        juce::XmlElement renamed (params);
        renamed.setTagName (paramsTag);
        state = juce::ValueTree::fromXml (renamed);
    }
    return namesEachPropertyOnce (state) ? state : juce::ValueTree();
}

std::optional<ParsedPreset> readElement (const juce::XmlElement& element, const juce::String& paramsTag)
{
    if (element.getTagName().equalsIgnoreCase (paramsTag))
    {
        // A bare state tree has no metadata to read, so meta stays empty; readFile then fills in
        // the name.
        auto state = stateFromXml (element, paramsTag);
        return state.isValid() ? std::optional<ParsedPreset> (ParsedPreset { state, {}, true }) : std::nullopt;
    }

    const juce::XmlElement* params = nullptr;
    for (auto* child : element.getChildIterator())
    {
        if (child->getTagName().equalsIgnoreCase (paramsTag))
        {
            // Only direct children are searched, and the first match wins.
            params = child;
            break;
        }
    }
    if (params == nullptr)
        return std::nullopt;

    auto state = stateFromXml (*params, paramsTag);
    if (! state.isValid())
        return std::nullopt;

    PresetMeta meta;
    // A missing attribute reads as an empty string. An empty uuid is therefore possible here, and
    // presetlist::scan then keys the file by its path.
    meta.uuid = element.getStringAttribute ("uuid");
    meta.name = element.getStringAttribute ("name");
    meta.category = element.getStringAttribute ("category");
    meta.tags = tagsFromString (element.getStringAttribute ("tags"));
    meta.author = element.getStringAttribute ("author");
    meta.description = element.getStringAttribute ("description");
    meta.plugin = element.getStringAttribute ("plugin");
    meta.pluginName = element.getStringAttribute ("pluginName");
    meta.pluginVersion = element.getStringAttribute ("pluginVersion");
    meta.created = element.getStringAttribute ("created");
    return ParsedPreset { state, meta, false };
}

std::optional<ParsedPreset> readFile (const juce::File& file, const juce::String& paramsTag)
{
    const auto root = safeio::parseXmlFile (file);
    if (root == nullptr)
        return std::nullopt;

    auto preset = readElement (*root, paramsTag);
    if (preset && preset->meta.name.isEmpty())
        preset->meta.name = file.getFileNameWithoutExtension();
    return preset;
}

std::unique_ptr<juce::XmlElement> wrap (const PresetMeta& meta, std::unique_ptr<juce::XmlElement> params)
{
    auto preset = std::make_unique<juce::XmlElement> ("KavroPreset");
    preset->setAttribute ("format", "1");
    preset->setAttribute ("uuid", meta.uuid);
    preset->setAttribute ("name", meta.name);
    preset->setAttribute ("category", meta.category);

    // Copied because meta is const. The comma is the separator on disk, so a tag must not contain
    // one if it is to come back whole.
    auto tags = meta.tags;
    tags.trim();
    tags.removeEmptyStrings (true);
    preset->setAttribute ("tags", tags.joinIntoString (","));
    preset->setAttribute ("author", meta.author);
    if (meta.description.isNotEmpty())
        preset->setAttribute ("description", meta.description);
    preset->setAttribute ("plugin", meta.plugin);
    preset->setAttribute ("pluginName", meta.pluginName);
    preset->setAttribute ("pluginVersion", meta.pluginVersion);
    preset->setAttribute ("created", meta.created);

    // The parent element owns and deletes its children, hence the release.
    preset->addChildElement (params.release());
    return preset;
}

bool write (const juce::XmlElement& document, const juce::File& file)
{
    // When the folder cannot be made, the && stops before any write is tried.
    return file.getParentDirectory().createDirectory() && safeio::replaceWithText (file, document.toString());
}

juce::String timestampNow()
{
    return juce::Time::getCurrentTime().toISO8601 (true);
}
} // namespace kavro::presetfile
