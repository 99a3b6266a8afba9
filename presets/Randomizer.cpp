/*
 * Makes new sounds by rolling parameters inside curated ranges, or by nudging the present values
 * within them. randomize picks the action; change edits a copy of the state through roll or vary
 * and then swaps it in as a whole, keeping the previous state in lastState for undo. The tree
 * stores physical values such as hertz, while draws and nudges happen on the normalised 0 to 1
 * scale, so the helpers convert both ways through each parameter's own range.
 */
#include "presets/Randomizer.h"

namespace kavro
{
namespace
{
    const juce::Identifier kParam { "PARAM" }, kId { "id" }, kValue { "value" };

    // The curated ranges: a roll draws inside them, a variation nudges within them.
    struct CuratedRange
    {
        const char* id;
        // Both limits are physical values and are converted through the parameter's range before
        // use.
        float lo, hi;
    };

    constexpr CuratedRange shaping[] = { { "filterDrive", 0.1f, 0.35f }, { "cutoff", 40.0f, 2000.0f },
                                         { "resonance", 0.1f, 2.0f },    { "amount", 0.1f, 0.8f },
                                         { "lfoRateHz", 0.05f, 8.0f },   { "lfoDepth", 0.1f, 0.4f },
                                         { "macro1", 0.0f, 1.0f },       { "macro2", 0.0f, 1.0f },
                                         { "macro3", 0.0f, 1.0f } };
    constexpr CuratedRange density { "noiseDensity", 0.3f, 0.7f };
    constexpr CuratedRange feedback { "fbAmount", 0.05f, 0.25f };
    constexpr CuratedRange bandLow { "noiseLoHz", 20.0f, 500.0f }, bandHigh { "noiseHiHz", 1500.0f, 20000.0f };

    // The colouring modules, touched only while they are switched on.
    constexpr CuratedRange finish[] = { { "otMix", 0.1f, 0.4f },
                                        { "otDepth", 0.5f, 1.0f },
                                        { "shTilt", -0.15f, 0.35f } };
    constexpr CuratedRange decay[] = { { "ndLevel", 0.0f, 0.3f }, { "ndRelease", 40.0f, 350.0f } };
    constexpr CuratedRange grains[] = { { "grFeedback", 0.2f, 0.6f },
                                        { "grMix", 0.15f, 0.5f },
                                        { "grSpray", 10.0f, 120.0f } };

    // An on/off parameter and the ranges that depend on it, as a half-open span: end points one
    // past the last range.
    struct Module
    {
        const char* enable;
        const CuratedRange* begin;
        const CuratedRange* end;
    };
    const Module modules[] = { { "otEnable", std::begin (finish), std::end (finish) },
                               { "ndEnable", std::begin (decay), std::end (decay) },
                               { "grEnable", std::begin (grains), std::end (grains) } };

