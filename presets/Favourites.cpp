#include "presets/Favourites.h"

#include "presets/SafeIo.h"

namespace kavro
{
namespace
{
    void readLines (const juce::String& text, std::set<juce::String>& keys, std::set<juce::String>* legacy)
    {
        juce::StringArray lines;
        lines.addLines (text);
        for (const auto& line : lines)
        {
            if (line.isEmpty())
                continue;
            if (! line.containsChar ('\t'))
                keys.insert (line);
            else if (legacy != nullptr)
                legacy->insert (line);
        }
    }
} // namespace

bool Favourites::storable (const juce::String& key)
{
    return key.isNotEmpty() && ! key.containsAnyOf ("\t\r\n");
}

void Favourites::read()
{
    if (const auto text = safeio::loadText (file))
        readLines (*text, keys, &legacyEntries);
}

void Favourites::update (const std::set<juce::String>& added, const std::set<juce::String>& removed)
{
    // Every open instance writes this file: apply this change to what it holds now, not to the
    // set this instance read at its start, or instances would erase each other's stars.
    if (const auto text = safeio::loadText (file))
    {
        keys.clear();
        readLines (*text, keys, nullptr);
    }
    for (const auto& key : added)
        if (storable (key))
            keys.insert (key);
    for (const auto& key : removed)
        keys.erase (key);

    juce::StringArray lines;
    for (const auto& key : keys)
        lines.add (key);
    file.getParentDirectory().createDirectory();
    safeio::replaceWithText (file, lines.joinIntoString ("\r\n"));
}
} // namespace kavro
