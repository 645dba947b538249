/*
 * Checks how the preset box builds its menu from the preset folder. Each test lays out files and
 * folders under the fixture's folder, opens a box, and compares a short description of the menu,
 * the manager's file list and the item IDs with expected values. In the expected strings a
 * sub-menu reads Name[...], a preset reads name#id and a disabled entry carries (grey). Further
 * tests cover symbolic links, a refresh after the folder changes, and how the current preset name
 * and its modified marker show after a refresh.
 */
#include "support/PresetBoxFixture.h"

#include <unistd.h>

namespace halvane::test
{
    namespace
    {
        // One folder layout, with the menu description and the preset file order (relative to the
        // case folder) that it must produce.
        struct FolderCase
        {
            const char* label;
            std::vector<const char*> entries; // a trailing "/" makes a folder
            const char* expectedMenu;
            std::vector<const char*> expectedFiles;
        };

        // Creates each entry under root. File::create makes any missing parent folders, so a
        // nested path needs no folder entry of its own. A failed fatal assertion here ends only
        // this helper, not the calling test.
        void layOut (const juce::File& root, const std::vector<const char*>& entries)
        {
            for (const juce::String entry : entries)
            {
                // A trailing slash asks for an empty folder, created under the name without the
                // slash. Every other entry becomes a file holding the text x.
                if (entry.endsWith ("/"))
                    ASSERT_TRUE (root.getChildFile (entry.dropLastCharacters (1)).createDirectory().wasOk());
                else
                    ASSERT_TRUE (root.getChildFile (entry).create().wasOk() && root.getChildFile (entry).replaceWithText ("x"));
            }
        }
    }

    using PresetBoxMenu = PresetBoxFixture;

