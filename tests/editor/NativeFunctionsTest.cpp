/*
 * Calls the native functions that the plugin editor offers to its web page and checks their
 * answers together with what they change: editor size, settings file, presets, macro names, undo
 * history and started processes. Each test builds its own EditorRig and opens it before using
 * rig.page, which stands in for the page: invoke calls a function, events lists what was sent
 * back. Some effects are queued on the message loop, so a test pumps messages before it looks at
 * them. The last test puts a stub opener on PATH to see which addresses reach a child process.
 */
#include "support/ChildProcesses.h"
#include "support/EditorRig.h"

#include <gtest/gtest.h>

namespace
{
using Args = juce::Array<juce::var>;

juce::String json (const juce::var& value)
{
    // The second argument puts everything on one line, so results can be compared with literals
    // such as {"ok": true}. The comparison is textual, which makes property order and spacing part
    // of what a test expects.
    return juce::JSON::toString (value, true);
}
} // namespace

TEST (NativeFunctions, AreRegisteredInTheirOrder)
{
    EditorRig rig;
    rig.open();
    const auto data = rig.page->initialisationData();
    juce::StringArray functions;
    for (const auto& name : *data["__juce__functions"].getArray())
        functions.add (name.toString());
    // Comparing one joined string pins the set of names and their order, so adding, removing or
    // moving a function has to be matched here.
    EXPECT_EQ (functions.joinIntoString (" "),
               "setEditorSize getUiSettings getPluginVersion setUiSetting setOversampling autoGain randomizePatch "
               "getPresetList loadPreset loadAdjacent savePreset deletePreset renamePreset setFavorite "
               "getMacroNames setMacroName undoEdit redoEdit getEditHistory setKeyboardOwner openURL");
    EXPECT_EQ (json (data["__juce__platform"]), R"(["linux"])");
}

TEST (NativeFunctions, AnswerSimpleQueriesAndUnknownNames)
{
    EditorRig rig;
    rig.open();
    EXPECT_EQ (rig.page->invoke ("getPluginVersion").toString(), "1.1.0");
    EXPECT_EQ (json (rig.page->invoke ("getUiSettings")), "{}");
    EXPECT_TRUE (rig.page->invoke ("noSuchFunction").isVoid());
    EXPECT_TRUE (rig.page->invoke ("getPresetList")["presets"].isArray());
}

TEST (NativeFunctions, SetEditorSizeClampsDefersAndStoresOnlyChanges)
{
    EditorRig rig;
    auto& editor = rig.open();

    // A width without a height is ignored: the editor keeps its 640 pixels and no settings file
    // appears. That also shows that merely opening the editor stores nothing.
    EXPECT_TRUE (rig.page->invoke ("setEditorSize", { 800 }).isVoid());
    pumpMessages (20);
    EXPECT_EQ (editor.getWidth(), 640);
    EXPECT_FALSE (rig.settingsFile().exists());

    // Width and height share the limits 320 and 2400, so 100 becomes 320 and 3000 becomes 2400.
    // What gets stored is the clamped size, not the requested one.
    rig.page->invoke ("setEditorSize", { 100, 3000 });
    EXPECT_EQ (editor.getWidth(), 640); // answered before the resize happens
    pumpMessages (20);
    EXPECT_EQ (editor.getWidth(), 320);
    EXPECT_EQ (editor.getHeight(), 2400);
    EXPECT_EQ ((int) rig.settings()["editorW"], 320);

    // Both requests are queued before the loop runs, and the later one decides the size. Its
    // height comes as text, which counts as the number 700.
    rig.page->invoke ("setEditorSize", { 900, 600 });
    rig.page->invoke ("setEditorSize", { 1000, "700" });
    pumpMessages (20);
    EXPECT_EQ (editor.getWidth(), 1000);
    EXPECT_EQ (editor.getHeight(), 700);
    // A resize that goes through the editor's constrainer, asking for 500 by 500, leaves the width
    // the page had set.
    editor.setBoundsConstrained ({ 0, 0, 500, 500 });
    EXPECT_EQ (editor.getWidth(), 1000);

    // Converting an out-of-range double to int is undefined in C++, so the clamp has to work on
    // the double first: 1.0e10 ends at 2400 and -1.0e10 at 320.
    rig.page->invoke ("setEditorSize", { 1.0e10, -1.0e10 }); // beyond the int's range
    pumpMessages (20);
    EXPECT_EQ (editor.getWidth(), 2400);
    EXPECT_EQ (editor.getHeight(), 320);
    // Puts the editor back to 1000 by 700 and stores that, so the identical request below is truly
    // one without a change.
    rig.page->invoke ("setEditorSize", { 1000, 700 });
    pumpMessages (20);

    // The file is given an old time because a rewrite right after the previous one might not show
    // in a fresh timestamp. If the old time survives the request, nothing was written.
    const auto written = juce::Time (2000, 0, 1, 0, 0);
    rig.settingsFile().setLastModificationTime (written);
    rig.page->invoke ("setEditorSize", { 1000, 700 });
    pumpMessages (20);
    EXPECT_EQ (rig.settingsFile().getLastModificationTime(), written);
}

