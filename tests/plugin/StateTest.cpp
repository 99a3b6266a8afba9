/*
 * Covers saving and restoring the plug-in's state as the host does it, as a binary blob holding
 * XML. Helpers build blobs from text, save and restore them, and read values back, so most tests
 * restore a blob into a processor and then compare parameters or a newly saved blob. That path
 * includes migration: trees without schemaVersion 2 get their old division indices and LFO depths
 * converted, and absent parameters are filled with table defaults. A blob that cannot be read must
 * leave the running state as it was. Two tests at the end work on the state tree directly.
 */
#include "plugin/PluginProcessor.h"
#include "plugin/StateMigration.h"
#include "support/HostileConditions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Writes the layout JUCE uses for XML state: a magic number, the text's length in bytes, the text,
// and a closing zero byte that the length leaves out. Integers are written little-endian, so the
// default magic appears as the bytes "VC2!". Passing another magic yields a blob with a bad
// header.
juce::MemoryBlock blobFromText (const juce::String& xmlText, juce::uint32 magic = 0x21324356)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    out.writeInt ((int) xmlText.getNumBytesAsUTF8());
    out << xmlText;
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock stateOf (KavroLabAudioProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

// Returns the value in plain units such as Hz or a choice index, not the host's 0 to 1 fraction.
float valueOf (KavroLabAudioProcessor& processor, const char* id)
{
    return processor.apvts.getRawParameterValue (id)->load();
}

void restore (KavroLabAudioProcessor& processor, const juce::MemoryBlock& blob)
{
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
}

TEST (HostState, BlobIsTheFrameworksXmlLayout)
{
    KavroLabAudioProcessor processor;
    const auto blob = stateOf (processor);
    const auto* bytes = static_cast<const char*> (blob.getData());

    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (juce::String (bytes, 4), "VC2!");
    // Nine bytes are not text: four of magic, four of length and the closing zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 (bytes + 8, (int) blob.getSize() - 9);
    EXPECT_TRUE (text.startsWith (R"(<?xml version="1.0" encoding="UTF-8"?>)"));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMS");
    EXPECT_EQ (xml->getIntAttribute ("schemaVersion"), 2);
    int params = 0;
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        params += child != nullptr ? 1 : 0;
    EXPECT_EQ (params, 208);
}

TEST (HostState, RoundTripRestoresEveryParameterAndMacroName)
{
    KavroLabAudioProcessor source;
    // A fixed seed gives the same values on each run, so a failure can be repeated.
    juce::Random random (42);
    for (auto* p : source.getParameters())
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (p);
        // Converting to plain units and back moves the random fraction onto a value the parameter
        // can really hold. The exact comparison below depends on that, because the saved state
        // stores plain values.
        param->setValueNotifyingHost (param->convertTo0to1 (param->convertFrom0to1 (random.nextFloat())));
    }
    // The Start preset already names the macros. Removing its names leaves the second macro
    // unnamed, so that the fallback "M2" can be seen after the restore.
    source.apvts.state.removeChild (source.apvts.state.getChildWithName ("uiMeta"), nullptr);
    auto meta = source.apvts.state.getOrCreateChildWithName ("uiMeta", nullptr);
    meta.setProperty ("macroName1", "Noise", nullptr);
    meta.setProperty ("macroName3", "Space", nullptr);

    KavroLabAudioProcessor restored;
    restore (restored, stateOf (source));

    for (int i = 0; i < source.getParameters().size(); ++i)
        EXPECT_EQ (source.getParameters()[i]->getValue(), restored.getParameters()[i]->getValue())
            << source.getParameters()[i]->getName (100);

    EXPECT_EQ (restored.presetManager->currentPresetKey(), "") << "a restored project has no current preset";
    EXPECT_FALSE (restored.presetManager->isModified());
    EXPECT_EQ (restored.getMacroName (0), "Noise");
    EXPECT_EQ (restored.getMacroName (1), "M2");
    EXPECT_EQ (restored.getMacroName (2), "Space");
    // Saving again must give identical bytes, so a restore neither adds nor drops anything in the
    // tree.
    EXPECT_EQ (stateOf (restored), stateOf (source));
}

