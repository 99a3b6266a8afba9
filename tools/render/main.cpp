// velbrook-render: renders audio through the plug-in offline, exactly as a host would drive it.

#include "DemoSignal.h"
#include "OfflineHost.h"
#include "RenderOptions.h"
#include "TextMatch.h"

#include "plugin/PluginProcessor.h"
#include "presets/SafeIo.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
constexpr int exitBadInput = 2;

// Thrown from anywhere under run() and caught in main(), which prints the message and turns it
// into exitBadInput.
struct Failure
{
    juce::String message;
};

juce::String describeRange (const juce::RangedAudioParameter& param)
{
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&param))
        return choice->choices.joinIntoString (" | ");
    if (param.isBoolean())
        return "off | on";

    const auto& range = param.getNormalisableRange();
    return juce::String (range.start) + " to " + juce::String (range.end) + ", interval "
        + juce::String (range.interval) + ", skew " + juce::String (range.skew);
}

juce::String kindOf (const juce::RangedAudioParameter& param)
{
    if (dynamic_cast<const juce::AudioParameterChoice*> (&param) != nullptr)
        return "Choice";
    if (param.isBoolean())
        return "Bool";
    return "Float";
}

void listParameters (KavroLabAudioProcessor& processor)
{
    int index = 1;
    for (auto* p : processor.getParameters())
    {
        // Each parameter of the processor has to derive from RangedAudioParameter for this cast to
        // hold.
        auto& param = *dynamic_cast<juce::RangedAudioParameter*> (p);
        // getDefaultValue() is normalised to 0..1; converting it gives the same plain units that
        // --set takes.
        const auto defaultValue = param.convertFrom0to1 (param.getDefaultValue());
        std::cout << index++ << '\t' << param.getParameterID() << "\t\"" << param.getName (100) << "\"\t"
                  << kindOf (param) << '\t' << describeRange (param) << "\tdefault " << juce::String (defaultValue)
                  << '\n';
    }
}

// Turns the text of a --set into the parameter's plain value. A number is tried first, so a choice
// can be given by its index as well as its name: with choices A | B | C, both "1" and "b" give 1.
float plainValueFor (const juce::RangedAudioParameter& param, const juce::String& text)
{
    const auto& range = param.getNormalisableRange();
    auto value = kavro::safeio::parseNumber (text);

    if (! value)
    {
        // The lookup ignores case. An unknown name yields -1, which leaves value empty and leads
        // to the error below.
        if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&param))
            if (const auto index = choice->choices.indexOf (text, true); index >= 0)
                value = index;

        if (param.isBoolean())
            if (text.equalsIgnoreCase ("on") || text.equalsIgnoreCase ("off"))
                value = text.equalsIgnoreCase ("on") ? 1.0 : 0.0;
    }

    // A float parameter has no names to offer, so its message stops at "is not a number".
    if (! value)
        throw Failure { "--set " + param.getParameterID() + ": \"" + text + "\" is not a number"
                        + (dynamic_cast<const juce::AudioParameterFloat*> (&param) != nullptr
                               ? juce::String()
                               : " nor one of " + describeRange (param)) };

    // Compared at the parameter's own precision: the typed "0.45" is the end of a range that ends at 0.45f,
    // although the double 0.45 is a little more than that float.
    const auto plain = (float) *value;
    // Rejected here because convertTo0to1() would quietly clamp the value to the nearest end of
    // the range.
    if (plain < range.start || plain > range.end)
        throw Failure { "--set " + param.getParameterID() + ": " + text + " is outside " + describeRange (param) };

    return plain;
}