TEST (NativeFunctions, ASizeRequestStillQueuedWhenTheEditorClosesDoesNothing)
{
    EditorRig rig;
    rig.open();
    // The request is still waiting in the message loop when the editor is destroyed. The pump then
    // delivers it, so the queued call must notice that its editor is gone instead of using it.
    rig.page->invoke ("setEditorSize", { 800, 800 });
    rig.editor.reset();
    pumpMessages (20);
    EXPECT_FALSE (rig.settingsFile().exists());
}

TEST (NativeFunctions, SetUiSettingStoresAnyKeyAsMultiLineCrlfJson)
{
    // The rig is given a JSON array rather than an object. The full comparison of the settings
    // further down shows that none of it remains beside the two stored keys.
    EditorRig rig ("[1, 2]");
    auto& editor = rig.open();

    rig.page->invoke ("setUiSetting", { "lang", "de" });
    rig.page->invoke ("setUiSetting", { juce::var ("accent"), jsonObject ({ { "h", 200 } }) });
    rig.page->invoke ("setUiSetting", { juce::var ("mode") }); // one argument: nothing
    const auto text = rig.settingsFile().loadFileAsString();
    EXPECT_TRUE (text.contains ("\r\n"));
    // With each CRLF pair taken out, any line feed left over would be a lone one, so this rules
    // out mixed line endings.
    EXPECT_FALSE (text.replace ("\r\n", "").contains ("\n"));
    EXPECT_EQ (json (rig.settings()), R"({"lang": "de", "accent": {"h": 200}})");
    EXPECT_FALSE (editor.isWhiteTheme());

    // The theme key does more than get stored: the editor switches during the call itself, which
    // is why no messages are pumped before the check.
    rig.page->invoke ("setUiSetting", { "theme", "white" });
    EXPECT_TRUE (editor.isWhiteTheme());
    rig.page->invoke ("setUiSetting", { "theme", "dark" });
    EXPECT_FALSE (editor.isWhiteTheme());
    EXPECT_EQ (rig.settings()["theme"].toString(), "dark");
}

TEST (NativeFunctions, SetOversamplingClampsAndReprepareOnlyOnChange)
{
    struct Case
    {
        int currentIndex;
        juce::var requested;
        bool prepared;
        // Counts only the preparations caused by the request; the one made while setting up the
        // case is subtracted through the value taken before the call.
        int expectedIndex, preparations;
    };
    // The index runs from 0 to 2 and is clamped before it is compared with the current one. From
    // 1, a request for 5 becomes 2 and costs one preparation. Text such as "2" is read as a
    // number.
    const Case cases[] {
        { 1, 5, true, 2, 1 },
        { 1, -1, true, 0, 1 },
        { 1, 1, true, 1, 0 },
        { 1, "2", true, 2, 1 },
        { 2, 7, true, 2, 0 }, // beyond the top is the top: no change, so no preparation
        { 0, -3, true, 0, 0 },
        { 1, 9, false, 2, 0 },     // not prepared yet: the index waits for the host's
                                   // preparation
        { 1, 1.0e10, true, 2, 1 }, // beyond the int's range
        { 1, -1.0e10, true, 0, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.currentIndex) + " -> " + c.requested.toString()
                      + (c.prepared ? "" : ", unprepared"));
        EditorRig rig;
        rig.processor.setOversamplingIndex (c.currentIndex);
        if (c.prepared)
        {
            // prepareToPlay does not itself record the rate and block size in the AudioProcessor
            // base class, so they are set first, as a host would do.
            rig.processor.setRateAndBufferSizeDetails (48000.0, 256);
            rig.processor.prepareToPlay (48000.0, 256);
        }
        rig.open();
        const auto before = rig.processor.preparations;

        EXPECT_TRUE (rig.page->invoke ("setOversampling", { c.requested }).isVoid());
        pumpMessages (20);
        EXPECT_EQ (rig.processor.getOversamplingIndex(), c.expectedIndex);
        EXPECT_EQ (rig.processor.preparations - before, c.preparations);
        // The latency reported to the host must follow the new index, but it is checked only for a
        // prepared processor, since otherwise the index is still waiting to take effect.
        if (c.prepared)
        {
            EXPECT_EQ (rig.processor.getLatencySamples(), kavro::Engine::latencyFor (c.expectedIndex));
        }
    }
}

