// A preset file in the user's folder: any bytes at all.
#include "PresetSupport.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    enterFuzzEnvironment();
    static PresetBench bench;
    const auto folder = bench.userFolder();
    folder.deleteRecursively();
    const auto file = folder.getChildFile ("Fuzzed/input.preset");
    file.getParentDirectory().createDirectory();
    file.replaceWithData (data, size);

    const auto paramsTag = bench.processor.apvts.state.getType().toString();
    const auto asWritten = kavro::presetfile::readFile (file, paramsTag);
    {
        // A manager starting up gives a bare tree of the older release its metadata, once.
        const auto manager = bench.startManager();
        const auto afterStart = kavro::presetfile::readFile (file, paramsTag);
        FUZZ_REQUIRE (asWritten.has_value() == afterStart.has_value());
        if (asWritten)
        {
            FUZZ_REQUIRE (! afterStart->legacy);
            FUZZ_REQUIRE (afterStart->state.isEquivalentTo (asWritten->state));
        }

        for (const auto& info : std::vector<kavro::PresetInfo> (manager->list()))
        {
            if (! info.isUser)
                continue;
            FUZZ_REQUIRE (manager->loadPreset (info.key));
            for (auto* parameter : bench.processor.getParameters())
                FUZZ_REQUIRE (std::isfinite (parameter->getValue()));

            // Renaming rewrites the file; what it holds must read back the same.
            FUZZ_REQUIRE (manager->renamePreset (info.key, "Renamed"));
            const auto renamed = kavro::presetfile::readFile (file.getSiblingFile ("Renamed.preset"), paramsTag);
            FUZZ_REQUIRE (renamed.has_value() && renamed->state.isEquivalentTo (afterStart->state));
        }
        manager->getStateForUI();
        deliverPostedMessages();
    }
    deliverPostedMessages();
    return 0;
}
