// The built bundles through the framework's own VST3 and LV2 hosts, driven the way strict validators
// and careless hosts drive a plug-in: every common sample rate and block size, automation of every
// parameter inside the block, bypass switched on and off, damaged input, state replaced while audio
// runs, and two instances at once. The seed is fixed, so a failure repeats; VELBROOK_TORTURE_SECONDS
// runs longer (with a fresh seed unless VELBROOK_TORTURE_SEED names one).

#include "tests/hosts/HostedBundles.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <thread>

namespace
{
using velbrook::hosting::Bundle;
using velbrook::hosting::BundleLoader;
using velbrook::hosting::ownParameters;

// With every gain at its top (drive, resonance, the OTT's upward gain, +12 dB of volume and the Vol
// modulation on top), full-scale input has come out at up to +32 dBFS in long runs. An unstable
// filter or feedback loop grows without end and crosses +48 dBFS within milliseconds, which is what
// this bound is for.
constexpr float outputBound = 256.0f;

// Hosts that automate split their blocks where the automation changes; validators use 32 samples.
constexpr int automationInterval = 32;

struct TortureSettings
{
    double seconds = 0.5; // of audio per configuration
    juce::int64 seed = 20261213;
};

const TortureSettings& settings()
{
    static const TortureSettings fromEnvironment = []
    {
        TortureSettings result;
        if (const char* seconds = std::getenv ("VELBROOK_TORTURE_SECONDS"))
        {
            result.seconds = std::max (0.01, juce::String (seconds).getDoubleValue());
            result.seed = juce::Random().nextInt64();
        }
        if (const char* seed = std::getenv ("VELBROOK_TORTURE_SEED"))
            result.seed = juce::String (seed).getLargeIntValue();
        std::cout << "torture: " << result.seconds
                  << " s of audio per configuration, VELBROOK_TORTURE_SEED=" << result.seed << "\n";
        return result;
    }();
    return fromEnvironment;
}

class TorturePlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return position; }

    PositionInfo position;
};

// One host session with hostile habits. Each block, the host may cut it into sub-blocks with new
// automation at every cut, switch bypass, jump its tempo or stop its transport; the input changes
// character from block to block and now and then carries damaged samples. Every output sample is
// checked; the first bad one is kept in `fault`.
class HostileSession
{
public:
    HostileSession (juce::AudioPluginInstance& pluginToDrive, double rate, int blockSize, int numChannels,
                    juce::int64 seed)
        : plugin (pluginToDrive), sampleRate (rate), maxBlockSize (blockSize), channels (numChannels), random (seed),
          buffer (numChannels, blockSize), parameters (ownParameters (pluginToDrive))
    {
        plugin.setPlayHead (&playHead);
        playHead.position.setBpm (120.0);
        playHead.position.setIsPlaying (true);
        playHead.position.setTimeInSamples (0);
        playHead.position.setPpqPosition (0.0);
    }

    ~HostileSession() { plugin.setPlayHead (nullptr); }

    bool prepare()
    {
        juce::AudioProcessor::BusesLayout layout;
        const auto set = juce::AudioChannelSet::canonicalChannelSet (channels);
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        if (! plugin.setBusesLayout (layout))
            return false;
        plugin.prepareToPlay (sampleRate, maxBlockSize);
        return true;
    }

    // Holds the callback lock around each block, as the framework's own players do: a host that
    // replaces the state of a plug-in without thread-safe restore waits on it.
    void run (juce::int64 numSamples, std::vector<float>* record = nullptr)
    {
        for (juce::int64 done = 0; done < numSamples && fault.isEmpty(); done += maxBlockSize)
        {
            const juce::ScopedLock lock (plugin.getCallbackLock());
            processOneBlock();
            if (record != nullptr)
                for (int ch = 0; ch < channels; ++ch)
                    record->insert (record->end(), buffer.getReadPointer (ch),
                                    buffer.getReadPointer (ch) + maxBlockSize);
        }
    }