TEST (NativeFunctions, AutoGainMatchesTheOutputToTheInput)
{
    struct Case
    {
        // Both levels are linear. The expected volume is 20 * log10 (input / mixed), limited to
        // -36 to +12 dB: 0.5 / 0.25 is 2, so 6.0206 dB, while 0.001 / 10 gives -80 dB and ends at
        // -36.
        float input, mixed;
        bool applied;
        float volumeDb;
    };
    // Every ordered comparison with NaN is false, so a floor test written as "level below floor"
    // would let it pass. Its row makes sure such an input is turned down.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] {
        { 0.0f, 0.2f, false, 0.0f },    // silence at the input
        { 0.0009f, 0.2f, false, 0.0f }, // below the input floor
        { 0.5f, 1.0e-7f, false, 0.0f }, // nothing left after the mix
        { nan, 0.2f, false, 0.0f },      { 0.5f, 0.25f, true, 6.0206f },
        { 0.001f, 10.0f, true, -36.0f }, // -80 dB, clamped
        { 1.0f, 0.01f, true, 12.0f },    // +40 dB, clamped
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.input) + " / " + juce::String (c.mixed));
        EditorRig rig;
        rig.open();
        auto* volume = rig.processor.apvts.getParameter ("volume");
        // Starts at 0 dB so that a refused case can be recognised by an unmoved volume. The setter
        // takes a normalised value, hence the conversion.
        volume->setValueNotifyingHost (volume->convertTo0to1 (0.0f));
        // The levels are written straight into the meters. This test runs no audio block, so they
        // stay as set until autoGain reads them.
        rig.processor.engine.meters.inputLevel = c.input;
        rig.processor.engine.meters.preVolumeLevel = c.mixed;

        EXPECT_EQ ((bool) rig.page->invoke ("autoGain"), c.applied);
        // The step rounds 6.0206 to 6.0, which is about 0.02 off and still inside the tolerance of
        // 0.05.
        EXPECT_NEAR (rig.plainValue ("volume"), c.volumeDb, 0.05f); // the parameter's step is 0.1 dB
    }
}

