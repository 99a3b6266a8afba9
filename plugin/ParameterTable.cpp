/*
 * Builds the one table of parameter definitions and derives from it what is needed to move raw
 * values into the engine. Each row joins an id, a name and a range to a raw slot and to the
 * EngineParams member its value lands in. buildTable lists rows in registration order, while slots
 * follow a separate layout, so the two orders must not be confused. engineFieldsIn resolves the
 * rows to pointers into one EngineParams, and readBlock then copies raw values through those
 * pointers by slot. The table and the lists derived from it are made on first use and stay
 * unchanged afterwards.
 */
#include "plugin/ParameterTable.h"

namespace kavro::params
{
namespace
{
    using Range = juce::NormalisableRange<float>;

    // An interval of 0 leaves values unsnapped, and a skew below 1 gives the low end more travel:
    // halfway is 20 + 19980 * 0.5^4, about 1269 Hz.
    const Range kCutoffRange { 20.0f, 20000.0f, 0.0f, 0.25f };
    const Range kLfoRateRange { 0.01f, 30.0f, 0.0f, 0.35f };
    const Range kAmountRange { -1.0f, 1.0f, 0.0f, 1.0f };

    // ---- Where a value lands in EngineParams ----------------------------------------------------
    using LfoSettings = ModParams::LfoSettings;
    using EnvSettings = ModParams::EnvSettings;
    using MacroSettings = ModParams::MacroSettings;

    // These overloads are chosen by the type of the last argument, a null pointer that is never
    // read; it lets sourceField find the right settings from a member's class alone. Here a source
    // other than Lfo1 yields the second LFO, so callers pass LFO sources only.
    LfoSettings& settingsOf (EngineParams& p, Source s, LfoSettings*)
    {
        return p.mod.lfos[s == Source::Lfo1 ? 0 : 1];
    }
    EnvSettings& settingsOf (EngineParams& p, Source, EnvSettings*)
    {
        return p.mod.env;
    }
    // Needs a macro source: the index is the distance from Macro1, so Macro3 gives 2 and an
    // earlier source would wrap round to a huge index.
    MacroSettings& settingsOf (EngineParams& p, Source s, MacroSettings*)
    {
        return p.mod.macros[(size_t) s - (size_t) Source::Macro1];
    }

    ModParams::Amounts& amountsOf (EngineParams& p, Source s)
    {
        switch (s)
        {
            case Source::Lfo1:
            case Source::Lfo2:
                return settingsOf (p, s, (LfoSettings*) nullptr).amounts;
            case Source::Env:
                return p.mod.env.amounts;
            case Source::Macro1:
            case Source::Macro2:
            case Source::Macro3:
                break;
        }
        return settingsOf (p, s, (MacroSettings*) nullptr).amounts;
    }

    template <typename Member>
    struct MemberOf;

    template <typename Class, typename Value>
    struct MemberOf<Value Class::*>
    {
        using Owner = Class;
    };

    // The member is a template argument, not a runtime one, so functions for members of different
    // types share one signature and fit the same EngineField. The unused source and target are
    // there for that signature.
    template <auto member>
    FieldPointer plainField (EngineParams& p, Source, Target)
    {
        return &(p.*member);
    }

    template <auto member>
    FieldPointer sourceField (EngineParams& p, Source s, Target)
    {
        using Owner = typename MemberOf<decltype (member)>::Owner;
        return &(settingsOf (p, s, (Owner*) nullptr).*member);
    }

    // One function serves all amounts, because source and target travel as values; the amounts are
    // indexed by Target, not by slot position.
    FieldPointer amountField (EngineParams& p, Source s, Target t)
    {
        return &amountsOf (p, s)[(size_t) t];
    }

    template <auto member>
    EngineField field()
    {
        return { &plainField<member> };
    }

    template <auto member>
    EngineField field (Source source)
    {
        return { &sourceField<member>, source };
    }

    // Places a source's setting in its block of raw slots and in the source's settings.
    template <auto member>
    Definition placed (Definition def, Source source, int slotIndex)
    {
        // The row arrives without a field or slot; setting the slot here keeps buildTable's final
        // numbering from treating it as a plain row.
        def.engineField = field<member> (source);
        def.slot = slotIndex;
        return def;
    }