    juce::String fault;

private:
    void processOneBlock()
    {
        if (random.nextInt (48) == 0)
            bypassed = ! bypassed;
        fillInput();
        if (random.nextInt (32) == 0)
            moveTransport();

        const bool splitForAutomation = random.nextBool();
        for (int start = 0; start < maxBlockSize;)
        {
            if (untilAutomation == 0)
            {
                automate();
                untilAutomation = automationInterval;
            }
            const int length =
                splitForAutomation ? std::min (untilAutomation, maxBlockSize - start) : maxBlockSize - start;
            juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), channels, start, length);
            if (bypassed)
                plugin.processBlockBypassed (part, midi);
            else
                plugin.processBlock (part, midi);
            check (part);
            untilAutomation = std::max (0, untilAutomation - length);
            start += length;
        }
        advanceTransport();
    }

    void fillInput()
    {
        const int kind = random.nextInt (6);
        const float level = random.nextFloat();
        const double step =
            juce::MathConstants<double>::twoPi * (20.0 + random.nextDouble() * 0.45 * sampleRate) / sampleRate;
        for (int ch = 0; ch < channels; ++ch)
        {
            float* x = buffer.getWritePointer (ch);
            for (int i = 0; i < maxBlockSize; ++i)
            {
                switch (kind)
                {
                    case 0:
                        x[i] = level * (2.0f * random.nextFloat() - 1.0f);
                        break;
                    case 1:
                        phase += step;
                        x[i] = level * (float) std::sin (phase);
                        break;
                    case 2:
                        x[i] = 0.0f;
                        break;
                    case 3:
                        x[i] = ch == 0 ? 1.0f : -1.0f;
                        break; // full-scale DC
                    case 4:
                        x[i] = (i & 1) != 0 ? 1.0f : -1.0f;
                        break; // full-scale Nyquist
                    default:
                        x[i] = random.nextInt (64) == 0 ? level : 0.0f; // clicks
                }
            }
        }

        // A damaged sample from upstream reaches the plug-in now and then. A bypassed plug-in passes
        // what it gets, so damage arrives only while it processes.
        if (! bypassed && random.nextInt (16) == 0)
        {
            static constexpr float damaged[] = { std::numeric_limits<float>::quiet_NaN(),
                                                 std::numeric_limits<float>::infinity(),
                                                 -std::numeric_limits<float>::infinity(), 1.0e30f, -3.0e38f };
            buffer.setSample (random.nextInt (channels), random.nextInt (maxBlockSize),
                              damaged[random.nextInt ((int) std::size (damaged))]);
        }
    }

    // Mostly a few parameters, sometimes every one; values anywhere, often at the ends of the range.
    void automate()
    {
        const bool everything = random.nextInt (16) == 0;
        for (auto* parameter : parameters)
        {
            if (! everything && random.nextInt (8) != 0)
                continue;
            const int pick = random.nextInt (8);
            parameter->setValueNotifyingHost (pick == 0 ? 0.0f : pick == 1 ? 1.0f : random.nextFloat());
        }
    }

    void moveTransport()
    {
        auto& position = playHead.position;
        position.setIsPlaying (random.nextInt (4) != 0);
        position.setBpm (20.0 + random.nextDouble() * 280.0);
        position.setPpqPosition (random.nextDouble() * 1000.0);
    }

    void advanceTransport()
    {
        auto& position = playHead.position;
        position.setTimeInSamples (*position.getTimeInSamples() + maxBlockSize);
        if (position.getIsPlaying())
            position.setPpqPosition (*position.getPpqPosition()
                                     + maxBlockSize / sampleRate * *position.getBpm() / 60.0);
    }

    void check (const juce::AudioBuffer<float>& part)
    {
        for (int ch = 0; ch < part.getNumChannels() && fault.isEmpty(); ++ch)
            for (int i = 0; i < part.getNumSamples(); ++i)
            {
                const float y = part.getSample (ch, i);
                if (std::isfinite (y) && std::abs (y) <= outputBound)
                    continue;
                fault << "output " << juce::String (y) << " at sample " << juce::String (position + i) << ", channel "
                      << ch << (bypassed ? " (bypassed)" : "");
                break;
            }
        position += part.getNumSamples();
    }

    juce::AudioPluginInstance& plugin;
    const double sampleRate;
    const int maxBlockSize, channels;
    juce::Random random;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    juce::Array<juce::AudioProcessorParameter*> parameters;
    TorturePlayHead playHead;
    int untilAutomation = 0;
    bool bypassed = false;
    double phase = 0.0;
    juce::int64 position = 0;
};