TEST (NativeFunctions, PresetFunctionsCheckTheirArguments)
{
    EditorRig rig;
    rig.open();
    auto& presets = *rig.processor.presetManager;
    // Key, name and count are copied before anything changes, so the later checks compare with the
    // list as it was at the start.
    const auto factoryKey = presets.list().front().key;
    const auto factoryName = presets.list().front().name;
    const auto count = presets.list().size();

    // Saving needs at least a name and a category. A missing argument fails without an error text,
    // whereas a name of blanks fails with one the page can show.
    EXPECT_EQ (json (rig.page->invoke ("savePreset", { "Only a name" })), R"({"ok": false})");
    EXPECT_EQ (json (rig.page->invoke ("savePreset", { "   ", "Texture" })),
               R"({"ok": false, "error": "Ungueltiger Name"})");
    // The tags arrive as one comma-separated text and come back as a list with the blanks around
    // each tag removed: "dark, wide" becomes two entries.
    EXPECT_EQ (json (rig.page->invoke ("savePreset", { "Night Air", "Texture", "dark, wide", "After rain" })),
               R"({"ok": true})");
    EXPECT_EQ (presets.list().size(), count + 1);
    const auto saved = rig.page->invoke ("getPresetList");
    EXPECT_EQ (saved["current"]["name"].toString(), "Night Air");
    // The current index refers to the presets array of the same reply, so the two must be read
    // from one answer.
    const auto& entry = saved["presets"][(int) saved["current"]["index"]];
    EXPECT_EQ (json (entry["tags"]), R"(["dark", "wide"])");
    EXPECT_EQ (entry["description"].toString(), "After rain");

    // The first preset in the list belongs to the factory set and can be neither deleted nor
    // renamed. Empty and missing keys are refused as well, and the count and first name below
    // confirm that nothing moved.
    EXPECT_FALSE ((bool) rig.page->invoke ("deletePreset", { factoryKey }));
    EXPECT_FALSE ((bool) rig.page->invoke ("deletePreset", { "" }));
    EXPECT_FALSE ((bool) rig.page->invoke ("deletePreset"));
    EXPECT_FALSE ((bool) rig.page->invoke ("renamePreset", { factoryKey, "Mine now" }));
    EXPECT_FALSE ((bool) rig.page->invoke ("renamePreset", { factoryKey }));
    EXPECT_EQ (presets.list().size(), count + 1);
    EXPECT_EQ (presets.list().front().name, factoryName);

    const auto favouritesBefore = json (rig.page->invoke ("getPresetList"));
    // An empty key, or a key without the flag, is still answered with true although nothing
    // happens. The answer therefore proves little, and the whole list is compared as text instead.
    EXPECT_TRUE ((bool) rig.page->invoke ("setFavorite", { juce::var (""), true }));
    EXPECT_TRUE ((bool) rig.page->invoke ("setFavorite", { factoryKey }));
    EXPECT_EQ (json (rig.page->invoke ("getPresetList")), favouritesBefore);

    EXPECT_FALSE ((bool) rig.page->invoke ("loadPreset"));
    EXPECT_FALSE ((bool) rig.page->invoke ("loadPreset", { "no-such-preset" }));
    EXPECT_TRUE ((bool) rig.page->invoke ("loadAdjacent"));
    EXPECT_TRUE ((bool) rig.page->invoke ("loadAdjacent", { 1 }));

    // A step of any size lands where counting round the list would.
    presets.loadPreset (presets.list()[3].key);
    // Adding this step to index 3 would overflow an int, so the expected index is worked out in
    // long long. With ten presets, 3 + 2147483647 is 2147483650, which lands on index 0.
    EXPECT_TRUE ((bool) rig.page->invoke ("loadAdjacent", { std::numeric_limits<int>::max() }));
    EXPECT_EQ (presets.currentPresetIndex(),
               (int) ((3 + (long long) std::numeric_limits<int>::max()) % (long long) presets.list().size()));
    // copyState returns a deep copy, so the roll cannot alter this snapshot. Rolling without an
    // argument and then with "undo" must lead back to an equivalent state.
    const auto beforeRoll = rig.processor.apvts.copyState();
    EXPECT_TRUE ((bool) rig.page->invoke ("randomizePatch"));
    EXPECT_TRUE ((bool) rig.page->invoke ("randomizePatch", { "undo" }));
    EXPECT_TRUE (rig.processor.apvts.copyState().isEquivalentTo (beforeRoll)) << "the page's mode reaches the dice";
}

TEST (NativeFunctions, SetMacroNameTrimsCutsAndMarksThePresetModifiedOnce)
{
    EditorRig rig;
    rig.open();
    auto& presets = *rig.processor.presetManager;
    // Lets the messages from opening the editor arrive first, so that the event count taken below
    // is a steady starting point.
    pumpMessages (50);
    ASSERT_FALSE (presets.isModified());
    const auto stateEventsBefore = rig.page->events ("presetState").size();

    // Forty letters between blanks. Trimming comes before the cut to 24 characters; cutting first
    // would spend two places on the leading blanks and leave only 22 letters.
    const juce::String longName = "  " + juce::String::repeatedString ("abcdefghij", 4) + "  ";
    rig.page->invoke ("setMacroName", { 1, longName });
    EXPECT_EQ (rig.processor.getMacroName (1), "abcdefghijabcdefghijabcd");
    EXPECT_TRUE (presets.isModified());

    rig.page->invoke ("setMacroName", { 0, "Bloom" });
    EXPECT_EQ (rig.processor.getMacroName (0), "Bloom");
    // A name of blanks brings back the default M1 and removes the stored property rather than
    // saving an empty text. Indices count from 0, the property and default names from 1.
    rig.page->invoke ("setMacroName", { 0, "   " });
    EXPECT_EQ (rig.processor.getMacroName (0), "M1");
    EXPECT_FALSE (rig.processor.apvts.state.getChildWithName ("uiMeta").hasProperty ("macroName1"));

    const auto third = rig.processor.getMacroName (2);
    // Valid indices are 0 to 2. The index 3, the index -1 and a call without a name are all
    // dropped, which the unchanged third name helps to show.
    rig.page->invoke ("setMacroName", { 3, "Nope" });
    rig.page->invoke ("setMacroName", { -1, "Nope" });
    rig.page->invoke ("setMacroName", { juce::var (2) });
    EXPECT_EQ (rig.processor.getMacroName (2), third);

    // Several names changed, but the preset went from unmodified to modified once, so the page
    // gets exactly one more presetState event.
    EXPECT_EQ (rig.page->events ("presetState").size(), stateEventsBefore + 1);
    EXPECT_EQ (rig.page->events ("macroNames").back()["m2"].toString(), "abcdefghijabcdefghijabcd");
}

