/*
 * Drives PresetManager against real files in a user folder and a three-preset factory bank. The
 * fixture supplies a processor, a writer for arbitrary files and a maker for managers wired to
 * that processor. Most tests plant files first and build the manager afterwards, because building
 * one migrates and lists the folder; they then act through preset keys and check the list, the
 * live parameters and the files on disk. Changes to parameters are reported through the message
 * loop, so tests about the modified mark run that loop between steps.
 */
#include "plugin/PluginProcessor.h"
#include "plugin/StateMigration.h"
#include "presets/PresetManager.h"
#include "support/MessagePump.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <thread>

#include <map>
#include <set>

namespace
{
using namespace kavro;

// Each test gets a fresh fixture. Managers made here hold a reference to the processor's state and
// callbacks that capture the fixture, so they must die before it; the tests keep them in local
// variables, which guarantees that.
class PresetManagerTest : public testing::Test
{
protected:
    // Must use the same two names as makeManager, or the tests would plant files in one folder
    // while the manager lists another.
    juce::File userFolder() const { return PresetManager::getUserPresetDir ("KAVRO", "Velbrook"); }

    // The path may contain subfolders, which are created on the way, as for "Drums/Kick.preset".
    // An existing file is overwritten, which lets a test replace a file the manager has written.
    juce::File userFile (const juce::String& relativePath, const juce::String& text) const
    {
        auto file = userFolder().getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
        return file;
    }

    // Builds a factory preset from the processor's present state with just the cutoff replaced, so
    // a later cutoff reading tells which preset was loaded.
    FactoryPreset factory (const char* uuid, const char* name, const char* category, float cutoff)
    {
        // copyState returns a separate tree, so setting the cutoff in it leaves the live parameter
        // alone.
        auto tree = processor.apvts.copyState();
        tree.getChildWithProperty ("id", "cutoff").setProperty ("value", cutoff, nullptr);
        return { uuid, name, category, {}, "KAVRO", "", tree.createXml()->toString() };
    }

    // Can be called several times in one test to imitate several instances or a restart over the
    // same folder. All managers made this way share one processor and one notification counter.
    std::unique_ptr<PresetManager> makeManager()
    {
        auto manager = std::make_unique<PresetManager> (
            processor.apvts, "KAVRO", "Velbrook", "Tolm", "1.1.0",
            [this]
            {
                // The bank is given in the reverse of its sorted order (Essentials, Character,
                // Bass), so a list that merely kept this order would fail the name checks.
                return std::vector<FactoryPreset> { factory ("factory-init-0001", "Init", "Essentials", 20000.0f),
                                                    factory ("f-am", "AM Radio", "Character", 800.0f),
                                                    factory ("f-bass", "Bassdrone will shine", "Bass", 90.0f) };
            });
        manager->onChanged = [this] { ++notifications; };
        // Without following, edits set the modified mark but do not call onChanged, and the
        // notification counts would stay at zero.
        manager->followEdits (true);
        manager->onBeforeApply = [] (juce::ValueTree& tree)
        { kavro::migration::migrateState (tree); }; // as the processor does
        return manager;
    }

    // Keeps the order of the list, so comparing the result checks the sorting as well as the
    // content.
    juce::StringArray names (const PresetManager& manager) const
    {
        juce::StringArray result;
        for (const auto& info : manager.list())
            result.add (info.name);
        return result;
    }

    // The raw value is in plain units, here hertz, and not the normalised 0 to 1 that hosts use.
    float cutoff() { return processor.apvts.getRawParameterValue ("cutoff")->load(); }

