/*
 * Covers saving and deleting presets through the box. Each test starts from the Bass/a, A and b
 * presets, usually with A loaded and then marked modified by a knob turn. Answers queued in
 * dialogAnswers serve as the user's choice, and dialogRequests records each dialog the box asks
 * for. The checks look at the files on disk, the menu, the shown text and selection, the state's
 * name and mark, and how many trees were restored.
 */
#include "support/PresetBoxFixture.h"

namespace halvane::test
{
    namespace
    {
        class PresetBoxSaveDelete : public PresetBoxFixture
        {
        protected:
            void SetUp() override
            {
                PresetBoxFixture::SetUp();
                writeBassAndTwoPresets();
            }

            /** Opens the box, loads A through it and turns the knob, so the state is marked modified. */
            PresetBox& openBoxOnModifiedA (bool refreshToShowMarker)
            {
                auto& presetBox = openBox();
                presetBox.setSelectedItemIndex (1);
                // In a fresh fixture, picking index 1 is the first restore, so the count reaches
                // 1.
                EXPECT_TRUE (waitUntil ([this] { return restoredTrees() == 1; }));

                turnDriveKnob (0.9f);
                EXPECT_TRUE (waitUntil ([this] { return stateModified(); }));

                // A refresh is needed to show A*, as the open box does not update its text on the
                // mark alone. settle then drains any queued reaction.
                if (refreshToShowMarker)
                {
                    presetBox.refreshPresetList();
                    EXPECT_EQ (presetBox.getText(), "A*");
                    settle();
                }

                return presetBox;
            }

            static juce::ValueTree readTree (const juce::File& file)
            {
                juce::MemoryBlock bytes;
                file.loadFileAsData (bytes);
                // readFromData gives an invalid tree when the bytes do not form one, which callers
                // check with isValid.
                return juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
            }

            juce::String presetsOnDisk() const
            {
                juce::StringArray names;
                // Searches recursively for the preset extension. The case-sensitive sort puts
                // A.hvpr before Bass/a.hvpr and b.hvpr.
                for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*.hvpr"))
                    names.add (entry.getFile().getRelativePathFrom (folder));
                names.sort (false);
                return names.joinIntoString (",");
            }
        };
    }

    TEST_F (PresetBoxSaveDelete, SavingInTheFolderWritesSelectsAndReadsBackOnce)
    {
        auto& presetBox = openBoxOnModifiedA (true);
        const auto warm = folder.getChildFile ("Warm.hvpr");
        dialogAnswers.push_back (warm);

        presetBox.saveCurrentPreset();

        ASSERT_EQ (dialogRequests.size(), 1u);
        EXPECT_TRUE (dialogRequests[0].forSaving);
        EXPECT_EQ (presetBox.getText(), "Warm");
        // Warm sorts after b, so it takes ID 4 at index 3.
        EXPECT_EQ (describeMenu(), "Bass[a#1],A#2,b#3,Warm#4");
        EXPECT_EQ (presetBox.getSelectedItemIndex(), 3);
        EXPECT_EQ (stateName(), "Warm");
        EXPECT_FALSE (stateModified());

        const auto saved = readTree (warm);
        ASSERT_TRUE (saved.isValid());
        EXPECT_EQ (saved.getProperty (StateProperties::currentSelectedPreset).toString(), "Warm");
        EXPECT_FALSE ((bool) saved.getProperty (StateProperties::presetHasBeenModified));
        // The saved file carries the new name, a cleared mark and the knob's value of 0.9.
        EXPECT_NEAR ((float) saved.getChildWithProperty ("id", ParameterIds::driveKnob).getProperty ("value"), 0.9f, 1.0e-6f);

        // The saved preset is read back exactly once: the count goes from 1 to 2 and stays there
        // after settle.
        EXPECT_TRUE (waitUntil ([this] { return restoredTrees() == 2; })) << "the saved preset was not read back";
        settle();
        EXPECT_EQ (restoredTrees(), 2);
        EXPECT_NEAR (drive(), 0.9f, 1.0e-6f);
        EXPECT_EQ (presetBox.getText(), "Warm");
        EXPECT_FALSE (stateModified());
    }