void applyAssignments (KavroLabAudioProcessor& processor, const std::vector<RenderOptions::Assignment>& assignments)
{
    // Applied in list order, so when an id occurs twice the later value wins.
    for (const auto& [id, text] : assignments)
    {
        auto* param = processor.apvts.getParameter (id);
        if (param == nullptr)
        {
            juce::StringArray ids;
            for (auto& def : kavro::params::all())
                ids.add (def.id);
            throw Failure { "--set: unknown parameter \"" + id
                            + "\"; closest: " + kavro::closestMatches (id, ids).joinIntoString (", ") };
        }
        // The host-side setter takes 0..1. The conversion also snaps to the range's interval: with
        // a start of 0 and an interval of 0.5, a typed 0.7 becomes 0.5.
        param->setValueNotifyingHost (param->convertTo0to1 (plainValueFor (*param, text)));
    }
}

void listPresets (KavroLabAudioProcessor& processor)
{
    for (const auto& info : processor.presetManager->list())
        std::cout << info.key << '\t' << info.name << '\t' << info.category << '\t' << info.tags.joinIntoString (",")
                  << '\t' << (info.isUser ? "user" : "factory") << '\n';
}

void loadPreset (KavroLabAudioProcessor& processor, const juce::String& nameOrKey)
{
    auto& manager = *processor.presetManager;
    juce::StringArray names;
    for (const auto& info : manager.list())
    {
        // The match is exact, case included, and the first entry that fits wins. Where two presets
        // share a name, the key tells them apart.
        if (info.key == nameOrKey || info.name == nameOrKey)
        {
            if (! manager.loadPreset (info.key))
                throw Failure { "--preset: cannot read \"" + nameOrKey + "\"" };
            return;
        }
        // A match leaves the loop by return or throw, so names holds the whole list by the time
        // the suggestions are made.
        names.add (info.name);
    }
    throw Failure { "--preset: no preset \"" + nameOrKey
                    + "\"; closest: " + kavro::closestMatches (nameOrKey, names).joinIntoString (", ") };
}

void restoreState (KavroLabAudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock blob;
    if (! file.existsAsFile() || ! file.loadFileAsData (blob))
        throw Failure { "--state: cannot read " + file.getFullPathName() };

    // Checked up front because setStateInformation() returns nothing and so cannot report a blob
    // that it does not accept.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    if (xml == nullptr || ! xml->hasTagName (processor.apvts.state.getType().toString()))
        throw Failure { "--state: " + file.getFullPathName() + " is not a saved Velbrook state" };

    processor.setStateInformation (blob.getData(), (int) blob.getSize());
}

// The audio to render, read a piece at a time: a file, or the built-in demo.
struct Input
{
    int numChannels = 0;
    double sampleRate = 0.0;
    // Counted per channel, as are all sample positions here.
    juce::int64 length = 0;
    // Used in error messages; stays empty for the demo.
    juce::String name;
    // Null for the demo, which is how read() picks its source.
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::AudioBuffer<float> demo;

    // Fills the first numSamples of the block with the input from start on, and silence past its end;
    // returns how many samples came from the input.
    int read (juce::AudioBuffer<float>& block, int numSamples, juce::int64 start) const
    {
        // With a length of 1000, a start of 800 and 512 samples wanted, 200 are available and the
        // other 312 are cleared. A start past the end makes the difference negative, which is
        // limited to 0, so the whole block becomes silence.
        const auto available = (int) juce::jlimit<juce::int64> (0, numSamples, length - start);
        if (available > 0 && reader != nullptr && ! reader->read (&block, 0, available, start, true, true))
            throw Failure { "cannot read the audio in " + name };
        // Narrowing start to int loses nothing here: available > 0 means start lies below the
        // length of the demo buffer, which is itself an int.
        if (available > 0 && reader == nullptr)
            for (int ch = 0; ch < numChannels; ++ch)
                block.copyFrom (ch, 0, demo, ch, (int) start, available);
        block.clear (available, numSamples - available);
        return available;
    }
};