    // ---- Rows ---------------------------------------------------------------------------------
    Definition floatParam (const juce::String& id, const juce::String& name, Range range, float def,
                           EngineField engineField = {})
    {
        return { id, name, Kind::Float, range, def, {}, engineField };
    }

    Definition floatParam (const juce::String& id, const juce::String& name, float start, float end, float def,
                           EngineField engineField = {})
    {
        return floatParam (id, name, Range { start, end, 0.0f, 1.0f }, def, engineField);
    }

    // The value is the index of the choice and def an index too: ten choices give the range 0 to 9
    // in steps of 1. readBlock casts that index to the engine's type, so the order of choices has
    // to match the engine's numbering.
    Definition choiceParam (const juce::String& id, const juce::String& name, juce::StringArray choices, int def,
                            EngineField engineField = {})
    {
        return { id,          name,    Kind::Choice, Range { 0.0f, (float) (choices.size() - 1), 1.0f },
                 (float) def, choices, engineField };
    }

    Definition boolParam (const juce::String& id, const juce::String& name, bool def, EngineField engineField = {})
    {
        return { id, name, Kind::Bool, Range { 0.0f, 1.0f, 1.0f }, def ? 1.0f : 0.0f, {}, engineField };
    }

    const juce::StringArray kNoiseColours { "White", "Pink", "Brown" };

    const juce::StringArray kLfoWaves { "Sine",       "Triangle", "Saw",    "Square", "S&H",
                                        "Smooth Rnd", "Duck A",   "Duck B", "Gate A", "Gate B" };

    // Runs from the longest note to the shortest, dotted and triplet lengths sorted in between:
    // 1/4. is 3/8 of a whole note and so precedes 1/2T at 1/3. The LFO rows default to index 5,
    // which is 1/4.
    const juce::StringArray kLfoDivisions { "1/1", "1/2.",  "1/2",  "1/4.", "1/2T", "1/4",  "1/8.", "1/4T",
                                            "1/8", "1/16.", "1/8T", "1/16", "1/32", "1/64", "1/128" };

    // The key is part of amount ids and the suffix part of display names, so editing a key renames
    // a parameter while editing a suffix changes only its label.
    struct TargetText
    {
        const char* key;
        const char* suffix;
    };

    // Indexed by Target.
    constexpr TargetText kTargets[numTargets] = {
        { "Cutoff", " Cutoff" },        { "Reso", " Reso" },
        { "NdLevel", " Decay Lvl" },    { "NdRelease", " Decay Rel" },
        { "FbAmount", " FB Amt" },      { "Tilt", " Tone" },
        { "Depth", " OTT Depth" },      { "Drive", " Drive" },
        { "Width", " Width" },          { "BpLo", " BP Lo" },
        { "BpHi", " BP Hi" },           { "BpLink", " BP Sweep" },
        { "SrHz", " Sample Rate" },     { "GrFb", " Grain FB" },
        { "GrMix", " Grain Mix" },      { "GrSpray", " Grain Spray" },
        { "Lfo1Rate", " LFO1 Rate" },   { "Lfo1Depth", " LFO1 Depth" },
        { "Lfo2Rate", " LFO2 Rate" },   { "Lfo2Depth", " LFO2 Depth" },
        { "Vol", " Volume" },           { "Mix", " Dry/Wet" },
        { "OttMix", " OTT Mix" },       { "Amount", " Amount" },
        { "EnvThresh", " Env Thresh" }, { "EnvAttack", " Env Attack" },
        { "EnvDecay", " Env Decay" },
    };

    // Relies on the enumerators from Cutoff to GrSpray being consecutive: a target inserted
    // between them reaches all sources at once. The extras keep the order given, which is also
    // their registration order.
    std::vector<Target> withCommonTargets (std::initializer_list<Target> extra)
    {
        std::vector<Target> targets;
        for (int t = 0; t <= (int) Target::GrSpray; ++t)
            targets.push_back ((Target) t);
        targets.insert (targets.end(), extra);
        return targets;
    }

    struct SourceRow
    {
        const char* idPrefix;
        const char* displayPrefix;
        std::vector<Target> targets;
    };

