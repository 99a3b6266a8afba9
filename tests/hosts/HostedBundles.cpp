/*
 * Supplies the host tests with one table of bundles and the means to turn an entry into a running
 * plug-in instance. A loader makes the entry's format, asks it which plug-in types the file or
 * identifier holds, then creates the first of them. Callers filter the instance's parameters to
 * leave out the bypass.
 */
#include "tests/hosts/HostedBundles.h"

#include <gtest/gtest.h>

#include <iostream>

#if defined(__SANITIZE_THREAD__)
#include <dlfcn.h>
#endif

namespace velbrook::hosting
{
const std::vector<Bundle>& bundles()
{
    // Stays at one address for the whole run, since the torture configurations keep pointers to
    // its elements.
    static const std::vector<Bundle> all {
        { "VST3",
          true,
          true,
          [] { return std::make_unique<juce::VST3PluginFormat>(); },
          juce::File (VELBROOK_VST3_BUNDLE).getFullPathName(),
          {} },
        // LV2 parameters carry no index: lilv hands them over sorted by URI. Their declared order is
        // checked on the bundle's Turtle by lv2-metadata-test.sh. Its ports fix the layout at stereo.
        { "LV2", false, false, [] { return std::make_unique<juce::LV2PluginFormat>(); }, VELBROOK_LV2_URI,
          juce::File (VELBROOK_LV2_BUNDLE).getParentDirectory().getFullPathName() },
    };
    return all;
}

void keepPluginLibrariesLoadedUnderThreadSanitizer()
{
#if defined(__SANITIZE_THREAD__)
    // The handles are never closed, and RTLD_NODELETE keeps each library mapped even once its last
    // user closes it.
    for (const auto* library :
         { VELBROOK_VST3_BUNDLE "/Contents/x86_64-linux/Velbrook.so", VELBROOK_LV2_BUNDLE "/libVelbrook.so" })
        if (dlopen (library, RTLD_NOW | RTLD_NODELETE) == nullptr)
            std::cerr << "could not keep " << library << " loaded: " << dlerror() << "\n";
#endif
}

void PrintTo (const Bundle& bundle, std::ostream* os)
{
    *os << bundle.label << " " << bundle.fileOrIdentifier;
}

std::unique_ptr<juce::AudioPluginInstance> BundleLoader::load (double sampleRate, int blockSize)
{
    if (format == nullptr)
    {
        format = bundle.makeFormat();
        // LV2 plug-ins are named by URI, not by path, so their folder must be scanned before the
        // lookup below.
        if (bundle.searchPath.isNotEmpty())
            format->searchPathsForPlugins (juce::FileSearchPath (bundle.searchPath), false, false);
    }

    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, bundle.fileOrIdentifier);
    if (found.isEmpty())
        return nullptr;

    juce::String error;
    auto instance = format->createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
    // Records a failure without stopping, so callers still have to check for null.
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

juce::Array<juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& instance)
{
    juce::Array<juce::AudioProcessorParameter*> result;
    // With no bypass parameter the comparison is against null and every parameter stays, in the
    // instance's order.
    for (auto* p : instance.getParameters())
        if (p != instance.getBypassParameter())
            result.add (p);
    return result;
}
} // namespace velbrook::hosting
