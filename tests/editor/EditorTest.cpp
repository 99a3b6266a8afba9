/*
 * Opens the plugin's editor on a fake web page and checks what passes between the two. A rig holds
 * the processor, the editor and the page: tests send it requests or change presets and meters,
 * pump the message loop so that timers and callbacks run, and read back what the page was sent.
 * Since the page keeps a growing log, most checks note its length first and look only at what was
 * added. The tests also cover stored settings, the embedded files and the limits on navigation.
 */
#include "editor/EmbeddedPage.h"
#include "support/EditorRig.h"

#include <gtest/gtest.h>

namespace
{
juce::Colour paintedColour (juce::Component& editor)
{
    // A small snapshot of the top left corner is enough to read the background colour.
    return editor.createComponentSnapshot ({ 0, 0, 4, 4 }).getPixelAt (1, 1);
}
} // namespace

TEST (Editor, OpensAtTheStoredSizeAndTheme)
{
    struct Case
    {
        const char* settings;
        int width, height;
        bool white;
    };
    // Stored sizes are limited to the editor's range, so 100 becomes 320 and 5000 becomes 2400. A
    // missing key gives the default, but a text such as "wide" reads as 0 and ends at the minimum.
    // Theme names are case-sensitive, and settings that are not a JSON object count as none.
    const Case cases[] {
        { nullptr, 640, 535, false },
        { R"({"editorW": 100, "editorH": 5000})", 320, 2400, false },
        { R"({"editorW": 900})", 900, 535, false },
        { R"({"editorW": "wide", "editorH": 700})", 320, 700, false },
        { R"({"theme": "White"})", 640, 535, false },
        { R"({"theme": "white"})", 640, 535, true },
        { "[1, 2, 3]", 640, 535, false },
        { "{ not json", 640, 535, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.settings != nullptr ? c.settings : "no settings file");
        // The rig without settings is built by another constructor than the one with an empty text
        // would be, so the two cases stay apart. It has to outlive the editor reference taken from
        // it.
        auto rig = c.settings != nullptr ? std::make_unique<EditorRig> (c.settings) : std::make_unique<EditorRig>();
        auto& editor = rig->open();
        EXPECT_EQ (editor.getWidth(), c.width);
        EXPECT_EQ (editor.getHeight(), c.height);
        EXPECT_EQ (editor.isWhiteTheme(), c.white);
        EXPECT_EQ (paintedColour (editor), juce::Colour (c.white ? 0xffe3e5e8 : 0xff000000));
    }
}

TEST (Editor, AHostResizeSnapsBackToTheStoredSize)
{
    EditorRig rig (R"({"editorW": 700, "editorH": 500})");
    auto& editor = rig.open();
    // This is the path a resize request from outside takes. The size must return to the stored one
    // and not just be limited.
    editor.setBoundsConstrained ({ 0, 0, 1200, 900 });
    EXPECT_EQ (editor.getWidth(), 700);
    EXPECT_EQ (editor.getHeight(), 500);
}

