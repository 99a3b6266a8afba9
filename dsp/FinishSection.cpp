/*
 * Runs the tilt and the compressor over a block in place and blends their outputs, with a fade
 * against a saved copy of the input for switching on and off. Settings are smoothed here and
 * passed on once per chunk of up to 32 samples, while fade and mix move every sample. The flags
 * from the last block decide whether a switch starts clean, turns a fade round or cuts at once.
 * Call prepare first, and grow before a block longer than the prepared size.
 */
#include "dsp/FinishSection.h"

namespace kavro
{
void FinishSection::prepare (double sampleRate, int numChannels, int maxBlockSize, const BlockSettings& present)
{
    tilt.prepare (sampleRate, std::min (2, numChannels), present.tilt, present.shelfHz);
    ott.prepare (sampleRate, std::min (2, numChannels), present.depth);
    preFinish.setSize (2, maxBlockSize);

    // The ramp length must be set before the value; 0.05 s is 2400 steps at 48 kHz.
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

    // Checked after the switch handling above, so a switched-off section runs on until its fade is
    // at zero. At 48 kHz with 512-sample blocks the fade ends in the fifth block and the sixth is
    // skipped.
    const bool run = settings.enabled || fade.getCurrentValue() > 0.0f;
    if (! run || numSamples < 1)
    {
        for (auto* smoother : { &fade, &mixSmoother, &depthSmoother, &tiltSmoother, &shelfSmoother })
            smoother->skip (numSamples);
        processedLastBlock = false;
        return;
    }

    for (int ch = 0; ch < channels; ++ch)
        preFinish.copyFrom (ch, 0, buffer, ch, 0, numSamples);

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        // The last chunk may be shorter: 100 samples run as 32, 32, 32 and 4.
        const int length = std::min (chunkSize, numSamples - start);
        float* chunk[2] = { buffer.getWritePointer (0, start), buffer.getWritePointer (channels - 1, start) };

        tiltSmoother.skip (length - 1);
        shelfSmoother.skip (length - 1);
        tilt.setTarget (tiltSmoother.getNextValue(), shelfSmoother.getNextValue());
        tilt.process (chunk, channels, length);

        // The compressor overwrites the chunk, so the tilted signal must be saved before it runs
        // to serve as the dry side of the mix.
        float tilted[2][chunkSize];
        for (int ch = 0; ch < channels; ++ch)
            std::copy (chunk[ch], chunk[ch] + length, tilted[ch]);

        depthSmoother.skip (length - 1);
        ott.setDepth (depthSmoother.getNextValue());
        ott.process (chunk, channels, length);

        for (int k = 0; k < length; ++k)
        {
            // Equal-power blend of compressed and tilted, faded against the signal before the section.
            // The equal-power gains change only while the mix moves.
            const float f = fade.getNextValue();
            const float om = juce::jlimit (0.0f, 1.0f, mixSmoother.getNextValue());
            // mixOfGains starts as NaN, which equals nothing, so the first sample works the gains
            // out. They depend on the mix alone and stay valid across blocks and resets. A mix of
            // 0.5 gives 0.707 for each.
            if (! (om == mixOfGains))
            {
                wetGain = std::sqrt (om);
                dryGain = std::sqrt (1.0f - om);
                mixOfGains = om;
            }
            for (int ch = 0; ch < channels; ++ch)
            {
                const float pre = preFinish.getSample (ch, start + k);
                chunk[ch][k] = pre + f * (wetGain * chunk[ch][k] + dryGain * tilted[ch][k] - pre);
            }
        }
    }
    // Also what isRunning() reports, and what the next switch-off looks at to choose between a
    // fade and a cut.
    processedLastBlock = settings.enabled || fade.getCurrentValue() > 0.0f;

    // A detector that blew up would hold its band at one gain for ever: start both stages again.
    if (tilt.hasBlownUp() || ott.hasBlownUp())
    {
        tilt.reset();
        ott.reset();
    }
}
} // namespace kavro
