/*
 * Plays the part of a host's audio thread: once the processor is prepared, a thread fills a block,
 * has it processed and sleeps until the next one is due. Another thread may change the signal
 * meanwhile; the two share atomics, which are read afresh for each block.
 */
#include "LiveAudio.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace kavro::demo
{
LiveAudio::LiveAudio (juce::AudioProcessor& p) : juce::Thread ("audio"), processor (p)
{
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    startThread (juce::Thread::Priority::high);
}

LiveAudio::~LiveAudio()
{
    stopThread (2000);
}

void LiveAudio::play (SignalKind kind)
{
    // Set before the kind, so that a thread which sees the click selected also finds it pending.
    clickPending = kind == SignalKind::click;
    signalKind = kind;
}

void LiveAudio::run()
{
    threadId = (int) syscall (SYS_gettid);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    const auto period = blockSize / sampleRate;
    auto next = juce::Time::getMillisecondCounterHiRes();
    int position = 0;

    while (! threadShouldExit())
    {
        fill (block, position);
        processor.processBlock (block, midi);
        // Each due time follows from the last one, not from the clock, so sleeps cut to whole
        // milliseconds do not add up; a block lasts about 10.67 ms.
        next += period * 1000.0;
        const auto wait = next - juce::Time::getMillisecondCounterHiRes();
        if (wait > 0)
            juce::Thread::sleep ((int) wait);
        else
            next = juce::Time::getMillisecondCounterHiRes(); // fell behind: do not rush to catch up
    }
}

void LiveAudio::fill (juce::AudioBuffer<float>& block, int& position)
{
    block.clear();
    if (signalKind == SignalKind::demo)
    {
        // The position moves only here, so the demo resumes where it was left.
        for (int i = 0; i < blockSize; ++i, position = (position + 1) % demo.getNumSamples())
            for (int ch = 0; ch < 2; ++ch)
                block.setSample (ch, i, demo.getSample (ch, position));
    }
    else if (clickPending.exchange (false))
    {
        // The exchange has cleared the flag, so the click fills the start of one block and silence
        // follows.
        for (int i = 0; i < 64; ++i)
            for (int ch = 0; ch < 2; ++ch)
                block.setSample (ch, i, 0.9f);
    }
}
} // namespace kavro::demo