TEST (Editor, EveryOpenEditorHearsPresetChangesUntilItCloses)
{
    EditorRig rig;
    rig.open();
    auto& presets = *rig.processor.presetManager;
    // The loads below use indices 1 and 2.
    ASSERT_GE (presets.list().size(), 3u);

    auto openAnother = [&rig]
    {
        auto editor = std::make_unique<KavroLabAudioProcessorEditor> (rig.processor);
        // The factory's latest page belongs to the editor just built, so it must be opened and
        // handed out before another editor replaces it.
        rig.pages.latest->open();
        return std::make_pair (std::move (editor), rig.pages.latest);
    };
    // The state events a page receives when the preset at `index` loads.
    auto stateEventsOnLoad = [&presets] (FakePage& page, size_t index)
    {
        // Counting first separates this load's events from those of earlier ones.
        const auto before = page.emitted().size();
        presets.loadPreset (presets.list()[index].key);
        pumpMessages (100);
        const auto emitted = page.emitted();
        juce::StringArray ids;
        // Other events, such as meter readings, may arrive in the same 100 ms and are passed over.
        // The order of the two kept ones still matters in the comparison.
        for (auto event = emitted.begin() + (long) before; event != emitted.end(); ++event)
            if (event->eventId == "presetState" || event->eventId == "macroNames")
                ids.add (event->eventId);
        return ids;
    };
    const juce::StringArray both { "presetState", "macroNames" };

    auto [second, secondPage] = openAnother();
    EXPECT_EQ (rig.processor.editorOpenCount.load(), 2);
    // The index alternates between 1 and 2, so each load really changes the preset.
    EXPECT_EQ (stateEventsOnLoad (*rig.page, 1), both);
    EXPECT_EQ (stateEventsOnLoad (*secondPage, 2), both);

    // Closing one editor must not take the shared preset callback away from the other, which the
    // next load proves.
    rig.editor.reset(); // the first one closes
    EXPECT_EQ (rig.processor.editorOpenCount.load(), 1);
    EXPECT_EQ (stateEventsOnLoad (*secondPage, 1), both);

    // The temporary editor is destroyed at once. It registered last, so this catches a close that
    // drops more than its own registration.
    openAnother().first.reset(); // a later one comes and goes
    EXPECT_EQ (stateEventsOnLoad (*secondPage, 2), both);

    second.reset();
    EXPECT_EQ (rig.processor.editorOpenCount.load(), 0);
    // Only when the last editor has gone is the preset manager's callback empty again.
    EXPECT_TRUE (presets.onChanged == nullptr);
}

TEST (Editor, ServesOnlyThePagesThreeFiles)
{
    EditorRig rig;
    rig.open();
    // A null type marks a path that must not be found. The query after the question mark is
    // ignored, but case and folder must match exactly, and a path with dots is not resolved to the
    // file it would lead to.
    const std::pair<const char*, const char*> requests[] {
        { "/", "text/html" },
        { "", "text/html" },
        { "/index.html", "text/html" },
        { "/bundle.js?v=2", "text/javascript" },
        { "/kavro-logo.svg", "image/svg+xml" },
        { "/Bundle.js", nullptr },
        { "/x/bundle.js", nullptr },
        { "/favicon.ico", nullptr },
        { "/../index.html", nullptr },
    };

    int id = 0;
    for (const auto& [path, mime] : requests)
    {
        SCOPED_TRACE (path);
        // Every request carries a new id, and the answer must repeat it so that the page can match
        // the two.
        rig.page->fromPageSide (jsonObject ({ { "type", "resource-request" }, { "id", ++id }, { "path", path } }));
        const auto answer = rig.page->sentOfType ("resource").back();
        EXPECT_EQ ((int) answer["id"], id);
        EXPECT_EQ ((bool) answer["found"], mime != nullptr);
        if (mime == nullptr)
            continue;
        EXPECT_EQ (answer["mime"].toString(), mime);
        juce::MemoryOutputStream bytes;
        ASSERT_TRUE (juce::Base64::convertFromBase64 (bytes, answer["data"].toString()));
        // A found file with hardly any content would pass the checks above, so a minimum size is
        // asked for.
        EXPECT_GT (bytes.getDataSize(), 100u);
    }

    const auto index = kavro::serveEmbeddedPage ("/");
    ASSERT_TRUE (index.has_value());
    // The length is passed along because the embedded bytes are not promised to end in a zero.
    const juce::String html (reinterpret_cast<const char*> (index->data.data()), index->data.size());
    EXPECT_TRUE (html.contains ("bundle.js"));
}

TEST (Editor, KnowsTheMimeTypesOfThePagesFileKinds)
{
    // The extension is what follows the last dot, in any case. Unknown kinds and names without a
    // dot fall back to plain bytes.
    const std::pair<const char*, const char*> names[] {
        { "a.html", "text/html" },
        { "a.CSS", "text/css" },
        { "a.b.js", "text/javascript" },
        { "a.svg", "image/svg+xml" },
        { "a.json", "application/json" },
        { "a.png", "image/png" },
        { "a.woff2", "font/woff2" },
        { "a.wasm", "application/octet-stream" },
        { "README", "application/octet-stream" },
    };
    for (const auto& [name, mime] : names)
        EXPECT_EQ (kavro::mimeTypeFor (name), mime) << name;
}

