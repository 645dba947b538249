/*
 * Checks how the preset box loads presets. It tests picking an item, stepping to the next or
 * previous item with wrap-around across the Bass sub-menu, and skipping a reload of the item
 * already shown unless it is marked modified. It also checks out-of-range stored values, one
 * preset or none, and a listed preset whose file has since vanished. restoredTrees counts state
 * restores, and expectOneLoad requires exactly one new restore, which catches both missing and
 * doubled loads. menuNames and menuDrives are indexed by item index and hold each item's text and
 * stored drive.
 */
#include "support/PresetBoxFixture.h"

namespace halvane::test
{
    namespace
    {
        class PresetBoxLoad : public PresetBoxFixture
        {
        protected:
            void SetUp() override
            {
                PresetBoxFixture::SetUp();

                // Menu: Bass (a, z), A, b; item indices 0 to 3.
                writeBassAndTwoPresets();
                // z joins a in the sub-menu, giving item 0 as a (0.2), 1 as z (0.3), 2 as A (0.4)
                // and 3 as b (0.5).
                writePreset ("Bass/z.hvpr", 0.3f);
            }

            /** Waits for one more restored tree, then a little longer to see that no second one follows. */
            void expectOneLoad (int restoredBefore)
            {
                // After the first new restore, settle gives a second one time to show up before
                // the count is checked.
                EXPECT_TRUE (waitUntil ([&] { return restoredTrees() > restoredBefore; })) << "nothing was loaded";
                settle();
                EXPECT_EQ (restoredTrees(), restoredBefore + 1);
            }
        };

        constexpr const char* menuNames[] { "a", "z", "A", "b" };
        constexpr float menuDrives[] { 0.2f, 0.3f, 0.4f, 0.5f };
    }

