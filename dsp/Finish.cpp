/*
 * Shapes the end of the chain in place: a tilt filter first, then a three-band compressor, then a
 * blend of the two, faded against the untouched input. FinishSection works in chunks of at most 32
 * samples, handing smoothed settings to TiltEq and OttCore before each chunk and running the
 * compressor one frame at a time. A switch-off keeps processing until the fade reaches zero; after
 * that only the ramps advance. prepare must come first, because coefficients, ramp lengths and the
 * input copy depend on it.
 */
#include "dsp/Finish.h"

#include "dsp/util/Crossfade.h"
#include "dsp/util/FastMath.h"
#include "dsp/util/Finite.h"
#include "dsp/util/OnePole.h"

namespace kavro
{
//==============================================================================
void TiltEq::prepare (double newSampleRate, int numChannels, float tilt, float frequencyHz)
{
    // The sample rate has to be in place before setTarget, which derives the coefficient from it.
    // Copying the new gains over the previous ones afterwards removes the first glide.
    sampleRate = newSampleRate;
    channelCount = juce::jlimit (1, 2, numChannels);
    setTarget (tilt, frequencyHz);
    previousLowGain = lowGain;
    previousHighGain = highGain;
    reset();
}

void TiltEq::reset()
{
    lowState[0] = lowState[1] = 0.0f;
}

void TiltEq::setTarget (float tilt, float frequencyHz)
{
    // The last targets become the start of the next glide, so call this once before each process
    // call; a second process without it would replay the same ramp. Tilt 1 gives a low gain of -12
    // dB (0.251) and a high gain of 3.98.
    previousLowGain = lowGain;
    previousHighGain = highGain;
    tilt = juce::jlimit (-1.0f, 1.0f, tilt);
    const float frequency = juce::jlimit (20.0f, 20000.0f, frequencyHz);
    lowGain = lowGainFor (tilt);
    highGain = 1.0f / lowGain;

    // With the split at the shelf frequency itself, the two gains meet in quadrature there and both
    // directions boost it by up to 9 dB. A split at frequency x highGain (prewarped, in the
    // trapezoidal one-pole below) makes the response pass the shelf frequency at exactly 0 dB, as a
    // tilt should, with the same +-12 dB extremes.
    const double g = std::tan (juce::MathConstants<double>::pi * std::min ((double) frequency, 0.49 * sampleRate) / sampleRate) * highGain;
    // Only the gains glide; the coefficient jumps at the chunk border. At 48 kHz, 1000 Hz and tilt
    // 0, g is 0.0655 and the coefficient 0.0615. The 0.49 limit above keeps the tangent short of
    // its pole at half the sample rate.
    coefficient = (float) (g / (1.0 + g));
}

void TiltEq::process (float* const* channels, int numChannels, int numSamples)
{
    const float lowStep = (lowGain - previousLowGain) / (float) numSamples;
    const float highStep = (highGain - previousHighGain) / (float) numSamples;
    for (int ch = 0; ch < std::min (channelCount, numChannels); ++ch)
    {
        float* x = channels[ch];
        float& low = lowState[ch];
        for (int k = 0; k < numSamples; ++k)
        {
            // The gains reach their new values at the chunk's last sample.
            const float gLow = previousLowGain + lowStep * (float) (k + 1);
            const float gHigh = previousHighGain + highStep * (float) (k + 1);
            // The state moves by twice v, once before and once after the output is taken, which is
            // the trapezoidal rule. The high part is the input minus the low part, so at tilt 0
            // with both gains at 1 the signal comes back unchanged apart from rounding.
            const float v = (x[k] - low) * coefficient;
            const float lowPassed = v + low;
            low = lowPassed + v;
            x[k] = gHigh * (x[k] - lowPassed) + gLow * lowPassed;
        }
    }
}

bool TiltEq::hasBlownUp() const { return ! allFinite (lowState[0], lowState[1]); }

//==============================================================================
void OttCore::prepare (double newSampleRate, int numChannels, float newDepth)
{
    sampleRate = newSampleRate;
    channelCount = juce::jlimit (1, 2, numChannels);
    const juce::dsp::ProcessSpec spec { sampleRate, 32, 2 };
    using Type = juce::dsp::LinkwitzRileyFilterType;
    // The second split runs on the upper band only and shifts its phase. The allpass at the same
    // 2500 Hz gives the low band the matching shift, so the three bands add up without a notch.
    for (auto [filter, hz, type] : { std::tuple { &split88, 88.3f, Type::lowpass }, { &split2500, 2500.0f, Type::lowpass },
                                     { &allpass2500, 2500.0f, Type::allpass } })
    {
        filter->prepare (spec);
        filter->setType (type);
        filter->setCutoffFrequency (hz);
    }

    depth = newDepth;
    // The makeup gain must be worked out before its smoother is set to it below, so that both
    // ramps start at their final values.
    updateDerivedParameters();
    for (auto* smoother : { &depthSmoother, &makeupSmoother })
        smoother->reset (sampleRate, 0.02);
    depthSmoother.setCurrentAndTargetValue (depth);
    makeupSmoother.setCurrentAndTargetValue (makeup);
    reset();
}

void OttCore::reset()
{
    split88.reset();
    split2500.reset();
    allpass2500.reset();
    for (auto& band : envelope)
        band[0] = band[1] = 0.0f;
}

bool OttCore::hasBlownUp() const
{
    return ! allFinite (envelope[0][0], envelope[0][1], envelope[1][0], envelope[1][1], envelope[2][0], envelope[2][1]);
}

void OttCore::setDepth (float newDepth)
{
    time = 0.45f;
    depth = juce::jlimit (0.0f, 1.0f, newDepth);
    updateDerivedParameters();
}

void OttCore::updateDerivedParameters()
{
    static constexpr float attackMs[3] = { 47.8f, 22.4f, 13.5f };
    static constexpr float releaseMs[3] = { 282.0f, 282.0f, 132.0f };
    // With time at 0.45, b is 0.9825, so the low band's 47.8 ms attack becomes about 47 ms. The
    // floor of 10 microseconds keeps the pole time above zero.
    const double b = time * 1.85 + 0.15;
    auto pole = [&] (float ms) { return onePolePoleForTime (std::max (b * ms * 0.001, 0.00001), sampleRate); };
    for (int band = 0; band < 3; ++band)
    {
        attackPole[band] = pole (attackMs[band]);
        releasePole[band] = pole (releaseMs[band]);
    }
    // Makeup is 5.2 dB at full depth, a factor of 1.82, and exactly 1 at depth 0.
    makeup = 5.2f * depth > -100.0f ? std::pow (10.0f, 5.2f * depth * 0.05f) : 0.0f;
    depthSmoother.setTargetValue (depth);
    makeupSmoother.setTargetValue (makeup);
}

void OttCore::process (float* samples, int numChannels)
{
    // Each call advances both ramps by one sample, so call it once per frame with all channels
    // together.
    const float d = depthSmoother.getNextValue();
    const float g = makeupSmoother.getNextValue();
    const int channels = std::min (numChannels, channelCount);

    // Split every channel first, then run the six band detectors side by side: their chains of
    // logarithms and powers are independent, so the processor can overlap them.
    float bands[2][3] {};
    for (int ch = 0; ch < channels; ++ch)
    {
        float lowA, highA;
        split88.processSample (ch, samples[ch] * g, lowA, highA);
        split2500.processSample (ch, highA, bands[ch][1], bands[ch][2]);
        bands[ch][0] = allpass2500.processSample (ch, lowA);
    }

    float gains[2][3] {};
    for (int ch = 0; ch < channels; ++ch)
    {
        for (int band = 0; band < 3; ++band)
        {
            const float power = bands[ch][band] * bands[ch][band];
            float& e = envelope[band][ch];
            // A rising power uses the attack pole and a falling one the release pole. A pole
            // nearer 1 keeps more of the old envelope: e = 1, power = 0 and a pole of 0.999 leave
            // 0.999.
            e = power + (e - power) * (power > e ? attackPole[band] : releasePole[band]);

            // 20 log10 (sqrt e) = 10 log10 e; tiny envelopes count as -120 dB. A NaN or infinite
            // envelope counts as loud, never as the silence that earns the full upward gain.
            const float bounded = e < 1.0e30f ? e : 1.0e30f;
            const float levelDb = e <= 1.0e-12f ? -120.0f : 3.0102999566f * fastmath::log2 (bounded);
            // A low band at -20 dB is 13.8 dB over its threshold: -0.985 x 13.8 + 10.3 + 15 gives
            // about 11.7 dB at depth 1. Depth scales the decibels, so depth 0 means unity gain.
            // The factor below is log2 (10) / 20, turning decibels into an exponent of two.
            const float gainDb = bandGainDb (curves[(size_t) band], levelDb) * d;
            gains[ch][band] = gainDb > -100.0f ? fastmath::exp2 (gainDb * 0.16609640474f) : 0.0f;
        }
    }

    const float clip = std::min (d, 1.0f);
    for (int ch = 0; ch < channels; ++ch)
    {
        float s = gains[ch][0] * bands[ch][0] + gains[ch][1] * bands[ch][1] + gains[ch][2] * bands[ch][2];
        if (d > 0.0f)
            s = crossfade (s, fastmath::tanh (s), clip);
        samples[ch] = s;
    }
}

//==============================================================================
void FinishSection::prepare (double sampleRate, int numChannels, int maxBlockSize, const BlockSettings& present)
{
    tilt.prepare (sampleRate, std::min (2, numChannels), present.tilt, present.shelfHz);
    ott.prepare (sampleRate, std::min (2, numChannels), present.depth);
    // Holds one whole block of input, so a longer block needs grow() before process.
    preFinish.setSize (2, maxBlockSize);

    fade.reset (sampleRate, 0.05);
    fade.setCurrentAndTargetValue (1.0f); // on at the first block: no fade; off: silent at once
    for (auto* smoother : { &mixSmoother, &depthSmoother, &tiltSmoother, &shelfSmoother })
        smoother->reset (sampleRate, 0.02);
    mixSmoother.setCurrentAndTargetValue (present.mix);
    depthSmoother.setCurrentAndTargetValue (present.depth);
    tiltSmoother.setCurrentAndTargetValue (present.tilt);
    shelfSmoother.setCurrentAndTargetValue (present.shelfHz);
    enabledLastBlock = true;
    processedLastBlock = false;
}

void FinishSection::reset (const BlockSettings& present)
{
    // Clears the filters and drops the ramps under way, but leaves the fade and the on/off flags
    // alone.
    tilt.reset();
    ott.reset();
    mixSmoother.setCurrentAndTargetValue (present.mix);
    depthSmoother.setCurrentAndTargetValue (present.depth);
    tiltSmoother.setCurrentAndTargetValue (present.tilt);
}

void FinishSection::process (juce::AudioBuffer<float>& buffer, int channels, const BlockSettings& settings)
{
    const int numSamples = buffer.getNumSamples();

    if (settings.enabled && ! enabledLastBlock)
    {
        // Switched on again during the fade-out: the filters are still running, so the fade just
        // turns round from where it is.
        if (fade.getCurrentValue() > 0.0f)
            fade.setTargetValue (1.0f);
        else
        {
            // From silence: start with clean filters.
            tilt.reset();
            ott.reset();
            fade.setCurrentAndTargetValue (0.0f);
            fade.setTargetValue (1.0f);
        }
    }
    else if (! settings.enabled && enabledLastBlock)
    {
        // Only a section that was sounding needs a fade-out; otherwise it goes silent at once.
        if (processedLastBlock)
            fade.setTargetValue (0.0f);
        else
            fade.setCurrentAndTargetValue (0.0f);
    }
    enabledLastBlock = settings.enabled;

    mixSmoother.setTargetValue (settings.mix);
    depthSmoother.setTargetValue (settings.depth);
    tiltSmoother.setTargetValue (settings.tilt);
    shelfSmoother.setTargetValue (settings.shelfHz);

    const bool run = settings.enabled || fade.getCurrentValue() > 0.0f;
    if (! run || numSamples < 1)
    {
        // The ramps keep time while off, so the settings do not start from stale values when the
        // section returns.
        for (auto* smoother : { &fade, &mixSmoother, &depthSmoother, &tiltSmoother, &shelfSmoother })
            smoother->skip (numSamples);
        processedLastBlock = false;
        return;
    }

    for (int ch = 0; ch < channels; ++ch)
        preFinish.copyFrom (ch, 0, buffer, ch, 0, numSamples);

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int length = std::min (chunkSize, numSamples - start);
        // In mono both pointers address channel 0; the channel loops keep it from being handled
        // twice.
        float* chunk[2] = { buffer.getWritePointer (0, start), buffer.getWritePointer (channels - 1, start) };

        // Skipping length - 1 and then taking one value advances the ramp by the whole chunk and
        // yields its value at the last sample, where the tilt's gain glide ends.
        tiltSmoother.skip (length - 1);
        shelfSmoother.skip (length - 1);
        tilt.setTarget (tiltSmoother.getNextValue(), shelfSmoother.getNextValue());
        tilt.process (chunk, channels, length);

        float tilted[2][chunkSize];
        for (int ch = 0; ch < channels; ++ch)
            std::copy (chunk[ch], chunk[ch] + length, tilted[ch]);

        depthSmoother.skip (length - 1);
        ott.setDepth (depthSmoother.getNextValue());

        for (int k = 0; k < length; ++k)
        {
            float frame[2] = { chunk[0][k], channels >= 2 ? chunk[1][k] : 0.0f };
            ott.process (frame, channels);

            // Equal-power blend of compressed and tilted, faded against the signal before the section.
            const float f = fade.getNextValue();
            const float om = juce::jlimit (0.0f, 1.0f, mixSmoother.getNextValue());
            const float wetGain = std::sqrt (om), dryGain = std::sqrt (1.0f - om);
            for (int ch = 0; ch < channels; ++ch)
            {
                const float pre = preFinish.getSample (ch, start + k);
                // With f = 0 this is the input, with f = 1 the full blend: pre 0.2, blend 0.6 and
                // f 0.25 give 0.3. The dry side is the tilted signal, so mix 0 still has the tilt.
                chunk[ch][k] = pre + f * (wetGain * frame[ch] + dryGain * tilted[ch][k] - pre);
            }
        }
    }
    // Turns false once the fade-out has ended within this block, so the next block takes the early
    // return.
    processedLastBlock = settings.enabled || fade.getCurrentValue() > 0.0f;

    // A detector that blew up would hold its band at one gain for ever: start both stages again.
    if (tilt.hasBlownUp() || ott.hasBlownUp())
    {
        tilt.reset();
        ott.reset();
    }
}
} // namespace kavro
