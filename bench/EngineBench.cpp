// Cost of the engine per stereo frame at 48 kHz in 256-sample blocks, beside two baselines measured
// in the same run: a plain resonant state-variable filter, and the 2x oversampler alone.

#include "dsp/FinishSection.h"
#include "dsp/Oversampler.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

namespace
{
// Times the audio engine and some of its stages on a fixed block of noise, handled in place and
// reported as stereo frames per second. The stages and baselines register themselves through the
// BENCHMARK macro; the engine and matrix runs are registered from tables by an initialiser that
// runs before main. Those engine runs share one path, runEngine, which builds a processor, applies
// a list of settings, prepares it and times its blocks. Setup stays outside the timed loops
// throughout.
constexpr double sampleRate = 48000.0;
constexpr int defaultBlockSize = 256;

// The fixed seed gives the same noise on every call, so runs stay comparable. Samples lie within
// 0.3 of zero: a random 0.75 becomes 0.3 * (1.5 - 1) = 0.15.
juce::AudioBuffer<float> testBlock (int blockSize = defaultBlockSize)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::Random random (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (ch, i, 0.3f * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}

// Reports stereo frames per second; real time at 48 kHz takes 48000 / rate of one core.
void reportCost (benchmark::State& state, int blockSize = defaultBlockSize)
{
    // One iteration is one block, so 1000 iterations of 256 count as 256000 frames. The block size
    // passed here must be the one the loop processed, or the rate is wrong by their ratio.
    state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
}

struct Setting
{
    const char* id;
    // In the parameter's own units, not 0 to 1; runEngine converts it.
    float value;
};

// The oversampling argument is an index, not a factor: 0, 1 and 2 are registered under the names
// x1, x2 and x4. Settings are applied in list order on top of a fresh processor's defaults.
void runEngine (benchmark::State& state, int oversampling, std::vector<Setting> settings,
                int blockSize = defaultBlockSize)
{
    KavroLabAudioProcessor processor;
    for (const auto& [id, value] : settings)
    {
        // The id must name an existing parameter, as the result is used unchecked.
        auto* param = processor.apvts.getParameter (id);
        // Hosts speak in normalised values, so on a linear range from 0 to 4 a setting of 1 is
        // sent as 0.25.
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }
    // Settings and oversampling go in before prepareToPlay, so that preparation sees the
    // configuration to be measured.
    processor.setOversamplingIndex (oversampling);
    // prepareToPlay does not store the rate and block size in the JUCE base class; a host does
    // that separately, and so must this code.
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    const auto source = testBlock (blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        // processBlock overwrites its input, so without a fresh copy each block would process the
        // previous output. The copy is part of the measured time; passing true lets it reuse the
        // buffer's memory.
        buffer.makeCopyOf (source, true);
        processor.processBlock (buffer, midi);
        // Makes the output count as used, so the optimiser cannot drop the work behind it.
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportCost (state, blockSize);
}

void Baseline_ResonantSvf (benchmark::State& state)
{
    juce::dsp::StateVariableTPTFilter<float> filter;
    filter.prepare ({ sampleRate, (juce::uint32) defaultBlockSize, 2 });
    filter.setCutoffFrequency (1000.0f);
    filter.setResonance (4.0f);
    const auto source = testBlock();
    juce::AudioBuffer<float> buffer (2, defaultBlockSize);
    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        // The block only refers to the buffer's samples, so the filter writes its result straight
        // into the buffer.
        juce::dsp::AudioBlock<float> block (buffer);
        filter.process (juce::dsp::ProcessContextReplacing<float> (block));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportCost (state);
}
BENCHMARK (Baseline_ResonantSvf);

// Up and down through an oversampler, block after block of the same test signal.
template <typename Up, typename Down>
void measureUpAndDown (benchmark::State& state, Up up, Down down)
{
    const auto source = testBlock();
    juce::AudioBuffer<float> buffer (2, defaultBlockSize);
    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        juce::dsp::AudioBlock<float> block (buffer);
        // Nothing runs at the higher rate between the two calls, so the figure is the cost of
        // conversion alone.
        up (block);
        down (block);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportCost (state);
}

void Baseline_Oversampler2x (benchmark::State& state)
{
    // Two channels and one doubling stage, 2^1 = 2x; the two flags ask for maximum quality and a
    // whole-sample latency.
    juce::dsp::Oversampling<float> oversampler (2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true,
                                                true);
    // Allocates the internal buffers for the largest block, which must happen before the first
    // call to processSamplesUp.
    oversampler.initProcessing (defaultBlockSize);
    measureUpAndDown (
        state, [&] (auto& block) { oversampler.processSamplesUp (block); },
        [&] (auto& block) { oversampler.processSamplesDown (block); });
}
BENCHMARK (Baseline_Oversampler2x);

// The engine's own oversampler (the framework's filters, both channels in lanes), up and down.
void Stage_Oversampler (benchmark::State& state)
{
    kavro::Oversampler oversampler;
    oversampler.prepare ((int) state.range (0), defaultBlockSize);
    measureUpAndDown (
        state, [&] (auto& block) { oversampler.upsample (block); },
        [&] (auto& block) { oversampler.downsample (block); });
}
// Two runs, whose argument reaches prepare through state.range (0).
BENCHMARK (Stage_Oversampler)->Arg (1)->Arg (2);

// The Finish section alone (tilt, compressor at full mix, blend), as the engine runs it.
void Stage_Finish (benchmark::State& state)
{
    // The same values go to prepare and to every process call, so no setting changes during the
    // run.
    const kavro::FinishSection::BlockSettings settings { true, 1.0f, 0.5f, 0.3f, 1000.0f };
    kavro::FinishSection finish;
    finish.prepare (sampleRate, 2, defaultBlockSize, settings);
    const auto source = testBlock();
    juce::AudioBuffer<float> buffer (2, defaultBlockSize);
    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        finish.process (buffer, 2, settings);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportCost (state);
}
BENCHMARK (Stage_Finish);

const std::vector<Setting> allModulation {
    { "lfoToCutoff", 0.3f },    { "lfoToAmount", 0.3f },      { "lfoToWidth", 0.3f },    { "lfoToVol", 0.1f },
    { "lfoToTilt", 0.3f },      { "lfo2ToReso", 0.3f },       { "lfo2ToSrHz", -0.2f },   { "lfo2ToMix", -0.1f },
    { "lfo2Wave", 5.0f },       { "lfo2ToGrSpray", 0.3f },    { "envToCutoff", 0.4f },   { "envToDrive", 0.2f },
    { "envToFbAmount", 0.2f },  { "envToNdLevel", 0.3f },     { "macro1", 0.5f },        { "macro1ToAmount", 0.2f },
    { "macro2", 0.5f },         { "macro2ToCutoff", 0.2f },   { "macro2ToDepth", 0.2f }, { "macro3", 0.5f },
    { "macro3ToBpLink", 0.2f }, { "macro3ToEnvAttack", 0.2f }
};

const std::vector<Setting> allEffects { { "ndEnable", 1.0f }, { "ndMode", 1.0f },  { "otEnable", 1.0f },
                                        { "otMix", 0.7f },    { "otDepth", 0.8f }, { "shTilt", 0.3f },
                                        { "grEnable", 1.0f } };

// Entries of b come last, and runEngine applies them in order, so b wins where both name the same
// id: mix 0.5 joined with mix 1 ends at 1.
std::vector<Setting> join (std::vector<Setting> a, const std::vector<Setting>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// Each entry lists only departures from a fresh processor; Clean12AllModulation, for one, leaves
// filterChar at its default. The table copies allModulation and allEffects while it is
// initialised, so both must be defined above it.
const std::vector<std::pair<const char*, std::vector<Setting>>> models = {
    { "Clean12", { { "filterChar", 0.0f } } },
    { "Clean24", { { "filterChar", 0.0f }, { "filterSlope", 1.0f } } },
    { "Comb", { { "filterChar", 1.0f } } },
    { "Bite", { { "filterChar", 2.0f } } },
    { "BiteDriveFeedback",
      { { "filterChar", 2.0f }, { "filterDrive", 1.0f }, { "fbAmount", 0.3f }, { "resonance", 6.0f } } },
    { "CrackleAggressive", { { "noiseModel", 1.0f }, { "noiseInject", 3.0f }, { "amount", 1.0f } } },
    { "Clean12AllModulation", allModulation },
    { "Clean12NoiseDecay", { { "ndEnable", 1.0f }, { "ndMode", 1.0f } } },
    { "Clean12Finish", { { "otEnable", 1.0f }, { "otMix", 0.7f }, { "otDepth", 0.8f }, { "shTilt", 0.3f } } },
    { "Clean12GrainDelay", { { "grEnable", 1.0f } } },
    { "Clean12HalfMix", { { "mix", 0.5f } } },
    { "Clean12AllEffects", allEffects },
    { "Clean12AllEffectsAllModulation", join (allEffects, allModulation) },
};

// The configurations users are measured in: a fresh instance (the Start preset), then the effects
// on with three sources modulating, then the same through the driven Bite model at 4x.
const std::vector<Setting> effectsModulated { { "ndEnable", 1.0f },   { "otEnable", 1.0f },    { "otMix", 1.0f },
                                              { "grEnable", 1.0f },   { "lfoToCutoff", 0.5f }, { "lfo2ToReso", 0.3f },
                                              { "envToCutoff", 0.4f } };

// The number is the oversampling index, while the factor in the name is typed by hand. Keep them
// in step: index 2 is 1 << 2 = 4, hence x4.
const std::vector<std::tuple<const char*, int, std::vector<Setting>>> configurations = {
    { "Start/x2", 1, {} },
    { "EffectsModulated/x2", 1, effectsModulated },
    { "EffectsModulatedBiteDrive/x4", 2, join (effectsModulated, { { "filterChar", 2.0f }, { "filterDrive", 0.5f } }) },
};

// The matrix alone, over one block, beside the engine it feeds.
void runMatrix (benchmark::State& state, bool allRoutes)
{
    kavro::ModMatrix matrix;
    matrix.prepare (sampleRate, defaultBlockSize);
    kavro::ModParams params;
    // Without allRoutes the parameters stay as constructed, which gives the matrix's idle cost to
    // set against the full one.
    if (allRoutes)
    {
        for (auto& lfo : params.lfos)
            lfo.amounts.fill (0.3f);
        params.env.amounts.fill (0.3f);
        for (auto& macro : params.macros)
        {
            macro.value = 0.7f;
            macro.amounts.fill (0.3f);
        }
    }
    const auto sidechain = testBlock();
    float sink = 0.0f;
    for (auto _ : state)
    {
        // beginBlock takes the whole block's parameters and sidechain first; next is then called
        // once per frame, in ascending order.
        matrix.beginBlock (params, sidechain.getReadPointer (0), defaultBlockSize, {});
        for (int i = 0; i < defaultBlockSize; ++i)
            sink += matrix.next (i).sums[0];
    }
    // Summing one output per frame and using the total here keeps the loop from being optimised
    // away.
    benchmark::DoNotOptimize (sink);
    reportCost (state);
}

// A variable only so that its initialiser runs before main. It must stay below models and
// configurations, since objects in one source file are initialised in order of definition and the
// loops here would otherwise read unbuilt tables.
const int registered = []
{
    benchmark::RegisterBenchmark ("Matrix/NoAmounts", [] (benchmark::State& state) { runMatrix (state, false); });
    benchmark::RegisterBenchmark ("Matrix/AllSourcesAllTargets",
                                  [] (benchmark::State& state) { runMatrix (state, true); });
    // Three indices times thirteen models give 39 runs, named like Engine/Comb/x4. Each lambda
    // holds its own copy of the settings, because it runs long after this loop has ended.
    for (int oversampling = 0; oversampling <= 2; ++oversampling)
        for (const auto& [name, settings] : models)
            benchmark::RegisterBenchmark (
                ("Engine/" + std::string (name) + "/x" + std::to_string (1 << oversampling)).c_str(),
                [oversampling, s = settings] (benchmark::State& state) { runEngine (state, oversampling, s); });

    // The captures are spelled out as copies because C++17 does not allow a structured binding to
    // be captured by name alone.
    for (const auto& [name, oversampling, settings] : configurations)
        benchmark::RegisterBenchmark ((std::string ("Configuration/") + name).c_str(),
                                      [oversampling = oversampling, s = settings] (benchmark::State& state)
                                      { runEngine (state, oversampling, s); });

    // The per-frame cost must not depend on the block size.
    for (int blockSize : { 16, 64, 256, 1024, 4096 })
        benchmark::RegisterBenchmark (("BlockSize/Clean12/x2/" + std::to_string (blockSize)).c_str(),
                                      [blockSize] (benchmark::State& state) { runEngine (state, 1, {}, blockSize); });
    return 0;
}();
} // namespace

int main (int argc, char** argv)
{
    // JUCE must be up before the first processor is built and until the last is gone, so this
    // object spans the whole benchmark run.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
