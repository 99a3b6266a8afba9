/*
 * Compares the parameter table from several sides: the list the host sees, the definitions behind
 * it, the raw table of atomics indexed by slot, and the engine fields that readBlock fills. Ids
 * and slot numbers tie these together, so a value can be followed from a host write through its
 * atomic into EngineParams. Expected rows are written out by hand, so a parameter that moves shows
 * up as a difference. Table defaults are read through ProcessorRig, because a plain
 * KavroLabAudioProcessor starts on the Start preset.
 */
#include "plugin/PluginProcessor.h"
#include "support/ProcessorRig.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using namespace kavro::params;

struct Registered
{
    int number; // 1-based, as the host lists them
    const char* id;
    const char* name;
};

TEST (ParameterTable, RegistersAllParametersInOrder)
{
    KavroLabAudioProcessor processor;
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), 208);

    // Most rows sit at the edges of blocks, where an inserted or dropped parameter shifts the
    // numbers. The first LFO runs from 17 to 44: settings up to 22, then 22 amounts. Macros start
    // 29 apart (103, 132, 161): value, polarity and 27 amounts.
    const Registered expected[] = {
        { 1, "filterType", "Filter" },
        { 5, "cutoff", "Cutoff" },
        { 16, "amount", "Amount" },
        { 17, "lfoWave", "LFO Wave" },
        { 22, "lfoEnable", "LFO On" },
        { 23, "lfoToCutoff", "LFO Cutoff" },
        { 39, "lfoToLfo2Rate", "LFO LFO2 Rate" },
        { 44, "lfoToAmount", "LFO Amount" },
        { 45, "lfo2Wave", "LFO2 Wave" },
        { 68, "lfo2ToLfo1Depth", "LFO2 LFO1 Depth" },
        { 72, "lfo2ToAmount", "LFO2 Amount" },
        { 73, "envEnable", "ENV On" },
        { 78, "envDecay", "ENV Decay" },
        { 90, "envToBpLink", "ENV BP Sweep" },
        { 102, "envToAmount", "ENV Amount" },
        { 103, "macro1", "M1" },
        { 104, "macro1Pol", "M1 Polarity" },
        { 105, "macro1ToCutoff", "M1 Cutoff" },
        { 131, "macro1ToEnvDecay", "M1 Env Decay" },
        { 132, "macro2", "M2" },
        { 149, "macro2ToGrSpray", "M2 Grain Spray" },
        { 161, "macro3", "M3" },
        { 189, "macro3ToEnvDecay", "M3 Env Decay" },
        { 190, "width", "Width" },
        { 191, "mix", "Dry/Wet" },
        { 206, "grSpray", "Grain Spray" },
        { 208, "volume", "Volume" },
    };

    for (const auto& row : expected)
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (params[row.number - 1]);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->getParameterID(), row.id) << "#" << row.number;
        EXPECT_EQ (param->getName (100), row.name) << "#" << row.number;
        EXPECT_EQ (param->getVersionHint(), 1);
    }
}

TEST (ParameterTable, ModulationAmountsFormFiveFamilies)
{
    std::map<juce::String, int> perSource;
    for (const auto& def : all())
    {
        // The match is case-sensitive, so the "to" in "cutoff" does not count as a route. The text
        // before the first "To" names the source: "lfo2ToLfo1Depth" is counted under "lfo2".
        if (! def.id.matchesWildcard ("*To*", false) || def.range.start != -1.0f)
            continue;
        EXPECT_EQ (def.kind, Kind::Float);
        EXPECT_EQ (def.range.end, 1.0f);
        EXPECT_EQ (def.defaultValue, 0.0f);
        ++perSource[def.id.upToFirstOccurrenceOf ("To", false, false)];
    }

    const std::map<juce::String, int> expected { { "lfo", 22 },    { "lfo2", 22 },   { "env", 24 },
                                                 { "macro1", 27 }, { "macro2", 27 }, { "macro3", 27 } };
    // Comparing whole maps also fails on an unexpected prefix, not just on a wrong count. The
    // counts add up to 149 of the 208 parameters.
    EXPECT_EQ (perSource, expected);
}

