// A save or delete that fails must change nothing the user has: the file on
// disk, the preset's name and modified marker, and the parameters all stay,
// and the user is told in words.

#include "support/FullDiskFolder.h"
#include "support/PresetBoxFixture.h"

#include <sys/stat.h>

namespace halvane::test
{
    namespace
    {
        class PresetBoxFailedSave : public PresetBoxFixture
        {
        protected:
            /** Warm.hvpr (Bias 0.4) in the folder, loaded, then the knob turned to
            0.9 and the box refreshed, so it shows Warm*. */
            PresetBox& openBoxOnModifiedWarm (const juce::File& warm)
            {
                // Opens the box, loads the file, turns the knob and waits for the tree to follow.
                // It then refreshes so the box text reflects the modified marker.
                auto& presetBox = openBox();
                manager->loadPreset (warm, &presetBox);
                turnDriveKnobAndWaitForTree (0.9f);
                EXPECT_TRUE (stateModified());
                presetBox.refreshPresetList();
                settle();
                EXPECT_EQ (presetBox.getText(), "Warm*");
                return presetBox;
            }

            void expectSaveChangesNothing (const juce::File& warm, const juce::File& target)
            {
                // A byte-for-byte snapshot, taken before anything can touch the file.
                juce::MemoryBlock warmBefore;
                ASSERT_TRUE (warm.loadFileAsData (warmBefore));

                auto& presetBox = openBoxOnModifiedWarm (warm);
                // The restore counter is read now, so any read-back over the state during the save
                // would show as a change.
                const auto restoresBefore = restoredTrees();
                // Earlier reports are cleared so that exactly one report from this save can be
                // required.
                reportedProblems.clear();

                // The answer is queued before saving, so the save dialog returns this file.
                dialogAnswers.push_back (target);
                presetBox.saveCurrentPreset();
                settle();

                juce::MemoryBlock warmAfter;
                EXPECT_TRUE (warm.loadFileAsData (warmAfter));
                EXPECT_EQ (warmAfter, warmBefore) << "the old preset was changed";
                EXPECT_EQ (stateName(), "Warm");
                EXPECT_TRUE (stateModified());
                EXPECT_NEAR (drive(), 0.9f, 1.0e-6f) << "the user's change was thrown away";
                EXPECT_EQ (presetBox.getText(), "Warm*");
                EXPECT_EQ (restoredTrees(), restoresBefore) << "something was read back over the state";
                ASSERT_EQ (reportedProblems.size(), 1) << reportedProblems.joinIntoString ("\n");
                EXPECT_TRUE (reportedProblems[0].startsWith ("Preset not saved: ")) << reportedProblems[0];
                EXPECT_TRUE (reportedProblems[0].contains (target.getFileName()) || reportedProblems[0].contains ("folder"))
                    << reportedProblems[0];
            }