    // The index of the band a percentage roll falls into, given each band's width.
    int pick (float percent, std::initializer_list<float> widths)
    {
        // The last band needs no width, as it takes what remains. With widths 20 and 40 the edges
        // lie at 20 and 60: a roll of 10 gives 0, 45 gives 1 and 75 gives 2.
        int index = 0;
        float edge = 0.0f;
        for (float width : widths)
        {
            edge += width;
            if (percent < edge)
                return index;
            ++index;
        }
        return index;
    }
} // namespace

Randomizer::Randomizer (juce::AudioProcessorValueTreeState& liveState) : state (liveState)
{
    rng.setSeedRandomly();
}

bool Randomizer::randomize (const juce::String& mode)
{
    if (mode == "undo")
    {
        // Before the first change there is nothing to go back to.
        if (! lastState.isValid())
            return false;
        // Undo swaps the two states, so a second undo brings back what the first one removed.
        auto before = state.copyState();
        state.replaceState (lastState);
        lastState = before;
        return true;
    }
    // Any text other than "undo" and "variation" leads to a fresh roll.
    return change (mode != "variation");
}

bool Randomizer::change (bool fresh)
{
    auto changed = state.copyState();
    if (! changed.isValid())
        return false;

    if (fresh)
        roll (changed);
    else
        vary (changed);

    // Copied anew because changed has been edited by now. It is taken just before the swap, so
    // undo returns to the state that was live at that moment.
    lastState = state.copyState();
    state.replaceState (changed);
    return true;
}

//==============================================================================
const juce::NormalisableRange<float>* Randomizer::rangeOf (const juce::String& id) const
{
    // The pointer refers to the range inside the parameter; it is null when no parameter has this
    // id.
    auto* param = state.getParameter (id);
    return param != nullptr ? &param->getNormalisableRange() : nullptr;
}

juce::ValueTree Randomizer::node (juce::ValueTree& tree, const juce::String& id)
{
    for (auto child : tree)
        if (child.hasType (kParam) && child[kId].toString() == id)
            return child;
    // A missing entry is added, so even a read through physicalOf can extend the tree. Callers
    // therefore pass the working copy and not the live state.
    juce::ValueTree child (kParam, { { kId, id } });
    tree.appendChild (child, nullptr);
    return child;
}

float Randomizer::physicalOf (juce::ValueTree& tree, const juce::String& id)
{
    const auto child = node (tree, id);
    // The value in the tree comes first, as it may already differ from the parameter during a
    // change. Without one, the parameter's current value is used, and 0 for an unknown id.
    if (child.hasProperty (kValue))
        return (float) child[kValue];
    auto* param = state.getParameter (id);
    return param != nullptr ? param->convertFrom0to1 (param->getValue()) : 0.0f;
}

void Randomizer::setPhysical (juce::ValueTree& tree, const juce::String& id, float value)
{
    node (tree, id).setProperty (kValue, value, nullptr);
}

void Randomizer::setFloat (juce::ValueTree& tree, const juce::String& id, float lo, float hi)
{
    const auto* range = rangeOf (id);
    if (range == nullptr)
        return;
    // Drawing on the normalised scale spreads the results evenly over the control's travel, also
    // where the range is skewed. On a plain 0 to 1 range, limits 0.1 and 0.5 with a draw of 0.5
    // give 0.3.
    const float a = range->convertTo0to1 (lo), b = range->convertTo0to1 (hi);
    const float normalised = juce::jlimit (0.0f, 1.0f, a + (b - a) * rng.nextFloat());
    setPhysical (tree, id, range->convertFrom0to1 (normalised));
}

float Randomizer::jitterN (juce::ValueTree& tree, const juce::String& id, float lo, float hi)
{
    // The id must name a parameter, because the range is used without a test. jitter checks this
    // first; vary calls here directly for the two noise band edges.
    const auto* range = rangeOf (id);
    const float c = range->convertTo0to1 (physicalOf (tree, id));
    const float a = range->convertTo0to1 (lo), b = range->convertTo0to1 (hi);
    // The step is at most 0.12 either way; a draw of 0.75 gives +0.06. From c = 0.9 with limits
    // 0.2 and 0.8, that step reaches 0.96 and is held at 0.9, while a step of -0.06 is kept as
    // 0.84.
    const float v = c + (2.0f * rng.nextFloat() - 1.0f) * 0.12f;
    // A value outside the range may stay where it is but is never pushed further out.
    return juce::jlimit (std::min ({ a, b, c }), std::max ({ a, b, c }), v);
}

void Randomizer::jitter (juce::ValueTree& tree, const juce::String& id, float lo, float hi)
{
    if (const auto* range = rangeOf (id))
        setPhysical (tree, id, range->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, jitterN (tree, id, lo, hi))));
}

void Randomizer::setNoiseBand (juce::ValueTree& tree, float loNormalised, float hiNormalised)
{
    const auto& range = *rangeOf ("noiseLoHz"); // shared by both edges
    // The upper edge is pushed up to lie at least 0.25 above the lower one: 0.6 and 0.7 become 0.6
    // and 0.85. Near the top the limit of 1 wins, so 0.9 and 0.95 become 0.9 and 1.
    const float hi = juce::jlimit (0.0f, 1.0f, std::max (hiNormalised, loNormalised + 0.25f));
    setPhysical (tree, "noiseLoHz", range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, loNormalised)));
    setPhysical (tree, "noiseHiHz", range.convertFrom0to1 (hi));
}

