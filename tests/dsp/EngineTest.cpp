#include "OfflineHost.h"
#include "dsp/Metering.h"
#include "dsp/OutputStage.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorRig.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <complex>

namespace
{
juce::AudioBuffer<float> noiseBuffer (int channels, int numSamples, int seed = 1, float level = 0.3f)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);
    juce::Random random (seed);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, level * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}

TEST (Engine, PassesAudioUntouchedBeforePrepare)
{
    ProcessorRig rig;
    auto buffer = noiseBuffer (2, 512);
    const auto input = buffer;
    rig.process (buffer);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i));
}

TEST (Engine, SurvivesEveryRateAndBlockSize)
{
    for (double sr : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (int blockSize : { 1, 64, 511, 4096 })
        {
            ProcessorRig rig;
            rig.set ("amount", 1.0f);
            rig.set ("resonance", 10.0f);
            rig.prepare (sr, blockSize);
            auto audio = noiseBuffer (2, (int) (0.25 * sr));
            rig.processInBlocks (audio, blockSize);
            EXPECT_TRUE (allFinite (audio)) << sr << " Hz, blocks of " << blockSize;
            EXPECT_GT (audio.getRMSLevel (0, audio.getNumSamples() / 2, audio.getNumSamples() / 2), 1.0e-4)
                << sr << " Hz, blocks of " << blockSize;
        }
}

TEST (Engine, ZeroSampleBlocksAndMonoBuffers)
{
    ProcessorRig rig;
    rig.prepare (48000.0, 512);
    juce::AudioBuffer<float> empty (2, 0);
    rig.process (empty);

    ProcessorRig mono;
    mono.prepare (48000.0, 512, 1);
    auto audio = noiseBuffer (1, 48000);
    mono.processInBlocks (audio, 512);
    EXPECT_TRUE (allFinite (audio));
    EXPECT_GT (audio.getRMSLevel (0, 24000, 24000), 1.0e-3);
}

TEST (Engine, GrowsForABlockLargerThanAnyBefore)
{
    ProcessorRig rig;
    rig.prepare (48000.0, 512);
    auto audio = noiseBuffer (2, 8192);
    rig.process (audio);
    EXPECT_EQ (rig.processor.engine.preparedBlockSize(), 8192);
    EXPECT_TRUE (allFinite (audio));
    EXPECT_GT (audio.getRMSLevel (0, 6000, 2192), 1.0e-3) << "the end of the block was processed";
    EXPECT_EQ (rig.processor.getLatencySamples(), rig.processor.engine.latencySamples());
}

// Delay in samples at a frequency of a response to an impulse at sample 'at', from its phase there.
double phaseDelaySamples (const float* response, int numSamples, int at, double hz, double sampleRate)
{
    const double omega = juce::MathConstants<double>::twoPi * hz / sampleRate;
    std::complex<double> h;
    for (int n = 0; n < numSamples; ++n)
        h += (double) response[n] * std::polar (1.0, -omega * (n - at));
    return -std::arg (h) / omega;
}

// The reported latency is what the wet path really takes: fully wet, the delay where the music
// sits matches it (the half-band filters' impulse response peaks a sample later at 2x, so its
// phase says it, at 3 kHz, above the Low Cut's phase and below the oversampler's band edge);
// fully dry the output is the input delayed by exactly that much, and so is a bypassed instance.
TEST (Engine, WetDryAndBypassAreAsLateAsTheReportedLatency)
{
    for (int oversampling : { 0, 1, 2 })
        for (double sr : { 44100.0, 96000.0 })
        {
            const auto where = "oversampling " + std::to_string (oversampling) + " at " + std::to_string ((int) sr);

            ProcessorRig wetOnly (oversampling);
            wetOnly.set ("filterType", 0.0f); // the Low Cut at its lowest: no other delay
            wetOnly.set ("cutoff", 20.0f);
            wetOnly.set ("amount", 0.0f);
            wetOnly.set ("mix", 1.0f);
            wetOnly.prepare (sr, 256);
            const int latency = wetOnly.processor.getLatencySamples();
            if (oversampling == 0)
                EXPECT_EQ (latency, 0) << where;
            else
                EXPECT_GT (latency, 0) << where;

            juce::AudioBuffer<float> impulse (2, 4096);
            impulse.clear();
            impulse.setSample (0, 1000, 0.5f);
            impulse.setSample (1, 1000, 0.5f);
            wetOnly.processInBlocks (impulse, 256);
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_NEAR (phaseDelaySamples (impulse.getReadPointer (ch), 4096, 1000, 3000.0, sr), latency, 0.25)
                    << where << ", channel " << ch;

            ProcessorRig dryOnly (oversampling);
            dryOnly.set ("mix", 0.0f);
            dryOnly.prepare (sr, 256);
            ASSERT_EQ (dryOnly.processor.getLatencySamples(), latency) << where;
            const auto input = noiseBuffer (2, 4096);
            auto audio = input;
            dryOnly.processInBlocks (audio, 256);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < audio.getNumSamples(); ++i)
                    ASSERT_EQ (audio.getSample (ch, i), i < latency ? 0.0f : input.getSample (ch, i - latency))
                        << where << ", sample " << i;

            auto bypassed = input;
            juce::MidiBuffer midi;
            dryOnly.processor.prepareToPlay (sr, 4096);
            dryOnly.processor.processBlockBypassed (bypassed, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 4096; ++i)
                    ASSERT_EQ (bypassed.getSample (ch, i), i < latency ? 0.0f : input.getSample (ch, i - latency))
                        << where << ", bypassed, sample " << i;
        }
}