// The defaults the host sees, read back through the raw table once every parameter sits on its default.
TEST (ParameterTable, DefaultsReachTheRawTable)
{
    ProcessorRig rig;
    auto raw = [&] (int slotIndex) { return rig.processor.rawParam[(size_t) slotIndex]->load(); };

    const std::pair<int, float> expected[] = {
        { slot::filterType, 1.0f },
        { slot::cutoff, 1000.0f },
        { slot::resonance, 0.707f },
        { slot::noiseSrHz, 192000.0f },
        { slot::amount, 0.3f },
        { slot::mix, 1.0f },
        { slot::otDepth, 0.5f },
        { slot::shHz, 1000.0f },
        { slot::ndRelease, 150.0f },
        { slot::grFeedback, 0.4f },
        { slot::grSpray, 35.0f },
        { slot::grDelay, 1.0f },
        { slot::volume, 0.0f },
        { slot::lfo1 + slot::lfoDivision, 5.0f },
        { slot::lfo2 + slot::lfoDivision, 5.0f },
        { slot::lfo1 + slot::lfoEnable, 1.0f },
        { slot::env + slot::envThreshold, -24.0f },
        { slot::env + slot::envEnable, 1.0f },
    };
    // The tolerance scales with the value: 1000 may be off by 0.01, while a default of 0, such as
    // volume, must match exactly.
    for (auto [slotIndex, value] : expected)
        EXPECT_NEAR (raw (slotIndex), value, std::abs (value) * 1.0e-5f) << rawSlotIds()[(size_t) slotIndex];

    for (const auto& route : amountSlots())
        EXPECT_EQ (raw (route.slot), 0.0f) << rawSlotIds()[(size_t) route.slot];
}

// A new instance starts with the Start preset: Init's values, three macros ready, not modified.
TEST (ParameterTable, AFreshInstanceStartsWithTheStartPreset)
{
    KavroLabAudioProcessor processor;
    auto value = [&] (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); };
    // These values differ from the table defaults tested above (cutoff 20000 against 1000,
    // filterType 2 against 1, amount 0 against 0.3), so an instance that skipped the preset would
    // fail here.
    EXPECT_NEAR (value ("cutoff"), 20000.0f, 0.01f);
    EXPECT_EQ (value ("filterType"), 2.0f);
    EXPECT_NEAR (value ("macro1"), 0.715f, 1.0e-6f);
    EXPECT_EQ (value ("macro2ToCutoff"), -1.0f);
    EXPECT_EQ (value ("amount"), 0.0f);
    EXPECT_EQ (processor.getMacroName (0), "Noise");
    EXPECT_EQ (processor.getMacroName (2), "RESO");
    EXPECT_EQ (processor.presetManager->currentPresetKey(), "factory-start-0001");
    EXPECT_FALSE (processor.presetManager->isModified());
    EXPECT_EQ (processor.apvts.state.getProperty ("schemaVersion"), juce::var (2));
}

TEST (ParameterTable, HostValuesSnapAndSkewAsDeclared)
{
    KavroLabAudioProcessor processor;
    // Takes the host's route in: a fraction from 0 to 1 goes through the parameter's range, and
    // the result is read back from the atomic in plain units.
    auto setNormalised = [&] (const char* id, float normalised)
    {
        auto* param = processor.apvts.getParameter (id);
        param->setValueNotifyingHost (normalised);
        return processor.apvts.getRawParameterValue (id)->load();
    };

    // Half way lands far below the middle of the range because of the skew: 1268.75 is 20 + 19980
    // * 0.5^4, which is what a range of 20 to 20000 with a skew of 0.25 gives.
    EXPECT_NEAR (setNormalised ("cutoff", 0.5f), 1268.75f, 0.01f);
    EXPECT_EQ (setNormalised ("grSpray", 0.4321f), 108.0f);
    const float volume = setNormalised ("volume", 0.3333f);
    EXPECT_NEAR (volume, -20.0f, 1.0e-4f);
    // Volume moves in tenths, so ten times the value has to be a whole number: -20.0 gives -200.
    EXPECT_FLOAT_EQ (volume * 10.0f, std::round (volume * 10.0f));
}

