/*
 * Turns audio into brightness figures, a stereo figure and a picture. The spectral functions share
 * one path: a stretch is mixed to mono and windowed, the FFT replaces it in place with magnitudes,
 * and the caller reads bins from 1 upwards, leaving out the constant part. The centroid trace
 * repeats the single centroid over successive windows, while the correlation works on the samples
 * directly. Nothing is kept between calls.
 */
#include "AudioAnalysis.h"

#include <juce_dsp/juce_dsp.h>

namespace kavro::analysis
{
namespace
{
    // The Hann-windowed mono sum of numSamples samples from start, zero-padded to the FFT's working
    // size (twice its length).
    std::vector<float> windowedMono (const juce::AudioBuffer<float>& audio, int start, int numSamples, int size)
    {
        std::vector<float> data ((size_t) size * 2, 0.0f);
        // Stops at the end of the stretch, of the FFT or of the audio, whichever comes first; the
        // rest stays zero, so a stretch running past the end reads as silence there.
        for (int i = 0; i < numSamples && i < size && start + i < audio.getNumSamples(); ++i)
        {
            float mono = 0.0f;
            for (int ch = 0; ch < audio.getNumChannels(); ++ch)
                mono += audio.getSample (ch, start + i);
            // The window spans numSamples, not the FFT size, so a stretch that fits the FFT fades
            // to zero at both its ends before the padding begins.
            const double hann =
                0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / std::max (numSamples - 1, 1));
            data[(size_t) i] = (float) (mono / audio.getNumChannels() * hann);
        }
        return data;
    }

    // Dark blue through violet and orange to pale yellow, for a level from 0 (silence) to 1.
    juce::Colour heat (float level)
    {
        const juce::Colour stops[] = {
            juce::Colour (0xff05061a), juce::Colour (0xff3b0f70), juce::Colour (0xff8c2981),
            juce::Colour (0xffde4968), juce::Colour (0xfffe9f6d), juce::Colour (0xfffcfdbf)
        };
        const float position = juce::jlimit (0.0f, 1.0f, level) * (float) (std::size (stops) - 1);
        // Six stops give positions 0 to 5: level 0.5 lands at 2.5, halfway between the third and
        // fourth colour. Level 1 is held to the last pair with a fraction of 1, so the stop after
        // the last is never read.
        const int below = std::min ((int) position, (int) std::size (stops) - 2);
        return stops[below].interpolatedWith (stops[below + 1], position - (float) below);
    }
} // namespace

double spectralCentroid (const juce::AudioBuffer<float>& audio, int start, int numSamples, double sampleRate)
{
    // Rounds up to a power of two: 1000 samples give order 10, an FFT of 1024. The limits are 16
    // and 65536 points, and of a longer stretch only the first 65536 samples are read.
    const int order = juce::jlimit (4, 16, (int) std::ceil (std::log2 (std::max (numSamples, 16))));
    const int size = 1 << order;
    juce::dsp::FFT fft (order);
    auto data = windowedMono (audio, start, numSamples, size);
    fft.performFrequencyOnlyForwardTransform (data.data());

    double weighted = 0.0, total = 0.0;
    for (int bin = 1; bin <= size / 2; ++bin)
    {
        const double magnitude = data[(size_t) bin];
        // Each bin's frequency weighted by its magnitude; at 48 kHz with 1024 points, bin 10
        // stands for 468.75 Hz.
        weighted += magnitude * bin * sampleRate / size;
        total += magnitude;
    }
    return total > 0.0 ? weighted / total : 0.0;
}

std::vector<double> centroidTrace (const juce::AudioBuffer<float>& audio, double sampleRate, double windowSeconds)
{
    const int window = std::max (16, (int) (windowSeconds * sampleRate));
    std::vector<double> trace;
    // Only full windows count: 50000 samples in windows of 12000 give four values and the last
    // 2000 samples are left out. Audio shorter than one window gives an empty trace.
    for (int start = 0; start + window <= audio.getNumSamples(); start += window)
        trace.push_back (spectralCentroid (audio, start, window, sampleRate));
    return trace;
}

double stereoCorrelation (const juce::AudioBuffer<float>& audio)
{
    if (audio.getNumChannels() < 2)
        return 1.0;
    double lr = 0.0, ll = 0.0, rr = 0.0;
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        const double l = audio.getSample (0, i), r = audio.getSample (1, i);
        lr += l * r;
        ll += l * l;
        rr += r * r;
    }
    // Dividing by both energies takes the level out: a right channel at half the left's level
    // still gives 1.
    return ll > 0.0 && rr > 0.0 ? lr / std::sqrt (ll * rr) : 1.0;
}
juce::Image spectrogram (const juce::AudioBuffer<float>& audio, double sampleRate, int width, int height)
{
    constexpr int order = 11;
    constexpr int size = 1 << order;
    constexpr float floorDb = -100.0f;
    juce::dsp::FFT fft (order);
    juce::Image image (juce::Image::RGB, width, height, true);

    // Rows on a logarithmic axis from 20 Hz to the Nyquist frequency, the top row highest.
    const double lowHz = 20.0, highHz = sampleRate / 2.0;
    // Worked out once, as it is the same for each column. At 48 kHz the bottom row's 20 Hz falls
    // at 0.85 and rounds to bin 1, and the top row's 24 kHz is bin 1024.
    std::vector<int> binOfRow ((size_t) height);
    for (int row = 0; row < height; ++row)
    {
        const double hz = lowHz * std::pow (highHz / lowHz, (double) (height - 1 - row) / std::max (height - 1, 1));
        binOfRow[(size_t) row] = juce::jlimit (1, size / 2, juce::roundToInt (hz * size / sampleRate));
    }

    // Kept fractional so that the last column's window ends at the end of the audio. Audio no
    // longer than one window gives a hop of 0, and all columns show the same stretch.
    const double hop = (double) std::max (audio.getNumSamples() - size, 0) / std::max (width - 1, 1);
    for (int column = 0; column < width; ++column)
    {
        auto data = windowedMono (audio, juce::roundToInt (column * hop), size, size);
        fft.performFrequencyOnlyForwardTransform (data.data());
        for (int row = 0; row < height; ++row)
        {
            // A sine of amplitude 1 on a bin gives size / 2, which the Hann window halves to 512;
            // times 4 / 2048 that is 1.
            const float magnitude =
                data[(size_t) binOfRow[(size_t) row]] * 4.0f / (float) size; // a full-scale sine reads 0 dB
            const float db = juce::Decibels::gainToDecibels (magnitude, floorDb);
            // Maps -100 dB to 0, -50 dB to 0.5 and 0 dB to 1; heat() clamps anything louder.
            image.setPixelAt (column, row, heat (1.0f - db / floorDb));
        }
    }
    return image;
}
} // namespace kavro::analysis