TEST (Editor, TheWebViewStaysOnItsOnePage)
{
    // The factory must exist before the browser, which gets its page from it without being handed
    // it.
    FakePageFactory pages;
    SinglePageBrowser browser (kavro::web::WebBrowserComponent::Options {});
    EXPECT_TRUE (browser.pageAboutToLoad ("juce://juce.backend/"));
    // The address is compared as a whole, so a missing slash, another case of the scheme or a
    // named index file is refused as well.
    for (const auto* url : { "juce://juce.backend/index.html", "juce://juce.backend", "https://example.com/",
                             "JUCE://juce.backend/", "" })
        EXPECT_FALSE (browser.pageAboutToLoad (url)) << url;

    browser.goToURL ("https://example.com/");
    pages.latest->open();
    const auto loads = pages.latest->sentOfType ("load");
    ASSERT_TRUE (loads.empty()); // never asked for; the editor asks for the root itself
}

TEST (Editor, SendsTheRootAndItsInitialisationScriptOnceThePageSideIsReady)
{
    EditorRig rig;
    rig.open();
    const auto loads = rig.page->sentOfType ("load");
    // One load exactly: a second would start the page over.
    ASSERT_EQ (loads.size(), 1u);
    EXPECT_EQ (loads[0]["url"].toString(), "juce://juce.backend/");
    EXPECT_TRUE (loads[0]["script"].toString().contains ("window.__JUCE__"));
}

TEST (Editor, EmitsVisualisationTwentyTimesASecondWhileItChangesAndReportsAHitOnce)
{
    EditorRig rig;
    rig.open();
    auto& meters = rig.processor.engine.meters;
    meters.vizHit = 0.7f;
    // The sound moving: a new level every few milliseconds.
    const auto play = [&meters] (int durationMs)
    {
        // Pumping in steps of 5 ms lets the editor's timer see the level change many times between
        // two readings.
        for (int ms = 0; ms < durationMs; ms += 5)
        {
            meters.inputLevel = 0.1f + (float) ms / 1000.0f;
            pumpMessages (5);
        }
    };
    play (500);

    const auto viz = rig.page->events ("viz");
    // At twenty a second, 500 ms give about ten readings. The bounds leave room for timer jitter.
    EXPECT_GE (viz.size(), 8u);
    EXPECT_LE (viz.size(), 11u);

    // The comparison covers the order of the keys as well as their names.
    const juce::StringArray keys { "sr",  "cutoff", "reso", "type",  "amount", "modLow", "modHigh",
                                   "low", "mid",    "high", "inLvl", "outLvl", "hit" };
    juce::StringArray sentKeys;
    for (const auto& property : viz.front().getDynamicObject()->getProperties())
        sentKeys.add (property.name.toString());
    EXPECT_EQ (sentKeys, keys);
    EXPECT_TRUE (viz.front()["type"].isInt());

    EXPECT_FLOAT_EQ ((float) viz[0]["hit"], 0.7f);
    // A hit goes out with the first reading and is cleared by it, so later readings carry zero.
    for (size_t i = 1; i < viz.size(); ++i)
        EXPECT_EQ ((float) viz[i]["hit"], 0.0f);

    // Still values go out once a second, and a hit at once. Levels fading far below what anything
    // shows count as still, and so does a filter the noise keeps sweeping in silence.
    for (int ms = 0; ms < 2100; ms += 5)
    {
        // The level fades from 0.00009 to about 0.00004 while the filter values keep climbing, so
        // every value does change, but by too little or without sound to show it.
        meters.inputLevel = 9.0e-5f * (1.0f - (float) ms / 4000.0f);
        meters.vizCutoff = 1000.0f + (float) ms;
        meters.vizModLow = 900.0f + (float) ms;
        pumpMessages (5);
    }
    EXPECT_LE (rig.page->events ("viz").size() - viz.size(), 3u);
    const auto beforeHit = rig.page->events ("viz").size();
    meters.vizHit = 0.4f;
    pumpMessages (100);
    // Exactly one more reading: the hit does not wait for the next one-second turn and is not
    // repeated.
    ASSERT_EQ (rig.page->events ("viz").size(), beforeHit + 1);
    EXPECT_FLOAT_EQ ((float) rig.page->events ("viz").back()["hit"], 0.4f);

    // While the page needs no more than a few a second, it gets about six, and the pace it asks for
    // when it asks.
    rig.page->post ("vizPace", jsonObject ({ { "everyMs", 0 } }));
    auto sent = rig.page->events ("viz").size();
    play (1000);
    EXPECT_GE (rig.page->events ("viz").size() - sent, 4u);
    EXPECT_LE (rig.page->events ("viz").size() - sent, 8u);
    // A hidden page gets nothing, not even a hit.
    rig.page->post ("vizPace", jsonObject ({ { "everyMs", 50 }, { "hidden", true } }));
    sent = rig.page->events ("viz").size();
    meters.vizHit = 0.9f;
    // 1200 ms is longer than the one-second interval of still values, so even that slow reading
    // would be noticed.
    play (1200);
    EXPECT_EQ (rig.page->events ("viz").size(), sent);

    // A message without the hidden flag makes the page visible again.
    rig.page->post ("vizPace", jsonObject ({ { "everyMs", 50 } }));
    sent = rig.page->events ("viz").size();
    play (500);
    EXPECT_GE (rig.page->events ("viz").size() - sent, 8u);
    rig.page->post ("vizPace", jsonObject ({ { "everyMs", 100 } }));
    sent = rig.page->events ("viz").size();
    play (1000);
    EXPECT_GE (rig.page->events ("viz").size() - sent, 8u);
    EXPECT_LE (rig.page->events ("viz").size() - sent, 11u);

    // A page side that lags behind may lose readings, and only readings.
    rig.page->invoke ("getPluginVersion");
    // The equality works both ways: each reading must be droppable, and no other event may be,
    // since a lost preset or reply would leave the page wrong.
    for (const auto& event : rig.page->emitted())
        EXPECT_EQ (event.delivery == kavro::web::Delivery::droppable, event.eventId == "viz") << event.eventId;
}