    // Indexed by Source.
    const std::array<SourceRow, numSources>& sourceRows()
    {
        using T = Target;
        // A source is not offered its own settings as targets: the LFOs skip their own rate and
        // depth and the envelope its threshold, attack and decay. That makes 16 + 6 targets for
        // each LFO, 16 + 8 for the envelope and 16 + 11 for each macro. For the LFOs and the
        // envelope this order also decides the slots.
        static const auto rows = []
        {
            const auto macroTargets =
                withCommonTargets ({ T::Vol, T::Mix, T::OttMix, T::Amount, T::Lfo1Rate, T::Lfo1Depth, T::Lfo2Rate,
                                     T::Lfo2Depth, T::EnvThresh, T::EnvAttack, T::EnvDecay });
            return std::array<SourceRow, numSources> {
                SourceRow { "lfo", "LFO",
                            withCommonTargets ({ T::Lfo2Rate, T::Lfo2Depth, T::Vol, T::Mix, T::OttMix, T::Amount }) },
                SourceRow { "lfo2", "LFO2",
                            withCommonTargets ({ T::Lfo1Rate, T::Lfo1Depth, T::Vol, T::Mix, T::OttMix, T::Amount }) },
                SourceRow { "env", "ENV",
                            withCommonTargets ({ T::Lfo1Rate, T::Lfo1Depth, T::Lfo2Rate, T::Lfo2Depth, T::Vol, T::Mix,
                                                 T::OttMix, T::Amount }) },
                SourceRow { "macro1", "M1", macroTargets },
                SourceRow { "macro2", "M2", macroTargets },
                SourceRow { "macro3", "M3", macroTargets },
            };
        }();
        return rows;
    }

    // A source's amounts sit after its settings in its block of raw slots, the LFOs' and the
    // envelope's in registration order, the macros' in macroAmountOrder.
    void appendAmounts (std::vector<Definition>& out, Source source, int firstSlot)
    {
        const auto& row = sourceRows()[(size_t) source];
        const bool isMacro = source >= Source::Macro1;
        for (size_t i = 0; i < row.targets.size(); ++i)
        {
            const auto target = row.targets[i];
            const auto& order = macroAmountOrder();
            // The macros' two orders differ: OttMix is registered at index 18 and Amount at 19,
            // but macroAmountOrder has them at 19 and 18, so their slots cross over. The order has
            // to contain every target, since a missing one would get the position past the end and
            // land beyond the amounts.
            const auto position = isMacro ? std::find (order.begin(), order.end(), target) - order.begin() : (long) i;
            out.push_back ({ amountId (source, target),
                             juce::String (row.displayPrefix) + targetSuffix (target),
                             Kind::Float,
                             kAmountRange,
                             0.0f,
                             {},
                             { &amountField, source, target },
                             firstSlot + (int) position,
                             true });
        }
    }