    TEST_F (PresetBoxSaveDelete, SavingOutsideTheFolderShowsThePlainNameAndReadsNothingBack)
    {
        auto& presetBox = openBoxOnModifiedA (true);
        const auto outside = folder.getSiblingFile ("Elsewhere").getChildFile ("Out.hvpr");
        ASSERT_TRUE (outside.getParentDirectory().createDirectory().wasOk());
        dialogAnswers.push_back (outside);

        presetBox.saveCurrentPreset();
        settle();

        EXPECT_TRUE (outside.existsAsFile());
        EXPECT_EQ (presetBox.getText(), "Out");
        // A file outside the folder is not in the list, so its name is shown with nothing selected
        // and nothing is read back.
        EXPECT_EQ (presetBox.getSelectedItemIndex(), -1);
        EXPECT_EQ (stateName(), "Out");
        EXPECT_FALSE (stateModified());
        EXPECT_EQ (restoredTrees(), 1);
        EXPECT_EQ (presetsOnDisk(), "A.hvpr,Bass/a.hvpr,b.hvpr");
    }

    TEST_F (PresetBoxSaveDelete, CancelledSaveWritesNothingAndLoadsNothing)
    {
        auto& presetBox = openBoxOnModifiedA (true);

        // No answer is queued, so the dialog counts as cancelled: nothing is written and A* stays.
        presetBox.saveCurrentPreset();
        settle();

        EXPECT_EQ (dialogRequests.size(), 1u);
        EXPECT_EQ (presetsOnDisk(), "A.hvpr,Bass/a.hvpr,b.hvpr");
        EXPECT_EQ (presetBox.getText(), "A*");
        EXPECT_EQ (restoredTrees(), 1);
        EXPECT_NEAR (drive(), 0.9f, 1.0e-6f);
    }

    TEST_F (PresetBoxSaveDelete, DeleteRemovesTheSelectedFileAndClearsNameAndMarker)
    {
        // The knob turn marks the state while the box still shows A selected.
        auto& presetBox = openBoxOnModifiedA (false);
        // Delete acts on this selection, index 1.
        ASSERT_EQ (presetBox.getSelectedItemIndex(), 1);

        presetBox.deleteSelectedPreset();

        // Delete asks for no dialog.
        EXPECT_TRUE (dialogRequests.empty());
        EXPECT_EQ (presetsOnDisk(), "Bass/a.hvpr,b.hvpr");
        EXPECT_EQ (describeMenu(), "Bass[a#1],b#2");
        EXPECT_EQ (stateName(), "");
        EXPECT_FALSE (stateModified());
        EXPECT_EQ (presetBox.getText(), ""); // shown as "No Preset Selected"
        EXPECT_EQ (presetBox.getSelectedItemIndex(), -1);

        settle();
        // Delete loads no other preset, so the restore count and the knob value stay.
        EXPECT_EQ (restoredTrees(), 1);
        EXPECT_NEAR (drive(), 0.9f, 1.0e-6f);

        // With nothing shown before, a save posts no change and reads nothing back.
        dialogAnswers.push_back (folder.getChildFile ("Warm.hvpr"));
        presetBox.saveCurrentPreset();
        settle();
        EXPECT_EQ (presetBox.getText(), "Warm");
        // Warm sorts after Bass/a and b, which gives index 2, and the restore count stays at 1.
        EXPECT_EQ (presetBox.getSelectedItemIndex(), 2);
        EXPECT_EQ (restoredTrees(), 1);
    }

    TEST_F (PresetBoxSaveDelete, DeleteWithoutASelectedExistingFileChangesNothing)
    {
        struct Case
        {
            const char* label;
            int selectItem;
            bool markModified;
            bool removeFileFirst;
        };
        const Case cases[] {
            { "nothing selected", -1, false, false },
            { "marked modified, so shown unselected", 1, true, false },
            { "the selected file disappeared", 1, false, true },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.label);
            // The state is set before opening so the new box shows it: A selected, A* unselected
            // when marked, or an unlisted name.
            state().setProperty (StateProperties::currentSelectedPreset, c.selectItem == 1 ? "A" : "Unlisted", nullptr);
            state().setProperty (StateProperties::presetHasBeenModified, c.markModified, nullptr);
            auto& presetBox = openBox();

            if (c.removeFileFirst)
            {
                // The file is moved aside after the box opened, so the box still shows A selected
                // with no file behind it.
                ASSERT_TRUE (manager->presetFiles[c.selectItem].moveFileTo (folder.getSiblingFile ("aside.hvpr")));
            }

            const auto onDisk = presetsOnDisk();
            const auto shown = presetBox.getText();
            const auto name = stateName();

            presetBox.deleteSelectedPreset();
            settle();

            EXPECT_EQ (presetsOnDisk(), onDisk);
            EXPECT_EQ (presetBox.getText(), shown);
            EXPECT_EQ (stateName(), name);
            EXPECT_EQ (stateModified(), c.markModified);

            if (c.removeFileFirst)
            {
                // The file goes back so that later cases find the folder as before.
                ASSERT_TRUE (folder.getSiblingFile ("aside.hvpr").moveFileTo (manager->presetFiles[c.selectItem]));
            }
        }
    }
}
