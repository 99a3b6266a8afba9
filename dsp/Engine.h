#pragma once

#include "dsp/EngineParams.h"
#include "dsp/FinishSection.h"
#include "dsp/GrainDelay.h"
#include "dsp/Metering.h"
#include "dsp/NoiseDecay.h"
#include "dsp/NoiseSource.h"
#include "dsp/OutputStage.h"
#include "dsp/Oversampler.h"
#include "dsp/filters/NoiseFmFilter.h"

#include <juce_dsp/juce_dsp.h>

namespace kavro
{
// Everything that happens to audio in one block. The input is upsampled; noise made at the base
// rate moves the filter; drive, feedback and the filter run at the oversampled rate; after
// downsampling come the dry/wet blend, the volume and the metering.
class Engine
{
public:
    // Input samples beyond this (+60 dBFS) are damaged, not audio, and are read as silence.
    static constexpr float maxInputMagnitude = 1000.0f;

    // Builds the oversampler and sizes every buffer for at least maxBlockSize samples.
    void prepare (double sampleRate, int maxBlockSize, int oversamplingIndex, int numChannels, const EngineParams&);
    bool isPrepared() const { return prepared; }

    int latencySamples() const { return latency; }

    // The latency a prepare with this oversampling choice will report, for hosts that ask before.
    static int latencyFor (int oversamplingIndex);
    int oversamplingFactor() const { return factor; }
    int preparedBlockSize() const { return blockCapacity; }

    // Processes in place as many channels as it was prepared for (one or two), never more than the
    // buffer has. Measures for the editor only when asked to.
    void process (juce::AudioBuffer<float>&, const EngineParams&, const HostPosition&, bool metering);

    // Delays the input by the latency, so a bypassed instance stays aligned with an active one.
    void processBypassed (juce::AudioBuffer<float>&);

    Metering meters;
    ModMatrix modulation;

private:
    void grow (int numSamples);
    static void sanitiseInput (juce::AudioBuffer<float>&, int channels, int numSamples);
    int channelsToProcess (const juce::AudioBuffer<float>&) const;
    void setBlock (const EngineParams&, int channels);
    void runModulation (const juce::AudioBuffer<float>&, const EngineParams&, const HostPosition&, int channels,
                        int numSamples);
    void runFilter (juce::dsp::AudioBlock<float>& oversampled, int channels, int numSamples);
    void matchDryToWetPhase (int channels, int numSamples);
    void resetAfterFault();
    static FinishSection::BlockSettings finishSettingsFor (const EngineParams&, const BlockOffsets&);

    Oversampler oversampler;
    // The same oversampler with nothing between up and down: gives the dry signal the wet path's phase.
    Oversampler dryTwin;
    bool dryTwinRanLastBlock = false;
    bool prepared = false;
    double sampleRate = 44100.0;
    int factor = 2;
    int latency = 0;
    int blockCapacity = 512;
    int preparedChannels = 2;
    bool restartSmoothers = false;
    double tempo = 120.0;

    juce::AudioBuffer<float> dryBuffer, matchedDryBuffer, filteredBuffer, sidechainBuffer;

    // The per-sample offsets of the targets moved after the filter, one lane each, kept from the
    // filter's loop for the output stage.
    struct OutputLanes
    {
        std::vector<float> volume, mix;
        void resize (int numSamples);
    } outputOffsets;

    NoiseSource noise;
    NoiseDecay noiseDecay;
    NoiseFmFilter filter;
    GrainDelay grains;
    FinishSection finish;
    OutputStage output;
    WholeSampleDelay bypassDelay;

    juce::SmoothedValue<float> cutoffSmoother, resonanceSmoother, amountSmoother, widthSmoother, driveSmoother;
    // Not restarted after a fault: the feedback ramps on from where it was.
    juce::SmoothedValue<float> feedbackSmoother;
    float limitHz = 20000.0f;
    FilterResponse filterResponse = FilterResponse::bandPass;
    FinishSection::BlockSettings finishSettings;
};
} // namespace kavro