    TEST_F (PresetBoxLoad, PickNextAndPreviousLoadTheChosenPreset)
    {
        enum class Action
        {
            pick,
            next,
            previous
        };
        struct Case
        {
            const char* label;
            // A start index of −1 means nothing is selected. pickedIndex is read only by pick.
            int startIndex;
            Action action;
            int pickedIndex;
            int expectedIndex;
        };

        const Case cases[] {
            { "pick inside the sub-menu", -1, Action::pick, 1, 1 },
            { "pick at the top level", 0, Action::pick, 2, 2 },
            { "next with nothing selected takes the first", -1, Action::next, 0, 0 },
            { "previous with nothing selected takes the last", -1, Action::previous, 0, 3 },
            { "next leaves the sub-menu", 1, Action::next, 0, 2 },
            { "previous enters the sub-menu", 2, Action::previous, 0, 1 },
            { "next on the last wraps to the first", 3, Action::next, 0, 0 },
            { "previous on the first wraps to the last", 0, Action::previous, 0, 3 },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.label);
            // A name that matches no item makes the box open with no selection, as the −1 cases
            // require.
            state().setProperty (StateProperties::currentSelectedPreset, "Unlisted", nullptr);
            auto& presetBox = openBox();

            if (c.startIndex >= 0)
                presetBox.setSelectedItemIndex (c.startIndex, juce::dontSendNotification);

            ASSERT_EQ (presetBox.getSelectedItemIndex(), c.startIndex);
            // 0.95 matches no preset's drive, so the drive checked afterwards proves that the load
            // happened. It also sets the modified marker, which the load must clear.
            turnDriveKnobAndWaitForTree (0.95f);
            const auto restoredBefore = restoredTrees();

            switch (c.action)
            {
                // The pop-up hands its result to setSelectedId, as here.
                case Action::pick:
                    // Item IDs are the index plus one, so picking index 1 (z) uses ID 2.
                    presetBox.setSelectedId (c.pickedIndex + 1);
                    break;
                case Action::next:
                    presetBox.selectNextPreset();
                    break;
                case Action::previous:
                    presetBox.selectPreviousPreset();
                    break;
            }

            expectOneLoad (restoredBefore);

            EXPECT_EQ (presetBox.getSelectedItemIndex(), c.expectedIndex);
            EXPECT_EQ (presetBox.getText(), menuNames[c.expectedIndex]);
            EXPECT_NEAR (drive(), menuDrives[c.expectedIndex], 1.0e-6f);
            EXPECT_EQ (stateName(), menuNames[c.expectedIndex]);
            EXPECT_FALSE (stateModified());
        }
    }

    TEST_F (PresetBoxLoad, ChangesMadeWhileLoadingDoNotMarkThePreset)
    {
        // Bias is limited to 1, so loading 5 makes the value-tree state write
        // the clamped value back into the tree while the load runs.
        writePreset ("Hot.hvpr", 5.0f);
        auto& presetBox = openBox();
        const auto restoredBefore = restoredTrees();

        // With Hot added there are five items, so ID 5 is index 4.
        presetBox.setSelectedId (presetBox.getNumItems()); // Hot is listed last
        expectOneLoad (restoredBefore);
        pumpMessages (600); // the value-tree state's idle timer, which also writes into the tree

        const auto child = state().getChildWithProperty ("id", ParameterIds::driveKnob);
        // The tree must hold the clamped 1.0, not the stored 5.0, and the write-backs must still
        // leave the preset unmarked.
        EXPECT_EQ ((float) child.getProperty ("value"), 1.0f) << "the load wrote nothing into the tree";
        EXPECT_EQ (drive(), 1.0f);
        EXPECT_EQ (stateName(), "Hot");
        EXPECT_FALSE (stateModified());
    }

    TEST_F (PresetBoxLoad, PickingTheShownItemLoadsNothingUnlessItIsMarkedModified)
    {
        auto& presetBox = openBox();
        presetBox.setSelectedItemIndex (2);
        expectOneLoad (0);

        // Choosing the item already shown and unmodified must not count as a second load.
        presetBox.setSelectedItemIndex (2);
        settle();
        EXPECT_EQ (restoredTrees(), 1);

        turnDriveKnobAndWaitForTree (0.9f);
        presetBox.refreshPresetList();
        ASSERT_EQ (presetBox.getText(), "A*");

        // The same item is reloaded once the marker is set, which brings back A's 0.4 and clears
        // the asterisk.
        presetBox.setSelectedItemIndex (2);
        expectOneLoad (1);
        EXPECT_NEAR (drive(), 0.4f, 1.0e-6f);
        EXPECT_EQ (presetBox.getText(), "A");
        EXPECT_FALSE (stateModified());
    }

    using PresetBoxStepping = PresetBoxFixture;

    TEST_F (PresetBoxStepping, WithOnePresetNextAndPreviousKeepItAndLoadNothing)
    {
        writePreset ("Only.hvpr", 0.6f);
        auto& presetBox = openBox();
        presetBox.setSelectedItemIndex (0);
        ASSERT_TRUE (waitUntil ([this] { return restoredTrees() == 1; }));

        // With one item, next and previous both land on the item already shown, so nothing is
        // reloaded.
        presetBox.selectNextPreset();
        settle();
        presetBox.selectPreviousPreset();
        settle();

        EXPECT_EQ (restoredTrees(), 1);
        EXPECT_EQ (presetBox.getSelectedItemIndex(), 0);
        EXPECT_EQ (presetBox.getText(), "Only");
    }

    TEST_F (PresetBoxStepping, WithNothingListedNextDoesNothingAndPreviousClearsTheName)
    {
        // The folder holds only a non-preset file, so the list is empty.
        folder.getChildFile ("notes.txt").replaceWithText ("not a preset");
        auto& presetBox = openBox();
        ASSERT_EQ (presetBox.getNumItems(), 0);
        ASSERT_EQ (presetBox.getText(), "Default"); // the name the processor starts with, unlisted here

        presetBox.selectNextPreset();
        settle();
        EXPECT_EQ (presetBox.getText(), "Default");

        presetBox.selectPreviousPreset();
        settle();
        EXPECT_EQ (presetBox.getText(), ""); // the box then shows "No Preset Selected"
        EXPECT_EQ (presetBox.getSelectedItemIndex(), -1);

        EXPECT_EQ (restoredTrees(), 0);
        EXPECT_TRUE (dialogRequests.empty());
        EXPECT_EQ (stateName(), "Default");
    }

    TEST_F (PresetBoxLoad, PresetThatDisappearedAfterTheListingAsksForAFile)
    {
        auto& presetBox = openBox();
        // A is removed after the listing, so its entry stays in the menu while its file is gone.
        folder.getChildFile ("A.hvpr").deleteFile();

        // The user cancels: nothing changes.
        presetBox.setSelectedItemIndex (2);
        settle();
        ASSERT_EQ (dialogRequests.size(), 1u);
        EXPECT_FALSE (dialogRequests[0].forSaving);
        EXPECT_EQ (dialogRequests[0].title, "Choose preset...");
        EXPECT_EQ (restoredTrees(), 0);

        // Next on to b, then back: the user picks b's file in the dialog.
        dialogAnswers.push_back (folder.getChildFile ("b.hvpr"));
        // Next goes to b, whose file still exists, so it loads without a dialog. Previous returns
        // to A, and the queued b.hvpr answers the second dialog.
        presetBox.selectNextPreset();
        expectOneLoad (0);
        presetBox.selectPreviousPreset();
        expectOneLoad (1);

        EXPECT_EQ (dialogRequests.size(), 2u);
        EXPECT_NEAR (drive(), 0.5f, 1.0e-6f);
        EXPECT_EQ (stateName(), "b");
    }
}