// NaN, infinities and magnitudes no audio reaches are damage, not signal.
TEST (Engine, ReadsDamagedInputAsSilence)
{
    auto render = [] (float poison)
    {
        ProcessorRig rig;
        rig.prepare (48000.0, 512);
        auto audio = noiseBuffer (2, 2048);
        audio.setSample (0, 700, poison);
        audio.setSample (1, 1500, poison);
        rig.processInBlocks (audio, 512);
        return audio;
    };
    const auto reference = render (0.0f);
    for (float poison : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 1.0e30f, -3.0e38f, 1001.0f })
    {
        const auto audio = render (poison);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 2048; ++i)
                ASSERT_EQ (audio.getSample (ch, i), reference.getSample (ch, i)) << poison;
    }
}

// With every effect and source on, one damaged sample leaves no trace a few blocks later: no level
// detector may keep a state the sample overflowed.
TEST (Engine, AHugeSampleLeavesNoTrace)
{
    constexpr int spikeAt = 96100, length = 480000;
    auto render = [] (bool spike)
    {
        ProcessorRig rig;
        for (auto [id, value] : { std::pair { "ndEnable", 1.0f },
                                  { "ndMode", 1.0f },
                                  { "otEnable", 1.0f },
                                  { "otMix", 1.0f },
                                  { "otDepth", 1.0f },
                                  { "shTilt", 0.3f },
                                  { "grEnable", 1.0f },
                                  { "envToCutoff", 0.3f },
                                  { "lfoToCutoff", 0.3f },
                                  { "mix", 0.8f } })
            rig.set (id, value);
        rig.processor.editorOpenCount = 1;
        rig.prepare (48000.0, 512);
        auto audio = noiseBuffer (2, length, 4, 0.3f);
        if (spike)
            audio.setSample (0, spikeAt, 1.0e30f);
        rig.processInBlocks (audio, 512);
        return audio;
    };
    const auto clean = render (false), spiked = render (true);

    // The missing sample itself echoes on in the grain delay, some 50 dB down and fading.
    constexpr int window = 12000;
    for (int ch = 0; ch < 2; ++ch)
        for (int start = spikeAt + 4 * 512; start + window <= length; start += window)
        {
            double difference = 0.0, signal = 0.0;
            for (int i = start; i < start + window; ++i)
            {
                const double d = spiked.getSample (ch, i) - clean.getSample (ch, i);
                difference += d * d;
                signal += (double) clean.getSample (ch, i) * clean.getSample (ch, i);
            }
            ASSERT_LT (10.0 * std::log10 (difference / signal + 1.0e-30), -40.0)
                << "channel " << ch << ", " << (start - spikeAt) / 48000.0 << " s after the spike";
        }
}

