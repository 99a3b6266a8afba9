/*
 * Mixes a tempo-synced echo with a cloud of short windowed grains read from the same circular
 * memory. setBlock takes the settings and handles switching, and process then runs the samples, so
 * call them in that order for every block after prepare. For each sample a random LFO paces the
 * grain starts, the sounding grains and the plain tap are read, and the input plus the filtered,
 * saturated tap is written back. Switching on from silence first fills the memory with the mix
 * held at zero; switching off fades the mix before processing stops.
 */
#include "dsp/GrainDelay.h"

#include "dsp/util/FastMath.h"
#include "dsp/util/Lagrange.h"

namespace kavro
{
namespace
{
    constexpr int divisors[] = { 16, 8, 6, 4, 3, 2 };

    // The index of the lowest set bit of a non-zero word.
    int countTrailingZeros (std::uint32_t bits)
    {
        // The builtin is undefined for zero; one caller checks for a free slot first and the other
        // loops only while bits remain.
        return __builtin_ctz (bits);
    }
} // namespace

float GrainDelay::delayFor (int division, float tempo, double sampleRate)
{
    const int divisor = divisors[juce::jlimit (0, 5, division)];
    // Four beats divided by the divisor: division 1 is half a beat, 0.25 s at 120 bpm, or 12000
    // samples at 48 kHz. A tempo under 20 counts as 20.
    return (float) std::max (3.0, (4.0 / divisor) * 60.0 / std::max (tempo, 20.0f) * sampleRate);
}

void GrainDelay::prepare (double newSampleRate, int channels, const BlockSettings& present, float tempo)
{
    sampleRate = (float) newSampleRate;
    numChannels = channels <= 1 ? 1 : 2;
    // A power of two lets the write index wrap with a mask. 48 kHz needs 156968 samples and gets
    // 262144.
    bufferSize = (int) juce::nextPowerOfTwo ((int) (3.27 * newSampleRate) + 8);
    mask = bufferSize - 1;
    bufferL.assign ((size_t) bufferSize, 0.0f);
    bufferR.assign ((size_t) bufferSize, 0.0f);
    dcCoeff = std::exp (-18.849556f / sampleRate); // 3 Hz

    settings = present;
    baseDelay = delayFor (present.division, tempo, newSampleRate);
    targetDelay = juce::jlimit (3.0f, 2.0f * sampleRate, baseDelay);
    mixSmoother.reset (newSampleRate, 0.02);
    feedbackSmoother.reset (newSampleRate, 0.02);
    delaySmoother.reset (newSampleRate, 0.05);
    mixSmoother.setCurrentAndTargetValue (present.mix);
    feedbackSmoother.setCurrentAndTargetValue (present.feedback);
    delaySmoother.setCurrentAndTargetValue (targetDelay);

    lfo.prepare (newSampleRate, lfoSeed);
    lfo.setWave (Lfo::smoothRandom);
    grainRandom.setSeed (grainSeed);
    reset();

    pitchJitter = 0.2f;
    stereoSpread = 0.5f;
    sprayMs = present.sprayMs;
    // Counts as already on, so a first enabled block starts at the full mix without a warm-up.
    enabledLastBlock = true;
    fadeOutLength = (int) std::ceil (0.03 * newSampleRate);
    fadeOutRemaining = 0;
    active = false;
    warmUpPending = false;
    warmUpRemaining = 0;
}

void GrainDelay::reset()
{
    writeIndex = 0;
    grainCountdown = 0.0f;
    // Clearing the bits is enough to drop the grains, since every field a grain uses is set when
    // it starts.
    sounding = 0;
    std::fill (bufferL.begin(), bufferL.end(), 0.0f);
    std::fill (bufferR.begin(), bufferR.end(), 0.0f);
    dcInput[0] = dcInput[1] = dcOutput[0] = dcOutput[1] = 0.0f;
    lfo.reset();
    // The smoothers jump to their targets, so a caller that wants the mix at zero must set that
    // before calling reset.
    mixSmoother.setCurrentAndTargetValue (mixSmoother.getTargetValue());
    feedbackSmoother.setCurrentAndTargetValue (feedbackSmoother.getTargetValue());
    delaySmoother.setCurrentAndTargetValue (targetDelay);
}

void GrainDelay::restart()
{
    mixSmoother.setCurrentAndTargetValue (0.0f);
    reset();
    // The warm-up length depends on tempo and division, so the next setBlock works it out.
    warmUpPending = true;
}

void GrainDelay::setBlock (const BlockSettings& newSettings, float tempo)
{
    if (newSettings.enabled && ! enabledLastBlock)
    {
        // During a fade-out the memory is still current, so only a start from silence clears it
        // and warms up.
        if (fadeOutRemaining == 0)
        {
            mixSmoother.setCurrentAndTargetValue (0.0f);
            reset();
            warmUpPending = true;
        }
        fadeOutRemaining = 0;
    }
    else if (! newSettings.enabled && enabledLastBlock && active)
    {
        mixSmoother.setTargetValue (0.0f);
        // The mix ramp takes 20 ms and the countdown 30 ms, so the wet signal is gone before
        // processing stops.
        fadeOutRemaining = fadeOutLength;
    }
    enabledLastBlock = newSettings.enabled;

    const float clampedTempo = std::max (tempo, 20.0f);
    baseDelay = delayFor (newSettings.division, tempo, sampleRate);
    lfo.setRate (clampedTempo / 60.0 * 2.0);
    if (bufferSize >= 9)
    {
        targetDelay = juce::jlimit (3.0f, 2.0f * sampleRate, baseDelay);
        delaySmoother.setTargetValue (targetDelay);
    }
    if (warmUpPending)
    {
        // Long enough for the deepest grain to find written samples: the delay, 20 ms of offset,
        // up to 250 ms of spray and about 6 ms for pitch. At 48 kHz a delay of 12000 gives about
        // 25924 samples.
        warmUpRemaining = (int) std::ceil (std::min (baseDelay, 2.0f * sampleRate) + 0.29f * sampleRate) + 4;
        warmUpPending = false;
    }

    // While off, the mix target must stay at the zero set above, so new settings are not passed
    // on.
    if (newSettings.enabled)
    {
        feedbackSmoother.setTargetValue (juce::jlimit (0.0f, 0.95f, newSettings.feedback));
        mixSmoother.setTargetValue (warmUpRemaining > 0 ? 0.0f : juce::jlimit (0.0f, 1.0f, newSettings.mix));
        sprayMs = juce::jlimit (0.0f, 250.0f, newSettings.sprayMs);
    }
    settings = newSettings;
}

void GrainDelay::process (juce::AudioBuffer<float>& buffer, int channels)
{
    const int numSamples = buffer.getNumSamples();
    if (! (settings.enabled || fadeOutRemaining >= 1) || numSamples < 1 || bufferSize < 9)
        return;

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (channels - 1);
    const auto& rightMemory = numChannels >= 2 ? bufferR : bufferL;
    const float sqrt2 = 1.41421356f;

    for (int i = 0; i < numSamples; ++i)
    {
        const float inL = left[i];
        const float inR = channels >= 2 ? right[i] : inL;

        const float value = lfo.tick(); // smooth random: the wave at the present phase, then the step
        const float d = delaySmoother.getNextValue();

        grainCountdown -= 1.0f;
        if (grainCountdown <= 0.0f)
        {
            // An LFO value from -1 to 1 gives 4 to 30 grains a second. Grains last two intervals,
            // so about two overlap and their windows sum to a steady level.
            const float rate = (0.5f * value + 0.5f) * 26.0f + 4.0f;
            const float interval = std::max (16.0f, sampleRate / rate);
            const float lengthCap = std::min (2.0f * interval, 0.4f * (float) bufferSize);
            const float spray = sprayMs * 0.001f * sampleRate;
            // With every slot taken the grain is dropped, but the countdown still moves on.
            if (sounding != allSounding)
            {
                // The first free grain.
                const int index = countTrailingZeros ((std::uint32_t) ~sounding);
                auto& grain = grains[(size_t) index];
                const float r1 = grainRandom.nextFloat(), r2 = grainRandom.nextFloat(), r3 = grainRandom.nextFloat();
                sounding |= (std::uint16_t) (1u << index);
                grain.age = 0.0f;
                // Up to 0.2 semitones either way, a speed of about 0.988 to 1.012.
                grain.speed = std::exp2 ((2.0f * r1 - 1.0f) * pitchJitter / 12.0f);
                // The pan angle stays within 22.5 to 67.5 degrees; the centre, 45, gives both
                // sides a gain of 1.
                const float angle = ((2.0f * r2 - 1.0f) * stereoSpread + 1.0f) * juce::MathConstants<float>::pi / 4.0f;
                grain.gainL = sqrt2 * std::cos (angle);
                grain.gainR = sqrt2 * std::sin (angle);
                grain.length = std::max (lengthCap, 8.0f);
                grain.inverseLength = 1.0f / grain.length; // the window's ratio every sample, without a division
                // A grain faster than 1 closes in on the write index, so it starts further back by
                // the distance it will gain. The power of 1.5 favours short sprays: r3 = 0.25
                // gives 0.125 of the range.
                const float position = grain.length * std::max (grain.speed - 1.0f, 0.0f) + 0.02f * sampleRate
                    + r3 * std::sqrt (r3) * spray + d;
                grain.position = position < 3.0f ? 3.0f : std::min (position, (float) bufferSize - grain.length - 2.0f);
            }
            grainCountdown += interval;
        }

        float grainL = 0.0f, grainR = 0.0f;
        // The sounding grains only, in index order (the order of the sums).
        for (std::uint32_t remaining = sounding; remaining != 0; remaining &= remaining - 1)
        {
            const int index = countTrailingZeros (remaining);
            auto& grain = grains[(size_t) index];
            // Hann window: 0.5 - 0.5 cos (2 pi r) = sin^2 (pi r).
            const float ratio = grain.age * grain.inverseLength;
            const float half = ratio < 0.0f ? 0.0f : fastmath::sinTurn (0.5f * std::min (1.0f, ratio));
            const float w = half * half;
            float readPoint = (float) writeIndex - grain.position;
            while (readPoint < 0.0f)
                readPoint += (float) bufferSize;
            const LagrangeRead<float, float> read (bufferSize, readPoint);
            grainL += w * grain.gainL * read.from (bufferL.data());
            grainR += w * grain.gainR * read.from (rightMemory.data());
            grain.age += 1.0f;
            grain.position -= grain.speed - 1.0f;
            // The loop walks a copy of the bits, so a finished grain can free its slot here.
            if (grain.age >= grain.length)
                sounding &= (std::uint16_t) ~(1u << index);
        }

        float tapPoint = (float) writeIndex - d;
        while (tapPoint < 0.0f)
            tapPoint += (float) bufferSize;
        const LagrangeRead<float, float> tapRead (bufferSize, tapPoint);
        const float taps[2] = { tapRead.from (bufferL.data()), tapRead.from (rightMemory.data()) };
        const float wet[2] = { 0.5f * taps[0] + 0.7f * grainL, 0.5f * taps[1] + 0.7f * grainR };
        const float in[2] = { inL, inR };

        const float fb = feedbackSmoother.getNextValue();
        for (int ch = 0; ch < numChannels; ++ch)
        {
            // A DC blocker ahead of the saturation, so an offset cannot build up round the loop.
            // Only the plain tap feeds back, not the grains; tanh and the 0.95 limit in setBlock
            // bound what returns.
            const float y = taps[ch] - dcInput[ch] + dcCoeff * dcOutput[ch];
            dcInput[ch] = taps[ch];
            dcOutput[ch] = y;
            float written = fastmath::tanh (y) * fb + in[ch];
            if (std::abs (written) < 1.0e-20f)
                written = 0.0f;
            (ch == 0 ? bufferL : bufferR)[(size_t) writeIndex] = written;
        }

        // The equal-power gains change only while the mix moves.
        const float mix = mixSmoother.getNextValue();
        if (! (mix == mixOfGains))
        {
            const double m = mix * juce::MathConstants<double>::halfPi;
            wetGain = (float) fastmath::sinQuarter (m);
            dryGain = (float) fastmath::cosQuarter (m);
            mixOfGains = mix;
        }
        left[i] = wetGain * wet[0] + dryGain * inL;
        if (channels >= 2)
            right[i] = wetGain * wet[1] + dryGain * inR;

        // Moves on only after all reads and the write, so both channels use the same index.
        writeIndex = (writeIndex + 1) & mask;
    }

    // Tells setBlock there is something to fade out at a switch-off.
    active = true;
    warmUpRemaining = std::max (0, warmUpRemaining - numSamples);
    if (! settings.enabled)
    {
        // Counted in whole blocks: 1440 samples take three blocks of 512, and the mix is already
        // at zero by then.
        fadeOutRemaining -= numSamples;
        if (fadeOutRemaining <= 0)
        {
            fadeOutRemaining = 0;
            active = false;
        }
    }
}
} // namespace kavro
