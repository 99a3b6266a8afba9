#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Drives a processor the way a host does, without a device: layout, prepare, blocks, play head.
namespace kavro
{
struct PlayHeadSettings
{
    double bpm = 120.0;
    bool playing = true;
    double ppqStart = 0.0;
};

class OfflinePlayHead : public juce::AudioPlayHead
{
public:
    OfflinePlayHead (PlayHeadSettings, double sampleRate);

    void advance (int numSamples) { samplesElapsed += numSamples; }
    juce::Optional<PositionInfo> getPosition() const override;

private:
    PlayHeadSettings transport;
    double sampleRate;
    juce::int64 samplesElapsed = 0;
};

struct RenderStats
{
    double audioSeconds = 0.0;
    double processingSeconds = 0.0;

    double realTimeFactor() const { return processingSeconds > 0.0 ? audioSeconds / processingSeconds : 0.0; }
};

// Drives a processor through a whole render, handed to it piece by piece: sets its layout to the
// audio's width (1 or 2 channels) and prepares it at the start, releases it at the end.
class OfflineRender
{
public:
    OfflineRender (juce::AudioProcessor&, int numChannels, double sampleRate, int blockSize, PlayHeadSettings = {});
    ~OfflineRender();

    // Processes the first numSamples of the audio in place, in blocks of blockSize. Each piece but the
    // last must be a whole number of blocks, so that the blocks fall where they would in one piece.
    void process (juce::AudioBuffer<float>&, int numSamples);

    // The processing alone is timed, in the thread's processor time.
    RenderStats stats() const;

private:
    juce::AudioProcessor& processor;
    double sampleRate;
    int blockSize;
    OfflinePlayHead playHead;
    juce::MidiBuffer midi;
    juce::int64 samplesProcessed = 0;
    double processingSeconds = 0.0;

    JUCE_DECLARE_NON_COPYABLE (OfflineRender)
};

// The whole buffer in one piece.
RenderStats renderInPlace (juce::AudioProcessor&, juce::AudioBuffer<float>&, double sampleRate, int blockSize,
                           PlayHeadSettings = {});

struct Levels
{
    float peakDb;
    float rmsDb;
};

// Peak and RMS over every channel of audio seen piece by piece.
class LevelMeter
{
public:
    void add (const juce::AudioBuffer<float>&, int numSamples);
    Levels levels() const;

private:
    float peak = 0.0f;
    double sumOfSquares = 0.0;
    juce::int64 numValues = 0;
};

Levels measureLevels (const juce::AudioBuffer<float>&);
} // namespace kavro