TEST (ParameterTable, ChoiceListsAreComplete)
{
    // The order matters as much as the entries, since a choice parameter's value is an index into
    // its list: the default division 5 means "1/4", and the default grDelay 1 means "1/8".
    const std::pair<const char*, juce::StringArray> expected[] = {
        { "lfoWave",
          { "Sine", "Triangle", "Saw", "Square", "S&H", "Smooth Rnd", "Duck A", "Duck B", "Gate A", "Gate B" } },
        { "lfo2SyncDiv",
          { "1/1", "1/2.", "1/2", "1/4.", "1/2T", "1/4", "1/8.", "1/4T", "1/8", "1/16.", "1/8T", "1/16", "1/32", "1/64",
            "1/128" } },
        { "grDelay", { "1/16", "1/8", "1/6", "1/4", "1/3", "1/2" } },
        { "noiseInject", { "Soft", "Deep", "Bright", "Aggressive" } },
    };
    for (const auto& [id, choices] : expected)
    {
        ASSERT_NE (find (id), nullptr) << id;
        EXPECT_EQ (find (id)->choices, choices) << id;
    }
}

// The audio thread reads by slot; each slot must hold the parameter its name promises.
TEST (RawParamTable, EverySlotResolvesToItsParameter)
{
    KavroLabAudioProcessor processor;
    std::set<std::atomic<float>*> distinct;
    for (size_t i = 0; i < processor.rawParam.size(); ++i)
    {
        ASSERT_NE (processor.rawParam[i], nullptr) << i;
        EXPECT_EQ (processor.rawParam[i], processor.apvts.getRawParameterValue (rawSlotIds()[i])) << i;
        distinct.insert (processor.rawParam[i]);
    }
    EXPECT_EQ (distinct.size(), 208u);

    // A modulation slot is a block's base plus an offset. An LFO block holds six settings and 22
    // amounts, so its last offset is 27; the envelope has six and 24, ending at 29; a macro has
    // two and 27, ending at 28.
    const std::pair<int, const char*> layout[] = {
        { slot::lfo1 + slot::lfoRate, "lfoRateHz" },
        { slot::lfo1 + slot::lfoWave, "lfoWave" },
        { slot::lfo1 + slot::lfoFirstAmount, "lfoToCutoff" },
        { slot::lfo1 + 27, "lfoToAmount" },
        { slot::lfo2 + slot::lfoSync, "lfo2Sync" },
        { slot::lfo2 + 27, "lfo2ToAmount" },
        { slot::macroBase (0) + slot::macroValue, "macro1" },
        { slot::macroBase (1) + slot::macroPolarity, "macro2Pol" },
        { slot::macroBase (2) + slot::macroFirstAmount + 18, "macro3ToAmount" },
        { slot::macroBase (2) + slot::macroFirstAmount + 19, "macro3ToOttMix" },
        { slot::macroBase (2) + 28, "macro3ToEnvDecay" },
        { slot::env + slot::envHold, "envHold" },
        { slot::env + slot::envFirstAmount, "envToCutoff" },
        { slot::env + 29, "envToAmount" },
    };
    for (auto [slotIndex, id] : layout)
        EXPECT_EQ (rawSlotIds()[(size_t) slotIndex], id) << slotIndex;

    // These parameters sit together at the end of the raw table, although the host's list splits
    // them: "amount" is sixteenth in both, but "width", seventeenth here, is host number 190.
    const char* plainInOrder[] = {
        "filterType",  "filterSlope",      "filterChar",   "filterDrive", "cutoff",    "resonance", "noiseType",
        "noiseModel",  "noiseCrackleType", "noiseDensity", "noiseLoHz",   "noiseHiHz", "noiseSrHz", "noiseSrPos",
        "noiseInject", "amount",           "width",        "mix",         "fbAmount",  "otEnable",  "otMix",
        "otDepth",     "shTilt",           "shHz",         "ndEnable",    "ndLevel",   "ndRelease", "ndMode",
        "ndNoiseType", "grEnable",         "grFeedback",   "grMix",       "grSpray",   "grDelay",   "volume"
    };
    // Ties the list to the slot enumeration: a plain slot added without a name here stops the
    // build.
    static_assert (std::size (plainInOrder) == slot::count - slot::firstPlain);
    for (size_t i = 0; i < std::size (plainInOrder); ++i)
        EXPECT_EQ (rawSlotIds()[(size_t) slot::firstPlain + i], plainInOrder[i]);
    // Plain slot constants index the whole table directly, unlike offsets such as slot::lfoRate,
    // which need a block's base added.
    EXPECT_EQ (rawSlotIds()[slot::cutoff], "cutoff");
    EXPECT_EQ (rawSlotIds()[slot::volume], "volume");
}
} // namespace