// A host may send any fraction to a parameter with steps (a validator sends random ones); what it
// reads back, and what a restored state leaves, is the step the fraction stands for.
TEST (HostState, OnOffAndChoiceParametersHoldTheStepTheyStandFor)
{
    KavroLabAudioProcessor processor;
    // Holds the values of a fresh instance, which are the Start preset's and not the table's
    // defaults.
    const auto savedWithDefaults = stateOf (processor);

    for (const auto fraction : { 0.03f, 0.31f, 0.48f, 0.52f, 0.77f, 0.98f })
    {
        for (auto* p : processor.getParameters())
        {
            if (! p->isDiscrete())
                continue;
            // The steps divide 0 to 1 evenly. With four choices the last step is 3, so 0.31
            // becomes round (0.93) / 3, a third; an on/off parameter turns 0.48 into 0 and 0.52
            // into 1.
            const auto lastStep = (float) (p->getNumSteps() - 1);
            const auto expected = std::round (fraction * lastStep) / lastStep;
            const auto before = p->getValue();

            p->setValueNotifyingHost (fraction);
            EXPECT_EQ (p->getValue(), expected) << p->getName (100) << " given " << fraction;

            // The state holds the step the parameter had; its restore must leave exactly that,
            // also when the fraction in between meant the same step and the tree skips the update.
            restore (processor, savedWithDefaults);
            EXPECT_EQ (p->getValue(), before) << p->getName (100) << " restored after " << fraction;
        }
    }
}

TEST (HostState, MalformedBlobsLeaveTheStateUntouched)
{
    const juce::String validParams = R"(<?xml version="1.0"?><PARAMS><PARAM id="cutoff" value="50"/></PARAMS>)";
    auto truncated = blobFromText (validParams);
    truncated.setSize (truncated.getSize() / 2);
    auto zeroLength = blobFromText (validParams);
    // Byte 4 is the lowest byte of the stored length. The text is shorter than 256 bytes, so the
    // other three are zero already and clearing this one makes the whole length zero.
    static_cast<char*> (zeroLength.getData())[4] = 0;

    // Several cases carry a readable cutoff of 50 next to the damage, so a restore that applied
    // part of the blob before giving up would change the state and be noticed.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "empty", {} },
        { "header only", juce::MemoryBlock (blobFromText ("").getData(), 8) },
        { "wrong magic", blobFromText (validParams, 0x12345678) },
        { "zero stored length", zeroLength },
        { "truncated text", truncated },
        { "not XML", blobFromText ("this is not xml") },
        { "another root", blobFromText (R"(<OTHER><PARAM id="cutoff" value="50"/></OTHER>)") },
        { "random bytes",
          []
          {
              // The fixed seed keeps these bytes the same on each run.
              juce::MemoryBlock b (4096);
              juce::Random (7).fillBitsRandomly (b.getData(), b.getSize());
              return b;
          }() },
        { "nested deeper than any parser's stack",
          blobFromText ("<PARAMS>" + juce::String::repeatedString ("<a>", 200000)) },
        { "an attribute named twice, whose last value a save would keep",
          blobFromText (R"(<PARAMS><PARAM id="cutoff" value="50" value="9000"/></PARAMS>)") },
        { "an attribute named twice deeper down",
          blobFromText (R"(<PARAMS><uiMeta macroName1="A" macroName1="B"/></PARAMS>)") },
        { "entities that expand without bound",
          blobFromText (R"(<!DOCTYPE PARAMS [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>)"
                        R"(<PARAMS><PARAM id="cutoff" value="50"/><uiMeta macroName1="&b;"/></PARAMS>)") },
    };

    for (const auto& [name, blob] : cases)
    {
        KavroLabAudioProcessor processor;
        // Moves cutoff away from its startup value, so that falling back to the Start preset would
        // also count as a change.
        processor.apvts.getParameter ("cutoff")->setValueNotifyingHost (0.25f);
        const auto before = stateOf (processor);
        restore (processor, blob);
        EXPECT_EQ (stateOf (processor), before) << name;
    }
}