// Whatever a stage produces, a non-finite output costs one silent block, and the next block starts
// from cleared states. No input can blow a stage up; a gain beyond the float range can.
TEST (Engine, ABlowUpCostsOneSilentBlockAndClearsTheState)
{
    kavro::EngineParams p;
    p.mix = 0.0f;
    p.volumeDb = 12.0f;
    kavro::Engine engine;
    engine.prepare (48000.0, 512, 1, 2, p);
    const int latency = engine.latencySamples();

    auto blownUp = p;
    blownUp.volumeDb = 800.0f;
    auto block = noiseBuffer (2, 512);
    engine.process (block, blownUp, {}, false);
    EXPECT_EQ (block.getMagnitude (0, 512), 0.0f);

    const auto input = noiseBuffer (2, 512, 2);
    auto next = input;
    engine.process (next, p, {}, false);
    const float gain = juce::Decibels::decibelsToGain (12.0f);
    for (int i = 0; i < 512; ++i)
        ASSERT_FLOAT_EQ (next.getSample (0, i), i < latency ? 0.0f : gain * input.getSample (0, i - latency))
            << "the dry delay starts empty after the reset, sample " << i;
}

// A play head that reports nonsense for a block changes nothing: the tempo and the synced LFO's
// phase carry on as if it had said nothing.
TEST (Engine, IgnoresANonsensicalPlayHead)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    auto render = [] (kavro::HostPosition odd)
    {
        kavro::EngineParams p;
        p.mod.lfos[0].sync = true;
        p.mod.lfos[0].amounts[(size_t) kavro::ModTarget::Cutoff] = 0.5f;
        p.grEnable = true;
        kavro::Engine engine;
        engine.prepare (48000.0, 512, 1, 2, p);
        auto audio = noiseBuffer (2, 512 * 40);
        kavro::HostPosition playing { true, 100.0, true, true, 0.0 }, stopped { true, 100.0, false, true, 0.0 };
        for (int b = 0; b < 40; ++b)
        {
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, b * 512, 512);
            const auto host = b == 10 ? odd : b < 10 ? playing : stopped;
            engine.process (block, p, host, false);
            playing.ppq += 512.0 / 48000.0 * 100.0 / 60.0;
        }
        return audio;
    };
    const auto reference = render ({ false, 0.0, true, false, 0.0 });
    struct Case
    {
        const char* what;
        kavro::HostPosition host;
    };
    for (const auto& c : { Case { "NaN tempo", { true, nan, true, false, 0.0 } },
                           Case { "infinite tempo", { true, inf, true, false, 0.0 } },
                           Case { "negative tempo", { true, -120.0, true, false, 0.0 } },
                           Case { "zero tempo", { true, 0.0, true, false, 0.0 } },
                           Case { "NaN position", { false, 0.0, true, true, nan } },
                           Case { "infinite position", { false, 0.0, true, true, -inf } } })
    {
        const auto audio = render (c.host);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                ASSERT_EQ (audio.getSample (ch, i), reference.getSample (ch, i)) << c.what << ", sample " << i;
    }
}

// Prepared for one channel, the engine processes one, even when the host hands it two.
TEST (Engine, ProcessesTheChannelsItWasPreparedFor)
{
    kavro::EngineParams p;
    kavro::Engine mono, stereoBuffer;
    mono.prepare (48000.0, 512, 1, 1, p);
    stereoBuffer.prepare (48000.0, 512, 1, 1, p);
    const auto input = noiseBuffer (2, 512 * 8);
    juce::AudioBuffer<float> left (1, input.getNumSamples());
    left.copyFrom (0, 0, input, 0, 0, input.getNumSamples());
    auto both = input;
    for (int b = 0; b < 8; ++b)
    {
        juce::AudioBuffer<float> leftBlock (left.getArrayOfWritePointers(), 1, b * 512, 512);
        juce::AudioBuffer<float> bothBlock (both.getArrayOfWritePointers(), 2, b * 512, 512);
        mono.process (leftBlock, p, {}, false);
        stereoBuffer.process (bothBlock, p, {}, false);
    }
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        ASSERT_EQ (both.getSample (0, i), left.getSample (0, i)) << i;
        ASSERT_EQ (both.getSample (1, i), input.getSample (1, i))
            << "the channel it was not prepared for stays as it came, " << i;
    }
}

TEST (Engine, RendersRepeatablyAfterEveryPrepare)
{
    auto render = [] (ProcessorRig& rig)
    {
        rig.prepare (48000.0, 300);
        auto audio = noiseBuffer (2, 9000, 5);
        rig.processInBlocks (audio, 300);
        return audio;
    };
    auto configure = [] (ProcessorRig& rig)
    {
        rig.set ("ndEnable", 1.0f);
        rig.set ("otEnable", 1.0f);
        rig.set ("otMix", 0.6f);
        rig.set ("grEnable", 1.0f);
        rig.set ("lfoToCutoff", 0.4f);
        rig.set ("lfoWave", 2.0f);
        rig.set ("amount", 0.8f);
        rig.set ("filterChar", 2.0f);
        rig.set ("noiseType", 1.0f);
        rig.set ("width", 0.7f);
    };

    ProcessorRig a, b;
    configure (a);
    configure (b);
    const auto first = render (a);
    const auto again = render (a);
    const auto other = render (b);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < first.getNumSamples(); ++i)
        {
            ASSERT_EQ (first.getSample (ch, i), again.getSample (ch, i)) << i;
            ASSERT_EQ (first.getSample (ch, i), other.getSample (ch, i)) << i;
        }
}