namespace
{
// A field pointer is a variant over several pointer types; dropping the type lets fields of
// different types be compared and kept in one set.
void* address (const FieldPointer& field)
{
    return std::visit ([] (auto* value) { return static_cast<void*> (value); }, field);
}

// The per-block read: each slot lands in the engine field its parameter names, no two in the same one.
TEST (RawParamTable, EverySlotFeedsItsOwnEngineField)
{
    kavro::EngineParams p;
    const auto fields = engineFieldsIn (p);
    std::set<void*> distinct;
    for (const auto& field : fields)
        distinct.insert (address (field));
    EXPECT_EQ (distinct.size(), 208u);

    auto& macro3 = p.mod.macros[2];
    // Distinct addresses alone would not reveal two swapped fields, so sample pairs are spelled
    // out. Some fields go by other names than their parameters: ndMode feeds ndTransient, and
    // envMode feeds env.trigger.
    const std::pair<const char*, void*> expected[] = {
        { "filterSlope", &p.filterSlope },
        { "cutoff", &p.cutoff },
        { "noiseSrPos", &p.noiseSrPost },
        { "ndMode", &p.ndTransient },
        { "volume", &p.volumeDb },
        { "lfoWave", &p.mod.lfos[0].wave },
        { "lfo2RateHz", &p.mod.lfos[1].rateHz },
        { "lfo2ToLfo1Rate", &p.mod.lfos[1].amounts[(size_t) Target::Lfo1Rate] },
        { "envMode", &p.mod.env.trigger },
        { "envToAmount", &p.mod.env.amounts[(size_t) Target::Amount] },
        { "macro3Pol", &macro3.bipolar },
        { "macro3ToOttMix", &macro3.amounts[(size_t) Target::OttMix] },
        { "macro3ToAmount", &macro3.amounts[(size_t) Target::Amount] },
    };
    for (const auto& [id, field] : expected)
        EXPECT_EQ (address (fields[(size_t) find (id)->slot]), field) << id;
}

TEST (RawParamTable, TheBlockReadConvertsByKind)
{
    // readBlock needs just a table of pointers and the fields, so local atomics starting at zero
    // are enough, without a processor.
    std::array<std::atomic<float>, slot::count> values {};
    RawTable raw {};
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = &values[i];

    kavro::EngineParams p;
    const auto fields = engineFieldsIn (p);
    // Covers the conversions: a float copied as it is, 4.0 to an integer, 1.0 to an enumerator,
    // and two switches. 0.6 reads as on and 0.4 as off, so the threshold lies between them.
    const std::pair<int, float> written[] = {
        { slot::cutoff, 1234.5f },
        { slot::grDelay, 4.0f },
        { slot::filterSlope, 1.0f },
        { slot::ndEnable, 0.6f },
        { slot::lfo1 + slot::lfoSync, 0.4f },
        { slot::macroBase (1) + slot::macroFirstAmount + 19, -0.25f },
    };
    for (auto [slotIndex, value] : written)
        values[(size_t) slotIndex] = value;
    readBlock (raw, fields);

    EXPECT_EQ (p.cutoff, 1234.5f);
    EXPECT_EQ (p.grDelay, 4);
    EXPECT_EQ (p.filterSlope, kavro::FilterSlope::db24);
    EXPECT_TRUE (p.ndEnable);
    EXPECT_FALSE (p.mod.lfos[0].sync);
    EXPECT_EQ (p.mod.macros[1].amounts[(size_t) Target::OttMix], -0.25f);
    EXPECT_EQ (p.mod.lfos[0].rateHz, 0.0f) << "every slot is read, not only the ones written";
}
} // namespace
