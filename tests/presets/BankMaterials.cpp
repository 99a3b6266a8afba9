#include "BankMaterials.h"

#include "DemoSignal.h"

#include <array>
#include <cmath>
#include <vector>

namespace kavro::bankmaterials
{
namespace
{
    constexpr double sr = sampleRate;
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    constexpr double beat = 0.5; // 120 BPM

    int samplesIn (double seconds)
    {
        return (int) (seconds * sr);
    }

    juce::AudioBuffer<float> withHeadroom (juce::AudioBuffer<float> audio)
    {
        audio.applyGain (juce::Decibels::decibelsToGain (-3.0f) / audio.getMagnitude (0, audio.getNumSamples()));
        return audio;
    }

    void addToBoth (juce::AudioBuffer<float>& out, int i, double sample)
    {
        for (int ch = 0; ch < 2; ++ch)
            out.addSample (ch, i, (float) sample);
    }

    // A two-pole resonator, as a formant or a drum's body: peak gain about one at its centre.
    struct Resonator
    {
        double a1 = 0.0, a2 = 0.0, gain = 0.0, y1 = 0.0, y2 = 0.0;

        void tune (double hz, double bandwidthHz)
        {
            const double r = std::exp (-juce::MathConstants<double>::pi * bandwidthHz / sr);
            a1 = 2.0 * r * std::cos (twoPi * hz / sr);
            a2 = -r * r;
            gain = 1.0 - r;
        }

        double process (double x)
        {
            const double y = gain * x + a1 * y1 + a2 * y2;
            y2 = y1;
            y1 = y;
            return y;
        }
    };

    // A softened saw voice fading in over 50 ms, detuned by up to 0.3 % either way by a draw in [0, 1).
    class SoftSaw
    {
    public:
        SoftSaw (double hz, double detuneDraw, double startPhase)
            : step (hz * (1.0 + 0.006 * (detuneDraw - 0.5)) / sr), phase (startPhase)
        {
        }

        double next (int i)
        {
            phase += step;
            phase -= std::floor (phase);
            softened += smoothing * ((2.0 * phase - 1.0) - softened);
            return std::min (1.0, i / (0.05 * sr)) * softened;
        }

