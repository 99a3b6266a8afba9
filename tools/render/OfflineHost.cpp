/*
 * Renders audio through a processor in blocks while a play head moves along, and measures levels.
 * A render prepares the processor when built, takes the audio in one or more pieces, adds up its
 * time and releases the processor when destroyed. The processor is borrowed and points to the
 * render's own play head meanwhile, so it must outlive the render. The level meter is separate and
 * also takes audio in pieces.
 */
#include "OfflineHost.h"

#include <time.h>

namespace kavro
{
OfflinePlayHead::OfflinePlayHead (PlayHeadSettings t, double rate) : transport (t), sampleRate (rate)
{
}

juce::Optional<juce::AudioPlayHead::PositionInfo> OfflinePlayHead::getPosition() const
{
    PositionInfo info;
    info.setBpm (transport.bpm);
    info.setTimeSignature (TimeSignature { 4, 4 });
    info.setIsPlaying (transport.playing);
    info.setTimeInSamples (samplesElapsed);
    info.setTimeInSeconds ((double) samplesElapsed / sampleRate);

    // A stopped transport stays where it was parked.
    const double beatsElapsed = transport.playing ? (double) samplesElapsed / sampleRate * transport.bpm / 60.0 : 0.0;
    // One second at 120 BPM is 2 beats, so a start at 3 gives 5.
    const double ppq = transport.ppqStart + beatsElapsed;
    info.setPpqPosition (ppq);
    // A 4/4 bar is four quarter notes long, so position 5 lies in the bar that began at 4.
    info.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
    return info;
}

OfflineRender::OfflineRender (juce::AudioProcessor& processorToDrive, int numChannels, double rate, int samplesPerBlock,
                              PlayHeadSettings transport)
    : processor (processorToDrive), sampleRate (rate), blockSize (samplesPerBlock), playHead (transport, rate)
{
    // Input and output get the same channel set, since the audio is processed in place. The layout
    // has to be settled before prepareToPlay().
    const auto channelSet = juce::AudioChannelSet::canonicalChannelSet (numChannels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSet);
    layout.outputBuses.add (channelSet);
    processor.setBusesLayout (layout);

    // The play head and the offline flag are set before prepareToPlay(), so the processor can
    // already consult them there.
    processor.setPlayHead (&playHead);
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

OfflineRender::~OfflineRender()
{
    processor.releaseResources();
    // The play head is a member and goes with the render, so the processor must not keep its
    // address.
    processor.setPlayHead (nullptr);
}

namespace
{
    // The thread's processor time: what other programs on a busy machine take does not count. Read once
    // per piece, not per block, as reading it can take microseconds.
    double threadSeconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
    }
} // namespace

void OfflineRender::process (juce::AudioBuffer<float>& audio, int numSamples)
{
    // Holds if all earlier pieces were whole numbers of blocks; only the last may end in a short
    // one.
    jassert (samplesProcessed % blockSize == 0);
    const auto before = threadSeconds();
    for (int start = 0; start < numSamples; start += blockSize)
    {
        // The last block may be shorter: 1000 samples in blocks of 512 give 512 and 488.
        const int length = std::min (blockSize, numSamples - start);
        // Refers to the caller's samples without copying, which is how the result ends up in the
        // audio.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);
        processor.processBlock (block, midi);
        // Drops any MIDI the processor put out, which would otherwise come back as input to the
        // next block.
        midi.clear();
        // Moved only after the block, so that during processBlock() the play head shows the
        // block's first sample.
        playHead.advance (length);
    }
    processingSeconds += threadSeconds() - before;
    samplesProcessed += numSamples;
}

RenderStats OfflineRender::stats() const
{
    return { (double) samplesProcessed / sampleRate, processingSeconds };
}

RenderStats renderInPlace (juce::AudioProcessor& processor, juce::AudioBuffer<float>& audio, double sampleRate,
                           int blockSize, PlayHeadSettings transport)
{
    OfflineRender render (processor, audio.getNumChannels(), sampleRate, blockSize, transport);
    render.process (audio, audio.getNumSamples());
    return render.stats();
}

void LevelMeter::add (const juce::AudioBuffer<float>& audio, int numSamples)
{
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        const auto* samples = audio.getReadPointer (ch);
        for (int i = 0; i < numSamples; ++i)
        {
            peak = std::max (peak, std::abs (samples[i]));
            sumOfSquares += samples[i] * samples[i];
        }
    }
    // Counts the values of all channels, as the sum of squares does; the cast comes first so that
    // the product is formed in 64 bits.
    numValues += (juce::int64) audio.getNumChannels() * numSamples;
}

Levels LevelMeter::levels() const
{
    // A meter that has seen nothing reports -200 dB for both, the floor that stands in for minus
    // infinity.
    const auto rms = numValues > 0 ? std::sqrt (sumOfSquares / (double) numValues) : 0.0;
    return { juce::Decibels::gainToDecibels (peak, -200.0f), juce::Decibels::gainToDecibels ((float) rms, -200.0f) };
}

Levels measureLevels (const juce::AudioBuffer<float>& audio)
{
    LevelMeter meter;
    meter.add (audio, audio.getNumSamples());
    return meter.levels();
}
} // namespace kavro
