// velbrook-render run as a user runs it: a separate process, files in, files out, exit status.

#include "AudioAnalysis.h"
#include "RenderOptions.h"
#include "plugin/PluginProcessor.h"
#include "support/Signals.h"
#include "support/TempHome.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <map>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

namespace
{
// What one run of the tool left behind. An exitCode of -1 with an explanation in output means the
// process never started, so a test expecting 0 or 2 fails and can print the reason.
struct Run
{
    int exitCode;
    juce::String output;
};

// Starts the tool with the given arguments and blocks until it is done. Standard output and
// standard error arrive together in output, so tests can look for reports and error messages in
// the same place.
Run render (const juce::StringArray& args)
{
    juce::StringArray command { VELBROOK_RENDER };
    command.addArray (args);

    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return { -1, "could not start " VELBROOK_RENDER };

    // Reading comes before waiting: a child that fills the pipe stops until someone reads it, so
    // waiting first could hang until the timeout.
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    return { (int) process.getExitCode(), output };
}

// Runs the tool with its output discarded; returns its peak resident memory in bytes, or -1 when it failed.
long peakMemoryOfRender (const juce::StringArray& args)
{
    // These strings own the characters that argv points into, so they must stay alive and
    // unchanged until the process has been spawned.
    std::vector<std::string> words { VELBROOK_RENDER };
    for (const auto& arg : args)
        words.push_back (arg.toStdString());
    // Built only after words is complete: adding another string could move the earlier ones and
    // leave pointers to their old places.
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back (word.data());
    // posix_spawn finds the end of the arguments by this null entry.
    argv.push_back (nullptr);

    // Only standard output is sent to /dev/null. Standard error stays the test's own, so a message
    // the tool writes there still shows in the test log.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init (&quiet);
    posix_spawn_file_actions_addopen (&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const auto started = posix_spawn (&pid, VELBROOK_RENDER, &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&quiet);
    if (started != 0)
        return -1;

    // wait4 reports the resources of this one child. getrusage with RUSAGE_CHILDREN would give the
    // largest peak of all children so far, and an earlier, bigger render would hide a smaller one.
    int status = 0;
    rusage usage {};
    if (wait4 (pid, &status, 0, &usage) != pid || ! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        return -1;
    // Linux gives ru_maxrss in kilobytes: 51200 becomes 52428800 bytes, which is 50 MB.
    return usage.ru_maxrss * 1024L;
}

// Gives each test its own work folder and its own HOME. The tool inherits this process's
// environment, so its per-user files are looked up in the temporary home too.
class RenderTool : public testing::Test
{
protected:
    juce::String path (const char* name) const { return folder.getChildFile (name).getFullPathName(); }

    // Writes a 24-bit file at 44.1 kHz with a different sine in each channel: about 70 Hz in the
    // first, twice that in the second, and so on, so the channels are not copies of each other.
    void writeWav (const char* name, int channels, int numSamples = 4800) const
    {
        juce::AudioBuffer<float> audio (channels, numSamples);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                audio.setSample (ch, i, 0.5f * std::sin (0.01f * (float) (i * (ch + 1))));

        juce::WavAudioFormat wav;
        // The writer owns the stream and completes the file when it is destroyed, so the WAV is
        // ready to read once this method has returned.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
            new juce::FileOutputStream (folder.getChildFile (name)), 44100.0, (unsigned) channels, 24, {}, 0));
        // The ASSERT macros return without a value, so helpers that use them have to be void.
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (audio, 0, numSamples);
    }

    // Stereo noise at 22.05 kHz, written a piece at a time.
    void writeLongWav (const char* name, int seconds) const
    {
        constexpr double rate = 22050.0;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (folder.getChildFile (name)), rate, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        // The fixed seed makes the noise the same for each call, so a 10 second file holds the
        // same samples as the first 10 seconds of a 600 second one.
        juce::Random random (7);
        // One second of audio, refilled for each second of the file, so the test's own memory does
        // not grow with the length.
        juce::AudioBuffer<float> piece (2, (int) rate);
        for (int second = 0; second < seconds; ++second)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < piece.getNumSamples(); ++i)
                    piece.setSample (ch, i, 0.25f * (random.nextFloat() - 0.5f));
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (piece, 0, piece.getNumSamples()));
        }
    }

    // Returns null when the file is missing or is not a WAV, hence the null checks in the callers.
    // The flag deletes the stream if no reader can be made; otherwise the reader owns it.
    static std::unique_ptr<juce::AudioFormatReader> open (const juce::String& file)
    {
        juce::WavAudioFormat wav;
        return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (new juce::FileInputStream (file), true));
    }

    TempHome home;
    juce::TemporaryFile folderHolder { "", juce::TemporaryFile::useHiddenFile };
    // TemporaryFile only picks an unused name, so the folder is created here. Members are
    // initialised in the order they are declared: folderHolder has to stay above this one.
    juce::File folder = [this]
    {
        folderHolder.getFile().createDirectory();
        return folderHolder.getFile();
    }();
};