    // Declared before the processor on purpose: members are built in order and destroyed in
    // reverse, so the home exists for the processor's whole life, including its constructor and
    // destructor.
    TempHome home;
    KavroLabAudioProcessor processor;
    // Counts onChanged calls. Tests set it to zero just before the step they measure, because
    // loading may notify too.
    int notifications = 0;
};

TEST_F (PresetManagerTest, FirstRunCreatesTheFolderAndListsTheBankSorted)
{
    const auto manager = makeManager();
    EXPECT_TRUE (userFolder().getChildFile (".migrated").existsAsFile());
    // Category decides before name: Bass, Character, Essentials. By name alone "AM Radio" would
    // come first.
    EXPECT_EQ (names (*manager), juce::StringArray ({ "Bassdrone will shine", "AM Radio", "Init" }));
    // Building a manager selects nothing; -1 stands for no current preset until one is applied.
    EXPECT_EQ (manager->currentPresetIndex(), -1);

    manager->applyStartupPreset ("factory-init-0001");
    EXPECT_NEAR (cutoff(), 20000.0f, 0.01f);
    EXPECT_EQ (manager->currentPresetKey(), "factory-init-0001");
    EXPECT_FALSE (manager->isModified());
}

TEST_F (PresetManagerTest, MigratesBareFilesOnceAndNamesUnkeyedOnes)
{
    // The marker makes a manager skip migration, so it has to go before the next manager is built.
    userFolder().getChildFile (".migrated").deleteFile(); // a folder the older release left
    // A bare file has the parameter tree as its root and carries no name, category or uuid.
    // Migration must take the name from the file, "Kick", and the category from the folder,
    // "Drums".
    const auto bare =
        userFile ("Drums/Kick.preset", R"(<PARAMS schemaVersion="2"><PARAM id="cutoff" value="300"/></PARAMS>)");
    // This one already has the wrapper and a name but no uuid, so its key has to come from its
    // path inside the user folder.
    userFile ("Drums/Snare.preset",
              R"(<KavroPreset name="Snare"><PARAMS><PARAM id="cutoff" value="5000"/></PARAMS></KavroPreset>)");
    {
        const auto manager = makeManager();
        const auto kick = presetfile::readFile (bare, "PARAMS");
        ASSERT_TRUE (kick.has_value());
        EXPECT_FALSE (kick->legacy);
        EXPECT_EQ (kick->meta.name, "Kick");
        EXPECT_EQ (kick->meta.category, "Drums");
        // The usual dashed form of a UUID: 32 hex digits and 4 dashes.
        EXPECT_EQ (kick->meta.uuid.length(), 36);

        const auto& list = manager->list();
        const auto snare = std::find_if (list.begin(), list.end(), [] (auto& info) { return info.name == "Snare"; });
        // Has to be an ASSERT, since the lines below dereference the iterator.
        ASSERT_NE (snare, list.end());
        EXPECT_EQ (snare->key, "user:Drums/Snare.preset");
        EXPECT_EQ (snare->category, "Drums");
    }

    // The text after the first migration. A second pass that ran again could assign a new uuid,
    // which the comparison below would reveal.
    const auto migrated = bare.loadFileAsString();
    // Bare like Kick, but written once the marker exists, so it must still read as legacy after
    // another manager has started.
    userFile ("Late.preset", R"(<PARAMS/>)");
    const auto again = makeManager();
    EXPECT_EQ (bare.loadFileAsString(), migrated);
    EXPECT_TRUE (presetfile::readFile (userFolder().getChildFile ("Late.preset"), "PARAMS")->legacy)
        << "migration runs once";
}

TEST_F (PresetManagerTest, OldFavouritesBecomeKeys)
{
    // The first line is the older form, category and name split by a tab, and resolves to the key
    // "f-am". The second has no tab, so it is taken as a key and kept although no preset has it.
    userFile (".favourites", "Character\tAM Radio\r\nsome-key");
    const auto manager = makeManager();
    // Index 1 is "AM Radio" in the sorted bank.
    EXPECT_TRUE (manager->list()[1].favourite);
    EXPECT_EQ (userFolder().getChildFile (".favourites").loadFileAsString(), "f-am\r\nsome-key");

    // A key that matches no preset is stored as well, and it lands between the other two: the file
    // is written in sorted order, not appended to.
    manager->setFavorite ("no-such-preset", true);
    EXPECT_EQ (userFolder().getChildFile (".favourites").loadFileAsString(), "f-am\r\nno-such-preset\r\nsome-key");
}

TEST_F (PresetManagerTest, SortsFactoryFirstThenCategoryThenNameWithoutCase)
{
    // Names ignore case, so "alpha" precedes "Beta". Categories do not: the capital T of "Texture"
    // sorts before the small b of "bass", which puts "Low" last.
    userFile ("a.preset", R"(<KavroPreset uuid="u1" name="Beta" category="Texture"><PARAMS/></KavroPreset>)");
    userFile ("b.preset", R"(<KavroPreset uuid="u2" name="alpha" category="Texture"><PARAMS/></KavroPreset>)");
    userFile ("c.preset", R"(<KavroPreset uuid="u3" name="Low" category="bass"><PARAMS/></KavroPreset>)");
    // Has the right extension but is not XML, and must drop out without disturbing the other
    // files.
    userFile ("d.preset", "not a preset");
    const auto manager = makeManager();
    EXPECT_EQ (names (*manager),
               juce::StringArray ({ "Bassdrone will shine", "AM Radio", "Init", "alpha", "Beta", "Low" }));
}

TEST_F (PresetManagerTest, SavesUnderALegalNameAndKeepsTheKeyOnOverwrite)
{
    const auto manager = makeManager();
    // Characters that are illegal in file names are removed, not replaced: "Kick: Tight/Loud"
    // becomes "Kick TightLoud". The category is trimmed, and the blank tag between the commas is
    // dropped.
    const auto result = manager->savePreset ("Kick: Tight/Loud", " Drums ", "dark, ,tight", " A kick. ");
    EXPECT_TRUE ((bool) result["ok"]);
    const auto file = userFolder().getChildFile ("Kick TightLoud.preset");
    const auto saved = presetfile::readFile (file, "PARAMS");
    ASSERT_TRUE (saved.has_value());
    EXPECT_EQ (saved->meta.name, "Kick TightLoud");
    EXPECT_EQ (saved->meta.category, "Drums");
    EXPECT_EQ (saved->meta.tags, juce::StringArray ({ "dark", "tight" }));
    // Saving also makes the preset current, under the uuid written to the file.
    EXPECT_EQ (manager->currentPresetKey(), saved->meta.uuid);

    // Overwriting must keep the uuid, because favourites and the current selection refer to the
    // preset by it.
    manager->savePreset ("Kick TightLoud", "", "", "");
    EXPECT_EQ (presetfile::readFile (file, "PARAMS")->meta.uuid, saved->meta.uuid);

    // Every character is illegal, so nothing remains to name a file with and the save is refused
    // before anything is written.
    const auto refused = manager->savePreset ("::/*?", "", "", "");
    EXPECT_FALSE ((bool) refused["ok"]);
    EXPECT_EQ (refused["error"].toString(), "Ungueltiger Name");
    EXPECT_EQ (userFolder().findChildFiles (juce::File::findFiles, false, "*.preset").size(), 1);
}

TEST_F (PresetManagerTest, RenamesAndDeletesOnlyUserPresets)
{
    const auto manager = makeManager();
    manager->savePreset ("One", "", "", "");
    manager->savePreset ("Two", "Pads", "dark, wide", "Slow and soft");
    // The last save made "Two" current, so this is its key.
    const auto key = manager->currentPresetKey();

    EXPECT_FALSE (manager->renamePreset (key, "Two")) << "its own name";
    EXPECT_FALSE (manager->renamePreset (key, "One")) << "a name another file has";
    EXPECT_FALSE (manager->renamePreset ("f-am", "Radio")) << "factory presets are read-only";
    EXPECT_TRUE (manager->renamePreset (key, "Three"));
    // The key survives the rename because it belongs to the preset's content and not to its file
    // name; the selection therefore still holds.
    EXPECT_EQ (manager->currentPresetKey(), key);
    EXPECT_EQ (manager->getStateForUI()["current"]["name"].toString(), "Three");
    EXPECT_FALSE (userFolder().getChildFile ("Two.preset").exists());
    const auto renamed = presetfile::readFile (userFolder().getChildFile ("Three.preset"), "PARAMS");
    ASSERT_TRUE (renamed.has_value());
    EXPECT_EQ (renamed->meta.category, "Pads") << "a rename changes the name alone";
    EXPECT_EQ (renamed->meta.tags, juce::StringArray ({ "dark", "wide" }));
    EXPECT_EQ (renamed->meta.description, "Slow and soft");

    // Marked as a favourite so that the deletion has an entry to take out of the favourites file.
    manager->setFavorite (key, true);
    EXPECT_FALSE (manager->deletePreset ("f-am"));
    EXPECT_TRUE (manager->deletePreset (key));
    // Deleting the current preset leaves nothing selected instead of moving on to a neighbour.
    EXPECT_EQ (manager->currentPresetIndex(), -1);
    EXPECT_EQ (userFolder().getChildFile (".favourites").loadFileAsString(), "");
    EXPECT_FALSE (userFolder().getChildFile ("Three.preset").exists());
}

TEST_F (PresetManagerTest, StepsThroughTheListWrappingAround)
{
    const auto manager = makeManager();
    // With nothing current, a step forward starts at the first row.
    manager->loadAdjacent (1);
    EXPECT_EQ (manager->getStateForUI()["current"]["name"].toString(), "Bassdrone will shine");
    // Clears the selection again, so that the step back also starts from nothing; it goes to the
    // last row.
    manager->setCurrent ({});
    manager->loadAdjacent (-1);
    EXPECT_EQ (manager->getStateForUI()["current"]["name"].toString(), "Init");
    // From the last row, index 2 of 3, one step forward wraps to index 0.
    manager->loadAdjacent (1);
    EXPECT_EQ (manager->getStateForUI()["current"]["name"].toString(), "Bassdrone will shine");
    EXPECT_NEAR (cutoff(), 90.0f, 1.0e-3f);
}

TEST_F (PresetManagerTest, CountsChangesOnlyOutsideAnApplyAndNotifiesOnce)
{
    const auto manager = makeManager();
    ASSERT_TRUE (manager->loadPreset ("f-am"));
    // The load's parameter changes stay exempt until the message loop has run. Editing without
    // this pause could count as part of the load.
    pumpMessages (120);
    EXPECT_FALSE (manager->isModified()) << "the load's own parameter changes do not count";
    // Discards whatever the load itself reported.
    notifications = 0;

    auto* param = processor.apvts.getParameter ("resonance");
    param->setValueNotifyingHost (0.7f);
    // A second edit in the same burst: the mark is already set, so both together give one
    // notification.
    param->setValueNotifyingHost (0.8f);
    pumpMessages (120);
    EXPECT_TRUE (manager->isModified());
    EXPECT_EQ (notifications, 1);

    param->setValueNotifyingHost (0.9f);
    pumpMessages (120);
    EXPECT_EQ (notifications, 1) << "no more until the next load or save";

    // Automation on the audio thread: told on the message thread, a moment later.
    ASSERT_TRUE (manager->loadPreset ("f-am"));
    pumpMessages (120);
    notifications = 0;
    // join ends the thread before the check, so the edit has certainly happened. The count is
    // still zero because this thread has not run its message loop since.
    std::thread ([param] { param->setValueNotifyingHost (0.5f); }).join();
    EXPECT_EQ (notifications, 0);
    // Waits longer than elsewhere, since edits from other threads are passed on with a delay.
    pumpMessages (400);
    EXPECT_EQ (notifications, 1);

    // Nobody following (no editor open): the mark is kept, nobody is told, not even later.
    ASSERT_TRUE (manager->loadPreset ("f-bass"));
    pumpMessages (120);
    manager->followEdits (false);
    notifications = 0;
    param->setValueNotifyingHost (0.3f);
    pumpMessages (120);
    EXPECT_TRUE (manager->isModified());
    // Following again must not report the edit made in the meantime, although the modified mark is
    // still set.
    manager->followEdits (true);
    pumpMessages (120);
    EXPECT_EQ (notifications, 0);

    // A state that came from outside belongs to no preset, so the selection and the modified mark
    // are both cleared while the list stays at three rows.
    manager->notifyExternalStateLoad();
    const auto ui = manager->getStateForUI();
    EXPECT_EQ (ui["current"]["uuid"].toString(), "");
    EXPECT_EQ ((int) ui["current"]["index"], -1);
    EXPECT_FALSE ((bool) ui["current"]["modified"]);
    EXPECT_EQ (ui["presets"].size(), 3);
    EXPECT_EQ (ui["presets"][0]["source"].toString(), "factory");
    EXPECT_TRUE ((bool) ui["presets"][0]["readonly"]);
}
// Documents that would exhaust the parser's stack or memory are refused before they are parsed.
TEST_F (PresetManagerTest, HostileDocumentsAreSkippedBeforeParsing)
{
    // The wrapping is a valid preset, so whatever refuses a file must lie in the inserted part.
    // Every file gets the name "X", and a single "X" in the list means exactly one was accepted.
    const auto preset = [] (const juce::String& inner)
    {
        return R"(<KavroPreset uuid="x" name="X"><PARAMS><PARAM id="cutoff" value="50"/>)" + inner
            + "</PARAMS></KavroPreset>";
    };
    // 200000 opening tags that are never closed; a recursive parser would go one level deeper for
    // each.
    userFile ("Deep.preset", preset (juce::String::repeatedString ("<a>", 200000)));
    // Shallow but large: one attribute of 5 MiB.
    userFile ("Huge.preset", preset ("<big v=\"" + juce::String::repeatedString ("x", 5 * 1024 * 1024) + "\"/>"));
    // Expands to a mere 80 characters (8 times 10), so size cannot be what refuses it; declaring
    // entities is enough.
    userFile ("Entities.preset",
              R"(<!DOCTYPE KavroPreset [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;">]>)"
                  + preset ("<c t=\"&b;\"/>"));
    // Escaped brackets inside an attribute are text and must not count as nesting. The separate
    // uuid proves which of the four files was listed.
    userFile ("Fine.preset",
              preset ("<uiMeta macroName1=\"Deep &lt;a&gt; but fine\"/>").replace ("uuid=\"x\"", "uuid=\"fine\""));

    KavroLabAudioProcessor instance; // every new instance lists the folder at construction
    const auto manager = makeManager();
    EXPECT_EQ (names (*manager), juce::StringArray ({ "Bassdrone will shine", "AM Radio", "Init", "X" }));
    EXPECT_EQ (manager->list().back().key, "fine");
}

