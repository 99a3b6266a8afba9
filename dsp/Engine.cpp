/*
 * Runs each audio block through the plug-in's whole chain, in place. process() cleans the input,
 * lets the modulation look at it, hands the block's settings to every stage, then filters at the
 * oversampled rate and finishes, mixes and scales at the base rate. runFilter() also fills the
 * per-sample volume and mix offsets that the output stage reads later in the same block, so the
 * order of the stages matters. prepare() must come first because it sizes the shared buffers;
 * grow() enlarges them if a bigger block arrives. If a block ends in a non-finite sample, all
 * running state is reset and the next block starts afresh.
 */
#include "dsp/Engine.h"

namespace kavro
{
namespace
{
    NoiseFmFilter::BlockSettings filterSettings (const EngineParams& p, int channels)
    {
        // The values fill the settings struct by position, so their order must match its members.
        // prepare() and setBlock() both come through here and so cannot disagree on the mapping.
        return { p.filterResponse, p.filterSlope, p.filterModel, p.noiseInject, channels };
    }

    NoiseSource::Settings noiseSettings (const EngineParams& p)
    {
        return { p.noiseCrackle, p.noiseColour, p.noiseCrackleType, p.noiseDensity, p.noiseSrPost };
    }

    // Copies from sample 0 of both buffers. The destination must already hold numSamples, which
    // process() ensures by growing the buffers before the first copy.
    void copyChannels (juce::AudioBuffer<float>& destination, const juce::AudioBuffer<float>& source, int channels,
                       int numSamples)
    {
        for (int ch = 0; ch < channels; ++ch)
            destination.copyFrom (ch, 0, source, ch, 0, numSamples);
    }
} // namespace

void Engine::prepare (double newSampleRate, int maxBlockSize, int oversamplingIndex, int numChannels,
                      const EngineParams& p)
{
    sampleRate = newSampleRate;
    // The engine works in mono or stereo only: a request for 0 channels becomes 1, and 6 becomes
    // 2.
    preparedChannels = juce::jlimit (1, 2, numChannels);
    // At least 4096 samples are reserved however small the announced block, so a host that later
    // exceeds its own figure seldom forces grow() to allocate on the audio thread.
    blockCapacity = std::max (maxBlockSize, 4096);
    // Upper limit for the noise band edges, kept just under half the sample rate: at 44100 Hz,
    // 0.49 gives 21609 and the cap of 20000 wins; at 32000 Hz the limit is 15680.
    limitHz = (float) std::min (0.49 * sampleRate, 20000.0);

    oversampler.prepare (oversamplingIndex, blockCapacity);
    dryTwin.prepare (oversamplingIndex, blockCapacity);
    // Makes the first block that needs the matched dry signal reset the twin before using it.
    dryTwinRanLastBlock = false;
    prepared = true;

    // Readable only once the oversampler is prepared. It is rounded because the bypass delay works
    // in whole samples, and both that delay and the output stage take this same figure.
    latency = juce::roundToInt (oversampler.latencyInSamples());
    factor = oversampler.factor();

    dryBuffer.setSize (2, blockCapacity);
    matchedDryBuffer.setSize (2, blockCapacity);
    matchedDryBuffer.clear();
    filteredBuffer.setSize (2, blockCapacity);
    outputOffsets.resize (blockCapacity);
    sidechainBuffer.setSize (1, blockCapacity);

    bypassDelay.prepare (latency);
    output.prepare (sampleRate, latency, blockCapacity, p.mix, p.volumeDb, factor > 1);

    noise.prepare (sampleRate, p.noiseSrHz);
    noiseDecay.prepare (sampleRate, p.ndLevel);
    filter.prepare (sampleRate, factor, filterSettings (p, preparedChannels));
    grains.prepare (sampleRate, preparedChannels, { p.grEnable, p.grFeedback, p.grMix, p.grSpray, p.grDelay },
                    (float) tempo);
    // Default offsets stand in here because no modulation block has run yet; setBlock() replaces
    // these settings on the first block.
    finishSettings = finishSettingsFor (p, {});
    finish.prepare (sampleRate, preparedChannels, blockCapacity, finishSettings);
    meters.prepare (sampleRate);
    modulation.prepare (sampleRate, blockCapacity, p.mod);

    const std::pair<juce::SmoothedValue<float>*, float> smoothers[] = {
        { &cutoffSmoother, p.cutoff }, { &resonanceSmoother, p.resonance }, { &amountSmoother, p.amount },
        { &widthSmoother, p.width },   { &driveSmoother, p.filterDrive },   { &feedbackSmoother, p.fbAmount },
    };
    for (auto [smoother, value] : smoothers)
    {
        // A 20 ms ramp, 960 samples at 48 kHz. Setting current and target together makes the first
        // block start on the parameter values instead of gliding to them.
        smoother->reset (sampleRate, 0.02);
        smoother->setCurrentAndTargetValue (value);
    }
    restartSmoothers = false;
}

void Engine::OutputLanes::resize (int numSamples)
{
    // Refills the whole lane with zeros, old entries included. runFilter() writes every entry of
    // the block before the output stage reads the lanes.
    volume.assign ((size_t) numSamples, 0.0f);
    mix.assign ((size_t) numSamples, 0.0f);
}

int Engine::latencyFor (int oversamplingIndex)
{
    // A throwaway oversampler gives the answer without touching a live engine. The rounding must
    // stay the same as in prepare(), or the host would be told two different latencies.
    Oversampler oversampler;
    oversampler.prepare (oversamplingIndex, 1);
    return juce::roundToInt (oversampler.latencyInSamples());
}

void Engine::sanitiseInput (juce::AudioBuffer<float>& buffer, int channels, int numSamples)
{
    // NaN, infinity and magnitudes no audio reaches (a damaged sample upstream) become silence. One
    // such sample would otherwise overflow the squares in every level detector downstream. Audio
    // up to +60 dBFS passes untouched.
    for (int ch = 0; ch < channels; ++ch)
    {
        float* x = buffer.getWritePointer (ch);
        // The test is negated on purpose: every comparison with NaN is false, so a plain "greater
        // than" check would let NaN through. A sample of exactly 1000 is kept.
        for (int i = 0; i < numSamples; ++i)
            if (! (std::abs (x[i]) <= maxInputMagnitude))
                x[i] = 0.0f;
    }
}

int Engine::channelsToProcess (const juce::AudioBuffer<float>& buffer) const
{
    return std::min (buffer.getNumChannels(), preparedChannels);
}

// Called before anything in the block writes to the buffers. Every buffer and stage sized by
// blockCapacity in prepare() needs its counterpart here, or it would be overrun by the larger
// block.
void Engine::grow (int numSamples)
{
    // The one allocation the audio thread may make: a block larger than any before.
    blockCapacity = numSamples;
    oversampler.grow (numSamples);
    dryTwin.grow (numSamples);
    dryBuffer.setSize (2, numSamples);
    matchedDryBuffer.setSize (2, numSamples);
    matchedDryBuffer.clear();
    filteredBuffer.setSize (2, numSamples);
    outputOffsets.resize (numSamples);
    sidechainBuffer.setSize (1, numSamples);
    modulation.grow (numSamples);
    finish.grow (numSamples);
    output.grow (numSamples);
}

FinishSection::BlockSettings Engine::finishSettingsFor (const EngineParams& p, const BlockOffsets& offsets)
{
    using targets::apply;
    // Filled by position like the other settings. Mix, depth and tilt take their modulation once
    // per block; the enable switch and shHz pass through as set.
    return { p.otEnable, apply (ModTarget::OttMix, p.otMix, offsets[BlockTarget::ottMix]),
             apply (ModTarget::Depth, p.otDepth, offsets[BlockTarget::depth]),
             apply (ModTarget::Tilt, p.shTilt, offsets[BlockTarget::tilt]), p.shHz };
}

// Needs runModulation() to have run for this block, since the block offsets come from there, and
// needs the tempo to be up to date for the grains.
void Engine::setBlock (const EngineParams& p, int channels)
{
    filterResponse = p.filterResponse;
    noise.setBlock (noiseSettings (p), channels, p.noiseSrHz);
    filter.setBlock (filterSettings (p, channels));
    const auto& offsets = modulation.blockOffsets();
    const auto band = noiseBandEdges (p.noiseLoHz, p.noiseHiHz, offsets[BlockTarget::bpLo], offsets[BlockTarget::bpHi],
                                      offsets[BlockTarget::bpLink], limitHz);
    // Both noise layers get the same modulated band, so they always move together.
    noise.setBand (band);
    noiseDecay.setBand (band);

    using targets::apply;
    noiseDecay.setBlock ({ p.ndEnable, p.ndTransient,
                           apply (ModTarget::NdRelease, p.ndRelease, offsets[BlockTarget::ndRelease]), p.ndNoiseColour,
                           p.ndLevel, channels });
    grains.setBlock ({ p.grEnable, apply (ModTarget::GrFb, p.grFeedback, offsets[BlockTarget::grFb]),
                       apply (ModTarget::GrMix, p.grMix, offsets[BlockTarget::grMix]),
                       apply (ModTarget::GrSpray, p.grSpray, offsets[BlockTarget::grSpray]), p.grDelay },
                     (float) tempo);
    finishSettings = finishSettingsFor (p, offsets);

    // The targets must be set before the restart below, which copies each target into the
    // smoother's current value.
    cutoffSmoother.setTargetValue (p.cutoff);
    resonanceSmoother.setTargetValue (p.resonance);
    amountSmoother.setTargetValue (p.amount);
    widthSmoother.setTargetValue (p.width);
    driveSmoother.setTargetValue (p.filterDrive);
    feedbackSmoother.setTargetValue (p.fbAmount);
    output.setTargets (p.mix, p.volumeDb);

    if (restartSmoothers)
    {
        // After a fault the block starts as the first one after a prepare: nothing ramps from a
        // value that may have been part of the fault.
        for (auto* smoother : { &cutoffSmoother, &resonanceSmoother, &amountSmoother, &widthSmoother, &driveSmoother })
            smoother->setCurrentAndTargetValue (smoother->getTargetValue());
        output.jumpToTargets();
        restartSmoothers = false;
    }
}

// Tempo persists between blocks: when the host gives no usable value the last good one stays in
// force, starting from 120.
void Engine::process (juce::AudioBuffer<float>& buffer, const EngineParams& p, const HostPosition& host, bool metering)
{
    const int channels = channelsToProcess (buffer);
    const int numSamples = buffer.getNumSamples();
    if (channels < 1 || numSamples < 1)
        return;

    // Comes before everything else because the modulation's envelope and the dry copy read this
    // same buffer.
    sanitiseInput (buffer, channels, numSamples);

    if (numSamples > blockCapacity)
        grow (numSamples);

    // The play head is as hostile as the audio: only a finite, positive tempo counts.
    if (host.hasTempo && std::isfinite (host.bpm) && host.bpm > 0.0)
        tempo = host.bpm;

    runModulation (buffer, p, host, channels, numSamples);
    setBlock (p, channels);

    if (buffer.hasBeenCleared())
        dryBuffer.clear (0, numSamples);
    else
        copyChannels (dryBuffer, buffer, channels, numSamples);

    if (metering)
        meters.measureInput (dryBuffer, channels, numSamples);

    auto hostBlock = juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, (size_t) channels);
    // The returned block is the oversampler's own storage. The filter changes it in place, and
    // downsample() then writes the result back over the host's buffer.
    auto oversampled = oversampler.upsample (hostBlock);
    runFilter (oversampled, channels, numSamples);
    oversampler.downsample (hostBlock);