    std::vector<Definition> buildTable()
    {
        using P = EngineParams;
        std::vector<Definition> t;
        t.reserve (slot::count);

        // These rows name no slot and are numbered at the end, so inserting one here shifts the
        // slots of the plain rows after it, though not those of the sources.
        t.insert (
            t.end(),
            {
                choiceParam ("filterType", "Filter", { "Low Cut", "Bandpass", "High Cut" }, 1,
                             field<&P::filterResponse>()),
                choiceParam ("filterSlope", "Slope", { "12 dB/oct", "24 dB/oct" }, 0, field<&P::filterSlope>()),
                choiceParam ("filterChar", "Filter Model", { "Clean", "Comb", "Bite" }, 0, field<&P::filterModel>()),
                floatParam ("filterDrive", "Filter Drive", 0.0f, 1.0f, 0.0f, field<&P::filterDrive>()),
                floatParam ("cutoff", "Cutoff", kCutoffRange, 1000.0f, field<&P::cutoff>()),
                floatParam ("resonance", "Res", { 0.1f, 10.0f, 0.0f, 0.5f }, 0.707f, field<&P::resonance>()),
                choiceParam ("noiseType", "Noise", kNoiseColours, 0, field<&P::noiseColour>()),
                choiceParam ("noiseModel", "Noise Model", { "Standard", "Crackle" }, 0, field<&P::noiseCrackle>()),
                choiceParam ("noiseCrackleType", "Crackle Type", { "Dust", "Crackle", "Pops", "Storm" }, 0,
                             field<&P::noiseCrackleType>()),
                floatParam ("noiseDensity", "Crackle Density", 0.0f, 1.0f, 0.4f, field<&P::noiseDensity>()),
                floatParam ("noiseLoHz", "Noise Low Cut", kCutoffRange, 20.0f, field<&P::noiseLoHz>()),
                floatParam ("noiseHiHz", "Noise High Cut", kCutoffRange, 20000.0f, field<&P::noiseHiHz>()),
                floatParam ("noiseSrHz", "Noise SR Reduce", { 200.0f, 192000.0f, 0.0f, 0.25f }, 192000.0f,
                            field<&P::noiseSrHz>()),
                choiceParam ("noiseSrPos", "Noise SR Pos", { "Pre", "Post" }, 0, field<&P::noiseSrPost>()),
                choiceParam ("noiseInject", "Inject", { "Soft", "Deep", "Bright", "Aggressive" }, 0,
                             field<&P::noiseInject>()),
                floatParam ("amount", "Amount", 0.0f, 1.0f, 0.3f, field<&P::amount>()),
            });

        // The two LFOs share one shape: "lfo"/"LFO" and "lfo2"/"LFO2".
        for (auto source : { Source::Lfo1, Source::Lfo2 })
        {
            const juce::String id = sourceRows()[(size_t) source].idPrefix;
            const juce::String name = sourceRows()[(size_t) source].displayPrefix;
            auto withId = [&] (const char* suffix) { return id + suffix; };
            auto withName = [&] (const char* suffix) { return name + suffix; };
            const int base = slot::lfoBase (source == Source::Lfo1 ? 0 : 1);

            t.insert (
                t.end(),
                {
                    placed<&LfoSettings::wave> (choiceParam (withId ("Wave"), withName (" Wave"), kLfoWaves, 0), source,
                                                base + slot::lfoWave),
                    placed<&LfoSettings::rateHz> (
                        floatParam (withId ("RateHz"), withName (" Rate"), kLfoRateRange, 1.0f), source,
                        base + slot::lfoRate),
                    placed<&LfoSettings::sync> (boolParam (withId ("Sync"), withName (" Sync"), false), source,
                                                base + slot::lfoSync),
                    placed<&LfoSettings::division> (
                        choiceParam (withId ("SyncDiv"), withName (" Division"), kLfoDivisions, 5), source,
                        base + slot::lfoDivision),
                    placed<&LfoSettings::depth> (floatParam (withId ("Depth"), withName (" Depth"), 0.0f, 1.0f, 1.0f),
                                                 source, base + slot::lfoDepth),
                    placed<&LfoSettings::enabled> (boolParam (withId ("Enable"), withName (" On"), true), source,
                                                   base + slot::lfoEnable),
                });
            appendAmounts (t, source, base + slot::lfoFirstAmount);
        }

        const auto env = Source::Env;
        t.insert (
            t.end(),
            {
                placed<&EnvSettings::enabled> (boolParam ("envEnable", "ENV On", true), env,
                                               slot::env + slot::envEnable),
                placed<&EnvSettings::trigger> (boolParam ("envMode", "ENV Mode", false), env,
                                               slot::env + slot::envMode),
                placed<&EnvSettings::thresholdDb> (floatParam ("envThresh", "ENV Threshold", -60.0f, 0.0f, -24.0f), env,
                                                   slot::env + slot::envThreshold),
                placed<&EnvSettings::attackMs> (
                    floatParam ("envAttack", "ENV Attack", { 0.1f, 200.0f, 0.0f, 0.3f }, 5.0f), env,
                    slot::env + slot::envAttack),
                placed<&EnvSettings::holdMs> (floatParam ("envHold", "ENV Hold", { 0.0f, 500.0f, 0.0f, 0.4f }, 0.0f),
                                              env, slot::env + slot::envHold),
                placed<&EnvSettings::decayMs> (
                    floatParam ("envDecay", "ENV Decay", { 5.0f, 2000.0f, 0.0f, 0.3f }, 150.0f), env,
                    slot::env + slot::envDecay),
            });
        appendAmounts (t, env, slot::env + slot::envFirstAmount);

        for (auto source : { Source::Macro1, Source::Macro2, Source::Macro3 })
        {
            // The bare prefix is the id of the macro's own value, so macro1 sits beside macro1Pol
            // and amounts such as macro1ToCutoff.
            const juce::String id = sourceRows()[(size_t) source].idPrefix;
            const juce::String name = sourceRows()[(size_t) source].displayPrefix;
            const int base = slot::macroBase ((int) source - (int) Source::Macro1);
            t.push_back (placed<&MacroSettings::value> (floatParam (id, name, 0.0f, 1.0f, 0.0f), source,
                                                        base + slot::macroValue));
            t.push_back (placed<&MacroSettings::bipolar> (boolParam (id + "Pol", name + " Polarity", false), source,
                                                          base + slot::macroPolarity));
            appendAmounts (t, source, base + slot::macroFirstAmount);
        }

        // These plain rows are registered after the sources yet share one run of slots with the
        // first group, so width takes the slot straight after amount. grSpray and volume also
        // snap, to steps of 1 and 0.1.
        t.insert (
            t.end(),
            {
                floatParam ("width", "Width", 0.0f, 1.0f, 0.0f, field<&P::width>()),
                floatParam ("mix", "Dry/Wet", 0.0f, 1.0f, 1.0f, field<&P::mix>()),
                floatParam ("fbAmount", "Feedback", 0.0f, 0.45f, 0.0f, field<&P::fbAmount>()),
                boolParam ("otEnable", "Finish On", false, field<&P::otEnable>()),
                floatParam ("otMix", "OTT Mix", 0.0f, 1.0f, 0.0f, field<&P::otMix>()),
                floatParam ("otDepth", "OTT Depth", 0.0f, 1.0f, 0.5f, field<&P::otDepth>()),
                floatParam ("shTilt", "Tone", -1.0f, 1.0f, 0.0f, field<&P::shTilt>()),
                floatParam ("shHz", "Shelf Freq", { 200.0f, 8000.0f, 0.0f, 0.3f }, 1000.0f, field<&P::shHz>()),
                boolParam ("ndEnable", "Decay On", false, field<&P::ndEnable>()),
                floatParam ("ndLevel", "Decay Level", 0.0f, 1.0f, 0.5f, field<&P::ndLevel>()),
                floatParam ("ndRelease", "Decay Release", { 5.0f, 500.0f, 0.0f, 0.3f }, 150.0f, field<&P::ndRelease>()),
                boolParam ("ndMode", "Decay Mode", false, field<&P::ndTransient>()),
                choiceParam ("ndNoiseType", "Decay Noise", kNoiseColours, 0, field<&P::ndNoiseColour>()),
                boolParam ("grEnable", "Granular On", false, field<&P::grEnable>()),
                floatParam ("grFeedback", "Grain Feedback", 0.0f, 0.95f, 0.4f, field<&P::grFeedback>()),
                floatParam ("grMix", "Grain Mix", 0.0f, 1.0f, 0.5f, field<&P::grMix>()),
                floatParam ("grSpray", "Grain Spray", { 0.0f, 250.0f, 1.0f }, 35.0f, field<&P::grSpray>()),
                choiceParam ("grDelay", "Grain Delay", { "1/16", "1/8", "1/6", "1/4", "1/3", "1/2" }, 1,
                             field<&P::grDelay>()),
                floatParam ("volume", "Volume", { -36.0f, 12.0f, 0.1f }, 0.0f, field<&P::volumeDb>()),
            });

        // The engine's own settings follow the sources' blocks in registration order.
        int nextPlain = slot::firstPlain;
        // Rows placed by a source already have a slot and are passed over; the 16 plain rows at
        // the top and 19 at the bottom take 35 consecutive slots.
        for (auto& def : t)
            if (def.slot < 0)
                def.slot = nextPlain++;

        // The blocks add up to 2 * 28 rows for the LFOs, 30 for the envelope and 3 * 29 for the
        // macros; with 35 plain rows that is 208. Adding a row means changing the slot layout too.
        jassert (t.size() == (size_t) slot::count && nextPlain == slot::count);
        return t;
    }
} // namespace

// Built on the first call, so that call has to come after this file's global ranges and choice
// lists are constructed, not from another file's static initialiser. Nothing buildTable uses may
// call back into all(), since the static would still be under construction.
const std::vector<Definition>& all()
{
    static const auto table = buildTable();
    return table;
}

// A linear search with an exact, case-sensitive match; null means no such id. The pointer refers
// to the static table, so callers do not own it.
const Definition* find (const juce::String& id)
{
    for (auto& def : all())
        if (def.id == id)
            return &def;
    return nullptr;
}

const char* targetKey (Target t)
{
    return kTargets[(int) t].key;
}
const char* targetSuffix (Target t)
{
    return kTargets[(int) t].suffix;
}

const std::vector<Target>& targetsOf (Source s)
{
    return sourceRows()[(size_t) s].targets;
}

// Lfo2 to Lfo1Rate gives lfo2ToLfo1Rate, Lfo1 to Cutoff gives lfoToCutoff. It works from the
// prefixes and keys, not the table, so buildTable can call it while building.
juce::String amountId (Source s, Target t)
{
    return juce::String (sourceRows()[(size_t) s].idPrefix) + "To" + targetKey (t);
}

// Follows neither the Target order nor the order the macro rows list: Vol to OttMix come before
// the LFO targets, and Amount before OttMix. Moving an entry moves that amount's slot in all three
// macro blocks; each target appears once.
const std::array<Target, numTargets>& macroAmountOrder()
{
    using T = Target;
    static constexpr std::array<Target, numTargets> order {
        T::Cutoff,    T::Reso,     T::NdLevel,   T::NdRelease, T::FbAmount,  T::Tilt,    T::Depth,
        T::Drive,     T::Width,    T::BpLo,      T::BpHi,      T::BpLink,    T::SrHz,    T::GrFb,
        T::GrMix,     T::GrSpray,  T::Vol,       T::Mix,       T::Amount,    T::OttMix,  T::Lfo1Rate,
        T::Lfo1Depth, T::Lfo2Rate, T::Lfo2Depth, T::EnvThresh, T::EnvAttack, T::EnvDecay
    };
    return order;
}

// Picks the amounts out of the table once, in table order: 22 per LFO, 24 for the envelope and 27
// per macro, 149 in all.
const std::vector<AmountSlot>& amountSlots()
{
    static const auto slots = []
    {
        std::vector<AmountSlot> result;
        for (const auto& def : all())
            if (def.isAmount)
                result.push_back ({ def.slot, def.engineField.source, def.engineField.target });
        return result;
    }();
    return slots;
}

// Inverts the table from registration order to slot order. A slot that no row claimed would keep
// an empty id.
const std::array<juce::String, slot::count>& rawSlotIds()
{
    static const auto ids = []
    {
        std::array<juce::String, slot::count> result;
        for (const auto& def : all())
            result[(size_t) def.slot] = def.id;
        return result;
    }();
    return ids;
}

// The pointers lead into p itself, so they hold only while that object stays where it is; a copy
// of p needs its own call.
EngineFields engineFieldsIn (EngineParams& p)
{
    EngineFields fields;
    for (const auto& def : all())
        fields[(size_t) def.slot] = def.engineField.in (p);
    return fields;
}

// Both arrays are in slot order, so entry i of raw feeds entry i of fields, and each raw pointer
// has to be set. Relaxed loads make each value whole but promise nothing between parameters: a
// block may see one of two simultaneous changes.
void readBlock (const RawTable& raw, const EngineFields& fields)
{
    for (size_t i = 0; i < fields.size(); ++i)
    {
        const float value = raw[i]->load (std::memory_order_relaxed);
        std::visit (
            [value] (auto* field)
            {
                using Field = std::remove_pointer_t<decltype (field)>;
                // The pointer's type picks the conversion: floats pass unchanged, a bool needs
                // more than 0.5, and the rest go through int, so 5.0 becomes 5 while a fraction
                // would be cut off.
                if constexpr (std::is_same_v<Field, float>)
                    *field = value;
                else if constexpr (std::is_same_v<Field, bool>)
                    *field = value > 0.5f;
                else
                    *field = static_cast<Field> (static_cast<int> (value));
            },
            fields[i]);
    }
}

} // namespace kavro::params
