#pragma once

#include "FuzzHost.h"

#include "plugin/FactoryBank.h"
#include "plugin/PluginProcessor.h"
#include "plugin/StateMigration.h"

// A processor whose parameters the preset managers under test load into, and a manager started as
// the plug-in starts one (with the factory bank, read once), reading whatever the user folder holds.
struct PresetBench
{
    std::unique_ptr<kavro::PresetManager> startManager()
    {
        auto manager = std::make_unique<kavro::PresetManager> (processor.apvts, "KAVRO", "Velbrook", "Tolm", "1.1.0",
                                                               [this] { return factory; });
        manager->onBeforeApply = [] (juce::ValueTree& tree) { kavro::migration::migrateState (tree); };
        return manager;
    }

    juce::File userFolder() const { return kavro::PresetManager::getUserPresetDir ("KAVRO", "Velbrook"); }

    KavroLabAudioProcessor processor;
    const std::vector<kavro::FactoryPreset> factory = kavro::loadFactoryPresets();
};