    // Taken before the grains and the finish section alter the buffer, so the output stage
    // receives the signal as it left the filter as well as the finished one.
    copyChannels (filteredBuffer, buffer, channels, numSamples);

    grains.process (buffer, channels);
    finish.process (buffer, channels, finishSettings);

    if (metering)
        meters.analyseBands (buffer, channels, numSamples);

    // Reads the mix lane runFilter() has just filled, so it cannot move ahead of it. The second
    // oversampling pass runs only for blocks in which the matched dry signal is heard.
    const bool matchedDryHeard = output.planMix (outputOffsets.mix.data(), numSamples);
    if (matchedDryHeard)
        matchDryToWetPhase (channels, numSamples);
    dryTwinRanLastBlock = matchedDryHeard;
    output.mixDryWet (buffer, dryBuffer, matchedDryBuffer, filteredBuffer, channels, numSamples);

    if (metering)
        meters.measurePreVolume (buffer, channels, numSamples);

    output.applyVolume (buffer, outputOffsets.volume.data(), channels, numSamples);

    if (metering)
    {
        const auto stats = filter.blockStats();
        meters.measureOutputAndPublish (buffer, channels, numSamples,
                                        { cutoffSmoother.getCurrentValue(), resonanceSmoother.getCurrentValue(),
                                          stats.maxAmount, stats.minFrequency, stats.maxFrequency,
                                          (int) filterResponse });
    }