juce::int64 samplesFor (double sampleRate)
{
    return (juce::int64) std::ceil (settings().seconds * sampleRate);
}

//==============================================================================
struct Configuration
{
    const Bundle* bundle;
    double sampleRate;
    int blockSize;
    int channels;
};

std::vector<Configuration> matrix()
{
    std::vector<Configuration> result;
    for (const auto& bundle : velbrook::hosting::bundles())
        for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
            for (int block : { 1, 32, 64, 317, 512, 1024 })
                for (int channels : { 2, 1 })
                    if (channels == 2 || bundle.offersMono)
                        result.push_back ({ &bundle, rate, block, channels });
    return result;
}

std::string nameOf (const Configuration& c)
{
    return std::string (c.bundle->label) + "_" + std::to_string ((int) c.sampleRate) + "Hz_block"
        + std::to_string (c.blockSize) + (c.channels == 2 ? "_stereo" : "_mono");
}

// A failure names its configuration instead of dumping its bytes.
void PrintTo (const Configuration& c, std::ostream* out)
{
    *out << nameOf (c);
}

class Torture : public testing::TestWithParam<Configuration>
{
};

TEST_P (Torture, StaysFiniteAndBoundedUnderAutomationBypassAndDamagedInput)
{
    const auto& config = GetParam();
    BundleLoader loader (*config.bundle);
    auto plugin = loader.load (config.sampleRate, config.blockSize);
    ASSERT_NE (plugin, nullptr);

    HostileSession session (*plugin, config.sampleRate, config.blockSize, config.channels, settings().seed);
    ASSERT_TRUE (session.prepare()) << "the plug-in refused " << config.channels << " channel(s)";
    session.run (samplesFor (config.sampleRate));
    plugin->releaseResources();
    EXPECT_TRUE (session.fault.isEmpty()) << session.fault << " (VELBROOK_TORTURE_SEED=" << settings().seed << ")";
}

INSTANTIATE_TEST_SUITE_P (Matrix, Torture, testing::ValuesIn (matrix()),
                          [] (const auto& info) { return nameOf (info.param); });

//==============================================================================
juce::MemoryBlock stateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    return state;
}

void restore (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state)
{
    plugin.setStateInformation (state.getData(), (int) state.getSize());
}

class TortureFormat : public testing::TestWithParam<Bundle>
{
protected:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 64;

    std::unique_ptr<juce::AudioPluginInstance> load() { return loader.load (sampleRate, blockSize); }

    // A state left behind by a stretch of random automation: values off every grid, any choice.
    juce::MemoryBlock scrambledState (juce::int64 seed)
    {
        auto plugin = load();
        HostileSession session (*plugin, sampleRate, blockSize, 2, seed);
        if (! session.prepare())
            return {};
        session.run (blockSize * 8);

        // A VST3 state carries the bypass, and a bypassed plug-in rightly passes even damaged input.
        if (auto* bypass = plugin->getBypassParameter())
        {
            bypass->setValueNotifyingHost (0.0f);
            juce::AudioBuffer<float> silence (2, blockSize);
            silence.clear();
            juce::MidiBuffer midi;
            plugin->processBlock (silence, midi);
        }
        plugin->releaseResources();
        return stateOf (*plugin);
    }

    BundleLoader loader { GetParam() };
};