TEST_F (RenderTool, RendersTheDemoRepeatablyAsFloatWav)
{
    ASSERT_EQ (render ({ "demo", path ("a.wav"), "--tail", "0.5" }).exitCode, 0);
    const auto second = render ({ "demo", path ("b.wav"), "--tail", "0.5" });
    ASSERT_EQ (second.exitCode, 0) << second.output;
    EXPECT_TRUE (second.output.contains ("dBFS")) << second.output;
    EXPECT_TRUE (second.output.contains ("x real time")) << second.output;

    const auto reader = open (path ("a.wav"));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 32u);
    EXPECT_TRUE (reader->usesFloatingPointData);
    // The demo lasts 8 seconds at 48 kHz and the tail adds half a second: 384000 + 24000 = 408000
    // samples.
    EXPECT_EQ (reader->lengthInSamples, 8 * 48000 + 24000);

    // Whole files are compared, header included, so a time stamp or a random starting value that
    // changes from run to run would fail here as well.
    juce::MemoryBlock a, b;
    juce::File (path ("a.wav")).loadFileAsData (a);
    juce::File (path ("b.wav")).loadFileAsData (b);
    EXPECT_TRUE (a == b) << "two renders of the demo differ";
}

TEST_F (RenderTool, KeepsTheInputsRateAndWidth)
{
    writeWav ("mono.wav", 1);
    // 4800 is not a multiple of 37: it makes 129 full blocks and a last one of 27 samples, so a
    // short final block is covered. With no --tail, the output must be as long as the input.
    const auto run = render ({ path ("mono.wav"), path ("out.wav"), "--block", "37" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto reader = open (path ("out.wav"));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 1u);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->lengthInSamples, 4800);
}

// Ten minutes take no more memory than ten seconds: the tool holds a few blocks, never the whole file.
TEST_F (RenderTool, StreamsLongFilesInFlatMemory)
{
    writeLongWav ("short.wav", 10);
    writeLongWav ("long.wav", 600);
    const auto shortPeak = peakMemoryOfRender ({ path ("short.wav"), path ("short-out.wav"), "--oversampling", "0" });
    const auto longPeak =
        peakMemoryOfRender ({ path ("long.wav"), path ("long-out.wav"), "--oversampling", "0", "--tail", "1" });
    // Both must be positive before they are compared: a failed long render returns -1, and the
    // difference would then be negative and pass the limit below.
    ASSERT_GT (shortPeak, 0);
    ASSERT_GT (longPeak, 0);
    // Holding the long file would take over 200 MB: its input and its output, 106 MB each as floats.
    EXPECT_LT (longPeak - shortPeak, 24L << 20)
        << "peak memory " << (shortPeak >> 20) << " MB for 10 s, " << (longPeak >> 20) << " MB for 10 minutes";

    const auto reader = open (path ("long-out.wav"));
    ASSERT_NE (reader, nullptr);
    // 600 seconds of input and 1 second of tail.
    EXPECT_EQ (reader->lengthInSamples, 601 * 22050);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, ".*"), 0)
        << "a temporary file remains";
}

