// The built VST3 and LV2 bundles, loaded by the framework's own plug-in hosts as a DAW would load them.

#include "plugin/ParameterTable.h"
#include "tests/hosts/HostedBundles.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

using velbrook::hosting::Bundle;
using velbrook::hosting::ownParameters;

class HostedPlugin : public testing::TestWithParam<Bundle>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load() { return loader.load (sampleRate, blockSize); }

    velbrook::hosting::BundleLoader loader { GetParam() };
};

TEST_P (HostedPlugin, ListsTheParametersInOrder)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "Velbrook");

    juce::StringArray seen, expected;
    for (auto* param : ownParameters (*instance))
        seen.add (param->getName (100));
    for (const auto& def : kavro::params::all())
        expected.add (def.name);

    ASSERT_EQ (seen.size(), 208);
    if (! GetParam().hostKeepsParameterOrder)
    {
        seen.sort (false);
        expected.sort (false);
    }
    EXPECT_EQ (seen, expected);
}

// Fully dry, the plug-in returns its input delayed by exactly the latency it reports to the host.
TEST_P (HostedPlugin, DryOutputIsTheInputDelayedByTheReportedLatency)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    for (auto* param : ownParameters (*instance))
        if (param->getName (100) == "Dry/Wet")
            param->setValueNotifyingHost (0.0f);

    instance->enableAllBuses();
    instance->prepareToPlay (sampleRate, blockSize);

    constexpr int numBlocks = 40; // long enough for a change delivered in the first block to settle
    juce::Random random (3);
    std::vector<float> input ((size_t) (numBlocks * blockSize)), output (input.size());
    for (auto& x : input)
        x = random.nextFloat() - 0.5f;

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int block = 0; block < numBlocks; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input.data() + block * blockSize, blockSize);
        instance->processBlock (buffer, midi);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize,
                   output.begin() + block * blockSize);
    }
    instance->releaseResources();

    // LV2 reports latency through a port that the host reads after each run.
    const int latency = instance->getLatencySamples();
    EXPECT_GT (latency, 0) << "the default 2x oversampling has a latency";
    for (size_t i = output.size() - 4 * blockSize; i < output.size(); ++i)
        ASSERT_EQ (output[i], input[i - (size_t) latency]) << "sample " << i;
}

// LV2 carries parameter changes in both directions as messages inside the audio callback, so, as in
// a DAW, values reach the plug-in (and come back to the host) only while it processes.
void runOneBlock (juce::AudioPluginInstance& instance)
{
    instance.enableAllBuses();
    instance.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);
    instance.releaseResources();
}

// A normalised value on the parameter's own grid, so that the plug-in keeps exactly what the host sent.
float valueOnGrid (const juce::String& name, float position)
{
    for (const auto& def : kavro::params::all())
        if (def.name == name)
            return def.range.convertTo0to1 (def.range.snapToLegalValue (def.range.convertFrom0to1 (position)));
    ADD_FAILURE() << "unknown parameter " << name;
    return 0.0f;
}

TEST_P (HostedPlugin, CarriesStateToANewInstance)
{
    auto first = load();
    ASSERT_NE (first, nullptr);

    std::map<juce::String, float> written;
    int i = 0;
    for (auto* param : ownParameters (*first))
    {
        const auto value = valueOnGrid (param->getName (100), std::fmod (0.37f * (float) ++i, 1.0f));
        param->setValueNotifyingHost (value);
        written[param->getName (100)] = value;
    }
    runOneBlock (*first);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    first.reset();

    auto second = load();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());
    runOneBlock (*second);

    const auto restored = ownParameters (*second);
    ASSERT_EQ (restored.size(), (int) written.size());
    for (auto* param : restored)
        EXPECT_NEAR (param->getValue(), written[param->getName (100)], 1.0e-5f) << param->getName (100);
}

// Nanoseconds each thread of this process has run, by kernel thread id.
std::map<int, long long> threadRunTimes()
{
    std::map<int, long long> times;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        std::ifstream schedstat (task.getChildFile ("schedstat").getFullPathName().toStdString());
        long long ranNs = 0;
        if (schedstat >> ranNs)
            times[task.getFileName().getIntValue()] = ranNs;
    }
    return times;
}

// With no editor, an instance costs the user its audio and nothing else: no thread of the plug-in
// wakes up to look for work. Audio runs at its real pace meanwhile, the way a host plays, and the
// host's own thread (this one) does not count. The VST3 only: the framework's LV2 host polls its
// worker every millisecond itself, so the LV2 is measured in jalv (jalv-idle-cost-test.sh).
TEST (ClosedEditor, AVst3InstanceSpendsNothingBesideItsAudio)
{
    const auto& all = velbrook::hosting::bundles();
    const auto vst3 =
        std::find_if (all.begin(), all.end(), [] (const Bundle& b) { return juce::String (b.label) == "VST3"; });
    ASSERT_NE (vst3, all.end());
    velbrook::hosting::BundleLoader loader (*vst3);
    auto instance = loader.load (sampleRate, blockSize);
    ASSERT_NE (instance, nullptr);
    instance->enableAllBuses();
    instance->prepareToPlay (sampleRate, blockSize);

    std::atomic<bool> playing { true };
    std::atomic<int> audioThread { 0 };
    std::thread audio (
        [&]
        {
            audioThread = (int) syscall (SYS_gettid);
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            juce::Random noise (7);
            const auto period = std::chrono::microseconds ((int) (1.0e6 * blockSize / sampleRate));
            for (auto due = std::chrono::steady_clock::now(); playing; due += period)
            {
                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (channel, i, 0.2f * (noise.nextFloat() - 0.5f));
                instance->processBlock (buffer, midi);
                std::this_thread::sleep_until (due + period);
            }
        });

    // The framework's parameter timer winds down to its idle pace over the first seconds.
    std::this_thread::sleep_for (std::chrono::seconds (7));
    const auto measuredFor = std::chrono::seconds (4);
    const auto before = threadRunTimes();
    std::this_thread::sleep_for (measuredFor);
    const auto after = threadRunTimes();
    playing = false;
    audio.join();
    instance->releaseResources();

    const auto hostThread = (int) getpid();
    long long besideAudioNs = 0;
    for (const auto& [thread, ranNs] : after)
        if (thread != audioThread.load() && thread != hostThread)
            besideAudioNs += ranNs - (before.count (thread) != 0 ? before.at (thread) : 0);
    const auto shareOfACore = 100.0 * (double) besideAudioNs / (double) std::chrono::nanoseconds (measuredFor).count();
    EXPECT_LE (shareOfACore, 0.1) << "% of a core on the plug-in's threads other than the audio thread";
}

INSTANTIATE_TEST_SUITE_P (Bundles, HostedPlugin, testing::ValuesIn (velbrook::hosting::bundles()),
                          [] (const auto& info) { return std::string (info.param.label); });
} // namespace

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    // A private home: no installed copy of the plug-in is found, no user file is touched.
    const auto home =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("velbrook-host", "");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv ("XDG_CONFIG_HOME");

    velbrook::hosting::keepPluginLibrariesLoadedUnderThreadSanitizer();
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        result = RUN_ALL_TESTS();
    }
    home.deleteRecursively();
    return result;
}