TEST (NativeFunctions, UndoAndRedoReportTheirStepsToThePageAndOutliveTheEditor)
{
    EditorRig rig;
    rig.open();
    pumpMessages (50);
    const auto cutoff = rig.plainValue ("cutoff");
    const auto macroName = rig.processor.getMacroName (0);
    EXPECT_EQ (json (rig.page->invoke ("getEditHistory")), R"({"canUndo": false, "canRedo": false})");
    EXPECT_EQ (json (rig.page->invoke ("undoEdit")), R"({"applied": false, "kind": "", "name": "", "count": 0})");

    // Sends what the page's cutoff slider would send. The value property is left out when no value
    // is given, as for the start and end of a drag.
    const auto slider = [&rig] (const char* type, juce::var value = {})
    {
        auto payload = jsonObject ({ { "eventType", type } });
        if (! value.isVoid())
            payload.getDynamicObject()->setProperty ("value", value);
        rig.page->post ("__juce__slidercutoff", payload);
    };
    // Start and end enclose the change, so the drag becomes a single undo step; the macro name
    // that follows is a second one.
    slider ("sliderDragStarted");
    slider ("valueChanged", 1200.0);
    slider ("sliderDragEnded");
    rig.page->invoke ("setMacroName", { 0, "Bloom" });

    // Destroying and reopening the editor between the edits and the undo shows that the history
    // lives longer than the editor.
    rig.editor.reset();
    rig.open();
    EXPECT_EQ (json (rig.page->invoke ("getEditHistory")), R"({"canUndo": true, "canRedo": false})");
    EXPECT_EQ (json (rig.page->invoke ("undoEdit")),
               R"({"applied": true, "kind": "macroName", "name": "macro1", "count": 0})");
    EXPECT_EQ (rig.page->events ("macroNames").back()["m1"].toString(), macroName);
    // The newest step was undone first, so this one takes back the drag. With both gone, the
    // cutoff has exactly its old value and the preset counts as unmodified again.
    EXPECT_EQ (json (rig.page->invoke ("undoEdit")),
               R"({"applied": true, "kind": "parameter", "name": "cutoff", "count": 1})");
    EXPECT_EQ (rig.plainValue ("cutoff"), cutoff);
    EXPECT_FALSE ((bool) rig.page->events ("presetState").back()["current"]["modified"]);

    // Redo runs the other way: the cutoff, undone last, returns first. The macro name can still be
    // redone afterwards, hence true for both directions.
    EXPECT_EQ (json (rig.page->invoke ("redoEdit")),
               R"({"applied": true, "kind": "parameter", "name": "cutoff", "count": 1})");
    EXPECT_NEAR (rig.plainValue ("cutoff"), 1200.0f, 1.0f);
    EXPECT_TRUE ((bool) rig.page->events ("presetState").back()["current"]["modified"]);
    EXPECT_EQ (json (rig.page->invoke ("getEditHistory")), R"({"canUndo": true, "canRedo": true})");
}

