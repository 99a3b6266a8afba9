// velbrook-analyse: level, brightness, width and movement of a rendered file.

#include "AudioAnalysis.h"
#include "OfflineHost.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <iostream>

// The file name must be the first argument; the options may follow in either order. Results are
// printed as they are computed, so a bad option value is reported after the summary line is
// already out. Failures exit with 2.
int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const juce::StringArray args (argv + 1, argc - 1);
    if (args.size() < 1 || args.contains ("--help"))
    {
        std::cout << "usage: velbrook-analyse FILE.wav [--trace SECONDS] [--spectrogram PICTURE.png]\n"
                     "  prints level, spectral centroid and stereo correlation; --trace also the centroid\n"
                     "  of each window of SECONDS; --spectrogram draws the spectrum over time\n";
        // Help that was asked for counts as success, a missing file name as an error.
        return args.contains ("--help") ? 0 : 2;
    }

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    // The reader counts samples in 64 bits while the buffer below takes an int, so this bound
    // keeps the cast from overflowing: it stops at 1073741823 samples, about 6.2 hours at 48 kHz.
    if (reader == nullptr || reader->lengthInSamples > std::numeric_limits<int>::max() / 2)
    {
        std::cerr << "velbrook-analyse: cannot read " << file.getFullPathName() << '\n';
        return 2;
    }

    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    const double sr = reader->sampleRate;

    const auto levels = kavro::measureLevels (audio);
    std::cout << file.getFileName() << ": peak " << juce::String (levels.peakDb, 1) << " dBFS, RMS "
              << juce::String (levels.rmsDb, 1) << " dBFS, centroid "
              << juce::roundToInt (kavro::analysis::spectralCentroid (audio, 0, audio.getNumSamples(), sr))
              << " Hz, correlation " << juce::String (kavro::analysis::stereoCorrelation (audio), 2) << '\n';

    const int traceIndex = args.indexOf ("--trace");
    if (traceIndex >= 0)
    {
        // Indexing past the end of a StringArray gives an empty string, which reads as 0, so a
        // missing or non-numeric length fails the same test as a negative one.
        const double window = args[traceIndex + 1].getDoubleValue();
        if (window <= 0.0)
        {
            std::cerr << "velbrook-analyse: --trace needs a window length in seconds\n";
            return 2;
        }
        double t = 0.0;
        for (double hz : kavro::analysis::centroidTrace (audio, sr, window))
        {
            std::cout << juce::String (t, 3) << " s\t" << juce::roundToInt (hz) << " Hz\n";
            t += window;
        }
    }

    const int pictureIndex = args.indexOf ("--spectrogram");
    if (pictureIndex >= 0)
    {
        // A missing name is empty and fails here too. The check comes before the delete below, so
        // a mistyped argument can't remove a file of another type.
        if (! args[pictureIndex + 1].endsWithIgnoreCase (".png"))
        {
            std::cerr << "velbrook-analyse: --spectrogram needs a .png file to write\n";
            return 2;
        }
        const auto picture = juce::File::getCurrentWorkingDirectory().getChildFile (args[pictureIndex + 1]);
        const auto image = kavro::analysis::spectrogram (audio, sr, 800, 300);
        // FileOutputStream appends to an existing file, so without this the new picture would land
        // behind the old one's bytes.
        picture.deleteFile();
        juce::FileOutputStream out (picture);
        juce::PNGImageFormat png;
        if (! out.openedOk() || ! png.writeImageToStream (image, out))
        {
            std::cerr << "velbrook-analyse: cannot write " << picture.getFullPathName() << '\n';
            return 2;
        }
    }
    return 0;
}