// Hosts run in the user's locale; a comma as decimal separator must change no number anywhere.
TEST (HostState, NumbersReadTheSameInEveryLocale)
{
    auto parameterValues = [] (KavroLabAudioProcessor& processor)
    {
        std::vector<float> values;
        for (auto* param : processor.getParameters())
            values.push_back (param->getValue());
        return values;
    };
    // Looks a preset up by its display name and skips user presets, so a user's preset of the same
    // name cannot be picked. Returns false if there is none, which the callers assert on.
    auto loadFirstFactoryPresetNamed = [] (KavroLabAudioProcessor& processor, const char* name)
    {
        for (const auto& info : processor.presetManager->list())
            if (info.name == name && ! info.isUser)
                return processor.presetManager->loadPreset (info.key);
        return false;
    };

    // The reference values and the blob are made before the locale changes; they are what the
    // comma locale is measured against.
    KavroLabAudioProcessor reference;
    const auto startValues = parameterValues (reference);
    ASSERT_TRUE (loadFirstFactoryPresetNamed (reference, "Comb Choir"));
    const auto combChoirValues = parameterValues (reference);
    juce::Random random (5);
    for (auto* p : reference.getParameters())
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (p);
        param->setValueNotifyingHost (param->convertTo0to1 (param->convertFrom0to1 (random.nextFloat())));
    }
    const auto blob = stateOf (reference);

    ScopedCommaDecimalLocale locale;
    // If the locale could not be set, the rest would run with a decimal point and pass without
    // testing anything, so the test stops here.
    ASSERT_TRUE (locale.isActive()) << "de_DE.UTF-8 is missing: tools/install-deps.sh generates it";

    KavroLabAudioProcessor processor;
    EXPECT_EQ (parameterValues (processor), startValues) << "the startup preset";
    EXPECT_EQ (valueOf (processor, "cutoff"), 20000.0f);
    ASSERT_TRUE (loadFirstFactoryPresetNamed (processor, "Comb Choir"));
    EXPECT_EQ (parameterValues (processor), combChoirValues) << "a factory preset";
    restore (processor, blob);
    EXPECT_EQ (parameterValues (processor), parameterValues (reference)) << "a host state";
    // The checks above cover reading numbers; this one covers writing them, since a comma in the
    // saved text would change the bytes.
    EXPECT_EQ (stateOf (processor), blob);
}

TEST (HostState, AParameterListedTwiceTakesItsFirstEntryEverywhere)
{
    struct Case
    {
        const char* name;
        const char* params;
        const char* id;
        float expected;
    };
    // The second entry is chosen to give a different result if it won. In the old division list, 3
    // is 1/4T and becomes 7, while 9 would become 14. In the last case the first depth, 0.5, must
    // be the one that moves into lfoToAmount.
    const Case cases[] = {
        { "current tree",
          R"(<PARAMS schemaVersion="2"><PARAM id="cutoff" value="440"/><PARAM id="cutoff" value="5000"/></PARAMS>)",
          "cutoff", 440.0f },
        { "old division list",
          R"(<PARAMS><PARAM id="lfoSyncDiv" value="3"/><PARAM id="lfoSyncDiv" value="9"/></PARAMS>)", "lfoSyncDiv",
          7.0f },
        { "old depth", R"(<PARAMS><PARAM id="lfoDepth" value="0.5"/><PARAM id="lfoDepth" value="0.2"/></PARAMS>)",
          "lfoToAmount", 0.5f },
    };

    for (const auto& c : cases)
    {
        KavroLabAudioProcessor processor;
        restore (processor, blobFromText (c.params));
        EXPECT_FLOAT_EQ (valueOf (processor, c.id), c.expected) << c.name;

        // The parameter alone could be right while the tree still held both entries, and the next
        // save would write them out again. Counting the entries rules that out.
        int entries = 0;
        for (const auto& child : processor.apvts.state)
            entries += child.hasType ("PARAM") && child["id"].toString() == c.id ? 1 : 0;
        EXPECT_EQ (entries, 1) << c.name;
    }
}

