// Reading and writing the files users can touch, under the conditions hosts and disks create.

#include "plugin/PluginProcessor.h"
#include "plugin/UiSettings.h"
#include "presets/SafeIo.h"
#include "support/HostileConditions.h"
#include "support/TempHome.h"
#include "limits/Utf8.h"

#include <gtest/gtest.h>

namespace
{
using namespace kavro;

TEST (SafeIo, ReadsNumbersTheSameInEveryLocale)
{
    // Makes the comma the decimal sign for this test, under which a reader that follows the locale
    // would stop at the point in "2.5".
    ScopedCommaDecimalLocale locale;
    ASSERT_TRUE (locale.isActive()) << "de_DE.UTF-8 is missing: tools/install-deps.sh generates it";

    // An empty optional means refused. The whole text has to be a finite number: outer spaces are
    // allowed, but not a space after the sign, trailing letters, hex, or 1e400, which is too large
    // for a double.
    const std::pair<const char*, std::optional<double>> cases[] = {
        { "2.5", 2.5 },
        { " -0.125 ", -0.125 },
        { "+3", 3.0 },
        { "1e-3", 0.001 },
        { "20000.0", 20000.0 },
        { "2,5", {} },
        { "", {} },
        { "abc", {} },
        { "1.5x", {} },
        { "nan", {} },
        { "inf", {} },
        { "-inf", {} },
        { "1e400", {} },
        { "0x10", {} },
        { "- 1", {} },
        { "+-1", {} },
        { "+", {} },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ (safeio::parseNumber (text), expected) << text;
}

TEST (SafeIo, RefusesDocumentsNestedBeyondTheLimit)
{
    // Depth 2 gives "<a><a></a></a>": all opening parts first, then as many closing ones.
    const auto nested = [] (const char* open, const char* close, int depth)
    { return juce::String::repeatedString (open, depth) + juce::String::repeatedString (close, depth); };
    const int limit = safeio::maxNestingDepth;

    EXPECT_TRUE (safeio::xmlWithinLimits (nested ("<a>", "</a>", limit)));
    EXPECT_FALSE (safeio::xmlWithinLimits (nested ("<a>", "</a>", limit + 1)));
    // 1000 elements side by side, so the depth falls back to zero after each. Self-closing tags,
    // comments and brackets inside quotes must not add to it.
    EXPECT_TRUE (
        safeio::xmlWithinLimits (juce::String::repeatedString ("<a><b/><!-- <c><c><c> --><d x='<e>'/></a>", 1000)));
    // Tags in a CDATA section are text and do not nest.
    EXPECT_TRUE (safeio::xmlWithinLimits ("<a><![CDATA[" + juce::String::repeatedString ("<b>", 1000) + "]]></a>"));
    // Tiny and shallow, so the entity declaration alone causes the refusal.
    EXPECT_FALSE (safeio::xmlWithinLimits (R"(<!DOCTYPE a [<!ENTITY b "c">]><a>&b;</a>)"));
    // The stray closing tag must not take the depth to -1. Counting from there, limit + 1 levels
    // would end at exactly the limit and pass.
    EXPECT_FALSE (safeio::xmlWithinLimits ("</x>" + nested ("<a>", "</a>", limit + 1)));
    EXPECT_EQ (safeio::parseXml (nested ("<a>", "</a>", 200000)), nullptr);

    EXPECT_TRUE (safeio::jsonWithinLimits (nested ("[", "]", limit)));
    EXPECT_FALSE (safeio::jsonWithinLimits (nested ("{\"a\":", "}", limit + 1)));
    // Brackets in a string do not nest, and the escaped quotes must not be taken for its end.
    EXPECT_TRUE (safeio::jsonWithinLimits ("{\"a\": \"" + juce::String::repeatedString ("[{\\\"", 1000) + "\"}"));
    EXPECT_TRUE (safeio::parseJson (nested ("[", "]", 200000)).isVoid());
    // Integers longer than the framework's reader holds: it would overflow.
    EXPECT_TRUE (safeio::jsonWithinLimits (R"({"a": 123456789012345678, "b": "1234567890123456789012"})"));
    EXPECT_FALSE (safeio::jsonWithinLimits (R"({"a": 1234567890123456789})"));
    // The double quote is part of a single-quoted key. Taking it for the start of a string would
    // hide the 19-digit number behind it.
    EXPECT_FALSE (safeio::jsonWithinLimits (R"({'a"': 1234567890123456789})"));
    EXPECT_EQ ((int) safeio::parseJson (R"({"a": [1, {"b": 2}]})")["a"][1]["b"], 2);
}

// Only well-formed UTF-8 reaches the framework's readers, which step over a lead byte's announced
// continuation bytes without looking at them.
TEST (SafeIo, ReadsOnlyWellFormedUtf8)
{
    // The bad cases are a lead byte followed by plain letters, sequences cut short, a continuation
    // byte on its own and a five-byte form. The literal is split after \xf0 because the "a" would
    // otherwise belong to the hex escape.
    const std::pair<std::string_view, bool> cases[] = {
        { "plain", true },
        { "Grün \xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5", true },
        { "\xf0"
          "ara",
          false },
        { "ab\xc3", false },
        { "ab\xe2\x82", false },
        { "\x8b", false },
        { "\xf8\x88\x80\x80\x80", false },
        { "", true },
    };
    for (const auto& [text, wellFormed] : cases)
        EXPECT_EQ (isWellFormedUtf8 (text), wellFormed) << juce::String::toHexString (text.data(), (int) text.size());

    // The document is complete apart from the bad lead byte, whose three announced bytes would be
    // the letters "ara".
    EXPECT_EQ (safeio::parseXml (juce::String::fromUTF8 ("<a b=\"\xf0"
                                                         "ara\"/>")),
               nullptr);
}

// A disk that fills up mid-write: every file the plug-in writes is either complete or untouched.
TEST (SafeIo, AFailedWriteLeavesTheOldFileWhole)
{
    TempHome home;
    KavroLabAudioProcessor processor;
    auto& presets = *processor.presetManager;
    ASSERT_TRUE ((bool) presets.savePreset ("Mine", "", "", "")["ok"]);
    presets.setFavorite (presets.currentPresetKey(), true);
    uisettings::update ({ { "theme", "white" }, { "editorW", 900 } });

    const auto folder = PresetManager::getUserPresetDir ("KAVRO", "Velbrook");
    // One file from each writer: settings, favourites and presets.
    const juce::File files[] = { uisettings::file(), folder.getChildFile (".favourites"),
                                 folder.getChildFile ("Mine.preset") };
    std::vector<juce::String> before;
    for (const auto& file : files)
        before.push_back (file.loadFileAsString());

    const auto key = presets.currentPresetKey();
    {
        // Files may not grow past 16 bytes while this object lives, so each write in the block
        // breaks off partway. Its scope must end before the files are compared and written again.
        ScopedFileSizeLimit fullDisk (16);
        uisettings::update ({ { "theme", "dark" }, { "accent", "a fairly long accent name" } });
        presets.setFavorite ("another-preset-key", true);
        // Changes the sound, so a save that got through would differ from the old file.
        processor.apvts.getParameter ("cutoff")->setValueNotifyingHost (0.1f);
        const auto saved = presets.savePreset ("Mine", "Category", "tags", "a description");
        EXPECT_EQ (saved["error"].toString(), "Schreiben fehlgeschlagen");
        EXPECT_FALSE (presets.renamePreset (key, "Renamed"));
    }

    for (size_t i = 0; i < std::size (files); ++i)
        EXPECT_EQ (files[i].loadFileAsString(), before[i]) << files[i].getFileName();
    EXPECT_FALSE (folder.getChildFile ("Renamed.preset").exists());
    // The three are the marker ".migrated", ".favourites" and "Mine.preset"; a leftover from a
    // broken write would be a fourth.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*").size(), 3) << "no temporary files left behind";

    uisettings::update ({ { "theme", "dark" } });
    EXPECT_EQ (uisettings::read()["theme"].toString(), "dark") << "writing works again once there is room";
}
} // namespace