Input openInput (const juce::String& name)
{
    Input input;
    // The word is reserved, so a file of that name has to be given as "./demo".
    if (name == "demo")
    {
        input.demo = kavro::demo::makeDemoSignal();
        input.numChannels = input.demo.getNumChannels();
        input.sampleRate = kavro::demo::sampleRate;
        input.length = input.demo.getNumSamples();
        return input;
    }

    // A relative name is resolved against the working directory; an absolute path is taken as it
    // is.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (name);
    input.name = file.getFullPathName();
    if (! file.existsAsFile())
        throw Failure { "cannot read " + input.name + ": no such file" };

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // The caller owns the reader that createReaderFor() returns, and it does not depend on the
    // local format manager once created.
    input.reader.reset (formats.createReaderFor (file));
    if (input.reader == nullptr)
        throw Failure { "cannot read " + input.name + ": not a " + formats.getWildcardForAllFormats() + " audio file" };

    if (input.reader->numChannels < 1 || input.reader->numChannels > 2)
        throw Failure { file.getFileName() + " has " + juce::String (input.reader->numChannels)
                        + " channels; only mono and stereo are supported" };

    input.numChannels = (int) input.reader->numChannels;
    input.sampleRate = input.reader->sampleRate;
    input.length = input.reader->lengthInSamples;
    return input;
}

// The callback gets the temporary file to fill and returns false on failure. If it throws instead,
// the TemporaryFile destructor still removes the partial file.
void writeAtomically (const juce::File& target, const std::function<bool (const juce::File&)>& write)
{
    if (! target.getParentDirectory().isDirectory())
        throw Failure { "cannot write " + target.getFullPathName() + ": no such folder" };

    // Written beside the target and renamed at the end: a failed run leaves any existing file untouched.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    // The replacement follows as soon as the callback returns, so the callback must have closed
    // its streams by then.
    if (! write (temporary.getFile()) || ! temporary.overwriteTargetFileWithTemporary())
        throw Failure { "cannot write " + target.getFullPathName() };
}

struct Rendered
{
    kavro::RenderStats stats;
    kavro::Levels in, out;
};

// Reads, processes and writes a piece at a time, so memory stays the same whatever the length.
Rendered renderToWav (juce::AudioProcessor& processor, const Input& input, const RenderOptions& options)
{
    kavro::PlayHeadSettings playHeadSettings;
    playHeadSettings.bpm = options.tempo;
    playHeadSettings.playing = ! options.stopped;
    playHeadSettings.ppqStart = options.ppqStart;

    // A tail of 2 s at 48000 Hz adds 96000 samples after the input. read() supplies silence for
    // them, which lets the plug-in ring out.
    const auto tailSamples = (juce::int64) std::round (options.tailSeconds * input.sampleRate);
    const auto total = input.length + tailSamples;
    // Whole blocks, so that the blocks fall where they would in one long buffer.
    const int pieceSize = options.blockSize * std::max (1, 16384 / options.blockSize);

    // Set inside the callback once all pieces are through. A callback that fails makes
    // writeAtomically() throw, so a partly filled result is never returned.
    Rendered rendered;
    writeAtomically (options.output,
                     [&] (const juce::File& file)
                     {
                         auto stream = std::make_unique<juce::FileOutputStream> (file);
                         if (! stream->openedOk())
                             return false;

                         juce::WavAudioFormat wav;
                         // At 32 bits JUCE writes floating-point WAV samples, so output above 0
                         // dBFS is stored without clipping.
                         std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
                             stream.get(), input.sampleRate, (unsigned int) input.numChannels, 32, {}, 0));
                         if (writer == nullptr)
                             return false;
                         // The writer deletes the stream from here on, so the unique_ptr must let
                         // go. It does so only after the null check, since a failed
                         // createWriterFor() leaves the stream with the caller. The raw pointer is
                         // valid as long as the writer lives.
                         auto* ownedByWriter = stream.release();

                         // One object serves all pieces, so it is created outside the loop.
                         kavro::OfflineRender render (processor, input.numChannels, input.sampleRate, options.blockSize,
                                                      playHeadSettings);
                         kavro::LevelMeter inLevels, outLevels;
                         juce::AudioBuffer<float> piece (input.numChannels, pieceSize);
                         // With blocks of 512 a piece is 32 blocks, or 16384 samples; with 1000 it
                         // is 16 blocks, or 16000; above 16384 it is a single block. Only the last
                         // piece can be shorter.
                         for (juce::int64 start = 0; start < total; start += pieceSize)
                         {
                             const auto length = (int) std::min<juce::int64> (pieceSize, total - start);
                             // The argument is evaluated first, so the piece is filled before it
                             // is metered. The returned count keeps the silent tail out of the
                             // input level, while the output level below includes the tail. This
                             // has to come before process(), which works in the same buffer.
                             inLevels.add (piece, input.read (piece, length, start));
                             render.process (piece, length);
                             outLevels.add (piece, length);
                             if (! writer->writeFromAudioSampleBuffer (piece, 0, length))
                                 return false;
                         }
                         rendered = { render.stats(), inLevels.levels(), outLevels.levels() };
                         // flush() brings the WAV header up to date with the final length. The
                         // stream's status then shows write errors, such as a full disk, before
                         // the target is replaced.
                         return writer->flush() && ownedByWriter->getStatus().wasOk();
                     });
    return rendered;
}

