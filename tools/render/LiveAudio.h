#pragma once

#include "DemoSignal.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace kavro::demo
{
enum class SignalKind
{
    demo,
    silence,
    click
};

// Feeds the processor (stereo in and out) a block at a time at the pace of real audio, like a
// host's audio thread: the demo signal in a loop, silence, or one click after silence.
//
//     LiveAudio audio (processor);      // prepares the processor and starts playing the demo
//     audio.play (SignalKind::click);
class LiveAudio : public juce::Thread
{
public:
    static constexpr double sampleRate = kavro::demo::sampleRate;
    static constexpr int blockSize = 512;

    explicit LiveAudio (juce::AudioProcessor&);
    ~LiveAudio() override;

    void play (SignalKind);

    // The kernel's id of the audio thread once it runs, so that its CPU time can be told apart.
    int kernelThreadId() const { return threadId.load(); }

private:
    void run() override;
    void fill (juce::AudioBuffer<float>& block, int& position);

    juce::AudioProcessor& processor;
    const juce::AudioBuffer<float> demo = makeDemoSignal();
    std::atomic<SignalKind> signalKind { SignalKind::demo };
    std::atomic<bool> clickPending { false };
    std::atomic<int> threadId { 0 };
};
} // namespace kavro::demo