TEST (Engine, MetersOnlyWhileAnEditorIsOpen)
{
    ProcessorRig rig;
    rig.prepare (48000.0, 512);
    auto& meters = rig.processor.engine.meters;

    auto audio = noiseBuffer (2, 4096);
    rig.processInBlocks (audio, 512);
    EXPECT_EQ (meters.inputLevel.load(), 0.0f);
    EXPECT_EQ (meters.outputLevel.load(), 0.0f);
    EXPECT_EQ (meters.vizModHigh.load(), 1000.0f);

    rig.processor.editorOpenCount = 1;
    audio = noiseBuffer (2, 48000);
    rig.processInBlocks (audio, 512);
    EXPECT_NEAR (meters.inputLevel.load(), 0.3f / std::sqrt (3.0f), 0.02f);
    EXPECT_GT (meters.outputLevel.load(), 0.0f);
    EXPECT_GT (meters.vizModHigh.load(), meters.vizModLow.load()) << "the noise moves the filter";
    EXPECT_FLOAT_EQ (meters.vizCutoff.load(), 1000.0f);
    EXPECT_EQ (meters.vizFilterType.load(), 1);
}

// The visualiser lights its middle for the lows, half way out for the mids and its poles for the
// highs: a tone in either channel lights its own band the most.
TEST (Metering, ATonesOwnBandIsTheBrightest)
{
    struct Case
    {
        double hz;
        bool left, right;
        int band; // low, mid, high
    };
    for (const auto& c :
         { Case { 60.0, true, false, 0 }, Case { 1000.0, false, true, 1 }, Case { 10000.0, true, true, 2 } })
    {
        kavro::Metering meters;
        meters.prepare (48000.0);
        const auto tone = testsignals::sine (c.hz, 48000.0, 40 * 512, 0.1f);
        juce::AudioBuffer<float> block (2, 512);
        for (int b = 0; b < 40; ++b)
        {
            block.clear();
            for (int ch = 0; ch < 2; ++ch)
                if (ch == 0 ? c.left : c.right)
                    block.copyFrom (ch, 0, tone.data() + 512 * b, 512);
            meters.analyseBands (block, 2, 512);
            meters.measureOutputAndPublish (block, 2, 512, { 1000.0f, 0.707f, 0.0f, 1000.0f, 1000.0f, 1 });
        }
        const float bands[] = { meters.vizLow.load(), meters.vizMid.load(), meters.vizHigh.load() };
        for (int band = 0; band < 3; ++band)
            if (band != c.band)
                EXPECT_LT (bands[band], bands[c.band])
                    << c.hz << " Hz: band " << band << " brighter than band " << c.band;
        EXPECT_LT (bands[c.band], 1.0f) << c.hz << " Hz";
    }
}

// Without noise the filter sits at the smoothed cutoff, clamped to 20 Hz .. min (0.49 sr, 20 kHz).
TEST (Engine, CutoffIsClampedToTheUsableRange)
{
    struct Case
    {
        double sampleRate;
        float cutoff, expectedHz;
    };
    for (const auto& c : { Case { 32000.0, 20000.0f, 15680.0f }, Case { 48000.0, 20000.0f, 20000.0f },
                           Case { 48000.0, 20.0f, 20.0f }, Case { 44100.0, 440.0f, 440.0f } })
    {
        ProcessorRig rig;
        rig.set ("amount", 0.0f);
        rig.set ("cutoff", c.cutoff);
        rig.processor.editorOpenCount = 1;
        rig.prepare (c.sampleRate, 512);
        auto audio = noiseBuffer (2, 4096);
        rig.processInBlocks (audio, 512);
        EXPECT_NEAR (rig.processor.engine.meters.vizModLow.load(), c.expectedHz, 0.01f)
            << c.sampleRate << " " << c.cutoff;
        EXPECT_NEAR (rig.processor.engine.meters.vizModHigh.load(), c.expectedHz, 0.01f)
            << c.sampleRate << " " << c.cutoff;
    }
}