TEST_F (RenderTool, SavedStateRestoresTheSameState)
{
    ASSERT_EQ (render ({ "demo", path ("a.wav"), "--set", "cutoff=440", "--set", "filterType=High Cut", "--save-state",
                         path ("first.state") })
                   .exitCode,
               0);
    ASSERT_EQ (
        render ({ "demo", path ("b.wav"), "--state", path ("first.state"), "--save-state", path ("second.state") })
            .exitCode,
        0);

    juce::MemoryBlock first, second;
    ASSERT_TRUE (juce::File (path ("first.state")).loadFileAsData (first));
    ASSERT_TRUE (juce::File (path ("second.state")).loadFileAsData (second));
    // Undoes the binary wrapping JUCE puts around a state's XML, and gives null if the data does
    // not have that form.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (first.getData(), (int) first.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_NEAR (xml->getChildByAttribute ("id", "cutoff")->getDoubleAttribute ("value"), 440.0, 1.0e-3);
    // The choice was set by its name but is stored as its position counted from zero: Low Cut 0,
    // Bandpass 1, High Cut 2.
    EXPECT_EQ (xml->getChildByAttribute ("id", "filterType")->getDoubleAttribute ("value"), 2.0);
    // The second run had no --set, so its values can only have come from the first state file.
    // Equal bytes show that loading and saving again loses nothing.
    EXPECT_TRUE (first == second);
}

// A tempo-synced LFO locks to the host's position while it plays and runs free while it is stopped.
TEST_F (RenderTool, ReportsTheTransportToTheLfos)
{
    auto renderAt = [&] (const char* name, const char* ppq, bool stopped)
    {
        juce::StringArray args { "demo",  path (name),       "--set",       "lfoSync=1",
                                 "--set", "lfoToCutoff=0.6", "--ppq-start", ppq };
        if (stopped)
            args.add ("--stopped");
        // EXPECT, not ASSERT, because this lambda returns a value. A failed render is still
        // recorded, even if two empty blocks then compare equal.
        EXPECT_EQ (render (args).exitCode, 0);
        juce::MemoryBlock data;
        juce::File (path (name)).loadFileAsData (data);
        return data;
    };
    // Starting half a quarter note later must change the sound while the transport plays, and must
    // change nothing while it is stopped.
    EXPECT_FALSE (renderAt ("a.wav", "0", false) == renderAt ("b.wav", "0.5", false));
    EXPECT_TRUE (renderAt ("c.wav", "0", true) == renderAt ("d.wav", "0.5", true));
}

TEST_F (RenderTool, ListsAndLoadsPresets)
{
    const auto list = render ({ "--list-presets" });
    ASSERT_EQ (list.exitCode, 0);
    // The fields are separated by tabs; the two tabs in a row enclose an empty field.
    EXPECT_TRUE (list.output.contains ("factory-init-0001\tInit\tEssentials\t\tfactory")) << list.output;

    ASSERT_EQ (render ({ "demo", path ("a.wav"), "--preset", "Init", "--save-state", path ("init.state") }).exitCode,
               0);
    juce::MemoryBlock blob;
    juce::File (path ("init.state")).loadFileAsData (blob);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByAttribute ("id", "macro1")->getDoubleAttribute ("value"), 0.0) << "Init, not Start";
}

