// The preset folder holds whatever users, other programs or a full disk put
// there: special files, links leading anywhere, huge or damaged files. The
// listing and the loading stay quick and change nothing they should not.

#include "support/PresetBoxFixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halvane::test
{
    namespace
    {
        // Creates a symbolic link at `link` holding `target` exactly as given, so a relative
        // target resolves from the link's own folder. A failed ASSERT here leaves only this
        // helper, not the calling test.
        void makeLink (const juce::String& target, const juce::File& link)
        {
            ASSERT_EQ (::symlink (target.toRawUTF8(), link.getFullPathName().toRawUTF8()), 0) << link.getFullPathName();
        }

        // Creates a named pipe. Opening one for reading blocks until a writer appears, so a
        // listing or loader that opened it would hang.
        void makeFifo (const juce::File& file)
        {
            ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0644), 0) << file.getFullPathName();
        }
    }

    using PresetFolderHostile = PresetBoxFixture;

    // Builds a folder that mixes two real presets with special files and links of every kind. Only
    // regular files and a link that stays inside the folder may reach the menu.
    TEST_F (PresetFolderHostile, OnlyRegularFilesInsideTheFolderAreListed)
    {
        writePreset ("Bass/a.hvpr", 0.2f);
        writePreset ("b.hvpr", 0.3f);

        // Shared lies beside the preset folder, so anything reached through it is outside the
        // folder.
        const auto elsewhere = folder.getSiblingFile ("Shared");
        ASSERT_TRUE (elsewhere.getChildFile ("s.hvpr").create().wasOk());

        makeFifo (folder.getChildFile ("fifo.hvpr"));
        // A link to the file system root, without the preset extension: a listing that followed
        // directory links would walk the whole disk.
        makeLink ("/", folder.getChildFile ("root"));
        // A directory dressed with the preset extension.
        makeLink ("/usr", folder.getChildFile ("usr.hvpr"));
        makeLink (folder.getChildFile ("missing.hvpr").getFullPathName(), folder.getChildFile ("dangling.hvpr"));
        // A link to itself, so resolving it fails with a loop error rather than reaching a file.
        makeLink (folder.getChildFile ("looping.hvpr").getFullPathName(), folder.getChildFile ("looping.hvpr"));
        // A directory link leading out of the folder: its s.hvpr must not be listed.
        makeLink (elsewhere.getFullPathName(), folder.getChildFile ("Linked"));
        makeLink (elsewhere.getChildFile ("s.hvpr").getFullPathName(), folder.getChildFile ("outside.hvpr"));
        makeLink ("Bass/a.hvpr", folder.getChildFile ("alias.hvpr")); // inside: a preset like any other

        openBox();

        // The Bass folder becomes a submenu, and the ids run 1 to 3 across the submenu and the top
        // level.
        EXPECT_EQ (describeMenu(), "Bass[a#1],alias#2,b#3");
        // The alias is listed under its own name, not under the path it points to.
        EXPECT_EQ (listedFiles(), "Bass/a.hvpr,alias.hvpr,b.hvpr");
    }

    // The listing opens at most maximumFolderDepth folders, the preset folder
    // itself the first: the last level inside the bound is listed, the next is not.
    TEST_F (PresetFolderHostile, ListingStopsAtItsDepthBound)
    {
        // Builds the chain D1/p1, D1/D2/p2, and so on down to the bound. With a bound of 4, D3 is
        // the fourth folder opened, so p3 is listed and p4 is not.
        juce::String path;

        for (int level = 1; level <= PresetBox::maximumFolderDepth; ++level)
        {
            path << "D" << level << "/";
            writePreset (path + "p" + juce::String (level) + ".hvpr", 0.2f);
        }

        openBox();

        const auto lastListedLevel = juce::String (PresetBox::maximumFolderDepth - 1);
        EXPECT_TRUE (listedFiles().contains ("/p" + lastListedLevel + ".hvpr")) << listedFiles();
        EXPECT_FALSE (listedFiles().contains ("/p" + juce::String (PresetBox::maximumFolderDepth) + ".hvpr"))
            << "listed below the depth bound";
        // The shallowest preset shows that the listing ran at all, so the checks above cannot pass
        // on an empty listing.
        EXPECT_TRUE (listedFiles().contains ("D1/p1.hvpr"));
    }

    // Files up to the size bound are read whole; one byte more is refused
    // before anything is read.
    TEST (PresetFileSizeBound, IsReadUpToTheBoundExactly)
    {
        // The temporary file is deleted when it goes out of scope. Each round overwrites it with
        // exactly the bound, then with one byte more.
        const juce::TemporaryFile scratch;
        const auto file = scratch.getFile();

        for (const auto size : { PresetFileAccess::maximumPresetBytes, PresetFileAccess::maximumPresetBytes + 1 })
        {
            SCOPED_TRACE (size);
            juce::MemoryBlock bytes ((size_t) size);
            // A non-zero fill, so a short or misplaced read shows up in the comparison.
            bytes.fillWith (0x5a);
            ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

            juce::MemoryBlock read;
            const auto result = PresetFileAccess::readPresetFile (file, read);

            if (size == PresetFileAccess::maximumPresetBytes)
            {
                EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
                EXPECT_EQ (read, bytes);
            }
            else
            {
                EXPECT_TRUE (result.failed());
                // A refused read leaves the destination empty rather than partly filled.
                EXPECT_EQ (read.getSize(), 0u);
            }
        }
    }

    TEST_F (PresetFolderHostile, ListingStopsAtItsEntryBound)
    {
        const auto crowded = folder.getChildFile ("Crowded");
        ASSERT_TRUE (crowded.createDirectory().wasOk());

        for (int i = 0; i < PresetBox::maximumListedEntries + 50; ++i)
        {
            // Creates empty files directly. Each still counts as an entry of the crowded folder.
            const int descriptor = ::open (crowded.getChildFile ("p" + juce::String (i) + ".hvpr").getFullPathName().toRawUTF8(),
                                           O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_GE (descriptor, 0);
            ::close (descriptor);
        }

        openBox();

        // The listing is capped at the bound. The lower limit shows that the listing was cut near
        // the bound rather than the crowded folder being dropped whole.
        EXPECT_LE (manager->presetFiles.size(), PresetBox::maximumListedEntries);
        EXPECT_GT (manager->presetFiles.size(), PresetBox::maximumListedEntries - 20);
    }

    // A modified preset shows its name with "*" appended, so a modified "A" shows "A*", which is
    // also the name of the second preset file.
    TEST_F (PresetFolderHostile, ANameEndingInTheMarkerDoesNotTakeAnotherPresetsMarker)
    {
        writePreset ("A.hvpr", 0.2f);
        writePreset ("A*.hvpr", 0.3f);
        state().setProperty (StateProperties::currentSelectedPreset, "A", nullptr);
        state().setProperty (StateProperties::presetHasBeenModified, true, nullptr);

        auto& presetBox = openBox();
        // Lets the box's asynchronous updates run before its text and selection are read.
        settle();

        EXPECT_EQ (presetBox.getText(), "A*");
        // An index of -1 means no item is selected: the text comes from the state, not from the
        // item for A*.hvpr.
        EXPECT_EQ (presetBox.getSelectedItemIndex(), -1) << "the preset named A* was selected";
        EXPECT_EQ (restoredTrees(), 0);

        // The preset named A* itself is still selected by its own name.
        state().setProperty (StateProperties::currentSelectedPreset, "A*", nullptr);
        state().setProperty (StateProperties::presetHasBeenModified, false, nullptr);
        // Rebuilds the list from the state just set, now unmodified and naming A*.
        presetBox.refreshPresetList();
        EXPECT_EQ (presetBox.getSelectedItemIndex(), manager->presetFiles.indexOf (folder.getChildFile ("A*.hvpr")));
        EXPECT_EQ (presetBox.getText(), "A*");
    }

    // Each case makes one file that loadPreset must refuse. The state, the drive value and the
    // preset name must stay untouched, and exactly one problem must be reported that names the
    // file.
    TEST_F (PresetFolderHostile, ARefusedPresetFileChangesNothingAndSaysSo)
    {
        struct Case
        {
            const char* label;
            // std::function lets lambdas of different types share one array.
            std::function<juce::File()> make;
        };

        const Case cases[] {
            { "FIFO",
              [this]
              {
                  const auto fifo = folder.getChildFile ("fifo.hvpr");
                  makeFifo (fifo);
                  return fifo;
              } },
            { "larger than 1 MiB",
              [this]
              {
                  // A real state at the start, so only the size is wrong.
                  auto bytes = stateBytes ("Big", false, 0.9f);
                  // The added bytes are zero-filled, giving a file one byte over the bound.
                  bytes.setSize ((size_t) PresetFileAccess::maximumPresetBytes + 1, true);
                  const auto big = folder.getChildFile ("big.hvpr");
                  EXPECT_TRUE (big.replaceWithData (bytes.getData(), bytes.getSize()));
                  return big;
              } },
            { "folder",
              [this]
              {
                  const auto inTheWay = folder.getChildFile ("Folder.hvpr");
                  EXPECT_TRUE (inTheWay.createDirectory().wasOk());
                  return inTheWay;
              } },
            { "empty",
              [this]
              {
                  const auto empty = folder.getChildFile ("empty.hvpr");
                  EXPECT_TRUE (empty.create().wasOk());
                  return empty;
              } },
            { "not a state",
              [this]
              {
                  // An empty type name: the framework's reader finds no tree.
                  const char bytes[] = "\0not a preset";
                  const auto damaged = folder.getChildFile ("damaged.hvpr");
                  // sizeof includes the terminating null, so 14 bytes are written.
                  EXPECT_TRUE (damaged.replaceWithData (bytes, sizeof (bytes)));
                  return damaged;
              } },
        };

        // Gives the drive a known value that each refused load must leave in place.
        turnDriveKnobAndWaitForTree (0.6f);
        state().setProperty (StateProperties::currentSelectedPreset, "Mine", nullptr);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.label);
            const auto file = c.make();
            // Cleared per case, so the single expected report belongs to this case.
            reportedProblems.clear();

            manager->loadPreset (file, nullptr);

            // Refused loads show no dialog; they are reported only through reportedProblems.
            EXPECT_TRUE (dialogRequests.empty());
            EXPECT_NEAR (drive(), 0.6f, 1.0e-6f);
            EXPECT_EQ (stateName(), "Mine");
            EXPECT_EQ (restoredTrees(), 0);
            ASSERT_EQ (reportedProblems.size(), 1);
            EXPECT_TRUE (reportedProblems[0].startsWith ("Preset not loaded: ")) << reportedProblems[0];
            EXPECT_TRUE (reportedProblems[0].contains (file.getFileName())) << reportedProblems[0];
        }
    }

    // The menu was made before the file changed: loading looks again, at the
    // file it opens. A link within the folder is a preset like any other.
    TEST_F (PresetFolderHostile, AListedPresetSwappedForALinkIsReadOnlyInsideTheFolder)
    {
        struct Case
        {
            const char* label;
            juce::String linkTarget; // relative to the folder, as the link holds it
            bool loads;
        };

        const Case cases[] {
            { "link out of the folder", "../Elsewhere/Outside.hvpr", false },
            { "link within the folder", "Inside/Inside.hvpr", true },
        };

        // Elsewhere is a sibling of the preset folder, so the relative target
        // "../Elsewhere/Outside.hvpr" reaches this file.
        const auto outside = folder.getSiblingFile ("Elsewhere").getChildFile ("Outside.hvpr");
        ASSERT_TRUE (outside.getParentDirectory().createDirectory().wasOk());
        // A real state with its own name and drive 0.9, so a wrongful load would show in both.
        const auto outsideBytes = stateBytes ("Outside", false, 0.9f);
        ASSERT_TRUE (outside.replaceWithData (outsideBytes.getData(), outsideBytes.getSize()));
        // The in-folder target; its drive 0.7 is the value expected when the inside link loads.
        writePreset ("Inside/Inside.hvpr", 0.7f);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.label);
            // Written afresh each round, because the round before ended by deleting the link.
            const auto warm = writePreset ("Warm.hvpr", 0.4f);
            auto& presetBox = openBox();
            // The index comes from the menu built while Warm.hvpr was still a regular file.
            const auto index = manager->presetFiles.indexOf (warm);
            ASSERT_GE (index, 0);

            ASSERT_TRUE (warm.deleteFile());
            // Swaps the listed file for a link after the menu was made, so loading must check the
            // file again.
            makeLink (c.linkTarget, warm);
            reportedProblems.clear();
            turnDriveKnobAndWaitForTree (0.6f);

            // Selects asynchronously, as a user pick would; settle delivers the change.
            presetBox.setSelectedItemIndex (index, juce::sendNotificationAsync);
            settle();

            if (c.loads)
            {
                EXPECT_NEAR (drive(), 0.7f, 1.0e-6f);
                EXPECT_TRUE (reportedProblems.isEmpty()) << reportedProblems.joinIntoString ("\n");
            }
            else
            {
                EXPECT_NEAR (drive(), 0.6f, 1.0e-6f) << "a file outside the preset folder was read";
                EXPECT_NE (stateName(), "Outside");
                ASSERT_EQ (reportedProblems.size(), 1);
                EXPECT_TRUE (reportedProblems[0].startsWith ("Preset not loaded: ")) << reportedProblems[0];
                EXPECT_TRUE (reportedProblems[0].contains ("Warm.hvpr")) << reportedProblems[0];
            }

            closeBox();
            ASSERT_TRUE (warm.deleteFile());
        }
    }
}