// A knob or automation glides to its new value over a few hundredths of a second: not a jump (that
// would click), not a crawl (the sound would lag behind the control).
TEST (Engine, CutoffAndResonanceGlideToAMovedKnobWithinAFewBlocks)
{
    ProcessorRig rig;
    rig.set ("amount", 0.0f);
    rig.set ("cutoff", 440.0f);
    rig.set ("resonance", 0.707f);
    rig.processor.editorOpenCount = 1;
    rig.prepare (48000.0, 256);
    auto audio = noiseBuffer (2, 4096);
    rig.processInBlocks (audio, 256);

    rig.set ("cutoff", 5000.0f);
    rig.set ("resonance", 1.5f);
    auto& meters = rig.processor.engine.meters;
    auto block = noiseBuffer (2, 256, 2);
    rig.process (block);
    EXPECT_GT (meters.vizCutoff.load(), 440.0f + 1.0f);
    EXPECT_LT (meters.vizCutoff.load(), 5000.0f - 1.0f);
    EXPECT_GT (meters.vizResonance.load(), 0.707f + 1.0e-3f);
    EXPECT_LT (meters.vizResonance.load(), 1.5f - 1.0e-3f);

    audio = noiseBuffer (2, 4608, 3); // 0.1 s after the move
    rig.processInBlocks (audio, 256);
    EXPECT_NEAR (meters.vizCutoff.load(), 5000.0f, 0.5f);
    EXPECT_NEAR (meters.vizResonance.load(), 1.5f, 1.0e-3f);
}

// Every source at full on the cutoff, the LFOs' depths raised by the macros and by each other: some
// 130 octaves of offset put the filter at its top (or its bottom), never anywhere else.
TEST (Engine, ModulationFarBeyondTheRangeReachesTheCutoffsEnds)
{
    for (float direction : { 1.0f, -1.0f })
    {
        ProcessorRig rig;
        rig.set ("amount", 0.0f);
        for (const char* lfo : { "lfo", "lfo2" })
        {
            rig.set ((juce::String (lfo) + "Wave").toRawUTF8(), 3.0f); // square: +1 for half a cycle
            rig.set ((juce::String (lfo) + "RateHz").toRawUTF8(), 0.01f);
            rig.set ((juce::String (lfo) + "ToCutoff").toRawUTF8(), direction);
        }
        rig.set ("lfoToLfo2Depth", 1.0f);
        rig.set ("lfo2ToLfo1Depth", 1.0f);
        for (const char* macro : { "macro1", "macro2", "macro3" })
        {
            rig.set (macro, 1.0f);
            rig.set ((juce::String (macro) + "ToCutoff").toRawUTF8(), direction);
            rig.set ((juce::String (macro) + "ToLfo1Depth").toRawUTF8(), 1.0f);
            rig.set ((juce::String (macro) + "ToLfo2Depth").toRawUTF8(), 1.0f);
        }
        rig.processor.editorOpenCount = 1;
        rig.prepare (48000.0, 512);
        auto audio = noiseBuffer (2, 4096);
        rig.processInBlocks (audio, 512);
        const float expected = direction > 0.0f ? 20000.0f : 20.0f;
        EXPECT_EQ (rig.processor.engine.meters.vizModLow.load(), expected) << direction;
        EXPECT_EQ (rig.processor.engine.meters.vizModHigh.load(), expected) << direction;
    }
}

