/*
 * Checks when the preset state gets marked modified and how the box shows that mark. Every test
 * starts from the Bass/a, A and b presets with A loaded through the box, so the menu is
 * Bass[a#1],A#2,b#3 and A sits at index 1. The tests turn the drive knob, change tree properties
 * directly, close the box, or replace the whole state through a host restore. They then compare
 * the marker, the shown text and the selection.
 */
#include "support/PresetBoxFixture.h"

#include <functional>

namespace halvane::test
{
    namespace
    {
        class PresetBoxModified : public PresetBoxFixture
        {
        protected:
            void SetUp() override
            {
                PresetBoxFixture::SetUp();
                writeBassAndTwoPresets();
            }

            /** Opens the box and loads A through it, as a user's pick would. */
            PresetBox& openBoxOnA()
            {
                auto& presetBox = openBox();
                // The count is read after opening, so the wait needs exactly one more restore,
                // caused by picking index 1, and the state name A.
                const auto restoredBefore = restoredTrees();
                presetBox.setSelectedItemIndex (1);
                EXPECT_TRUE (waitUntil ([&] { return restoredTrees() == restoredBefore + 1 && stateName() == "A"; }));
                return presetBox;
            }
        };
    }

    TEST_F (PresetBoxModified, KnobChangeMarksTheStateAndTheMarkerShowsFromTheNextOpening)
    {
        struct Case
        {
            const char* label;
            std::function<void (PresetBox&)> action;
            int expectedIndex;
        };
        // A reopened box on a marked state has no selection. From -1, next takes index 0 and
        // previous takes the last one, index 2, and the load clears the mark.
        const Case cases[] {
            { "next then takes the first", [] (PresetBox& b) { b.selectNextPreset(); }, 0 },
            { "previous then takes the last", [] (PresetBox& b) { b.selectPreviousPreset(); }, 2 },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.label);
            openBoxOnA();
            // Counted before the knob turn, so the single restore expected later is the one that
            // next or previous triggers.
            const auto restoredBefore = restoredTrees();

            turnDriveKnob (0.9f);
            EXPECT_TRUE (waitUntil ([this] { return stateModified(); })) << "the knob change never marked the preset";
            // The open box keeps showing A at index 1. The mark only reaches the display when a
            // box is built or refreshed.
            EXPECT_EQ (box->getText(), "A");
            EXPECT_EQ (box->getSelectedItemIndex(), 1);

            // Closing and reopening the editor builds a new box.
            auto& reopened = openBox();
            EXPECT_EQ (reopened.getText(), "A*");
            EXPECT_EQ (reopened.getSelectedItemIndex(), -1);

            c.action (reopened);
            EXPECT_TRUE (waitUntil ([&] { return restoredTrees() == restoredBefore + 1; }));
            EXPECT_EQ (reopened.getSelectedItemIndex(), c.expectedIndex);
            EXPECT_FALSE (stateModified());
        }
    }

    TEST_F (PresetBoxModified, AnyOtherPropertyOfTheTreeMarksThePreset)
    {
        struct Case
        {
            const char* label;
            std::function<void (juce::ValueTree&)> change;
            bool marks;
        };
        // Changing the preset name leaves the mark alone. Changing a parameter value in a child
        // tree, or adding a property to the root, sets it.
        const Case cases[] {
            { "the preset name",
              [] (juce::ValueTree& t) { t.setProperty (StateProperties::currentSelectedPreset, "Other", nullptr); }, false },
            { "a parameter's value in its child",
              [] (juce::ValueTree& t)
              { t.getChildWithProperty ("id", ParameterIds::lpKnob).setProperty ("value", 5000.0f, nullptr); },
              true },
            { "a property new to the root", [] (juce::ValueTree& t) { t.setProperty ("Anything", 1, nullptr); }, true },
        };

        openBoxOnA();

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.label);
            // The mark is cleared before each change, so every case is judged on its own.
            state().setProperty (StateProperties::presetHasBeenModified, false, nullptr);

            c.change (state());

            EXPECT_EQ (stateModified(), c.marks);
        }
    }

    TEST_F (PresetBoxModified, WithoutABoxNothingMarksThePreset)
    {
        openBoxOnA();
        // With the box closed, a knob change leaves the state unmarked, so marking depends on a
        // live box.
        closeBox();

        turnDriveKnobAndWaitForTree (0.9f);

        EXPECT_FALSE (stateModified());
    }

    TEST_F (PresetBoxModified, AfterAHostRestoreTheBoxShowsAndMarksTheNewTree)
    {
        auto& presetBox = openBoxOnA();
        // ValueTree copies share one underlying tree, so this handle keeps the tree that was in
        // place before the restores readable afterwards.
        auto replacedTree = state();

        struct Case
        {
            const char* name;
            bool modified;
            const char* shown;
            int selectedIndex;
        };
        // b sits at index 2. Marked, it shows as b* with no selection. An unknown name shows as
        // plain text with no selection.
        const Case restores[] {
            { "b", true, "b*", -1 },
            { "b", false, "b", 2 },
            { "Unlisted", false, "Unlisted", -1 },
        };

        for (const auto& c : restores)
        {
            SCOPED_TRACE (juce::String (c.name) + (c.modified ? " modified" : ""));
            const auto bytes = stateBytes (c.name, c.modified, 0.7f);
            processor->setStateInformation (bytes.getData(), (int) bytes.getSize());

            presetBox.refreshPresetList();

            EXPECT_EQ (presetBox.getText(), c.shown);
            EXPECT_EQ (presetBox.getSelectedItemIndex(), c.selectedIndex);
        }

        // A knob change now marks the restored tree, and only that one.
        turnDriveKnob (0.3f);
        EXPECT_TRUE (waitUntil ([this] { return stateModified(); }));
        presetBox.refreshPresetList();
        // The last restore left an unlisted name, so the marked state shows only *. The tree
        // replaced by the restores still holds A, unmarked.
        EXPECT_EQ (presetBox.getText(), "*");
        EXPECT_EQ (replacedTree.getProperty (StateProperties::currentSelectedPreset).toString(), "A");
        EXPECT_FALSE ((bool) replacedTree.getProperty (StateProperties::presetHasBeenModified));
    }

    TEST_F (PresetBoxModified, DeleteAfterAHostRestoreClearsTheRestoredTree)
    {
        auto& presetBox = openBoxOnA();
        auto replacedTree = state();

        const auto bytes = stateBytes ("b", false, 0.7f);
        processor->setStateInformation (bytes.getData(), (int) bytes.getSize());
        turnDriveKnob (0.3f);
        ASSERT_TRUE (waitUntil ([this] { return stateModified(); }));

        // The box still shows A selected from before the restore.
        ASSERT_EQ (presetBox.getSelectedItemIndex(), 1);
        // Delete acts on the box's stale selection, A. It removes A.hvpr and clears the name and
        // the mark on the restored tree, while the replaced tree keeps the name A.
        presetBox.deleteSelectedPreset();

        EXPECT_FALSE (folder.getChildFile ("A.hvpr").exists());
        EXPECT_EQ (stateName(), "");
        EXPECT_FALSE (stateModified());
        EXPECT_EQ (presetBox.getText(), "");
        EXPECT_EQ (replacedTree.getProperty (StateProperties::currentSelectedPreset).toString(), "A");
    }
}