TEST (HostState, EveryOldDivisionMovesToItsPlaceInTodaysList)
{
    // 1/1, 1/2, 1/4, 1/4T, 1/8, 1/8T, 1/16, 1/32, 1/64, 1/128 in today's fifteen-entry list.
    const int today[] = { 0, 2, 5, 7, 8, 10, 11, 12, 13, 14 };
    for (int old = 0; old < 10; ++old)
    {
        KavroLabAudioProcessor processor;
        const auto value = juce::String (old);
        // The root has no schemaVersion, which is what makes the indices count as old ones; with
        // version 2 they would be kept as they are.
        restore (processor,
                 blobFromText (R"(<PARAMS><PARAM id="lfoSyncDiv" value=")" + value
                               + R"("/><PARAM id="lfo2SyncDiv" value=")" + value + R"("/></PARAMS>)"));
        EXPECT_EQ (valueOf (processor, "lfoSyncDiv"), (float) today[old]) << old;
        EXPECT_EQ (valueOf (processor, "lfo2SyncDiv"), (float) today[old]) << old;
    }
}

TEST (HostState, RootTagIsMatchedIgnoringCase)
{
    KavroLabAudioProcessor processor;
    restore (processor, blobFromText (R"(<params schemaVersion="2"><PARAM id="cutoff" value="50"/></params>)"));
    EXPECT_FLOAT_EQ (valueOf (processor, "cutoff"), 50.0f);
    // The live tree keeps its own spelling of the tag, so a later save does not carry over the
    // lower-case form.
    EXPECT_EQ (processor.apvts.state.getType().toString(), "PARAMS");
}

// Trees written by earlier releases, restored through the host state.
TEST (HostState, MigratesOlderTrees)
{
    struct Case
    {
        const char* name;
        const char* params;
        std::vector<std::pair<const char*, float>> expected;
    };
    // An old index beyond the ten old entries, such as 12, is kept. Depths move only if no amount
    // route is present: with lfoToAmount given, the second LFO's depth of 0.3 stays where it is
    // too. Parameters absent from the tree take the table default (filterType 1), not the Start
    // preset's value (2). Text that is not a finite number also gives the default, so "abc" leaves
    // grSpray at 35 and not 0, whereas the finite 1e30 is limited to the last choice.
    const Case cases[] = {
        { "old division list",
          R"(<PARAMS><PARAM id="lfoSyncDiv" value="4"/><PARAM id="lfo2SyncDiv" value="9"/></PARAMS>)",
          { { "lfoSyncDiv", 8.0f }, { "lfo2SyncDiv", 14.0f } } },
        { "current division list",
          R"(<PARAMS schemaVersion="2"><PARAM id="lfoSyncDiv" value="4"/></PARAMS>)",
          { { "lfoSyncDiv", 4.0f } } },
        { "old division out of the old list",
          R"(<PARAMS><PARAM id="lfoSyncDiv" value="12"/></PARAMS>)",
          { { "lfoSyncDiv", 12.0f } } },
        { "depth before the amount route",
          R"(<PARAMS><PARAM id="lfoDepth" value="0.6"/></PARAMS>)",
          { { "lfoToAmount", 0.6f }, { "lfoDepth", 1.0f }, { "lfo2ToAmount", 0.0f }, { "lfo2Depth", 1.0f } } },
        { "both depths",
          R"(<PARAMS><PARAM id="lfoDepth" value="0.6"/><PARAM id="lfo2Depth" value="0.25"/></PARAMS>)",
          { { "lfoToAmount", 0.6f }, { "lfoDepth", 1.0f }, { "lfo2ToAmount", 0.25f }, { "lfo2Depth", 1.0f } } },
        { "amount route already there",
          R"(<PARAMS><PARAM id="lfoDepth" value="0.6"/><PARAM id="lfoToAmount" value="0.1"/><PARAM id="lfo2Depth" value="0.3"/></PARAMS>)",
          { { "lfoToAmount", 0.1f }, { "lfoDepth", 0.6f }, { "lfo2ToAmount", 0.0f }, { "lfo2Depth", 0.3f } } },
        { "only cutoff",
          R"(<PARAMS schemaVersion="2"><PARAM id="cutoff" value="440"/></PARAMS>)",
          { { "cutoff", 440.0f },
            { "filterType", 1.0f },
            { "resonance", 0.707f },
            { "lfoSyncDiv", 5.0f },
            { "grDelay", 1.0f },
            { "mix", 1.0f },
            { "lfoEnable", 1.0f },
            { "macro2ToGrSpray", 0.0f } } },
        { "values that are not finite numbers",
          R"(<PARAMS schemaVersion="2"><PARAM id="cutoff" value="nan"/><PARAM id="mix" value="inf"/><PARAM id="volume" value="-inf"/><PARAM id="grSpray" value="abc"/><PARAM id="filterType" value="1e30"/></PARAMS>)",
          { { "cutoff", 1000.0f },
            { "mix", 1.0f },
            { "volume", 0.0f },
            { "grSpray", 35.0f },
            { "filterType", 2.0f } } },
    };

    for (const auto& c : cases)
    {
        KavroLabAudioProcessor processor;
        for (auto* param : processor.getParameters())
            param->setValueNotifyingHost (0.9f); // anything the tree does not name must not survive

        restore (processor, blobFromText (c.params));
        // The tolerance is 0.0001 for values up to 1 and grows in proportion above that, so 440
        // may be off by 0.044.
        for (const auto& [id, value] : c.expected)
            EXPECT_NEAR (valueOf (processor, id), value, 1.0e-6f * std::max (1.0f, value) * 100.0f)
                << c.name << ": " << id;
        EXPECT_EQ (processor.apvts.state.getProperty ("schemaVersion"), juce::var (2)) << c.name;
    }
}

