/*
 * Reads the renderer's command line into its options and holds the usage text. One pass over the
 * arguments sorts them into options, whose values are taken from the argument that follows, and
 * file names, which are counted at the end. Errors travel as text: an empty string means success,
 * and the first error ends the parsing. Preset names, parameter IDs and files are only noted here,
 * not looked up.
 */
#include "RenderOptions.h"

#include "presets/SafeIo.h"

#include <cmath>

const char* const renderUsage =
    R"(usage: velbrook-render IN OUT [options]
       velbrook-render --list-params

  IN                  an audio file (WAV or AIFF), or "demo" for the built-in 8-second test signal
  OUT                 the rendered 32-bit float WAV (same rate and channel count as IN)

  --preset NAME|KEY   start from a factory or user preset (applied before --state and --set)
  --set ID=VALUE      set a parameter to a plain value (a choice may be given by its text); repeatable
  --state FILE        restore a saved plug-in state first
  --save-state FILE   write the plug-in state after rendering
  --oversampling N    0 (off), 1 (2x) or 2 (4x)
  --block N           block size, 1 to 65536 (default 512)
  --tempo BPM         tempo the play head reports, 1 to 999 (default 120)
  --stopped           the host transport is stopped (default: playing)
  --ppq-start BEATS   the transport's position at the start, in quarter notes (default 0)
  --tail SECONDS      silence rendered after the input, 0 to 600 (default 0)
  --list-params       list every parameter in registration order
  --list-presets      list the presets: key, name, category, tags, source
)";

namespace
{
// Writes to out only on success, so a default held there survives an error. Both limits are
// allowed values.
juce::String parseRanged (const juce::String& option, const juce::String& text, double low, double high, double& out)
{
    const auto value = kavro::safeio::parseNumber (text);
    if (! value)
        return option + " needs a number, got \"" + text + "\"";
    if (*value < low || *value > high)
        return option + " must be between " + juce::String (low) + " and " + juce::String (high) + ", got " + text;
    out = *value;
    return {};
}

// The range is checked first, which also keeps the cast to int within bounds. With limits 0 and 2,
// 3.5 is reported as out of range and 1.5 as not whole.
juce::String parseWhole (const juce::String& option, const juce::String& text, int low, int high, int& out)
{
    double value = 0.0;
    if (auto error = parseRanged (option, text, low, high, value); error.isNotEmpty())
        return error;
    if (value != std::floor (value))
        return option + " needs a whole number, got " + text;
    out = (int) value;
    return {};
}
} // namespace

// Options that are not given keep the values the caller passed in. After an error the options may
// be partly filled, so the returned text has to be checked before they are used.
juce::String parseRenderOptions (const juce::StringArray& args, RenderOptions& options)
{
    juce::StringArray positional;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Moves the loop's own index on, so that the value is not read again as an argument. It is
        // taken whatever it looks like: in "--preset --stopped" the preset's name is "--stopped".
        auto next = [&] (juce::String& value) -> juce::String
        {
            if (i + 1 >= args.size())
                return arg + " needs a value";
            value = args[++i];
            return {};
        };

        // Fresh for each argument, so that the check at the end of the loop body sees only this
        // argument's error.
        juce::String value, error;

        if (arg == "--help" || arg == "-h")
            options.showHelp = true;
        else if (arg == "--list-params")
            options.listParams = true;
        else if (arg == "--list-presets")
            options.listPresets = true;
        else if (arg == "--preset")
            error = next (options.preset);
        else if (arg == "--set")
        {
            if ((error = next (value)).isEmpty())
            {
                // Only the first "=" divides: "a=b=c" sets a to "b=c". The ID must not be blank,
                // but the value may be. Assignments keep the order in which they were given.
                if (! value.contains ("=") || value.upToFirstOccurrenceOf ("=", false, false).trim().isEmpty())
                    error = "--set needs ID=VALUE, got \"" + value + "\"";
                else
                    options.assignments.push_back ({ value.upToFirstOccurrenceOf ("=", false, false).trim(),
                                                     value.fromFirstOccurrenceOf ("=", false, false).trim() });
            }
        }
        else if (arg == "--state")
        {
            // A relative path is resolved against the working directory; an absolute one stands as
            // it is.
            if ((error = next (value)).isEmpty())
                options.stateIn = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        }
        else if (arg == "--save-state")
        {
            if ((error = next (value)).isEmpty())
                options.stateOut = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        }
        else if (arg == "--oversampling")
        {
            int index = 0;
            // The number is parsed only if there was a value, and error keeps whichever step
            // failed. The local index means that the option is set only by a valid number.
            if ((error = next (value)).isEmpty() && (error = parseWhole (arg, value, 0, 2, index)).isEmpty())
                options.oversampling = index;
        }
        else if (arg == "--block")
        {
            if ((error = next (value)).isEmpty())
                error = parseWhole (arg, value, 1, 65536, options.blockSize);
        }
        else if (arg == "--tempo")
        {
            if ((error = next (value)).isEmpty())
                error = parseRanged (arg, value, 1.0, 999.0, options.tempo);
        }
        else if (arg == "--stopped")
            options.stopped = true;
        else if (arg == "--ppq-start")
        {
            if ((error = next (value)).isEmpty())
                error = parseRanged (arg, value, 0.0, 1.0e6, options.ppqStart);
        }
        else if (arg == "--tail")
        {
            if ((error = next (value)).isEmpty())
                error = parseRanged (arg, value, 0.0, 600.0, options.tailSeconds);
        }
        else if (arg.startsWith ("--"))
            error = "unknown option " + arg;
        else
            positional.add (arg);

        // Only a leading "--" marks an unknown option, so an argument such as "-x" has been
        // counted as a file name by now.
        if (error.isNotEmpty())
            return error;
    }

    // These modes need no files. The test comes after the loop, so they may stand anywhere among
    // the arguments, and a faulty option beside them is still reported.
    if (options.showHelp || options.listParams || options.listPresets)
        return {};

    if (positional.size() != 2)
        return "expected IN and OUT, got " + juce::String (positional.size()) + " file argument(s); see --help";

    // The input stays as text because it may be the word "demo" instead of a path; the output is
    // always a file.
    options.input = positional[0];
    options.output = juce::File::getCurrentWorkingDirectory().getChildFile (positional[1]);
    return {};
}