// A copied file carries the uuid of its original: both rows must still act on their own files.
TEST_F (PresetManagerTest, EveryRowHasAKeyOfItsOwnAndActsOnItsOwnFile)
{
    // Gives each file its own cutoff, so the value heard after a load identifies the file it came
    // from, even where uuids are equal.
    const auto preset = [] (const char* uuid, const char* name, int cutoffHz)
    {
        return juce::String (R"(<KavroPreset uuid=")") + uuid + R"(" name=")" + name
            + R"("><PARAMS schemaVersion="2"><PARAM id="cutoff" value=")" + juce::String (cutoffHz)
            + R"("/></PARAMS></KavroPreset>)";
    };
    userFile ("Original.preset", preset ("same", "Original", 300));
    userFile ("Copy.preset", preset ("same", "Copy", 600));
    userFile ("Sub/Copy.preset", preset ("same", "Deeper copy", 900));
    userFile ("Impostor.preset", preset ("f-am", "Impostor", 1200)); // a factory preset's key

    const auto manager = makeManager();
    std::map<juce::String, juce::String> keyOf;
    std::set<juce::String> keys;
    for (const auto& info : manager->list())
    {
        // The names in this test are unique, so they can stand in for the rows when looking up
        // keys.
        keyOf[info.name] = info.key;
        EXPECT_TRUE (keys.insert (info.key).second) << "key listed twice: " << info.key;
    }
    // On a clash with the bank the factory preset keeps its own uuid as key, and the user file has
    // to get another.
    EXPECT_EQ (keyOf["AM Radio"], "f-am");

    // "AM Radio" is loaded last and stays current; the checks after the renames and deletions
    // below rely on that.
    for (const auto& [name, hz] : std::vector<std::pair<const char*, float>> { { "Original", 300.0f },
                                                                               { "Copy", 600.0f },
                                                                               { "Deeper copy", 900.0f },
                                                                               { "Impostor", 1200.0f },
                                                                               { "AM Radio", 800.0f } })
    {
        ASSERT_TRUE (manager->loadPreset (keyOf[name])) << name;
        EXPECT_NEAR (cutoff(), hz, 0.01f) << name;
        EXPECT_EQ (manager->getStateForUI()["current"]["name"].toString(), name);
    }

    ASSERT_TRUE (manager->renamePreset (keyOf["Copy"], "Renamed copy"));
    EXPECT_TRUE (userFolder().getChildFile ("Renamed copy.preset").existsAsFile());
    EXPECT_NE (presetfile::readFile (userFolder().getChildFile ("Renamed copy.preset"), "PARAMS")->meta.uuid, "same")
        << "a renamed copy no longer shares its original's key";
    EXPECT_EQ (manager->getStateForUI()["current"]["name"].toString(), "AM Radio");
    // The rename wrote a new uuid, so the key noted earlier no longer fits and has to be read from
    // the fresh list.
    for (const auto& info : manager->list())
        if (info.name == "Renamed copy")
            keyOf["Renamed copy"] = info.key;

    ASSERT_TRUE (manager->deletePreset (keyOf["Renamed copy"]));
    ASSERT_TRUE (manager->deletePreset (keyOf["Impostor"]));
    EXPECT_EQ (manager->getStateForUI()["current"]["name"].toString(), "AM Radio")
        << "deleting other presets keeps the loaded one";
    EXPECT_EQ (manager->currentPresetKey(), "f-am");
    EXPECT_TRUE (userFolder().getChildFile ("Original.preset").existsAsFile());
    EXPECT_TRUE (userFolder().getChildFile ("Sub/Copy.preset").existsAsFile());
    EXPECT_FALSE (userFolder().getChildFile ("Impostor.preset").exists());
    // "Original" has no category and comes before "Deeper copy", whose category is its folder,
    // "Sub".
    EXPECT_EQ (names (*manager),
               juce::StringArray ({ "Bassdrone will shine", "AM Radio", "Init", "Original", "Deeper copy" }));

    // Saving over a copied file makes the written file current, not its twin.
    ASSERT_TRUE ((bool) manager->savePreset ("Copy", "", "", "")["ok"]);
    // Plants a byte-for-byte copy, so both files carry the same uuid when "Twin" is saved over.
    userFile ("Twin.preset", userFolder().getChildFile ("Copy.preset").loadFileAsString());
    ASSERT_TRUE ((bool) manager->savePreset ("Twin", "", "", "")["ok"]);
    // Compares the file and not the key or name, since the path is what surely tells the two
    // apart. The cast needs a valid index, which the successful save provides.
    const auto current = manager->list()[(size_t) manager->currentPresetIndex()];
    EXPECT_EQ (current.file.getFullPathName(), userFolder().getChildFile ("Twin.preset").getFullPathName())
        << current.key << " " << current.name;
}

