// The built VST3 and LV2 bundles and how the framework's own hosts find and load them.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <ostream>

namespace velbrook::hosting
{
struct Bundle
{
    const char* label;
    bool hostKeepsParameterOrder;
    bool offersMono;
    std::function<std::unique_ptr<juce::AudioPluginFormat>()> makeFormat;
    juce::String fileOrIdentifier;
    juce::String searchPath;
};

const std::vector<Bundle>& bundles();

void PrintTo (const Bundle& bundle, std::ostream* os);

// Keeps the format between loads, as a host does: the LV2 world is built once.
class BundleLoader
{
public:
    explicit BundleLoader (const Bundle& bundleToLoad) : bundle (bundleToLoad) {}

    std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate, int blockSize);

private:
    const Bundle& bundle;
    std::unique_ptr<juce::AudioPluginFormat> format;
};

// Under ThreadSanitizer, loads the plug-ins' libraries once for the whole run, so that the hosts'
// unloading them between instances does not: a report made after a library went has no names in
// its frames, and the suppressions in tests/sanitizers/threads.supp match names. Elsewhere it does
// nothing.
void keepPluginLibrariesLoadedUnderThreadSanitizer();

// The wrapper may add a host bypass of its own; everything else is ours.
juce::Array<juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& instance);
} // namespace velbrook::hosting
