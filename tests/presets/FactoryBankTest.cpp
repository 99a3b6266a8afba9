// Every factory preset rendered and measured against the promises of its tags and macro names.

#include "AudioAnalysis.h"
#include "BankMaterials.h"
#include "OfflineHost.h"
#include "dsp/Engine.h"
#include "plugin/FactoryBank.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <iostream>
#include <optional>

namespace kavro
{
// Failures name the preset instead of dumping its bytes.
void PrintTo (const FactoryPreset& preset, std::ostream* out)
{
    *out << preset.name;
}
} // namespace kavro

namespace
{
using namespace kavro;
using namespace bankmaterials;
constexpr double sr = sampleRate;
constexpr double excerptSeconds = 3.0;

struct Measurement
{
    double centroid, correlation, rmsDb, peakDb, levelSwingDb;
};

Measurement measure (const juce::AudioBuffer<float>& audio)
{
    // Level in 20 ms windows (a third of a sixteenth note at 120 BPM), after the first beat.
    const int window = (int) (sr * 0.02);
    double lowest = 1.0e9, highest = -1.0e9;
    for (int start = (int) (sr * 0.5); start + window <= audio.getNumSamples(); start += window)
    {
        const double db = juce::Decibels::gainToDecibels ((double) audio.getRMSLevel (0, start, window), -120.0);
        lowest = std::min (lowest, db);
        highest = std::max (highest, db);
    }
    const auto levels = measureLevels (audio);
    return { analysis::spectralCentroid (audio, 0, audio.getNumSamples(), sr), analysis::stereoCorrelation (audio),
             (double) levels.rmsDb, (double) levels.peakDb, highest - lowest };
}

// What every preset is heard on: the demo mix, the same music from a mono source, a held chord, and
// the kinds of track users bring: drums in a wide room, a voice, a bass line, and a pad whose two
// sides share nothing.
struct Material
{
    const char* name;
    juce::AudioBuffer<float> audio;
    Measurement dry;
};

const std::vector<Material>& materials()
{
    static const auto all = []
    {
        std::vector<Material> list;
        for (auto [name, audio] :
             { std::pair { "demo", demoMix (excerptSeconds) }, std::pair { "mono demo", monoDemoMix (excerptSeconds) },
               std::pair { "pad", padChord (excerptSeconds) },
               std::pair { "drums in a room", roomDrums (excerptSeconds) },
               std::pair { "voice", sungVoice (excerptSeconds) }, std::pair { "bass line", bassLine (excerptSeconds) },
               std::pair { "split pad", splitPad (excerptSeconds) } })
            list.push_back ({ name, audio, measure (audio) });
        return list;
    }();
    return all;
}

constexpr size_t demoMaterial = 0; // the first of materials()

juce::AudioBuffer<float> renderPreset (const juce::String& key, const juce::AudioBuffer<float>& input,
                                       const std::vector<std::pair<juce::String, float>>& changes = {},
                                       std::optional<int> oversampling = {})
{
    KavroLabAudioProcessor processor;
    EXPECT_TRUE (processor.presetManager->loadPreset (key));
    for (const auto& [id, value] : changes)
    {
        auto* param = processor.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }
    if (oversampling)
        processor.setOversamplingIndex (*oversampling);
    auto audio = input;
    renderInPlace (processor, audio, sr, 512);
    return audio;
}

class FactoryBank : public testing::TestWithParam<FactoryPreset>
{
protected:
    juce::AudioBuffer<float> renderAudio (const juce::AudioBuffer<float>& input,
                                          const std::vector<std::pair<juce::String, float>>& changes = {})
    {
        return renderPreset (GetParam().uuid, input, changes);
    }

    // Renders the preset over a material and logs what it measured.
    Measurement measureOn (const Material& material)
    {
        const auto wet = measure (renderAudio (material.audio));
        std::cout << "  " << GetParam().name << " on the " << material.name << ": "
                  << juce::String (wet.rmsDb - material.dry.rmsDb, 1) << " dB from dry, peak "
                  << juce::String (wet.peakDb, 1) << " dBFS, correlation " << juce::String (wet.correlation, 2)
                  << ", centroid " << juce::roundToInt (wet.centroid) << " Hz\n";
        return wet;
    }

