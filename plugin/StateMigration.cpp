/*
 * Upgrades a saved parameter tree in place by running separate steps over its PARAM children, each
 * found by its id. Duplicates go first, because the lookup returns the first match and later
 * rewrites touch only that entry. The LFO step takes an existing route entry as proof that it has
 * run, while the division step goes by the stored schema version. Filling in defaults therefore
 * has to follow both: it adds the route entries, which would make the LFO step skip an old tree.
 * The version is stamped last.
 */
#include "plugin/StateMigration.h"

#include "plugin/ParameterTable.h"
#include "presets/SafeIo.h"

#include <cmath>
#include <set>

namespace kavro::migration
{
namespace
{
    const juce::Identifier kParam { "PARAM" };
    const juce::Identifier kId { "id" };
    const juce::Identifier kValue { "value" };
    const juce::Identifier kSchemaVersion { "schemaVersion" };

    // A ValueTree is a handle to a shared node, so writing to the returned entry changes the state
    // itself. With no match the result is an invalid tree, which callers test with isValid().
    juce::ValueTree paramEntry (const juce::ValueTree& state, const juce::String& id)
    {
        for (const auto& child : state)
            if (child.hasType (kParam) && child[kId].toString() == id)
                return child;
        return {};
    }

    // Text counts when it parses as a number, since a tree restored from XML holds its properties
    // as strings. A missing property is a void var and fails every test.
    bool holdsFiniteNumber (const juce::var& value)
    {
        if (value.isInt() || value.isInt64() || value.isBool())
            return true;
        if (value.isDouble())
            return std::isfinite ((double) value);
        if (! value.isString())
            return false;

        return safeio::parseNumber (value.toString()).has_value();
    }

    void appendParam (juce::ValueTree& state, const juce::String& id, const juce::var& value)
    {
        state.appendChild (juce::ValueTree (kParam, { { kId, id }, { kValue, value } }), nullptr);
    }

    void moveDepthIntoAmountRoute (juce::ValueTree& state, const juce::String& depthId, const juce::String& routeId)
    {
        auto depth = paramEntry (state, depthId);
        // Read before the depth is overwritten below: a stored 0.4 becomes a route of 0.4 and a
        // depth of 1. Without a depth entry the route is 0, and the depth is left for the defaults
        // step.
        const float depthValue = depth.isValid() ? (float) depth[kValue] : 0.0f;
        appendParam (state, routeId, depthValue);
        if (depth.isValid())
            depth.setProperty (kValue, 1.0f, nullptr);
    }

    void remapDivision (juce::ValueTree& state, const juce::String& id)
    {
        // Positions of the old ten divisions in today's fifteen-entry list.
        static constexpr int remap[] = { 0, 2, 5, 7, 8, 10, 11, 12, 13, 14 };

        auto entry = paramEntry (state, id);
        if (! entry.isValid())
            return;

        const auto index = juce::roundToInt ((double) entry[kValue]);
        // Index 3 becomes 7; an index outside the old list stays as it is.
        if (index >= 0 && index <= 9)
            entry.setProperty (kValue, remap[index], nullptr);
    }
} // namespace

void removeDuplicateParams (juce::ValueTree& state)
{
    std::set<juce::String> seen;
    for (int i = 0; i < state.getNumChildren();)
    {
        const auto child = state.getChild (i);
        // After a removal the next child slides into position i, so i advances only when the child
        // is kept.
        if (child.hasType (kParam) && ! seen.insert (child[kId].toString()).second)
            state.removeChild (i, nullptr);
        else
            ++i;
    }
}

void migrateLegacyLfoState (juce::ValueTree& state)
{
    if (! state.isValid() || paramEntry (state, "lfoToAmount").isValid())
        return;

    moveDepthIntoAmountRoute (state, "lfoDepth", "lfoToAmount");
    moveDepthIntoAmountRoute (state, "lfo2Depth", "lfo2ToAmount");
}

void migrateLfoDivisionOrder (juce::ValueTree& state)
{
    // A tree without a version counts as 0. The remap must not run twice: 3 would become 7, then
    // 12.
    if (! state.isValid() || (int) state.getProperty (kSchemaVersion, 0) >= 2)
        return;

    remapDivision (state, "lfoSyncDiv");
    remapDivision (state, "lfo2SyncDiv");
}

void fillMissingParamsWithDefaults (juce::ValueTree& state)
{
    if (! state.isValid())
        return;

    // An entry whose value is not a finite number would reach the engine unclamped (the framework
    // clamps ranges but passes NaN through), so it counts as missing.
    juce::StringArray present;
    for (auto child : state)
    {
        if (! child.hasType (kParam))
            continue;

        const auto id = child[kId].toString();
        if (! holdsFiniteNumber (child[kValue]))
        {
            if (const auto* def = params::find (id))
                child.setProperty (kValue, def->defaultValue, nullptr);
        }
        // Ids the table does not know keep their entry and value.
        present.add (id);
    }

    for (const auto& def : params::all())
        if (! present.contains (def.id))
            appendParam (state, def.id, def.defaultValue);
}

void migrateState (juce::ValueTree& state)
{
    removeDuplicateParams (state);
    migrateLegacyLfoState (state);
    migrateLfoDivisionOrder (state);
    fillMissingParamsWithDefaults (state);
    if (state.isValid())
        state.setProperty (kSchemaVersion, currentSchemaVersion, nullptr);
}
} // namespace kavro::migration