// Every open instance reads and writes the same favourites file.
TEST_F (PresetManagerTest, FavouritesOfSeveralInstancesAddUp)
{
    // Both managers start with no favourites. One that wrote back its own remembered set would
    // lose the other's entries.
    const auto first = makeManager();
    const auto second = makeManager();
    first->setFavorite ("f-am", true);
    second->setFavorite ("f-bass", true);
    first->setFavorite ("mine", true);
    // Removes an entry that the other manager added, so removal too must work on the file's
    // present content.
    second->setFavorite ("f-am", false);
    const auto favourites = userFolder().getChildFile (".favourites");
    EXPECT_EQ (favourites.loadFileAsString(), "f-bass\r\nmine");

    // Keys that would break their line, or read back as an entry of the older release, are not stored.
    for (const char* key : { "a\tb", "two\nlines", "cr\rkey", "tab\t" })
        first->setFavorite (key, true);
    EXPECT_EQ (favourites.loadFileAsString(), "f-bass\r\nmine");

    const auto third = makeManager();
    int stars = 0;
    // "mine" is in the file but matches no preset, so just one row has a star.
    for (const auto& info : third->list())
        stars += info.favourite ? 1 : 0;
    EXPECT_EQ (stars, 1) << "Bassdrone will shine";
}

TEST_F (PresetManagerTest, NamesAreNeverPaths)
{
    const auto manager = makeManager();
    // A leading tilde means a home folder to juce::File, and "." and ".." are folders. As preset
    // names they are legal, but must end up as ordinary files directly in the user folder.
    for (const char* name : { "~Tilde", "~", "~/x", ".", "..", "~root" })
    {
        const auto result = manager->savePreset (name, "", "", "");
        ASSERT_TRUE ((bool) result["ok"]) << name;
        const auto file = manager->list()[(size_t) manager->currentPresetIndex()].file;
        EXPECT_EQ (file.getParentDirectory(), userFolder()) << name;
        EXPECT_TRUE (file.getFileName().endsWith (".preset")) << name;
    }
    // Puts the path together as text, because getChildFile would treat a name starting with a
    // tilde as an absolute path.
    EXPECT_TRUE (juce::File (userFolder().getFullPathName() + "/~Tilde.preset").existsAsFile());
    ASSERT_TRUE (manager->renamePreset (manager->currentPresetKey(), "~Renamed"));
    EXPECT_TRUE (juce::File (userFolder().getFullPathName() + "/~Renamed.preset").existsAsFile());
}