    float value (const char* id)
    {
        const auto xml = juce::parseXML (GetParam().xml);
        return (float) xml->getChildByAttribute ("id", id)->getDoubleAttribute ("value");
    }

    bool tagged (const char* tag) const { return GetParam().tags.contains (tag); }
};

// A preset keeps two kinds of promise on every material. Its tags: a wide one makes width also
// where there was none, a mono one narrows whatever it is given. And a level that neither startles nor fools someone
// stepping through the bank: near the dry loudness (a gated one may sit lower, being silent part of
// the time), and no clipping of an input that peaks at -3 dBFS.
TEST_P (FactoryBank, KeepsItsPromisesOnEveryMaterial)
{
    const auto& preset = GetParam();
    const double quietest = tagged ("gated") ? -9.0 : -4.0;
    std::vector<Measurement> wet;
    for (const auto& material : materials())
    {
        wet.push_back (measureOn (material));
        const double levelDb = wet.back().rmsDb - material.dry.rmsDb;
        EXPECT_GE (levelDb, quietest) << "level on the " << material.name;
        EXPECT_LE (levelDb, 4.0) << "level on the " << material.name;
        EXPECT_LE (wet.back().peakDb, 0.0) << "peak on the " << material.name;
        // The width promise is for material that has little of its own; a room already as wide as
        // the drums' is not made wider.
        if (tagged ("wide") && material.dry.correlation >= 0.75)
        {
            EXPECT_LT (wet.back().correlation, material.dry.correlation - 0.1) << "width on the " << material.name;
        }
        if (tagged ("mono"))
        {
            EXPECT_GE (wet.back().correlation, material.dry.correlation - 0.02) << "width on the " << material.name;
        }
    }

    if (tagged ("dark"))
    {
        EXPECT_LT (wet[demoMaterial].centroid, 2000.0);
    }
    if (tagged ("bright"))
    {
        EXPECT_GT (wet[demoMaterial].centroid, 3500.0);
    }
    if (tagged ("clean"))
    {
        EXPECT_EQ (value ("filterDrive"), 0.0f);
        EXPECT_EQ (value ("fbAmount"), 0.0f);
    }
    if (tagged ("distorted") || tagged ("gritty"))
    {
        EXPECT_TRUE (value ("filterDrive") >= 0.2f || value ("fbAmount") >= 0.15f);
    }
    if (tagged ("resonant"))
    {
        EXPECT_TRUE (value ("resonance") >= 2.5f || value ("filterChar") == 1.0f);
    }
    if (tagged ("gated"))
    {
        // Something opens and closes the output: a source on the volume or the dry/wet.
        float strongest = 0.0f;
        for (auto* id : { "lfoToVol", "lfo2ToVol", "envToVol", "lfoToMix", "lfo2ToMix", "envToMix" })
            strongest = std::max (strongest, std::abs (value (id)));
        EXPECT_GE (strongest, 0.3f);
    }
    if (preset.category == "Rhythmic")
    {
        const auto steady = measure (renderAudio (steadyBed (excerptSeconds)));
        EXPECT_GT (steady.levelSwingDb, 6.0) << "moves in time on a steady input";
        EXPECT_TRUE (value ("lfoSync") > 0.5f || value ("lfo2Sync") > 0.5f) << "locked to the host tempo";
    }
}

TEST_P (FactoryBank, EveryNamedMacroMovesSomethingAudible)
{
    // Init and Start have fixed values: Start's macros are a starting point, not a sound design.
    if (GetParam().uuid == "factory-init-0001" || GetParam().uuid == "factory-start-0001")
        return;

    const auto xml = juce::parseXML (GetParam().xml);
    const auto* meta = xml->getChildByName ("uiMeta");
    const auto input = demoMix (2.0);
    for (int m = 1; m <= 3; ++m)
    {
        const auto name = meta != nullptr ? meta->getStringAttribute ("macroName" + juce::String (m)) : juce::String();
        if (name.isEmpty())
            continue;
        // Audible: turning the macro from 0 to 1 changes the output by at least a twentieth of its
        // level, and clearly more than two renders of the same setting differ (random LFO waves
        // start from a random value in each new instance).
        const auto id = "macro" + juce::String (m);
        const auto low = renderAudio (input, { { id, 0.0f } });
        auto changeFrom = [&] (juce::AudioBuffer<float> other)
        {
            for (int ch = 0; ch < 2; ++ch)
                other.addFrom (ch, 0, low, ch, 0, low.getNumSamples(), -1.0f);
            return (double) (measureLevels (other).rmsDb - measureLevels (low).rmsDb);
        };
        const double changeDb = changeFrom (renderAudio (input, { { id, 1.0f } }));
        const double chanceDb = changeFrom (renderAudio (input, { { id, 0.0f } }));
        EXPECT_GT (changeDb, std::max (-26.0, chanceDb + 6.0))
            << name << " changes the sound by only " << changeDb << " dB";
    }
}

INSTANTIATE_TEST_SUITE_P (Presets, FactoryBank, testing::ValuesIn (loadFactoryPresets()),
                          [] (const auto& preset)
                          {
                              return juce::String (preset.param.name)
                                  .retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789")
                                  .toStdString();
                          });

TEST (FactoryBankAsAWhole, HoldsTheListedPresets)
{
    const auto bank = loadFactoryPresets();
    ASSERT_EQ (bank.size(), 55u);

    auto find = [&] (const char* name) -> const FactoryPreset*
    {
        for (const auto& preset : bank)
            if (preset.name == name)
                return &preset;
        return nullptr;
    };
    struct Row
    {
        const char* name;
        const char* category;
        juce::StringArray tags;
        const char* author;
    };
    const Row rows[] = {
        { "Kick Texture", "", {}, "" },
        { "AM Radio", "Character", { "dirty", "gritty", "mono", "noisy" }, "KAVRO" },
        { "Dust & Air", "Subtle", { "bus", "clean", "bright" }, "KAVRO" },
        { "Noise Accent", "Texture", {}, "" },
        { "Strobe Width", "Rhythmic", { "wide", "modulated", "gated" }, "KAVRO" },
        { "Init", "Essentials", {}, "KAVRO" },
    };
    for (const auto& row : rows)
    {
        const auto* preset = find (row.name);
        ASSERT_NE (preset, nullptr) << row.name;
        EXPECT_EQ (preset->category, row.category) << row.name;
        EXPECT_EQ (preset->tags, row.tags) << row.name;
        EXPECT_EQ (preset->author, row.author) << row.name;
        EXPECT_EQ (preset->description.isEmpty(), juce::String (row.author).isEmpty()) << row.name;
    }

    // Init and Start carry exactly their listed values; Start adds three macro routes and names.
    KavroLabAudioProcessor processor;
    for (const auto* name : { "Init", "Start" })
    {
        const auto xml = juce::parseXML (find (name)->xml);
        auto value = [&] (const char* id)
        { return (float) xml->getChildByAttribute ("id", id)->getDoubleAttribute ("value"); };
        const std::pair<const char*, float> listed[] = {
            { "cutoff", 20000.0f },     { "filterType", 2.0f },  { "resonance", 0.8f },   { "mix", 1.0f },
            { "volume", 0.0f },         { "lfoRateHz", 1.0f },   { "lfo2SyncDiv", 5.0f }, { "envThresh", -24.0f },
            { "noiseSrHz", 192000.0f }, { "ndRelease", 150.0f }, { "grSpray", 35.0f },    { "amount", 0.0f },
            { "filterDrive", 0.0f },
        };
        for (auto [id, expected] : listed)
            EXPECT_NEAR (value (id), expected, std::abs (expected) * 1.0e-5f + 1.0e-6f) << name << " " << id;
        const bool start = juce::String (name) == "Start";
        EXPECT_NEAR (value ("macro1"), start ? 0.715f : 0.0f, 1.0e-6f);
        EXPECT_EQ (value ("macro2ToCutoff"), start ? -1.0f : 0.0f);
        EXPECT_EQ (xml->getChildByName ("uiMeta") != nullptr, start);
    }
    EXPECT_EQ (find ("Init")->uuid, "factory-init-0001");
    EXPECT_EQ (find ("Start")->uuid, "factory-start-0001");
}

// Power of a stretch of channel 0 in each band between consecutive edges (one Hann-windowed FFT).
std::vector<double> bandPowers (const juce::AudioBuffer<float>& audio, int start, const std::vector<double>& edgesHz)
{
    constexpr int order = 16, size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> data ((size_t) size * 2, 0.0f);
    for (int i = 0; i < size; ++i)
        data[(size_t) i] = audio.getSample (0, start + i)
            * (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / size));
    fft.performFrequencyOnlyForwardTransform (data.data());