            static void setMode (const juce::File& file, mode_t mode)
            {
                // chmod returns 0 on success. ASSERT_EQ in a void helper ends only this helper,
                // not the calling test.
                ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), mode), 0);
            }
        };
    }

    TEST_F (PresetBoxFailedSave, AFailedSaveKeepsFileNameMarkerAndParameters)
    {
        struct Case
        {
            const char* label;
            // mend runs after the save checks and undoes the break, or in the folder case only
            // checks that the folder is still there.
            std::function<juce::File (const juce::File& warm)> breakTarget; // returns the file the user picks
            std::function<void (const juce::File& warm)> mend;
        };

        const Case cases[] {
            { "read-only target",
              [] (const juce::File& warm)
              {
                  // Read-only for everyone. 0644 gives the owner write access again.
                  setMode (warm, 0444);
                  return warm;
              },
              [] (const juce::File& warm) { setMode (warm, 0644); } },
            { "read-only folder",
              [] (const juce::File& warm)
              {
                  // A folder without write permission lets no file be created, renamed or removed
                  // in it.
                  setMode (warm.getParentDirectory(), 0555);
                  return warm;
              },
              [] (const juce::File& warm) { setMode (warm.getParentDirectory(), 0755); } },
            { "target is a folder",
              [] (const juce::File& warm)
              {
                  // A directory named like a preset is picked as the target, so the save must not
                  // replace it.
                  const auto folderInTheWay = warm.getSiblingFile ("Folder.hvpr");
                  EXPECT_TRUE (folderInTheWay.createDirectory().wasOk());
                  return folderInTheWay;
              },
              [] (const juce::File& warm) { EXPECT_TRUE (warm.getSiblingFile ("Folder.hvpr").isDirectory()); } },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.label);
            // Each case gets its own subfolder named from its label, for example
            // "read-only-target/Warm.hvpr", so cases cannot affect one another.
            const auto warm = writePreset (juce::String (c.label).replaceCharacter (' ', '-') + "/Warm.hvpr", 0.4f);
            const auto target = c.breakTarget (warm);

            expectSaveChangesNothing (warm, target);
            c.mend (warm);
            // The box is closed each time so the next case opens a fresh one.
            closeBox();
        }
    }

    TEST_F (PresetBoxFailedSave, AFullDiskKeepsTheOldPresetWhole)
    {
        FullDiskFolder disk (folder.getChildFile ("Small"));

        // The test is skipped rather than failed when no full disk can be set up.
        if (! disk.isAvailable())
            GTEST_SKIP() << "no full disk to test with: " << disk.whyUnavailable();

        const auto warm = writePreset ("Small/Warm.hvpr", 0.4f);
        // The disk is filled only after Warm.hvpr exists, so the failing save is one that
        // overwrites it.
        ASSERT_TRUE (disk.fill());

        expectSaveChangesNothing (warm, warm);

        // Exactly two entries are expected, Warm.hvpr among them; a third would be a file left
        // behind by the failed save.
        EXPECT_EQ (disk.folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no)
                       .size(),
                   2)
            << "a temporary file was left behind";
        closeBox();
    }

    TEST_F (PresetBoxFailedSave, SavingOverAWritablePresetReplacesItWhole)
    {
        const auto warm = writePreset ("Warm.hvpr", 0.4f);
        auto& presetBox = openBoxOnModifiedWarm (warm);

        dialogAnswers.push_back (warm);
        presetBox.saveCurrentPreset();
        settle();

        EXPECT_TRUE (reportedProblems.isEmpty()) << reportedProblems.joinIntoString ("\n");
        EXPECT_EQ (stateName(), "Warm");
        EXPECT_FALSE (stateModified());
        EXPECT_EQ (presetBox.getText(), "Warm");

        juce::MemoryBlock stored;
        ASSERT_TRUE (warm.loadFileAsData (stored));
        // The saved file is read back as a ValueTree to check that the knob value written was 0.9.
        const auto tree = juce::ValueTree::readFromData (stored.getData(), stored.getSize());
        EXPECT_NEAR ((float) tree.getChildWithProperty ("id", ParameterIds::driveKnob).getProperty ("value"), 0.9f, 1.0e-6f);
        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no).size(), 1)
            << "a temporary file was left behind";
    }

    TEST_F (PresetBoxFailedSave, AFailedDeleteChangesNothingAndSaysSo)
    {
        const auto warm = writePreset ("Locked/Warm.hvpr", 0.4f);
        auto& presetBox = openBox();
        manager->loadPreset (warm, &presetBox);
        // The marker is cleared so the box shows plain "Warm" before the delete.
        state().setProperty (StateProperties::presetHasBeenModified, false, nullptr);
        presetBox.refreshPresetList();
        settle();
        ASSERT_EQ (presetBox.getText(), "Warm");
        ASSERT_EQ (presetBox.getSelectedItemIndex(), 0);
        // Removing a file needs write permission on its folder, so 0555 makes the delete fail.
        setMode (warm.getParentDirectory(), 0555);

        presetBox.deleteSelectedPreset();
        settle();

        // Write access is restored before the checks, because the ASSERT below may end the test
        // early.
        setMode (warm.getParentDirectory(), 0755);
        EXPECT_TRUE (warm.existsAsFile());
        EXPECT_EQ (stateName(), "Warm");
        EXPECT_EQ (presetBox.getText(), "Warm");
        EXPECT_EQ (presetBox.getSelectedItemIndex(), 0);
        ASSERT_EQ (reportedProblems.size(), 1);
        EXPECT_TRUE (reportedProblems[0].startsWith ("Preset not deleted: ")) << reportedProblems[0];
    }
}