// The audio thread never allocates: every model, slope, noise and crossfade, with the meters on,
// in blocks whose size changes all the time (never above what the host announced) under a moving
// play head that the synced LFOs and the grain delay follow.
TEST (Engine, ProcessingNeverAllocates)
{
    ProcessorRig rig;
    rig.processor.editorOpenCount = 1;
    rig.set ("lfoSync", 1.0f);
    rig.set ("lfo2Sync", 1.0f);
    rig.set ("lfo2SyncDiv", 4.0f);
    rig.prepare (48000.0, 512);
    kavro::OfflinePlayHead playHead ({ 97.0, true, 3.5 }, 48000.0);
    rig.processor.setPlayHead (&playHead);

    const auto source = noiseBuffer (2, 512);
    juce::AudioBuffer<float> audio (2, 512);
    const int blockSizes[] = { 512, 1, 64, 333, 17, 511, 128, 2, 256, 480 };
    int blocks = 0;

    const std::vector<std::pair<const char*, float>> changes = {
        { "filterChar", 1.0f },
        { "filterChar", 2.0f },
        { "filterSlope", 1.0f },
        { "filterChar", 0.0f },
        { "filterType", 0.0f },
        { "filterType", 2.0f },
        { "noiseType", 1.0f },
        { "noiseType", 2.0f },
        { "noiseModel", 1.0f },
        { "noiseCrackleType", 3.0f },
        { "noiseSrHz", 300.0f },
        { "noiseSrPos", 1.0f },
        { "noiseInject", 3.0f },
        { "filterDrive", 1.0f },
        { "fbAmount", 0.45f },
        { "resonance", 10.0f },
        { "width", 1.0f },
        { "noiseLoHz", 5000.0f },
        { "mix", 0.3f },
        { "volume", -20.0f },
        { "mix", 1.0f },
        { "mix", 0.0f },
        { "mix", 0.6f },
        // every source on its targets
        { "lfoToCutoff", 0.5f },
        { "lfoToLfo2Rate", 0.5f },
        { "lfoWave", 4.0f },
        { "lfoSyncDiv", 9.0f },
        { "lfo2ToAmount", 0.7f },
        { "lfo2Wave", 5.0f },
        { "lfo2ToBpLink", 0.5f },
        { "envToReso", 0.5f },
        { "envToGrSpray", 1.0f },
        { "envMode", 1.0f },
        { "macro1", 0.8f },
        { "macro1ToVol", -0.3f },
        { "macro2", 0.4f },
        { "macro2Pol", 1.0f },
        { "macro2ToEnvAttack", 0.5f },
        { "macro3", 1.0f },
        { "macro3ToSrHz", -0.5f },
        { "lfoEnable", 0.0f },
        // and the effects, on and off again
        { "ndEnable", 1.0f },
        { "ndMode", 1.0f },
        { "otEnable", 1.0f },
        { "otMix", 0.7f },
        { "grEnable", 1.0f },
        { "grDelay", 4.0f },
        { "grMix", 0.8f },
        { "lfo2ToGrSpray", 0.5f },
        { "envToTilt", 0.5f },
        { "grEnable", 0.0f },
        { "otEnable", 0.0f },
        { "grEnable", 1.0f },
        { "otEnable", 1.0f },
    };

    ScopedAllocationCount allocations;
    for (const auto& [id, value] : changes)
    {
        rig.set (id, value);
        for (int repeat = 0; repeat < 16; ++repeat, ++blocks) // long enough for every crossfade to run
        {
            const int n = blockSizes[blocks % (int) std::size (blockSizes)];
            for (int ch = 0; ch < 2; ++ch)
                audio.copyFrom (ch, 0, source, ch, 0, n);
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, 0, n);
            rig.process (block);
            playHead.advance (n);
        }
    }
    EXPECT_EQ (allocations.allocations(), 0u);
    rig.processor.setPlayHead (nullptr);
}

// The counter sees the framework's buffers: the one growth for an oversized block is counted, and
// only the first time.
TEST (Engine, OnlyTheFirstOversizedBlockAllocates)
{
    ProcessorRig rig;
    rig.prepare (48000.0, 512);
    auto big = noiseBuffer (2, 8192);
    {
        ScopedAllocationCount allocations;
        rig.process (big);
        EXPECT_GT (allocations.allocations(), 0u);
    }
    ScopedAllocationCount allocations;
    rig.process (big);
    EXPECT_EQ (allocations.allocations(), 0u);
}

