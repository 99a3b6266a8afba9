// The editor of the built bundles, opened by the framework's own VST3 and LV2 hosts and closed
// again while audio runs on another thread, as users do all day: the page comes up in the real
// web-view helper each time, audio never stops or goes bad, a closed editor leaves at most its
// helper for the next one, and no helper outlives the instance.
// Needs a display (the tests run it under Xvfb); without one it skips.

#include "editor/web/EmbeddingRetirement.h"
#include "tests/hosts/HostedBundles.h"
#include "tests/support/ChildProcesses.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <unistd.h>

#include <X11/Xlib.h> // last: its macros (None, Bool, Status) clash with names in the headers above

namespace
{
using namespace velbrook::hosting;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

// Processes blocks of a sine as fast as it can, moving one parameter a block, until told to stop.
class AudioLoop
{
public:
    explicit AudioLoop (juce::AudioPluginInstance& pluginToDrive) : plugin (pluginToDrive)
    {
        plugin.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        plugin.prepareToPlay (sampleRate, blockSize);
        thread = std::thread ([this] { run(); });
    }

    ~AudioLoop()
    {
        stop();
        plugin.releaseResources();
    }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    juce::int64 blocks() const { return blocksDone.load(); }
    bool allFinite() const { return ! sawBadSample.load(); }

private:
    void run()
    {
        const auto parameters = ownParameters (plugin);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        double phase = 0.0;
        while (running)
        {
            for (int i = 0; i < blockSize; ++i, phase += 2.0 * juce::MathConstants<double>::pi * 220.0 / sampleRate)
                for (int channel = 0; channel < 2; ++channel)
                    buffer.setSample (channel, i, 0.3f * (float) std::sin (phase));
            const auto n = blocksDone.load();
            if (! parameters.isEmpty())
                parameters[(int) (n % parameters.size())]->setValue ((float) ((n * 37) % 100) / 100.0f);
            plugin.processBlock (buffer, midi);
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (buffer.getSample (channel, i))
                        || std::abs (buffer.getSample (channel, i)) > 256.0f)
                        sawBadSample = true;
            blocksDone = n + 1;
        }
    }

    juce::AudioPluginInstance& plugin;
    std::atomic<bool> running { true }, sawBadSample { false };
    std::atomic<juce::int64> blocksDone { 0 };
    std::thread thread;
};

std::set<int> webViewHelpers()
{
    std::set<int> helpers;
    for (int pid : descendantsOf ((int) getpid()))
    {
        const auto command = juce::File ("/proc/" + juce::String (pid) + "/comm").loadFileAsString().trim();
        if (command.startsWith ("velbrook-webv") && ! hasEnded (pid))
            helpers.insert (pid);
    }
    return helpers;
}

// A GUI host keeps X errors to itself; the framework installs its own handler only in applications
// of its own. Without one, Xlib's default handler ends the process on the first request a bare X
// server refuses, such as a window-manager property no window manager has named yet.
void keepXErrorsToTheHost()
{
    static const auto installed = XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    juce::ignoreUnused (installed);
}

// Pumps the host's messages until the condition holds or the time is up.
template <typename Condition>
bool pumpUntil (Condition&& condition, int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (! condition() && juce::Time::getMillisecondCounter() < end)
        pumpMessages (20);
    return condition();
}

class HostedEditor : public testing::TestWithParam<Bundle>
{
};

TEST_P (HostedEditor, OpensAndClosesWhileAudioRuns)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display";
    keepXErrorsToTheHost();

    BundleLoader loader (GetParam());
    auto plugin = loader.load (sampleRate, blockSize);
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());

    {
        AudioLoop audio (*plugin);
        constexpr int rounds = 4;
        for (int round = 0; round < rounds; ++round)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr) << "round " << round;
            editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            editor->setVisible (true);

            // A ceiling, not a pace: under ThreadSanitizer on a loaded machine a start once took over 10 s.
            EXPECT_TRUE (pumpUntil ([] { return webViewHelpers().size() == 1; }, 30000))
                << "round " << round << ": " << webViewHelpers().size() << " web-view helpers running";
            const auto blocksBefore = audio.blocks();
            pumpMessages (round % 2 == 0 ? 1500 : 200); // closed after the page came up, and while it loads
            EXPECT_GT (audio.blocks(), blocksBefore)
                << "round " << round << ": audio stalled while the editor was open";

            // The framework's hosts embed the plug-in's window in an XEmbedComponent, and deleting that at
            // once can leave one of its calls queued on freed memory: this host closes its window the way
            // the plug-in closes the page's.
            kavro::web::retireEmbedding (std::move (editor));
            // Deleted once the calls queued before it have run: only then may the host ask for a new one.
            EXPECT_TRUE (pumpUntil ([&] { return plugin->getActiveEditor() == nullptr; }, 5000));
            EXPECT_TRUE (pumpUntil ([] { return webViewHelpers().size() <= 1; }, 5000))
                << "round " << round << ": " << webViewHelpers().size() << " web-view helpers after the editor closed";
        }

        const auto blocksBefore = audio.blocks();
        pumpMessages (100);
        EXPECT_GT (audio.blocks(), blocksBefore);
        audio.stop();
        EXPECT_TRUE (audio.allFinite());
    } // the audio stops before the instance goes

    plugin.reset();
    EXPECT_TRUE (pumpUntil ([] { return webViewHelpers().empty(); }, 5000))
        << "a web-view helper outlived its instance";
}

INSTANTIATE_TEST_SUITE_P (Bundles, HostedEditor, testing::ValuesIn (velbrook::hosting::bundles()),
                          [] (const auto& info) { return std::string (info.param.label); });
} // namespace
