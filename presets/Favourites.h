#pragma once

#include <juce_core/juce_core.h>

#include <set>

namespace kavro
{
// The starred presets: one key a line in a file that every open instance reads and writes.
//
//     Favourites favourites (userFolder.getChildFile (".favourites"));
//     favourites.read();                    // once, at start
//     favourites.update ({ key }, {});      // star: merges with what the file holds now
//     favourites.contains (key);
class Favourites
{
public:
    explicit Favourites (juce::File listFile) : file (std::move (listFile)) {}

    // A key that would break its line, or read back as an entry of the older release
    // ("category", TAB, "name"), cannot be stored.
    static bool storable (const juce::String& key);

    // Reads the file; entries of the older release are kept apart for takeLegacyEntries.
    void read();

    // Applies this change to the keys the file holds now and writes the result.
    void update (const std::set<juce::String>& added, const std::set<juce::String>& removed);

    bool contains (const juce::String& key) const { return keys.count (key) > 0; }

    // The older release's "category<TAB>name" entries, handed out once so they can become keys.
    std::set<juce::String> takeLegacyEntries() { return std::exchange (legacyEntries, {}); }

private:
    juce::File file;
    std::set<juce::String> keys, legacyEntries;
};
} // namespace kavro
