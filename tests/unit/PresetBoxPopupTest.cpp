/*
 * Opens the preset box's pop-up on the desktop and reads back its entries through the
 * accessibility titles of its components. Each case lays out a folder, points the manager at it
 * and compares the top-level entries. An empty folder gives the greyed placeholder, an empty
 * sub-folder is greyed, and folders come before presets.
 */
#include "support/PresetBoxFixture.h"

namespace halvane::test
{
    namespace
    {
        // Walks the component tree depth-first. An entry whose accessibility role is not menuItem
        // gets (grey) appended; entries with an empty title are skipped but still searched.
        void collectTitles (juce::Component& component, juce::StringArray& titles)
        {
            for (auto* child : component.getChildren())
            {
                // Entries that cannot be chosen are left out of accessibility: greyed.
                if (auto* handler = child->getAccessibilityHandler(); handler != nullptr && handler->getTitle().isNotEmpty())
                    titles.add (handler->getTitle() + (handler->getRole() == juce::AccessibilityRole::menuItem ? "" : "(grey)"));

                collectTitles (*child, titles);
            }
        }

        /** Opens the box's pop-up on the (virtual) screen and reads its entries. */
        juce::String popupEntries (PresetBox& box)
        {
            // The box needs a parent on the desktop before it can open its pop-up. This host
            // window is left out when reading.
            juce::Component window;
            window.setBounds (100, 100, 300, 60);
            window.addToDesktop (0);
            window.setVisible (true);
            window.addAndMakeVisible (box);
            box.setBounds (10, 10, 240, 28);

            // Read at once: the menu closes itself when the process does not
            // hold the focus, which nobody gives it on a display without a window manager.
            box.showPopup();

            juce::StringArray titles;
            auto& desktop = juce::Desktop::getInstance();

            // The pop-up appears as a desktop component of its own, so every desktop component
            // other than the host window is searched.
            for (int i = 0; i < desktop.getNumComponents(); ++i)
                if (auto* onScreen = desktop.getComponent (i); onScreen != &window)
                    collectTitles (*onScreen, titles);

            // pumpMessages lets the closing finish before the box is taken out and the window
            // leaves the desktop.
            box.hidePopup();
            pumpMessages (50);
            window.removeChildComponent (&box);
            window.removeFromDesktop();
            return titles.joinIntoString (",");
        }
    }

    using PresetBoxPopup = PresetBoxFixture;

    TEST_F (PresetBoxPopup, PopupShowsTheFolderAsListed)
    {
        struct Case
        {
            const char* label;
            std::vector<const char*> presets;
            const char* emptyFolder;
            const char* expected;
        };
        // Only top-level entries are read, so the presets inside Bass do not appear in the
        // expected text.
        const Case cases[] {
            { "nothing in the folder", {}, nullptr, "No Presets In Directory(grey)" },
            { "only an empty folder", {}, "Empty", "Empty(grey)" },
            { "folders first, then presets", { "b.hvpr", "Bass/z.hvpr", "Bass/a.hvpr", "A.hvpr" }, nullptr, "Bass,A,b" },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.label);
            manager->presetDirectory = folder.getChildFile (juce::String (c.label).replaceCharacter (' ', '_'));
            ASSERT_TRUE (manager->presetDirectory.createDirectory().wasOk());

            for (const auto* path : c.presets)
                writePreset (manager->presetDirectory.getChildFile (path).getRelativePathFrom (folder), 0.5f);

            if (c.emptyFolder != nullptr)
            {
                ASSERT_TRUE (manager->presetDirectory.getChildFile (c.emptyFolder).createDirectory().wasOk());
            }

            EXPECT_EQ (popupEntries (openBox()), c.expected);
        }
    }
}