// Files a user or another program may have touched: skipped, refused or reported, never damaged.
TEST_F (PresetManagerTest, DamagedFilesAreSkippedAndFailedWritesDamageNothing)
{
    userFile ("Truncated.preset", R"(<KavroPreset name="T"><PARAMS><PARAM id="cutoff")");
    // The length counts bytes: four unprintable ones and the eight of " garbage".
    userFile ("Binary.preset", juce::String::fromUTF8 ("\x01\x02\xff\xfe garbage", 12));
    // A folder whose name matches the pattern for presets must not be listed as one.
    userFolder().getChildFile ("Folder.preset").createDirectory();
    // Well-formed XML with unusable numbers: one far out of range, one not a number, one a word.
    // The preset must still load, each value being handled by itself.
    userFile (
        "Wild.preset",
        R"(<KavroPreset uuid="wild" name="Wild"><PARAMS><PARAM id="cutoff" value="1e30"/><PARAM id="mix" value="nan"/><PARAM id="amount" value="lots"/></PARAMS></KavroPreset>)");
    // Blank lines and a line with an empty category surround one good key, which must still be
    // found.
    userFile (".favourites", "\r\n\r\n\tonly a tab\r\nwild\r\n\r\n");
    const auto manager = makeManager();

    EXPECT_EQ (names (*manager), juce::StringArray ({ "Bassdrone will shine", "AM Radio", "Init", "Wild" }));
    EXPECT_TRUE (manager->list().back().favourite);
    ASSERT_TRUE (manager->loadPreset ("wild"));
    EXPECT_NEAR (cutoff(), 20000.0f, 0.01f) << "clamped";
    EXPECT_EQ (processor.apvts.getRawParameterValue ("mix")->load(), 1.0f) << "not a number: the default";
    EXPECT_EQ (processor.apvts.getRawParameterValue ("amount")->load(), 0.3f) << "not a number: the default";

    // A write that cannot happen (the target is a folder) reports it and leaves everything as it was.
    userFolder().getChildFile ("Busy.preset").createDirectory();
    // The file inside would vanish if a save replaced or cleared the folder.
    userFolder().getChildFile ("Busy.preset").getChildFile ("keep").replaceWithText ("x");
    const auto result = manager->savePreset ("Busy", "", "", "");
    EXPECT_FALSE ((bool) result["ok"]);
    EXPECT_EQ (result["error"].toString(), "Schreiben fehlgeschlagen");
    EXPECT_TRUE (userFolder().getChildFile ("Busy.preset").getChildFile ("keep").existsAsFile());

    ASSERT_TRUE ((bool) manager->savePreset ("Mine", "", "", "")["ok"]);
    const auto mine = userFolder().getChildFile ("Mine.preset");
    const auto before = mine.loadFileAsString();
    // The rename fails because its target is the folder, and the old file must not be removed or
    // rewritten before that is known.
    EXPECT_FALSE (manager->renamePreset (manager->currentPresetKey(), "Busy"));
    EXPECT_EQ (mine.loadFileAsString(), before) << "a failed rename keeps the file";
}
} // namespace