    std::vector<double> powers;
    for (size_t band = 0; band + 1 < edgesHz.size(); ++band)
    {
        double power = 0.0;
        for (auto bin = (int) std::ceil (edgesHz[band] * size / sr); bin < edgesHz[band + 1] * size / sr; ++bin)
            power += (double) data[(size_t) bin] * data[(size_t) bin];
        powers.push_back (power);
    }
    return powers;
}

// A new instance must not colour the track: Init passes white noise unchanged, third-octave by
// third-octave, up to 16 kHz, at every oversampling setting.
TEST (FactoryBankAsAWhole, InitPassesTheAudibleBandFlat)
{
    juce::AudioBuffer<float> noise (2, (int) (2.0 * sr));
    juce::Random random (5);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (ch, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));

    std::vector<double> edges;
    for (double edge = 16000.0; edge > 20.0; edge /= std::cbrt (2.0))
        edges.insert (edges.begin(), edge);

    for (int oversampling : { 0, 1, 2 })
    {
        const auto wet = renderPreset ("factory-init-0001", noise, {}, oversampling);
        const int start = (int) (0.25 * sr), latency = Engine::latencyFor (oversampling);
        const auto in = bandPowers (noise, start, edges), out = bandPowers (wet, start + latency, edges);
        for (size_t band = 0; band < in.size(); ++band)
        {
            const double responseDb = 10.0 * std::log10 (out[band] / in[band]);
            EXPECT_LE (std::abs (responseDb), 0.5)
                << responseDb << " dB from " << juce::roundToInt (edges[band]) << " to "
                << juce::roundToInt (edges[band + 1]) << " Hz, oversampling " << oversampling;
        }
    }
}

// No two presets may be near-copies: their parameter positions differ by a clear margin.
TEST (FactoryBankAsAWhole, HasNoNearCopies)
{
    KavroLabAudioProcessor processor;
    const auto bank = loadFactoryPresets();
    std::vector<std::vector<float>> positions;
    for (const auto& preset : bank)
    {
        const auto xml = juce::parseXML (preset.xml);
        std::vector<float> position;
        for (auto* param : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
            const auto* entry = xml->getChildByAttribute ("id", ranged->getParameterID());
            position.push_back (entry != nullptr ? ranged->convertTo0to1 ((float) entry->getDoubleAttribute ("value"))
                                                 : 0.0f);
        }
        positions.push_back (position);
    }
    for (size_t a = 0; a < positions.size(); ++a)
        for (size_t b = a + 1; b < positions.size(); ++b)
        {
            double distance = 0.0;
            for (size_t i = 0; i < positions[a].size(); ++i)
                distance += std::abs (positions[a][i] - positions[b][i]);
            EXPECT_GT (distance, 0.5) << bank[a].name << " and " << bank[b].name;
        }
}
} // namespace