//==============================================================================
void Randomizer::roll (juce::ValueTree& tree)
{
    auto percent = [this] { return 100.0f * rng.nextFloat(); };

    // The picks are stored as plain indices. Widths 33 and 34 leave 33 percent for the third
    // choice, index 2.
    setPhysical (tree, "filterType", (float) pick (percent(), { 33, 34 }));
    setPhysical (tree, "filterChar", (float) pick (percent(), { 20, 40 }));
    setPhysical (tree, "noiseType", (float) pick (percent(), { 20, 30 }));
    // True for a quarter of the rolls. It also decides whether the crackle type and the density
    // are drawn; otherwise those two keep their values.
    const bool crackle = percent() >= 75.0f;
    setPhysical (tree, "noiseModel", crackle ? 1.0f : 0.0f);
    if (crackle)
        setPhysical (tree, "noiseCrackleType", (float) pick (percent(), { 25, 25, 25 }));
    setPhysical (tree, "noiseInject", (float) pick (percent(), { 10, 30, 40 }));
    // The nine widths add up to 92.5, so the remaining 7.5 percent go to index 9.
    setPhysical (tree, "lfoWave", (float) pick (percent(), { 7.5f, 7.5f, 7.5f, 7.5f, 20, 20, 7.5f, 7.5f, 7.5f }));

    for (const auto& range : shaping)
        setFloat (tree, range.id, range.lo, range.hi);
    if (crackle)
        setFloat (tree, density.id, density.lo, density.hi);

    // Half of the rolls get feedback and the rest exactly zero, which vary takes as off and leaves
    // alone.
    if (rng.nextBool())
        setFloat (tree, feedback.id, feedback.lo, feedback.hi);
    else
        setPhysical (tree, feedback.id, 0.0f);

    // setNoiseBand expects normalised edges, so both are drawn on the scale it converts back with.
    const auto& edges = *rangeOf (bandLow.id);
    auto between = [&] (const CuratedRange& range)
    {
        const float a = edges.convertTo0to1 (range.lo), b = edges.convertTo0to1 (range.hi);
        return a + (b - a) * rng.nextFloat();
    };
    const float lo = between (bandLow);
    const float hi = between (bandHigh);
    setNoiseBand (tree, lo, hi);

    // In the other 70 percent of rolls these two parameters keep their values.
    if (rng.nextFloat() < 0.3f)
    {
        setFloat (tree, "noiseSrHz", 6000.0f, 30000.0f);
        setPhysical (tree, "noiseSrPos", rng.nextBool() ? 1.0f : 0.0f);
    }

    for (const auto& module : modules)
    {
        // The switches are read and never rolled, so a module that is off keeps its settings.
        if (! isOn (tree, module.enable))
            continue;
        for (auto* range = module.begin; range != module.end; ++range)
            setFloat (tree, range->id, range->lo, range->hi);
        // A whole number from 0 to 5, which is why it is not among the curated ranges.
        if (juce::String (module.enable) == "grEnable")
            setPhysical (tree, "grDelay", (float) rng.nextInt (6));
    }
}

void Randomizer::vary (juce::ValueTree& tree)
{
    // A variation leaves the picked types and the switches as they are and moves only the curated
    // values.
    for (const auto& range : shaping)
        jitter (tree, range.id, range.lo, range.hi);
    // The model is stored as a float, so it is rounded before the comparison; 1 is the value roll
    // writes for crackle.
    if (juce::roundToInt (physicalOf (tree, "noiseModel")) == 1)
        jitter (tree, density.id, density.lo, density.hi);
    if (physicalOf (tree, feedback.id) > 0.0f)
        jitter (tree, feedback.id, feedback.lo, feedback.hi);

    // jitterN returns the normalised result without storing it, so both edges can be moved first
    // and then written together with their minimum distance.
    const float lo = jitterN (tree, bandLow.id, bandLow.lo, bandLow.hi);
    const float hi = jitterN (tree, bandHigh.id, bandHigh.lo, bandHigh.hi);
    setNoiseBand (tree, lo, hi);

    for (const auto& module : modules)
        if (isOn (tree, module.enable))
            for (auto* range = module.begin; range != module.end; ++range)
                jitter (tree, range->id, range->lo, range->hi);
}
} // namespace kavro
