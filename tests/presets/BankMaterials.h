#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// What the factory bank is heard on in its test: made in code, the same samples on every run, and
// (but for the steady bed) peaking at -3 dBFS as a mixed track with headroom would.
namespace kavro::bankmaterials
{
constexpr double sampleRate = 48000.0;

juce::AudioBuffer<float> demoMix (double seconds);
juce::AudioBuffer<float> monoDemoMix (double seconds);
juce::AudioBuffer<float> padChord (double seconds);
juce::AudioBuffer<float> roomDrums (double seconds);
juce::AudioBuffer<float> sungVoice (double seconds);
juce::AudioBuffer<float> bassLine (double seconds);
juce::AudioBuffer<float> splitPad (double seconds);
juce::AudioBuffer<float> steadyBed (double seconds);
} // namespace kavro::bankmaterials