// Stands first on PATH as the desktop's opener: each run records the arguments it received, one
// file per run and one line per argument, then lingers a second as an opener may.
class StubOpener
{
public:
    StubOpener()
    {
        folder.getChildFile ("calls").createDirectory();
        const auto opener = folder.getChildFile ("xdg-open");
        // The script writes its arguments to a .tmp file and then renames it, so a reader never
        // meets a half-written record. $$ is the shell's process id, which keeps runs apart. The
        // final "\n" asks for plain line feeds, because a carriage return would spoil the #! line.
        opener.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + folder.getFullPathName()
                                    + "/calls/$$.tmp\"\nmv \"" + folder.getFullPathName() + "/calls/$$.tmp\" \""
                                    + folder.getFullPathName() + "/calls/$$\"\nsleep 1\n",
                                false, false, "\n");
        opener.setExecutePermission (true);
        // Copied into a String at once, since the pointer from getenv may no longer hold after the
        // setenv below.
        previousPath = std::getenv ("PATH");
        // The environment belongs to the whole process and is inherited by children started later,
        // so the stub must exist before the first openURL call.
        setenv ("PATH", (folder.getFullPathName() + ":" + previousPath).toRawUTF8(), 1);
    }

    ~StubOpener()
    {
        setenv ("PATH", previousPath.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    // The argument lists of the runs so far, each joined with " | ", sorted.
    std::vector<std::string> calls() const
    {
        std::vector<std::string> result;
        for (const auto& call : folder.getChildFile ("calls").findChildFiles (juce::File::findFiles, false, "*"))
            if (call.getFileExtension().isEmpty())
                result.push_back (juce::StringArray::fromLines (call.loadFileAsString().trimCharactersAtEnd ("\n"))
                                      .joinIntoString (" | ")
                                      .toStdString());
        // The runs overlap and may finish in any order, so only a sorted list can be compared.
        std::sort (result.begin(), result.end());
        return result;
    }

    // Being a member initialiser, this picks an unused name before the constructor body runs. The
    // directory itself comes into being there, together with its calls subfolder.
    const juce::File folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("velbrook-opener", "");

private:
    juce::String previousPath;
};

TEST (NativeFunctions, OpenUrlHandsOnlyCleanSecureAddressesToTheOpenerWithoutAShell)
{
    EditorRig rig;
    rig.open();
    StubOpener opener;
    // Two of the refused addresses carry a command that would create this file, so its existence
    // would reveal that a shell had interpreted an address.
    const auto planted = opener.folder.getChildFile ("planted");
    const auto plant = "touch " + planted.getFullPathName();

    // Characters with a meaning to a shell are allowed where a URL permits them. They must arrive
    // unchanged: $HOME, for instance, stays as those five characters.
    const char* opened[] {
        "https://kavro.audio/manual",
        "HTTPS://KAVRO.AUDIO/",
        "https://kavro.audio/search?q=noise&lang=de#top",
        "https://kavro.audio/a;b=$HOME&c=(1)*%20",
    };
    // Covers quotes, backticks, control characters, backslashes, angle brackets, broken percent
    // escapes, raw non-ASCII text, a missing host and anything that is not https.
    const juce::String refused[] {
        "https://kavro.audio/\"; " + plant + "; \"",
        "https://kavro.audio/$(" + plant + ")",
        "https://kavro.audio/'$(id)'",
        "https://kavro.audio/`id`",
        "https://kavro.audio/a\nb",
        "https://kavro.audio/a\tb",
        "https://kavro.audio/a\\b",
        "https://kavro.audio/<b>",
        "https://kavro.audio/%zz",
        "https://kavro.audio/100%",
        juce::String (juce::CharPointer_UTF8 ("https://kavro.audio/\xc3\xbc")),
        "https://",
        "https:///path",
        "http://kavro.audio/",
        "file:///etc/passwd",
        "mailto:hello@kavro.audio",
        "javascript:alert(1)",
        "/home/user",
        "",
    };

    const auto start = juce::Time::getMillisecondCounterHiRes();
    for (const auto* address : opened)
        EXPECT_TRUE (rig.page->invoke ("openURL", { address }).isVoid());
    // Blanks around an address are trimmed, so the opener is expected to receive it without them.
    EXPECT_TRUE (rig.page->invoke ("openURL", { juce::String ("   https://kavro.audio/x  ") }).isVoid());
    // A refused address gets the same void answer as an accepted one; the difference shows only in
    // the recorded calls.
    for (const auto& address : refused)
        EXPECT_TRUE (rig.page->invoke ("openURL", { address }).isVoid()) << address;
    rig.page->invoke ("openURL");
    // Each stub run sleeps for a second, so waiting for even one of them would exceed this limit.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 500.0) << "the opener is not waited for";

    std::vector<std::string> expected (std::begin (opened), std::end (opened));
    expected.push_back ("https://kavro.audio/x");
    std::sort (expected.begin(), expected.end());
    // Polls in steps of 10 ms for at most 5 seconds and stops once the expected number of records
    // is there.
    for (int waited = 0; waited < 5000 && opener.calls().size() < expected.size(); waited += 10)
        pumpMessages (10);
    EXPECT_EQ (opener.calls(), expected);
    EXPECT_FALSE (planted.exists());

    // Each opener is collected once it ends, without the message thread waiting for it.
    EXPECT_TRUE (stillRunningAfter (descendantsOf (getpid()), std::chrono::seconds (5)).empty());
}
