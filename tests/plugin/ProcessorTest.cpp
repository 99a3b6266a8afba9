/*
 * Exercises the processor as a host does: fixed answers, bus layouts, startup settings, an old
 * user preset, and destruction from a foreign thread. The oversampling setting is read while the
 * processor is constructed, so TempHome and its files have to exist first. The destruction test
 * instead depends on timing between two threads, with the test's own thread acting as the message
 * thread.
 */
#include "plugin/PluginProcessor.h"
#include "support/MessagePump.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
TEST (Processor, AnswersTheHostsFixedQuestions)
{
    KavroLabAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Velbrook");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 60.0);
    EXPECT_TRUE (processor.hasEditor());
    // User and factory presets are not exposed as host programs: the host sees one fixed program,
    // while presets are loaded by key.
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);
    EXPECT_EQ (processor.apvts.state.getProperty ("schemaVersion"), juce::var (2));
}

TEST (Processor, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    // Equal input and output are not enough: matching 5.1 and matching disabled buses are refused
    // too, which leaves mono to mono and stereo to stereo.
    const Case cases[] = {
        { Set::stereo(), Set::stereo(), true },      { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), false },       { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },   { Set::create5point1(), Set::create5point1(), false },
        { Set::disabled(), Set::disabled(), false },
    };

    KavroLabAudioProcessor processor;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (Processor, StartsWithTheOversamplingStoredInUiSettings)
{
    struct Case
    {
        const char* settings; // nullptr: no file
        int expected;
    };
    // The index ends up between 0 and 2: 7 becomes 2, -3 becomes 0, and 1e10, too large for an
    // int, still gives 2. Fractions are cut off, so 1.9 gives 1. A missing key, an array as root
    // or broken JSON falls back to 1, but an explicit null counts as 0.
    const Case cases[] = {
        { nullptr, 1 },
        { R"({"oversampling": 7})", 2 },
        { R"({"oversampling": -3})", 0 },
        { R"({"oversampling": 0})", 0 },
        { R"({"oversampling": 1.9})", 1 },
        { R"({"oversampling": null})", 0 },
        { R"({"theme": "dark"})", 1 },
        { R"([{"oversampling": 2}])", 1 },
        { R"({"oversampling": 2)", 1 },
        { "", 1 },
        { R"({"oversampling": 1e10})", 2 },
        { R"({"oversampling": -1e300})", 0 },
        { R"({"oversampling": "2"})", 2 },
    };

    for (const auto& c : cases)
    {
        TempHome home;
        if (c.settings != nullptr)
            home.writeUiSettings (c.settings);
        KavroLabAudioProcessor processor;
        EXPECT_EQ (processor.getOversamplingIndex(), c.expected) << (c.settings ? c.settings : "(no file)");
    }

    TempHome home;
    home.productFolder().getChildFile ("ui-settings.json").createDirectory();
    KavroLabAudioProcessor processor;
    EXPECT_EQ (processor.getOversamplingIndex(), 1) << "a folder in the file's place";
}

// A user preset written by a release before the amount route and today's division list loads as it
// sounded then, through the processor's own preset manager.
TEST (Processor, LoadsAnOlderReleasesUserPresetAsItSounded)
{
    TempHome home;
    // The file has no schemaVersion, which marks it as old. Division 4 moves to 8, and the depth
    // of 0.6 moves into lfoToAmount while lfoDepth becomes 1. The preset is then found by its
    // uuid, not by its name or file name.
    home.write (".config/KAVRO/Velbrook/Presets/Old.preset",
                R"(<KavroPreset uuid="user-old" name="Old"><PARAMS><PARAM id="lfoSyncDiv" value="4"/>)"
                R"(<PARAM id="lfoDepth" value="0.6"/><PARAM id="cutoff" value="440"/></PARAMS></KavroPreset>)");
    KavroLabAudioProcessor processor;
    ASSERT_TRUE (processor.loadPreset ("user-old"));
    auto value = [&] (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); };
    EXPECT_EQ (value ("lfoSyncDiv"), 8.0f) << "1/8 in the old list";
    EXPECT_NEAR (value ("lfoToAmount"), 0.6f, 1.0e-6f);
    EXPECT_EQ (value ("lfoDepth"), 1.0f);
    EXPECT_NEAR (value ("cutoff"), 440.0f, 0.01f);
    EXPECT_EQ (processor.apvts.state.getProperty ("schemaVersion"), juce::var (2));
}

// The LV2 wrapper destroys an instance on the host's thread while the plug-in's message thread runs
// on. Here the message thread is held inside the parameter state's flush timer (through a listener
// of the state tree) while another thread destroys the processor.
TEST (Processor, DestroyedOnAnotherThreadWaitsUntilTheMessageThreadLeavesItsTimer)
{
    struct FlushWatcher final : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override
        {
            // Later changes return at once, so the delay below happens a single time.
            if (std::exchange (seenOnce, true))
                return;
            insideFlush.signal();
            // Gives the other thread 200 ms to finish the destructor. If destruction did not wait
            // for this callback, destroyed would already be true when it is read.
            juce::Thread::sleep (200);
            destroyedDuringFlush = destroyed.load();
        }

        bool seenOnce = false, destroyedDuringFlush = false;
        // Atomic because the host thread writes it while the message thread reads it; the plain
        // flags are touched on the message thread alone.
        std::atomic<bool> destroyed { false };
        juce::WaitableEvent insideFlush;
    } watcher;

    auto processor = std::make_unique<KavroLabAudioProcessor>();
    processor->apvts.state.addListener (&watcher);
    processor->apvts.getParameter ("cutoff")->setValueNotifyingHost (0.25f);

    std::thread host (
        [&]
        {
            if (watcher.insideFlush.wait (5000))
                processor.reset();
            // Set even when the wait timed out and nothing was destroyed, so that the loop below
            // can end.
            watcher.destroyed = true;
        });
    // The flush timer runs on the message thread, so messages must be pumped here; joining
    // straight away would keep the timer from firing.
    for (int waited = 0; ! watcher.destroyed && waited < 5000; waited += 10)
        pumpMessages (10);
    host.join();

    // Without this check the next one would pass even if no flush had happened, since its flag
    // starts as false.
    EXPECT_TRUE (watcher.seenOnce) << "the flush timer never ran";
    EXPECT_FALSE (watcher.destroyedDuringFlush);
}
} // namespace
