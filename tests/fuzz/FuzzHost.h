#pragma once

#include "support/MessagePump.h"
#include "support/TempHome.h"

#include <juce_events/juce_events.h>

#include <cstdint>

// What every target runs in: the message system, initialised on the fuzzing thread, and a home
// folder of its own, so no input reads or writes the real user's presets and settings. Made at
// the first input and kept for the life of the process.
inline void enterFuzzEnvironment()
{
    static TempHome home;
    // Never shut down: the targets' own objects, destroyed at exit, still need the message system.
    static const auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juceInitialiser);
}

// Runs the work posted so far, as a host's message loop would between two calls.
inline void deliverPostedMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

inline juce::String textOf (const std::uint8_t* data, std::size_t size)
{
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
}

// A file of the home folder's product folder, written with exactly these bytes.
inline juce::File writeProductFile (const juce::String& relativePath, const std::uint8_t* data, std::size_t size)
{
    const auto file = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                          .getChildFile ("KAVRO/Velbrook")
                          .getChildFile (relativePath);
    file.getParentDirectory().createDirectory();
    file.replaceWithData (data, size);
    return file;
}

// Stops the run where a property every input must keep does not hold, so libFuzzer keeps the input.
#define FUZZ_REQUIRE(condition)                                                                                        \
    do                                                                                                                 \
    {                                                                                                                  \
        if (! (condition))                                                                                             \
        {                                                                                                              \
            std::fprintf (stderr, "property failed: %s\n", #condition);                                                \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)