// Magnitude in dB of the transfer function from x to y at each FFT bin: averaged cross and input
// spectra over half-overlapping Hann windows, so delay and phase leave the magnitude alone.
std::vector<double> transferMagnitudeDb (const float* x, const float* y, int numSamples, int fftOrder = 12)
{
    juce::dsp::FFT fft (fftOrder);
    const int size = fft.getSize();
    std::vector<float> window ((size_t) size);
    juce::dsp::WindowingFunction<float>::fillWindowingTables (window.data(), (size_t) size,
                                                              juce::dsp::WindowingFunction<float>::hann, false);
    std::vector<std::complex<double>> cross ((size_t) size / 2 + 1);
    std::vector<double> inputPower (cross.size());
    std::vector<float> fx (2 * (size_t) size), fy (2 * (size_t) size);
    for (int start = 0; start + size <= numSamples; start += size / 2)
    {
        std::fill (fx.begin(), fx.end(), 0.0f);
        std::fill (fy.begin(), fy.end(), 0.0f);
        for (int i = 0; i < size; ++i)
        {
            fx[(size_t) i] = x[start + i] * window[(size_t) i];
            fy[(size_t) i] = y[start + i] * window[(size_t) i];
        }
        fft.performRealOnlyForwardTransform (fx.data(), true);
        fft.performRealOnlyForwardTransform (fy.data(), true);
        for (size_t k = 0; k < cross.size(); ++k)
        {
            const std::complex<double> X (fx[2 * k], fx[2 * k + 1]), Y (fy[2 * k], fy[2 * k + 1]);
            cross[k] += std::conj (X) * Y;
            inputPower[k] += std::norm (X);
        }
    }
    std::vector<double> db (cross.size());
    for (size_t k = 0; k < db.size(); ++k)
        db[k] = testsignals::toDb (std::abs (cross[k]) / std::max (inputPower[k], 1.0e-30));
    return db;
}

juce::AudioBuffer<float> renderWith (int oversampling, std::initializer_list<std::pair<const char*, float>> settings,
                                     const juce::AudioBuffer<float>& input)
{
    ProcessorRig rig (oversampling);
    for (const auto& [id, value] : settings)
        rig.set (id, value);
    rig.prepare (48000.0, 512);
    auto output = input;
    rig.processInBlocks (output, 512);
    return output;
}

// A Low Cut at its lowest and no noise: a wet path that changes nothing above the lows in magnitude
// or phase (a High Cut at 20 kHz would bring its own phase into the blend). Every mix of it with the
// dry signal must then be flat; a dry path without the oversampler's phase comb-filters the top
// octaves at a partial mix.
TEST (Engine, EveryMixIsFlatWithANeutralWetPath)
{
    constexpr double sr = 48000.0;
    const auto input = noiseBuffer (2, 96000, 3, 0.25f);
    for (int oversampling : { 0, 1, 2 })
        for (float mix : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
        {
            const auto output =
                renderWith (oversampling,
                            { { "filterType", 0.0f }, { "cutoff", 20.0f }, { "amount", 0.0f }, { "mix", mix } }, input);
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto db =
                    transferMagnitudeDb (input.getReadPointer (ch), output.getReadPointer (ch), input.getNumSamples());
                const double binHz = sr / (2.0 * (double) (db.size() - 1));
                // From above the Low Cut's own reach (with the low restore) to 16 kHz.
                for (auto k = (size_t) (200.0 / binHz); k <= (size_t) (16000.0 / binHz); ++k)
                    ASSERT_NEAR (db[k], 0.0, 1.0) << "oversampling " << oversampling << ", mix " << mix << ", channel "
                                                  << ch << ", at " << (double) k * binHz << " Hz";
            }
        }
}

// Moving the mix switches the dry signal between the exact delayed input (mix 0) and the copy that
// carries the wet path's phase; once a move has settled the output is that of a mix that was there
// all along.
TEST (Engine, AMovedMixSettlesToTheSoundOfAFixedOne)
{
    constexpr int segment = 24064, settled = 4800; // 0.5 s in whole blocks; compared after 0.1 s
    const float moves[] = { 1.0f, 0.5f, 0.0f, 0.5f, 1.0f };
    const auto input = noiseBuffer (2, segment * (int) std::size (moves), 6, 0.25f);

    ProcessorRig rig (1);
    rig.set ("amount", 0.0f);
    rig.set ("mix", moves[0]);
    rig.prepare (48000.0, 512);
    auto moved = input;
    for (int s = 0; s < (int) std::size (moves); ++s)
    {
        rig.set ("mix", moves[s]);
        juce::AudioBuffer<float> part (moved.getArrayOfWritePointers(), 2, s * segment, segment);
        rig.processInBlocks (part, 512);
    }

    const auto wet = renderWith (1, { { "amount", 0.0f }, { "mix", 1.0f } }, input);
    const auto half = renderWith (1, { { "amount", 0.0f }, { "mix", 0.5f } }, input);
    const int latency = rig.processor.getLatencySamples();
    for (int s = 0; s < (int) std::size (moves); ++s)
        for (int ch = 0; ch < 2; ++ch)
            for (int i = s * segment + settled; i < (s + 1) * segment; ++i)
            {
                const float expected = moves[s] == 0.0f ? input.getSample (ch, i - latency)
                    : moves[s] == 1.0f                  ? wet.getSample (ch, i)
                                                        : half.getSample (ch, i);
                ASSERT_NEAR (moved.getSample (ch, i), expected, moves[s] == 0.5f ? 1.0e-5f : 0.0f)
                    << "mix " << moves[s] << " in segment " << s << ", sample " << i;
            }
}