TEST_F (RenderTool, ListsParametersInRegistrationOrder)
{
    const auto run = render ({ "--list-params" });
    ASSERT_EQ (run.exitCode, 0);
    // Without trimEnd the final newline would add an empty line and the count would be 209.
    const auto lines = juce::StringArray::fromLines (run.output.trimEnd());
    // One line for each parameter, numbered from 1, so lines[4] begins with 5. Adding, removing or
    // moving a parameter means updating the numbers here.
    ASSERT_EQ (lines.size(), 208);
    EXPECT_TRUE (lines[4].startsWith ("5\tcutoff\t\"Cutoff\"\tFloat\t20 to 20000, interval 0, skew 0.25")) << lines[4];
    EXPECT_TRUE (lines[206].startsWith ("207\tgrDelay\t\"Grain Delay\"\tChoice\t1/16 | 1/8")) << lines[206];
}

// The ends of a range are values like any other, typed as --list-params shows them; a parameter
// holds a float, so "0.45" must reach a range that ends at 0.45f.
TEST_F (RenderTool, AcceptsTheEndsOfEveryRange)
{
    writeWav ("in.wav", 2, 480);
    // This processor renders nothing; it only supplies the IDs and ranges that the tool, in its
    // own process, has to accept.
    KavroLabAudioProcessor processor;
    // Two renders: one with the float parameters all at their lower ends, one with them all at
    // their upper ends.
    for (bool upper : { false, true })
    {
        juce::StringArray args { path ("in.wav"), path ("out.wav"), "--save-state", path ("ends.state") };
        std::map<juce::String, float> ends;
        for (auto* p : processor.getParameters())
            if (auto* param = dynamic_cast<juce::AudioParameterFloat*> (p))
            {
                const auto& range = param->getNormalisableRange();
                ends[param->getParameterID()] = upper ? range.end : range.start;
                args.addArray (
                    { "--set", param->getParameterID() + "=" + juce::String (ends[param->getParameterID()]) });
            }

        const auto run = render (args);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        juce::MemoryBlock blob;
        juce::File (path ("ends.state")).loadFileAsData (blob);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
        ASSERT_NE (xml, nullptr);
        // The tolerance grows with the value, as a float's precision does: about 0.02 for an end
        // of 20000. The fixed part leaves some room when the end is 0.
        for (const auto& [id, end] : ends)
            EXPECT_NEAR (xml->getChildByAttribute ("id", id)->getDoubleAttribute ("value"), end,
                         std::abs (end) * 1.0e-6 + 1.0e-6)
                << id << (upper ? " top" : " bottom");
    }
}

// Every bad input: exit status 2, one line naming the problem, nothing written, nothing destroyed.
TEST_F (RenderTool, RefusesBadInputWithoutTouchingFiles)
{
    writeWav ("in.wav", 2);
    writeWav ("surround.wav", 3);
    juce::File (path ("text.wav")).replaceWithText ("not audio");
    juce::File (path ("garbage.state")).replaceWithText ("not a state");

    // One refused command line and a piece of text its message must contain.
    struct Case
    {
        juce::StringArray args;
        const char* mentions;
    };
    const auto in = path ("in.wav");
    const auto out = path ("out.wav");
    // Each entry has one thing wrong and is otherwise usable, so the message can be tied to that
    // mistake. For --block, 0 and 65537 are the nearest whole numbers outside the accepted range.
    const Case cases[] = {
        { { path ("missing.wav"), out }, "no such file" },
        { { path ("text.wav"), out }, "not a" },
        { { path ("surround.wav"), out }, "3 channels" },
        { { in, out, "--set", "cutof=100" }, "closest: cutoff" },
        { { in, out, "--set", "cutoff=loud" }, "not a number" },
        { { in, out, "--set", "cutoff=30000" }, "outside" },
        { { in, out, "--set", "filterType=Notch" }, "Low Cut | Bandpass | High Cut" },
        { { in, out, "--set", "cutoff" }, "ID=VALUE" },
        { { in, out, "--oversampling", "3" }, "between 0 and 2" },
        { { in, out, "--block", "0" }, "between 1 and 65536" },
        { { in, out, "--block", "65537" }, "between 1 and 65536" },
        { { in, out, "--block", "12.5" }, "whole number" },
        { { in, out, "--tempo", "fast" }, "needs a number" },
        { { in, out, "--tail", "-1" }, "between 0 and 600" },
        { { in, out, "--state", path ("missing.state") }, "cannot read" },
        { { in, out, "--state", path ("garbage.state") }, "not a saved Velbrook state" },
        { { in, out, "--shiny" }, "unknown option" },
        { { in, out, "--preset", "Strat" }, "closest: Start" },
        { { in, out, "--block" }, "needs a value" },
        { { in }, "expected IN and OUT" },
        { { in, path ("no-such-folder/out.wav") }, "no such folder" },
        { { in, path ("out.mp3") }, "must be a .wav" },
    };

    for (const auto& c : cases)
    {
        // Written anew for each case, so damage done by one case cannot show up as a failure of
        // the next.
        juce::File (out).replaceWithText ("keep me");
        const auto run = render (c.args);
        EXPECT_EQ (run.exitCode, 2) << c.args.joinIntoString (" ");
        EXPECT_TRUE (run.output.startsWith ("velbrook-render: ")) << run.output;
        EXPECT_TRUE (run.output.contains (c.mentions)) << run.output;
        // With the trailing newline trimmed, any newline left would mean a second line of output.
        EXPECT_EQ (run.output.trimEnd().indexOfChar ('\n'), -1) << run.output;
        EXPECT_EQ (juce::File (out).loadFileAsString(), "keep me") << c.args.joinIntoString (" ");
        EXPECT_FALSE (juce::File (path ("out.mp3")).exists());
    }

    // Only the fixtures and the untouched target remain: no temporary file was left behind.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
               5);
    // The count above skips hidden files, so they are counted here. Its five are in.wav,
    // surround.wav, text.wav, garbage.state and out.wav.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, ".*"), 0);
}