juce::String formatLevels (const char* label, const kavro::Levels& levels)
{
    return juce::String (label) + " peak " + juce::String (levels.peakDb, 1) + " dBFS, RMS "
        + juce::String (levels.rmsDb, 1) + " dBFS";
}

int run (const juce::StringArray& args)
{
    RenderOptions options;
    if (auto error = parseRenderOptions (args, options); error.isNotEmpty())
        throw Failure { error };

    if (options.showHelp)
    {
        std::cout << renderUsage;
        return 0;
    }

    // Built only after the help exit, so --help works without setting up the plug-in.
    KavroLabAudioProcessor processor;

    if (options.listParams)
    {
        listParameters (processor);
        return 0;
    }
    if (options.listPresets)
    {
        listPresets (processor);
        return 0;
    }

    // The extension check ignores case, so OUT.WAV passes too.
    if (! options.output.hasFileExtension ("wav"))
        throw Failure { "OUT must be a .wav file: " + options.output.getFileName() };

    const auto input = openInput (options.input);
    // The order sets the precedence: the state is restored over the preset, and single assignments
    // come after both, so --set has the last word on a parameter.
    if (options.preset.isNotEmpty())
        loadPreset (processor, options.preset);
    if (options.stateIn != juce::File())
        restoreState (processor, options.stateIn);
    applyAssignments (processor, options.assignments);
    // Without the option the processor keeps the setting it already has.
    if (options.oversampling)
        processor.setOversamplingIndex (*options.oversampling);

    const auto rendered = renderToWav (processor, input, options);

    if (options.stateOut != juce::File())
    {
        // Taken after the render, so a failed render writes no state file. If saving the state
        // fails, the finished WAV stays in place.
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        writeAtomically (options.stateOut,
                         [&] (const juce::File& file)
                         { return file.replaceWithData (blob.getData(), blob.getSize()); });
    }

    std::cout << options.output.getFullPathName() << ": " << formatLevels ("in", rendered.in) << " | "
              << formatLevels ("out", rendered.out) << " | " << juce::String (rendered.stats.realTimeFactor(), 1)
              << "x real time\n";
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    // JUCE's message manager has to exist before the processor is built and outlive it; the
    // processor is local to run(), so it is gone before this goes.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    try
    {
        return run (juce::StringArray (argv + 1, argc - 1));
    }
    catch (const Failure& failure)
    {
        // Errors go to stderr, which leaves stdout to the listings and the summary.
        std::cerr << "velbrook-render: " << failure.message << '\n';
        return exitBadInput;
    }
}