TEST (Editor, LoadingAPresetEmitsPresetStateThenMacroNames)
{
    EditorRig rig;
    rig.open();
    const auto& list = rig.processor.presetManager->list();
    ASSERT_GE (list.size(), 2u);

    const auto before = rig.page->emitted().size();
    ASSERT_TRUE ((bool) rig.page->invoke ("loadPreset", { list[1].key }));
    pumpMessages (100);

    juce::StringArray stateEvents;
    const auto emitted = rig.page->emitted();
    for (auto event = emitted.begin() + (long) before; event != emitted.end(); ++event)
        if (event->eventId == "presetState" || event->eventId == "macroNames")
            stateEvents.add (event->eventId);
    EXPECT_EQ (stateEvents, juce::StringArray ({ "presetState", "macroNames" }));

    // The events must also carry the new state, so the key of the loaded preset is compared with
    // the last one sent.
    EXPECT_EQ (rig.page->events ("presetState").back()["current"]["uuid"].toString(), list[1].key);
    const auto names = rig.page->events ("macroNames").back();
    // Two JSON objects in a var are equal only if they are the same object, so their texts are
    // compared instead.
    EXPECT_EQ (juce::JSON::toString (names, true), juce::JSON::toString (rig.editor->macroNamesVar(), true));
}

TEST (Editor, MacroNamesFallBackToTheirDefaults)
{
    EditorRig rig;
    rig.open();
    // Creating the child if needed makes this work on a fresh state too. Removing its properties
    // leaves no stored name, so all three must come from the defaults.
    rig.processor.apvts.state.getOrCreateChildWithName ("uiMeta", nullptr).removeAllProperties (nullptr);
    EXPECT_EQ (juce::JSON::toString (rig.page->invoke ("getMacroNames"), true),
               R"({"m1": "M1", "m2": "M2", "m3": "M3"})");
}