    // A stage that blew up costs one silent block, never a stuck plug-in.
    const bool blewUp = ! std::isfinite (buffer.getSample (0, numSamples - 1))
        || (channels >= 2 && ! std::isfinite (buffer.getSample (1, numSamples - 1)));
    // Looks at the last sample of each processed channel only. The reset clears the stages' state,
    // so the next block does not start from the bad values.
    if (blewUp)
    {
        resetAfterFault();
        buffer.clear();
    }
}

void Engine::runModulation (const juce::AudioBuffer<float>& input, const EngineParams& p, const HostPosition& host,
                            int channels, int numSamples)
{
    // The envelope listens to the dry input in mono.
    float* sidechain = sidechainBuffer.getWritePointer (0);
    const float* left = input.getReadPointer (0);
    // In mono this is channel 0 again, so the pointer is valid even though the loop then reads
    // only the left one.
    const float* right = input.getReadPointer (channels - 1);
    for (int i = 0; i < numSamples; ++i)
        sidechain[i] = channels >= 2 ? 0.5f * left[i] + 0.5f * right[i] : left[i]; // no overflow near the float limit

    Transport transport;
    transport.tempo = (float) tempo;
    transport.playing = host.playing;
    // A non-finite position is reported as no position at all; the ppq value copied next counts
    // only when this flag is set.
    transport.hasPosition = host.hasPpq && std::isfinite (host.ppq);
    transport.ppq = host.ppq;
    modulation.beginBlock (p.mod, sidechain, numSamples, transport);
}