TEST_P (TortureFormat, StateRoundTripIsByteIdentical)
{
    for (juce::int64 seed : { settings().seed, settings().seed + 1, settings().seed + 2 })
    {
        SCOPED_TRACE ("VELBROOK_TORTURE_SEED=" + std::to_string (seed));
        const auto original = scrambledState (seed);
        ASSERT_GT (original.getSize(), 0u);

        auto plugin = load();
        restore (*plugin, original);
        const auto once = stateOf (*plugin);
        EXPECT_EQ (once.toString(), original.toString()) << "a fresh instance given the state";
        restore (*plugin, once);
        EXPECT_EQ (stateOf (*plugin).toString(), once.toString()) << "the same instance given its own state";
    }
}

// Hosts restore and save state on their own thread while audio runs (an undo, a snapshot, autosave).
TEST_P (TortureFormat, SurvivesStateReplacedWhileAudioRuns)
{
    const juce::MemoryBlock states[] = { scrambledState (settings().seed), scrambledState (settings().seed + 1) };
    auto plugin = load();
    HostileSession session (*plugin, sampleRate, blockSize, 2, settings().seed);
    ASSERT_TRUE (session.prepare());

    // Audio keeps running until the host has replaced the state a few times, however slow a
    // replacement is next to a block (under a sanitizer it is many blocks).
    std::atomic<bool> audioDone { false };
    std::atomic<int> replacements { 0 };
    std::thread audio (
        [&]
        {
            const auto minimum = std::max (samplesFor (sampleRate), (juce::int64) sampleRate / 4);
            for (juce::int64 done = 0; (done < minimum || replacements < 3) && session.fault.isEmpty();
                 done += blockSize)
                session.run (blockSize);
            audioDone = true;
        });
    while (! audioDone)
    {
        restore (*plugin, states[replacements % 2]);
        stateOf (*plugin);
        ++replacements;
    }
    audio.join();
    plugin->releaseResources();

    EXPECT_GT (replacements.load(), 2);
    EXPECT_TRUE (session.fault.isEmpty()) << session.fault << " (VELBROOK_TORTURE_SEED=" << settings().seed << ")";
    restore (*plugin, states[0]);
    EXPECT_EQ (stateOf (*plugin).toString(), states[0].toString())
        << "after " << replacements.load() << " replacements";
}

// Nothing is shared between instances: one processing beside another produces, sample for sample,
// what it produces alone.
TEST_P (TortureFormat, TwoInstancesInParallelThreadsDoNotDisturbEachOther)
{
    const auto numSamples = std::max (samplesFor (sampleRate), (juce::int64) sampleRate / 4);
    const auto seed = settings().seed;

    std::vector<float> alone;
    {
        auto plugin = load();
        HostileSession session (*plugin, sampleRate, blockSize, 2, seed);
        ASSERT_TRUE (session.prepare());
        session.run (numSamples, &alone);
        ASSERT_TRUE (session.fault.isEmpty()) << session.fault;
    }

    auto first = load(), second = load();
    HostileSession firstSession (*first, sampleRate, blockSize, 2, seed);
    HostileSession secondSession (*second, sampleRate, blockSize, 2, seed + 1);
    ASSERT_TRUE (firstSession.prepare());
    ASSERT_TRUE (secondSession.prepare());

    std::vector<float> beside;
    std::thread firstThread ([&] { firstSession.run (numSamples, &beside); });
    std::thread secondThread ([&] { secondSession.run (numSamples); });
    firstThread.join();
    secondThread.join();

    EXPECT_TRUE (firstSession.fault.isEmpty()) << firstSession.fault << " (VELBROOK_TORTURE_SEED=" << seed << ")";
    EXPECT_TRUE (secondSession.fault.isEmpty()) << secondSession.fault << " (VELBROOK_TORTURE_SEED=" << seed << ")";
    ASSERT_EQ (beside.size(), alone.size());
    const auto firstDifference = std::mismatch (alone.begin(), alone.end(), beside.begin());
    EXPECT_TRUE (firstDifference.first == alone.end())
        << "differs at " << (firstDifference.first - alone.begin()) << " (VELBROOK_TORTURE_SEED=" << seed << ")";
}

INSTANTIATE_TEST_SUITE_P (Bundles, TortureFormat, testing::ValuesIn (velbrook::hosting::bundles()),
                          [] (const auto& info) { return std::string (info.param.label); });
} // namespace
