// The preset dialogs run modally without a parent window, so the host can
// close the editor (and even delete the plug-in) while one is open. Nothing
// that went meanwhile may be touched when the dialog returns; under
// AddressSanitizer any such touch fails the test.

#include "presets/ProcessorPresetManager.h"
#include "support/EditorFixture.h"
#include "support/ProcessorTestSupport.h"

using namespace halvane::test;

namespace
{
    class PresetDialogTeardown : public EditorTest
    {
    protected:
        PresetDialogTeardown()
        {
            clearDocumentsFolder();
            processor = makeProcessor();
            folder = processor->getPresetManager().presetDirectory;
        }

        /** The dialog's answer comes after the host has closed what the case says. */
        void answerDialogsAfterClosing (bool alsoDeleteProcessor, const juce::File& answer)
        {
            auto& manager = processor->getPresetManager();
            manager.reportProblem = [] (const juce::String&, const juce::String& message) { ADD_FAILURE() << message; };
            manager.fileDialog = [this, alsoDeleteProcessor, answer] (const PresetFileDialogRequest&)
            {
                ++dialogsShown;
                closeEditor();

                if (alsoDeleteProcessor)
                    processor.reset();

                return answer;
            };
        }

        juce::File folder;
        int dialogsShown = 0;
    };
}

TEST_F (PresetDialogTeardown, ClosingTheEditorDuringASaveOrLoadDialogIsSafe)
{
    struct Case
    {
        const char* label;
        bool load;
        bool alsoDeleteProcessor;
    };
    const Case cases[] {
        { "save, editor closed", false, false },
        { "save, editor and plug-in deleted", false, true },
        { "load, editor closed", true, false },
        { "load, editor and plug-in deleted", true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);

        if (processor == nullptr)
        {
            processor = makeProcessor();
            folder = processor->getPresetManager().presetDirectory;
        }

        // Two presets: Default, selected, and Gone, whose file disappears so
        // that Next asks for a file to open.
        const auto gone = folder.getChildFile ("Gone.hvpr");
        ASSERT_TRUE (folder.getChildFile ("Default.hvpr").copyFileTo (gone));
        const auto saved = folder.getChildFile ("Saved.hvpr");
        saved.deleteFile();

        auto& state = processor->getValueTreeState().state;
        state.setProperty (StateProperties::currentSelectedPreset, "Default", nullptr);
        state.setProperty (StateProperties::presetHasBeenModified, false, nullptr);

        openEditor();
        ASSERT_EQ (access->presetBox().getText(), "Default");
        ASSERT_TRUE (gone.deleteFile());
        dialogsShown = 0;
        answerDialogsAfterClosing (c.alsoDeleteProcessor, c.load ? folder.getChildFile ("Default.hvpr") : saved);

        (c.load ? access->nextPresetButton() : access->saveButton()).triggerClick();
        pumpMessages (200);

        EXPECT_EQ (dialogsShown, 1);
        EXPECT_EQ (editor, nullptr);

        if (! c.load)
        {
            EXPECT_EQ (saved.existsAsFile(), ! c.alsoDeleteProcessor)
                << "the user chose a file: the save completes while the plug-in exists";
        }

        if (processor != nullptr)
        {
            EXPECT_EQ (processor->getValueTreeState().state.getProperty (StateProperties::currentSelectedPreset).toString(),
                       c.load ? "Default" : "Saved");
        }
    }
}
