#pragma once

#include "dsp/EngineParams.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <variant>
#include <vector>

// Every automatable parameter described as data: the host's list, the saved state, presets,
// the engine and the page all use these IDs.
namespace kavro::params
{
enum class Kind
{
    Float,
    Choice,
    Bool
};

// ---------------------------------------------------------------------------------------------
// Modulation amounts: source prefix + "To" + target key, range -1..1, default 0.

using Target = ModTarget;
inline constexpr int numTargets = numModTargets;

const char* targetKey (Target);
const char* targetSuffix (Target);

enum class Source
{
    Lfo1,
    Lfo2,
    Env,
    Macro1,
    Macro2,
    Macro3
};

inline constexpr int numSources = 6;

// Targets of a source in registration order.
const std::vector<Target>& targetsOf (Source);

juce::String amountId (Source, Target);

// ---------------------------------------------------------------------------------------------
// Where the per-block read puts a parameter's value: a field of EngineParams, found by a function
// of the settings, the parameter's source and, for an amount, its target.
using FieldPointer = std::variant<float*, int*, bool*, FilterResponse*, FilterSlope*, FilterModel*, NoiseColour*>;

struct EngineField
{
    using Locate = FieldPointer (*) (EngineParams&, Source, Target);

    Locate locate = nullptr;
    Source source = Source::Lfo1;
    Target target = Target::Cutoff;

    FieldPointer in (EngineParams& p) const { return locate (p, source, target); }
};

struct Definition
{
    juce::String id;
    juce::String name;
    Kind kind;
    juce::NormalisableRange<float> range; // Float only
    float defaultValue;                   // plain value: a Choice's index, a Bool's 0 or 1
    juce::StringArray choices;            // Choice only
    EngineField engineField;
    int slot = -1; // its place in the raw table (slot below)
    bool isAmount = false;
};

// The 208 parameters in registration order.
const std::vector<Definition>& all();

const Definition* find (const juce::String& id);

// ---------------------------------------------------------------------------------------------
// The raw value table the audio thread reads: fixed slots, one per parameter.
namespace slot
{
    inline constexpr int lfoBlockSize = 28;   // rate, sync, division, wave, depth, enable, 22 amounts
    inline constexpr int macroBlockSize = 29; // value, polarity, 27 amounts in macroAmountOrder
    inline constexpr int envBlockSize = 30;   // enable, mode, threshold, attack, hold, decay, 24 amounts

    inline constexpr int lfo1 = 0;
    inline constexpr int lfo2 = lfo1 + lfoBlockSize;
    inline constexpr int macro1 = lfo2 + lfoBlockSize;
    inline constexpr int env = macro1 + 3 * macroBlockSize;
    inline constexpr int firstPlain = env + envBlockSize;

    inline constexpr int lfoBase (int lfoIndex)
    {
        return lfoIndex == 0 ? lfo1 : lfo2;
    }
    inline constexpr int macroBase (int macroIndex)
    {
        return macro1 + macroIndex * macroBlockSize;
    }

    enum LfoOffset
    {
        lfoRate,
        lfoSync,
        lfoDivision,
        lfoWave,
        lfoDepth,
        lfoEnable,
        lfoFirstAmount
    };
    enum MacroOffset
    {
        macroValue,
        macroPolarity,
        macroFirstAmount
    };
    enum EnvOffset
    {
        envEnable,
        envMode,
        envThreshold,
        envAttack,
        envHold,
        envDecay,
        envFirstAmount
    };

    enum Plain : int
    {
        filterType = firstPlain,
        filterSlope,
        filterChar,
        filterDrive,
        cutoff,
        resonance,
        noiseType,
        noiseModel,
        noiseCrackleType,
        noiseDensity,
        noiseLoHz,
        noiseHiHz,
        noiseSrHz,
        noiseSrPos,
        noiseInject,
        amount,
        width,
        mix,
        fbAmount,
        otEnable,
        otMix,
        otDepth,
        shTilt,
        shHz,
        ndEnable,
        ndLevel,
        ndRelease,
        ndMode,
        ndNoiseType,
        grEnable,
        grFeedback,
        grMix,
        grSpray,
        grDelay,
        volume,
        count
    };

    static_assert (count == 208);
} // namespace slot

// The macros' amounts sit in the raw table in this order (Amount before OttMix).
const std::array<Target, numTargets>& macroAmountOrder();

// The parameter ID behind every raw slot.
const std::array<juce::String, slot::count>& rawSlotIds();

// Where each of the 149 modulation amounts sits in the raw table.
struct AmountSlot
{
    int slot;
    Source source;
    Target target;
};

const std::vector<AmountSlot>& amountSlots();

// ---------------------------------------------------------------------------------------------
// The per-block read: every raw slot copied into its field of one EngineParams. A Bool is on
// above 0.5, a Choice index is the value truncated toward zero.
using RawTable = std::array<std::atomic<float>*, slot::count>;
using EngineFields = std::array<FieldPointer, slot::count>;

// The field of each slot inside the given settings; they must outlive the result.
EngineFields engineFieldsIn (EngineParams&);

void readBlock (const RawTable&, const EngineFields&);

} // namespace kavro::params