    // Each case holds at most one folder per level: folders keep the file
    // system's own order, which differs from one file system to another.
    TEST_F (PresetBoxMenu, MenuFollowsTheFolderDepthFirstWithIdsAndFilesInMenuOrder)
    {
        // Worked example for the first case: Bass is a folder, so it comes first, with a#1 and z#2
        // sorted inside it. Then come A#3 and b#4, sorted without regard to case, and notes.txt is
        // dropped because it lacks the preset extension. The shown name loses only its last
        // extension, so Vol.2 appears as Vol, and a file called just .hvpr keeps its whole name.
        const std::vector<FolderCase> cases {
            { "the example folder",
              { "b.hvpr", "Bass/z.hvpr", "Bass/a.hvpr", "A.hvpr", "notes.txt" },
              "Bass[a#1,z#2],A#3,b#4",
              { "Bass/a.hvpr", "Bass/z.hvpr", "A.hvpr", "b.hvpr" } },
            { "sorting ignores case", { "c.hvpr", "B.hvpr", "a.hvpr" }, "a#1,B#2,c#3", { "a.hvpr", "B.hvpr", "c.hvpr" } },
            { "extension in any case", { "X.HVPR", "a.Hvpr", "X.hvpr.bak" }, "a#1,X#2", { "a.Hvpr", "X.HVPR" } },
            { "folder named with a dot", { "Vol.2/p.hvpr", "q.hvpr" }, "Vol[p#1],q#2", { "Vol.2/p.hvpr", "q.hvpr" } },
            { "empty folder greyed, text file ignored", { "Empty/", "notes.txt", "r.hvpr" }, "Empty(grey)[],r#1", { "r.hvpr" } },
            { "nested folders listed before their parent's presets",
              { "z.hvpr", "Deep/a.hvpr", "Deep/Deeper/q.hvpr" },
              "Deep[Deeper[q#1],a#2],z#3",
              { "Deep/Deeper/q.hvpr", "Deep/a.hvpr", "z.hvpr" } },
            { "folder with only an empty folder", { "Outer/Inner/", "k.hvpr" }, "Outer[Inner(grey)[]],k#1", { "k.hvpr" } },
            { "a folder named like a preset is a folder", { "Odd.hvpr/", "n.hvpr" }, "Odd(grey)[],n#1", { "n.hvpr" } },
            { "hidden presets are listed", { ".hidden.hvpr", "m.hvpr" }, ".hidden#1,m#2", { ".hidden.hvpr", "m.hvpr" } },
            { "a name that is only the extension is kept whole", { ".hvpr", "m.hvpr" }, ".hvpr#1,m#2", { ".hvpr", "m.hvpr" } },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.label);
            // Each case gets its own folder, so no entry from an earlier case reaches a later
            // menu. Spaces, commas and apostrophes in the label become underscores in the folder
            // name.
            const auto caseFolder = folder.getChildFile (juce::String (c.label).replaceCharacters (" ,'", "___"));
            ASSERT_TRUE (caseFolder.createDirectory().wasOk());
            layOut (caseFolder, c.entries);

            // The directory is set before the box is opened. Later folder changes only show after
            // refreshPresetList, as the refresh test shows.
            manager->presetDirectory = caseFolder;
            openBox();

            EXPECT_EQ (describeMenu(), c.expectedMenu);

            // Expected paths go through getChildFile and getRelativePathFrom, so their separators
            // match those of the listed files on this platform.
            juce::StringArray expectedFiles;
            for (const auto* path : c.expectedFiles)
                expectedFiles.add (caseFolder.getChildFile (path).getRelativePathFrom (caseFolder));

            juce::StringArray listed;
            for (const auto& file : manager->presetFiles)
                listed.add (file.getRelativePathFrom (caseFolder));

            EXPECT_EQ (listed.joinIntoString (","), expectedFiles.joinIntoString (","));
            // The combo box holds one item per listed preset file, so sub-menu headers and greyed
            // folders add no items.
            EXPECT_EQ (box->getNumItems(), manager->presetFiles.size());
        }
    }

    TEST_F (PresetBoxMenu, SeveralFoldersComeBeforeThePresetsAndKeepIdsInMenuOrder)
    {
        // Three folders and three presets at the top level. Another.top.hvpr checks that only the
        // last extension is removed from the shown name.
        for (const auto* path : { "top.hvpr", "One/a.hvpr", "Two/b.hvpr", "Two/c.hvpr", "Three/d.hvpr", "Another.top.hvpr" })
            writePreset (path, 0.5f);

        auto& presetBox = openBox();
        const auto& root = *presetBox.getRootMenu();

        juce::StringArray topLevel;
        // The false flag keeps the iterator at the top level, so each sub-menu counts as one
        // entry.
        for (juce::PopupMenu::MenuItemIterator it (root, false); it.next();)
            topLevel.add (it.getItem().text);

        ASSERT_EQ (topLevel.size(), 5);
        // The first three entries are the folders. They are sorted here because their order comes
        // from the file system.
        juce::StringArray folders (topLevel.begin(), 3);
        folders.sort (false);
        EXPECT_EQ (folders.joinIntoString (","), "One,Three,Two");
        EXPECT_EQ (topLevel[3], "Another.top");
        EXPECT_EQ (topLevel[4], "top");

        // Walking the menu depth-first meets IDs 1, 2, 3... and each item's file
        // at index ID - 1 of the manager's list.
        int expectedId = 1;
        // The true flag walks into sub-menus. Sub-menu headers carry item ID 0 and are skipped, so
        // only presets are counted.
        for (juce::PopupMenu::MenuItemIterator it (root, true); it.next();)
        {
            const auto& item = it.getItem();
            if (item.itemID == 0)
                continue;

            EXPECT_EQ (item.itemID, expectedId);
            EXPECT_EQ (presetBox.indexOfItemId (item.itemID), expectedId - 1);
            // The item text must equal the file name, without extension, at index ID - 1 of the
            // manager's list.
            EXPECT_EQ (manager->presetFiles[expectedId - 1].getFileNameWithoutExtension(), item.text);
            ++expectedId;
        }

        // Six presets were written, so the walk must have met IDs 1 to 6 with no gap.
        EXPECT_EQ (expectedId - 1, 6);
    }

    TEST_F (PresetBoxMenu, LinkBackToAnEnclosingFolderIsLeftOut)
    {
        writePreset ("Bass/a.hvpr", 0.2f);
        writePreset ("b.hvpr", 0.3f);
        // Bass/loop points back at the preset folder and self points at the folder itself; symlink
        // returns 0 on success. Neither link appears in the expected menu, so the folder walk ends
        // instead of following them round.
        ASSERT_EQ (::symlink ("..", folder.getChildFile ("Bass/loop").getFullPathName().toRawUTF8()), 0);
        ASSERT_EQ (::symlink (".", folder.getChildFile ("self").getFullPathName().toRawUTF8()), 0);

        openBox();

        EXPECT_EQ (describeMenu(), "Bass[a#1],b#2");
    }

    TEST_F (PresetBoxMenu, LinkedFolderInsideThePresetFolderIsListedAsASubMenu)
    {
        writePreset ("Bass/a.hvpr", 0.2f);
        // Linked points at Bass, which sits inside the preset folder. The one file behind it is
        // listed twice, once per path, each time with its own ID.
        ASSERT_EQ (::symlink ("Bass", folder.getChildFile ("Linked").getFullPathName().toRawUTF8()), 0);

        openBox();

        // File-system order decides which of the two sub-menus comes first.
        const auto menu = describeMenu();
        EXPECT_TRUE (menu == "Bass[a#1],Linked[a#2]" || menu == "Linked[a#1],Bass[a#2]") << menu;
    }

    TEST_F (PresetBoxMenu, RefreshListsTheFolderAnewFromIdOne)
    {
        writePreset ("b.hvpr", 0.3f);
        auto& presetBox = openBox();
        ASSERT_EQ (describeMenu(), "b#1");

        // The refresh lists the folder from scratch: the new a.hvpr sorts ahead of b and takes ID
        // 1, so IDs are not kept from the earlier listing.
        writePreset ("a.hvpr", 0.2f);
        presetBox.refreshPresetList();
        EXPECT_EQ (describeMenu(), "a#1,b#2");
        EXPECT_EQ (listedFiles(), "a.hvpr,b.hvpr");

        folder.getChildFile ("a.hvpr").deleteFile();
        folder.getChildFile ("b.hvpr").deleteFile();
        // With no presets left in the folder, the menu and the manager's list both end up empty.
        presetBox.refreshPresetList();
        EXPECT_EQ (describeMenu(), "");
        EXPECT_TRUE (manager->presetFiles.isEmpty());
    }

    TEST_F (PresetBoxMenu, ShowsTheCurrentNameAndItsMarkerAfterARefresh)
    {
        struct Case
        {
            const char* name;
            bool modified;
            const char* shown;
            int selectedIndex;
        };
        // Index 2 is A.hvpr, after Bass/a at 0 and Bass/z at 1. A modified state shows the name
        // with * and selects nothing. A name not in the folder is shown as text with nothing
        // selected. Matching is case-sensitive, so a selects Bass/a at index 0.
        const Case cases[] {
            { "A", false, "A", 2 },
            { "A", true, "A*", -1 },
            { "a", false, "a", 0 }, // names match with case
            { "Elsewhere", false, "Elsewhere", -1 },
            { "Elsewhere", true, "*", -1 }, // an unknown name is not shown with the marker
            { "", false, "", -1 },
        };

        for (const auto* path : { "Bass/a.hvpr", "Bass/z.hvpr", "A.hvpr", "b.hvpr" })
            writePreset (path, 0.5f);

        auto& presetBox = openBox();

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + (c.modified ? " modified" : ""));
            // Both properties are written to the live state tree and are read only by the refresh
            // that follows.
            state().setProperty (StateProperties::currentSelectedPreset, c.name, nullptr);
            state().setProperty (StateProperties::presetHasBeenModified, c.modified, nullptr);

            presetBox.refreshPresetList();

            EXPECT_EQ (presetBox.getText(), c.shown);
            EXPECT_EQ (presetBox.getSelectedItemIndex(), c.selectedIndex);
        }

        EXPECT_EQ (presetBox.getTextWhenNothingSelected(), "No Preset Selected");
        EXPECT_EQ (presetBox.getTextWhenNoChoicesAvailable(), "No Presets In Directory");
    }

    TEST_F (PresetBoxMenu, OpeningTheBoxLoadsNothing)
    {
        writePreset ("A.hvpr", 0.7f);
        state().setProperty (StateProperties::currentSelectedPreset, "A", nullptr);
        // Drive is recorded before opening, to show that building the box leaves the parameter
        // untouched.
        const auto driveBefore = drive();

        auto& presetBox = openBox();
        // settle lets any queued reaction run before the checks, so a deferred load would still be
        // caught.
        settle();

        // The state name A alone selects index 0, with no tree restored.
        EXPECT_EQ (presetBox.getSelectedItemIndex(), 0);
        EXPECT_EQ (restoredTrees(), 0);
        EXPECT_EQ (drive(), driveBefore);
    }
}