// A tone draws one bright line at its height on the logarithmic axis; silence stays dark.
TEST (Spectrogram, DrawsAToneAtItsFrequency)
{
    constexpr double sr = 48000.0;
    constexpr int width = 40, height = 100;
    // Scans one column from top to bottom and returns the row of its brightest pixel; on a tie the
    // upper row wins.
    auto brightestRow = [&] (const juce::Image& image, int column)
    {
        int best = 0;
        for (int row = 1; row < height; ++row)
            if (image.getPixelAt (column, row).getPerceivedBrightness()
                > image.getPixelAt (column, best).getPerceivedBrightness())
                best = row;
        return best;
    };

    for (const double hz : { 100.0, 1000.0, 10000.0 })
    {
        const auto samples = testsignals::sine (hz, sr, 24000, 0.5f);
        juce::AudioBuffer<float> audio (1, (int) samples.size());
        audio.copyFrom (0, 0, samples.data(), (int) samples.size());
        const auto image = kavro::analysis::spectrogram (audio, sr, width, height);
        ASSERT_EQ (image.getWidth(), width);
        ASSERT_EQ (image.getHeight(), height);

        // Row 0 is 24000 Hz, half the sample rate, and row 99 is 20 Hz. For 1000 Hz, log(50) /
        // log(1200) is about 0.552, so the line belongs near 99 * 0.448 = 44.4; 100 Hz falls near
        // 76.5 and 10000 Hz near 12.2.
        const double expectedRow = (height - 1) * (1.0 - std::log (hz / 20.0) / std::log (24000.0 / 20.0));
        // The first and last columns are checked too, because an analysis window there can reach
        // past the ends of the audio.
        for (const int column : { 0, width / 2, width - 1 })
            EXPECT_NEAR (brightestRow (image, column), expectedRow, 2.0) << hz << " Hz, column " << column;
    }

    juce::AudioBuffer<float> silence (2, 24000);
    // A new AudioBuffer does not zero its samples, so without this the input would not be silence.
    silence.clear();
    const auto dark = kavro::analysis::spectrogram (silence, sr, width, height);
    EXPECT_LT (dark.getPixelAt (width / 2, height / 2).getPerceivedBrightness(), 0.05f);
}
} // namespace