TEST (StateMigration, FillsEveryParameterOnceAndKeepsForeignChildren)
{
    juce::ValueTree tree ("PARAMS");
    // One parameter is present beforehand, so migration has to add the other 207 without
    // duplicating this one or replacing its 300.
    tree.appendChild (juce::ValueTree ("PARAM", { { "id", "cutoff" }, { "value", 300.0 } }), nullptr);
    tree.appendChild (juce::ValueTree ("uiMeta", { { "macroName2", "Grit" } }), nullptr);
    tree.appendChild (juce::ValueTree ("somethingElse"), nullptr);

    kavro::migration::migrateState (tree);
    // A second run must not add parameters again or convert values that have already been
    // converted.
    kavro::migration::migrateState (tree); // idempotent

    int params = 0;
    for (const auto& child : tree)
        params += child.hasType ("PARAM") ? 1 : 0;
    EXPECT_EQ (params, 208);
    EXPECT_TRUE (tree.getChildWithName ("somethingElse").isValid());
    EXPECT_EQ (tree.getChildWithName ("uiMeta")["macroName2"], juce::var ("Grit"));
    EXPECT_EQ (tree.getChildWithProperty ("id", "cutoff")["value"], juce::var (300.0));

    // An invalid tree has nothing to fill; migration must leave it invalid rather than create a
    // root.
    juce::ValueTree invalid;
    kavro::migration::migrateState (invalid);
    EXPECT_FALSE (invalid.isValid());
}

TEST (MacroNames, FallBackToTheDefaultName)
{
    KavroLabAudioProcessor processor;
    // The Start preset names the first macro "Noise", so its names have to go before the default
    // can show.
    processor.apvts.state.removeChild (processor.apvts.state.getChildWithName ("uiMeta"), nullptr);
    EXPECT_EQ (processor.getMacroName (0), "M1");

    auto meta = processor.apvts.state.getOrCreateChildWithName ("uiMeta", nullptr);
    meta.setProperty ("macroName1", "Noise", nullptr);
    meta.setProperty ("macroName2", "", nullptr);
    // getMacroName counts from 0 while the properties count from 1: index 0 reads macroName1. The
    // third name was not set here, so index 2 gives "M3".
    EXPECT_EQ (processor.getMacroName (0), "Noise");
    EXPECT_EQ (processor.getMacroName (1), "M2");
    EXPECT_EQ (processor.getMacroName (2), "M3");
}
} // namespace