    private:
        static inline const double smoothing = 1.0 - std::exp (-twoPi * 2500.0 / sr);
        double step, phase, softened = 0.0;
    };
} // namespace

juce::AudioBuffer<float> demoMix (double seconds)
{
    const auto demo = demo::makeDemoSignal();
    juce::AudioBuffer<float> excerpt (2, samplesIn (seconds));
    for (int ch = 0; ch < 2; ++ch)
        excerpt.copyFrom (ch, 0, demo, ch, 0, excerpt.getNumSamples());
    return excerpt;
}

// The demo's middle in both channels: a mono source on a stereo track.
juce::AudioBuffer<float> monoDemoMix (double seconds)
{
    auto audio = demoMix (seconds);
    audio.addFrom (0, 0, audio, 1, 0, audio.getNumSamples());
    audio.copyFrom (1, 0, audio, 0, 0, audio.getNumSamples());
    return withHeadroom (std::move (audio));
}

// A sustained minor-ninth chord, each voice panned to its own place: held notes without
// transients, with a stereo image of its own.
juce::AudioBuffer<float> padChord (double seconds)
{
    juce::AudioBuffer<float> pad (2, samplesIn (seconds));
    pad.clear();
    juce::Random random (23);
    for (double hz : { 65.41, 130.81, 155.56, 196.0, 233.08, 293.66 })
    {
        const double detuneDraw = random.nextDouble();
        const double pan = (0.2 + 0.6 * random.nextDouble()) * juce::MathConstants<double>::halfPi;
        SoftSaw saw (hz, detuneDraw, random.nextDouble());
        for (int i = 0; i < pad.getNumSamples(); ++i)
        {
            const double voice = saw.next (i);
            pad.addSample (0, i, (float) (voice * std::cos (pan)));
            pad.addSample (1, i, (float) (voice * std::sin (pan)));
        }
    }
    return withHeadroom (std::move (pad));
}

// A dry kit in the middle (kick, snare, closed hats in sixteenths) and a wide room behind it: each
// channel's room is its own set of feedback combs, so the tails share nothing between the sides.
juce::AudioBuffer<float> roomDrums (double seconds)
{
    const int length = samplesIn (seconds);
    std::vector<double> kit ((size_t) length, 0.0);
    juce::Random random (31);
    for (double start = 0.0; start < seconds; start += beat * 0.25)
    {
        const int first = samplesIn (start);
        const int step = juce::roundToInt (start / (beat * 0.25));
        const bool kick = step % 8 == 0 || step % 16 == 6, snare = step % 8 == 4;
        Resonator body;
        body.tune (185.0, 40.0);
        double phase = 0.0, previous = 0.0;
        for (int i = 0; first + i < length && i < samplesIn (0.4); ++i)
        {
            const double t = i / sr;
            const double noise = random.nextDouble() * 2.0 - 1.0;
            double hit = 0.12 * (noise - previous) * std::exp (-t / 0.02); // hat
            previous = noise;
            if (kick)
            {
                phase += twoPi * (48.0 + 110.0 * std::exp (-t / 0.025)) / sr;
                hit += 0.9 * std::sin (phase) * std::exp (-t / 0.22);
            }
            if (snare)
                hit += 0.45 * noise * std::exp (-t / 0.07) + 6.0 * body.process (noise) * std::exp (-t / 0.09);
            kit[(size_t) (first + i)] += hit;
        }
    }

    juce::AudioBuffer<float> drums (2, length);
    const std::array<std::array<int, 4>, 2> combDelays { { { 1559, 1867, 2113, 2371 }, { 1693, 1951, 2243, 2503 } } };
    for (int ch = 0; ch < 2; ++ch)
    {
        std::array<std::vector<double>, 4> combs;
        for (size_t c = 0; c < combs.size(); ++c)
            combs[c].assign ((size_t) combDelays[(size_t) ch][c], 0.0);
        std::array<size_t, 4> at {};
        double darkened = 0.0;
        for (int i = 0; i < length; ++i)
        {
            const double dry = std::tanh (2.5 * kit[(size_t) i]); // bussed hard, as loops are
            double room = 0.0;
            for (size_t c = 0; c < combs.size(); ++c)
            {
                auto& line = combs[c];
                const double out = line[at[c]];
                line[at[c]] = dry + 0.78 * out;
                at[c] = (at[c] + 1) % line.size();
                room += out;
            }
            darkened += 0.35 * (room - darkened);
            drums.setSample (ch, i, (float) (dry + 0.2 * darkened));
        }
    }
    return withHeadroom (std::move (drums));
}

// A sung phrase in the middle, in a high voice: a breathy source gliding between notes with vibrato,
// through the formants of changing vowels, in syllables of changing strength with breaths between them.
juce::AudioBuffer<float> sungVoice (double seconds)
{
    struct Syllable
    {
        double note, level, f1, f2, f3;
    };
    static constexpr std::array<Syllable, 6> phrase { { { 293.7, 1.0, 850, 1220, 2810 },
                                                        { 329.6, 0.6, 610, 2330, 2990 },
                                                        { 392.0, 0.85, 310, 2790, 3310 },
                                                        { 329.6, 0.45, 590, 920, 2710 },
                                                        { 293.7, 0.7, 370, 950, 2670 },
                                                        { 261.6, 0.5, 850, 1220, 2810 } } };
    constexpr double syllableSeconds = 0.45, gapSeconds = 0.12;

    juce::AudioBuffer<float> voice (2, samplesIn (seconds));
    voice.clear();
    juce::Random random (47);
    std::array<Resonator, 3> formants;
    double phase = 0.0, pitch = phrase[0].note;
    for (int i = 0; i < voice.getNumSamples(); ++i)
    {
        const double t = i / sr;
        const auto& syllable = phrase[(size_t) (t / syllableSeconds) % phrase.size()];
        const double inSyllable = std::fmod (t, syllableSeconds);
        const double opening =
            std::min ({ 1.0, inSyllable / 0.03, (syllableSeconds - gapSeconds - inSyllable) / 0.04 });
        if (inSyllable < 0.001)
            for (auto [formant, hz, width] :
                 { std::tuple { &formants[0], syllable.f1, 80.0 }, std::tuple { &formants[1], syllable.f2, 110.0 },
                   std::tuple { &formants[2], syllable.f3, 160.0 } })
                formant->tune (hz, width);

        pitch += (syllable.note - pitch) * 0.002;
        phase += pitch * (1.0 + 0.012 * std::sin (twoPi * 5.5 * t)) / sr;
        phase -= std::floor (phase);
        const double source =
            syllable.level * std::max (0.0, opening) * ((1.0 - 2.0 * phase) + 0.15 * (random.nextDouble() * 2.0 - 1.0));
        addToBoth (voice, i,
                   formants[0].process (source) + formants[1].process (source) + formants[2].process (source));
    }
    return withHeadroom (std::move (voice));
}

// A plucked bass line in eighths with a sub below it, in the middle.
juce::AudioBuffer<float> bassLine (double seconds)
{
    static constexpr std::array<double, 8> notes { 41.2, 41.2, 49.0, 41.2, 55.0, 55.0, 49.0, 36.7 };
    juce::AudioBuffer<float> bass (2, samplesIn (seconds));
    bass.clear();
    const double noteSeconds = beat * 0.5;
    double phase = 0.0, lowpassed = 0.0;
    for (int i = 0; i < bass.getNumSamples(); ++i)
    {
        const double t = i / sr;
        const double hz = notes[(size_t) (t / noteSeconds) % notes.size()];
        const double inNote = std::fmod (t, noteSeconds);
        phase += hz / sr;
        phase -= std::floor (phase);
        const double cutoff = 150.0 + 1800.0 * std::exp (-inNote / 0.05);
        lowpassed += (1.0 - std::exp (-twoPi * cutoff / sr)) * ((2.0 * phase - 1.0) - lowpassed);
        const double envelope = std::min (1.0, inNote / 0.004) * std::exp (-inNote / 0.35);
        addToBoth (bass, i, envelope * (lowpassed + 0.8 * std::sin (twoPi * phase)));
    }
    return withHeadroom (std::move (bass));
}

// A pad whose sides share nothing: a chord on the left, another voicing on the right, each swelling
// at its own pace.
juce::AudioBuffer<float> splitPad (double seconds)
{
    juce::AudioBuffer<float> pad (2, samplesIn (seconds));
    pad.clear();
    juce::Random random (59);
    const std::array<std::vector<double>, 2> voicings { { { 98.0, 146.83, 196.0, 246.94 },
                                                          { 110.0, 164.81, 220.0, 277.18, 329.63 } } };
    for (int ch = 0; ch < 2; ++ch)
    {
        double swellHz = ch == 0 ? 0.21 : 0.17;
        for (double hz : voicings[(size_t) ch])
        {
            const double offset = random.nextDouble() * twoPi;
            const double detuneDraw = random.nextDouble();
            SoftSaw saw (hz, detuneDraw, random.nextDouble());
            for (int i = 0; i < pad.getNumSamples(); ++i)
                pad.addSample (ch, i,
                               (float) (saw.next (i) * (0.6 + 0.4 * std::sin (twoPi * swellHz * i / sr + offset))));
            swellHz *= 1.3;
        }
    }
    return withHeadroom (std::move (pad));
}

// A steady, slightly decorrelated pink-ish bed: any level movement in the output is the preset's.
juce::AudioBuffer<float> steadyBed (double seconds)
{
    juce::AudioBuffer<float> bed (2, samplesIn (seconds));
    juce::Random random (11);
    float state[2] {};
    for (int i = 0; i < bed.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
        {
            state[ch] = 0.97f * state[ch] + 0.03f * (random.nextFloat() * 2.0f - 1.0f);
            bed.setSample (ch, i, 0.3f * (random.nextFloat() * 2.0f - 1.0f) * 0.3f + 3.0f * state[ch]);
        }
    return bed;
}
} // namespace kavro::bankmaterials