// Works in runs of at most maxRun samples. Each run first gathers its controls at the base rate,
// one set per sample, then filters the matching oversampled stretch, so modulation and noise stay
// cheap while the filter still follows them sample by sample.
void Engine::runFilter (juce::dsp::AudioBlock<float>& oversampled, int channels, int numSamples)
{
    float* samples[2] = { oversampled.getChannelPointer (0),
                          channels >= 2 ? oversampled.getChannelPointer (1) : nullptr };
    const float* dryLeft = dryBuffer.getReadPointer (0);
    const float* dryRight = dryBuffer.getReadPointer (channels - 1);

    filter.beginBlockStats();

    for (int start = 0; start < numSamples; start += NoiseFmFilter::maxRun)
    {
        const int runLength = std::min (NoiseFmFilter::maxRun, numSamples - start);
        float decayNoise[NoiseFmFilter::maxRun][2];

        for (int r = 0; r < runLength; ++r)
        {
            const int i = start + r;
            const auto offsets = modulation.next (i);
            // Volume and mix act after downsampling, so their offsets are stored by block position
            // i rather than by run position r.
            outputOffsets.volume[(size_t) i] = offsets[SampleTarget::vol];
            outputOffsets.mix[(size_t) i] = offsets[SampleTarget::mix];

            using targets::apply;
            NoiseFmFilter::SampleInputs in;
            // Each smoother must advance exactly once per base-rate sample, or its 20 ms ramp
            // would change length. Cutoff and its modulation are handed over separately, the
            // latter in octaves, while the other controls arrive already combined.
            in.cutoff = cutoffSmoother.getNextValue();
            in.cutoffOctaves = targets::octaves (ModTarget::Cutoff, offsets[SampleTarget::cutoff]);
            in.resonance = apply (ModTarget::Reso, resonanceSmoother.getNextValue(), offsets[SampleTarget::reso]);
            in.amount = apply (ModTarget::Amount, amountSmoother.getNextValue(), offsets[SampleTarget::amount]);
            in.drive = apply (ModTarget::Drive, driveSmoother.getNextValue(), offsets[SampleTarget::drive]);
            in.feedback = apply (ModTarget::FbAmount, feedbackSmoother.getNextValue(), offsets[SampleTarget::fbAmount]);
            const float width = widthSmoother.getNextValue();

            float noiseValues[2];
            noise.process (apply (ModTarget::Width, width, offsets[SampleTarget::width]), offsets[SampleTarget::srHz],
                           noiseValues);
            filter.setSample (r, in, noiseValues);

            // Listens to the untouched dry input, not to the upsampled signal the filter is
            // changing. Its output waits in decayNoise until the whole run has been gathered.
            noiseDecay.process (dryLeft[i], dryRight[i], offsets[SampleTarget::ndLevel], decayNoise[r]);
        }

        // The decay's noise joins the input ahead of the drive, the same on every sub-sample.
        float* runSamples[2];
        for (int ch = 0; ch < channels; ++ch)
        {
            // Base-rate positions are scaled by the factor: with a factor of 4, a run starting at
            // sample 32 begins at sub-sample 128, and its sample r = 2 covers sub-samples 8 to 11
            // of the run.
            runSamples[ch] = samples[ch] + start * factor;
            for (int r = 0; r < runLength; ++r)
                for (int j = r * factor; j < (r + 1) * factor; ++j)
                    runSamples[ch][j] += decayNoise[r][ch];
        }

        // Must follow setSample() for every sample of the run and precede processRun(), which
        // filters the samples in place.
        filter.prepareRun (runLength);
        filter.processRun (runSamples, runLength);
    }
}