TEST (OutputStage, RestoresTheLowsAFilterRemoved)
{
    constexpr double sr = 48000.0;
    constexpr int n = 48000;
    const auto bass = testsignals::sine (50.0, sr, n, 0.5f);

    kavro::OutputStage stage;
    stage.prepare (sr, 0, n, 1.0f, 0.0f, false);
    juce::AudioBuffer<float> dry (1, n), filtered (1, n), wet (1, n);
    dry.copyFrom (0, 0, bass.data(), n);
    filtered.clear();
    wet.clear(); // the filter took the bass away completely
    const std::vector<float> noOffsets ((size_t) n, 0.0f);
    stage.planMix (noOffsets.data(), n);
    stage.mixDryWet (wet, dry, dry, filtered, 1, n);

    const double restoredDb =
        testsignals::toDb (testsignals::rms (wet.getReadPointer (0), n / 2, n) / testsignals::rms (bass, n / 2));
    EXPECT_GT (restoredDb, -6.0) << "most of the 50 Hz comes back";
    EXPECT_LT (wet.getMagnitude (0, 0, n), 0.7f) << "through the tanh, never louder than the source";
}

TEST (OutputStage, VolumeAndItsModulation)
{
    EXPECT_NEAR (kavro::OutputStage::volumeGain (-36.0f), 0.0158f, 1.0e-4f);
    EXPECT_EQ (kavro::OutputStage::volumeGain (-100.0f), 0.0f);

    for (auto [offset, expected] : { std::pair { -1.0f, 0.0f }, { 0.0f, 0.5f }, { 1.0f, 1.0f }, { 3.0f, 1.0f } })
    {
        kavro::OutputStage stage;
        stage.prepare (48000.0, 0, 16, 1.0f, -6.0206f, false);
        juce::AudioBuffer<float> buffer (1, 16);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 1.0f, 16);
        const std::vector<float> offsets (16, offset);
        stage.applyVolume (buffer, offsets.data(), 1, 16);
        EXPECT_NEAR (buffer.getSample (0, 15), expected, 1.0e-4f) << "offset " << offset;
    }

    // A moved volume glides to its new gain within 20 ms, without a step.
    kavro::OutputStage stage;
    stage.prepare (48000.0, 0, 2400, 1.0f, -6.0206f, false);
    stage.setTargets (1.0f, 0.0f);
    juce::AudioBuffer<float> buffer (1, 2400);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 1.0f, 2400);
    const std::vector<float> none (2400, 0.0f);
    stage.applyVolume (buffer, none.data(), 1, 2400);
    EXPECT_LT (buffer.getSample (0, 0), 0.51f);
    EXPECT_NEAR (buffer.getSample (0, 959), 1.0f, 1.0e-4f);
}

// Blocks shorter than the delay, as long, and longer, in place and into another buffer.
TEST (WholeSampleDelay, DelaysEveryBlockSizeInPlaceOrNot)
{
    for (int delay : { 0, 1, 5 })
        for (bool inPlace : { false, true })
        {
            kavro::WholeSampleDelay line;
            line.prepare (delay);
            std::vector<float> input (200), output;
            for (size_t i = 0; i < input.size(); ++i)
                input[i] = (float) i + 1.0f;
            for (size_t start = 0, round = 0; start < input.size(); ++round)
            {
                const int sizes[] = { 1, 3, 5, 2, 64, 7 };
                const auto n = std::min ((size_t) sizes[round % std::size (sizes)], input.size() - start);
                std::vector<float> block (input.begin() + (long) start, input.begin() + (long) (start + n)), out (n);
                line.process (0, block.data(), inPlace ? block.data() : out.data(), (int) n);
                const auto& result = inPlace ? block : out;
                output.insert (output.end(), result.begin(), result.end());
                start += n;
            }
            for (size_t i = 0; i < input.size(); ++i)
                ASSERT_EQ (output[i], i < (size_t) delay ? 0.0f : input[i - (size_t) delay])
                    << "delay " << delay << (inPlace ? ", in place" : "") << ", sample " << i;
        }
}
} // namespace
