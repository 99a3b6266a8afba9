// The favourites file in the user's folder: any bytes at all, beside two presets of the user.
#include "PresetSupport.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    enterFuzzEnvironment();
    static PresetBench bench;
    const auto folder = bench.userFolder();
    static const bool presetsWritten = [&]
    {
        // One with a uuid, one without: stars of the older release ("category<TAB>name") find both.
        folder.getChildFile ("Pads/Soft.preset").create();
        folder.getChildFile ("Pads/Soft.preset")
            .replaceWithText (
                R"(<KavroPreset uuid="0f0e0d0c-0b0a-4908-8706-050403020100" name="Soft" category="Pads"><PARAMS/></KavroPreset>)");
        folder.getChildFile ("Old.preset").replaceWithText ("<KavroPreset name=\"Old\"><PARAMS/></KavroPreset>");
        return true;
    }();
    juce::ignoreUnused (presetsWritten);

    const auto favourites = folder.getChildFile (".favourites");
    favourites.replaceWithData (data, size);

    std::vector<bool> stars;
    {
        const auto manager = bench.startManager();
        const auto& list = manager->list();
        FUZZ_REQUIRE (list.size() == bench.factory.size() + 2);
        manager->setFavorite (list.front().key, ! list.front().favourite);
        manager->setFavorite (list.back().key, ! list.back().favourite);
        for (const auto& info : manager->list())
            stars.push_back (info.favourite);
        manager->getStateForUI();
        deliverPostedMessages();
    }

    // What the manager wrote, another instance reads as it was meant.
    {
        const auto manager = bench.startManager();
        std::vector<bool> starsReadBack;
        for (const auto& info : manager->list())
            starsReadBack.push_back (info.favourite);
        FUZZ_REQUIRE (starsReadBack == stars);
        deliverPostedMessages();
    }
    return 0;
}