void Engine::matchDryToWetPhase (int channels, int numSamples)
{
    // A twin that sat out still holds an old signal: it starts again from silence. Its start-up is
    // heard only at an edge of the mix, where its weight is still small.
    if (! dryTwinRanLastBlock)
        dryTwin.reset();
    // Works on a copy because the oversampler writes its result in place, and the mix still needs
    // the original dryBuffer.
    copyChannels (matchedDryBuffer, dryBuffer, channels, numSamples);
    // The buffer is as long as blockCapacity, so the view is cut to this block's samples;
    // otherwise stale audio beyond them would run through the twin.
    auto block = juce::dsp::AudioBlock<float> (matchedDryBuffer)
                     .getSubsetChannelBlock (0, (size_t) channels)
                     .getSubBlock (0, (size_t) numSamples);
    dryTwin.upsample (block);
    dryTwin.downsample (block);
}

// Input and output are the same channel memory. Channels beyond the prepared count are left as
// they came.
void Engine::processBypassed (juce::AudioBuffer<float>& buffer)
{
    const int channels = channelsToProcess (buffer);
    for (int ch = 0; ch < channels; ++ch)
        bypassDelay.process (ch, buffer.getReadPointer (ch), buffer.getWritePointer (ch), buffer.getNumSamples());
}

void Engine::resetAfterFault()
{
    oversampler.reset();
    dryTwin.reset();
    matchedDryBuffer.clear();
    filter.reset();
    noise.reset();
    noise.forgetBand();
    output.reset();
    bypassDelay.reset();
    meters.reset();
    modulation.reset();
    noiseDecay.reset();
    noiseDecay.forgetBand();
    grains.restart();
    finish.reset (finishSettings);
    // The smoothers are not touched here: the next setBlock() knows the new targets and makes the
    // jump then.
    restartSmoothers = true;
}
} // namespace kavro
