/*
 * Unit tests for the processor's preset manager: saving, loading and rewriting the default preset,
 * each run against a documents folder that is cleared first. The fixture builds a fresh processor,
 * swaps the manager's file dialog for a ScriptedDialog that records every request and answers from
 * a queue, and collects each reported problem as "title: message". Each test drives savePreset or
 * loadPreset, then checks the state tree's preset name and modified flag, the bytes on disk and
 * the dialog requests. An empty answer queue means every dialog is cancelled.
 */
#include "presets/ProcessorPresetManager.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace halvane::test;

namespace
{
    /** Answers the manager's dialogs: records each request and returns the
        next scripted file (juce::File() = the user cancelled). */
    struct ScriptedDialog
    {
        // Every request the manager made, in call order, so tests can check both the count and
        // each request's fields.
        std::vector<PresetFileDialogRequest> requests;
        // Files handed back in the order they were pushed. When the queue runs out, each further
        // dialog counts as cancelled.
        std::vector<juce::File> answers;

        // The lambda captures this, so the ScriptedDialog must outlive the manager's use of it.
        // The fixture declares dialog before processor, so dialog is destroyed after it.
        PresetFileDialog asDialog()
        {
            return [this] (const PresetFileDialogRequest& request)
            {
                requests.push_back (request);
                // An empty queue answers with a default File, which the manager treats as a
                // cancelled dialog.
                if (answers.empty())
                    return juce::File();
                // Take answers from the front so they come out in the order they were pushed.
                auto answer = answers.front();
                answers.erase (answers.begin());
                return answer;
            };
        }
    };

    // Counts every property change it is told about. A ValueTree listener also hears about changes
    // in child trees, so parameter value changes would count too.
    struct PropertyChangeCounter : juce::ValueTree::Listener
    {
        int changes = 0;
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++changes; }
    };

    /** Marks the state modified when a parameter's value lands in the tree, as the preset box does. */
    struct ModifiedMarker : juce::ValueTree::Listener
    {
        // The tree passed here is the parameter's child tree. Its parent is the state root, which
        // is where the flag is set.
        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override
        {
            if (property.toString() == "value")
                tree.getParent().setProperty ("Preset_Has_Been_Modified", true, nullptr);
        }
    };

    class PresetManager : public ::testing::Test
    {
    protected:
        // The folder is cleared before construction, because construction creates the preset
        // folder and Default.hvpr. The hooks go on the manager only after the processor exists.
        void SetUp() override
        {
            clearDocumentsFolder();
            processor = makeProcessor();
            manager().fileDialog = dialog.asDialog();
            // Title and message are joined as "title: message", which is the exact text checked
            // when a save is refused.
            manager().reportProblem = [this] (const juce::String& title, const juce::String& message)
            { problems.add (title + ": " + message); };
        }

        ProcessorPresetManager& manager() { return processor->getPresetManager(); }
        juce::ValueTree& state() { return processor->getValueTreeState().state; }

        juce::String stateName() { return state().getProperty ("Current_Selected_Preset").toString(); }
        // If the property is missing, the var converts to false.
        bool stateModified() { return (bool) state().getProperty ("Preset_Has_Been_Modified"); }

        // Recursive list of every file below the preset folder. Tests use it to compare before and
        // after a call.
        juce::Array<juce::File> presetFilesOnDisk() { return presetFolder().findChildFiles (juce::File::findFiles, true, "*"); }

        ScriptedDialog dialog;
        juce::StringArray problems; // what the user was told
        std::unique_ptr<CorvellAudioProcessor> processor;
    };
}

// No answers are queued, so each save is cancelled. The test creates the files itself to take up
// names. With none on disk the suggestion is "New Preset", then "New Preset(2)" once that exists,
// then "New Preset(3)".
TEST_F (PresetManager, SavingAsksForAFileWithTheNextFreeNewPresetName)
{
    manager().savePreset (nullptr, {});
    presetFolder().getChildFile ("New Preset.hvpr").create();
    manager().savePreset (nullptr, {});
    presetFolder().getChildFile ("New Preset(2).hvpr").create();
    manager().savePreset (nullptr, {});

    ASSERT_EQ (dialog.requests.size(), 3u);
    const auto& first = dialog.requests[0];
    EXPECT_TRUE (first.forSaving);
    EXPECT_EQ (first.title, "Choose output file location...");
    EXPECT_EQ (first.filePatterns, "*.hvpr");
    // The save dialog asks the user before overwriting an existing file.
    EXPECT_EQ (first.browserFlags, juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                       | juce::FileBrowserComponent::warnAboutOverwriting);
    EXPECT_EQ (first.initialFileOrDirectory, presetFolder().getChildFile ("New Preset.hvpr"));
    EXPECT_EQ (dialog.requests[1].initialFileOrDirectory, presetFolder().getChildFile ("New Preset(2).hvpr"));
    EXPECT_EQ (dialog.requests[2].initialFileOrDirectory, presetFolder().getChildFile ("New Preset(3).hvpr"));
}

// When the dialog is cancelled, the preset name, the modified flag and the folder's files must all
// stay exactly as they were.
TEST_F (PresetManager, ACancelledSaveDialogChangesAndWritesNothing)
{
    state().setProperty ("Current_Selected_Preset", "Vox", nullptr);
    state().setProperty ("Preset_Has_Been_Modified", true, nullptr);
    const auto filesBefore = presetFilesOnDisk();

    manager().savePreset (nullptr, {});

    ASSERT_EQ (dialog.requests.size(), 1u);
    EXPECT_EQ (stateName(), "Vox");
    EXPECT_TRUE (stateModified());
    EXPECT_EQ (presetFilesOnDisk(), filesBefore);
}

// The dialog answers with Warm.hvpr. Afterwards the name is the file name without its extension,
// and the modified flag is cleared.
TEST_F (PresetManager, ASavedFileHoldsTheStateNamedAfterIt)
{
    const auto warm = presetFolder().getChildFile ("Warm.hvpr");
    dialog.answers.push_back (warm);
    setParameter (*processor, "hpKnob", 64.0f);
    // Set the flag first so the test can see the save clear it.
    state().setProperty ("Preset_Has_Been_Modified", true, nullptr);

    manager().savePreset (nullptr, {});

    EXPECT_EQ (stateName(), "Warm");
    EXPECT_FALSE (stateModified());

    juce::MemoryBlock stored;
    ASSERT_TRUE (warm.loadFileAsData (stored));
    // The processor's current state already holds the new name and the cleared flag. Matching it
    // byte for byte shows the file was written after both were set.
    EXPECT_EQ (stored, stateOf (*processor));
    const auto tree = treeOf (stored);
    EXPECT_EQ (tree.getProperty ("Current_Selected_Preset").toString(), "Warm");
    EXPECT_FALSE ((bool) tree.getProperty ("Preset_Has_Been_Modified"));
}

// The file is first filled with 20000 bytes, more than the new state. An exact byte match
// afterwards shows no stale tail is left. A target is given, so no dialog is shown.
TEST_F (PresetManager, SavingOntoAnExistingFileLeavesOnlyTheNewBytes)
{
    const auto target = presetFolder().getChildFile ("Vox.Lead.hvpr");
    juce::MemoryBlock old (20000);
    old.fillWith (0x55);
    ASSERT_TRUE (target.replaceWithData (old.getData(), old.getSize()));

    manager().savePreset (nullptr, target);

    juce::MemoryBlock stored;
    ASSERT_TRUE (target.loadFileAsData (stored));
    EXPECT_EQ (stored, stateOf (*processor));
    EXPECT_EQ (stateName(), "Vox.Lead"); // only the text after the last dot is the extension
    EXPECT_TRUE (dialog.requests.empty());
}

// The listener passed to savePreset is not told about the save's changes; every other listener is.
TEST_F (PresetManager, SavingSkipsOnlyTheListenerItIsGiven)
{
    PropertyChangeCounter box, other;
    state().addListener (&box);
    state().addListener (&other);

    manager().savePreset (&box, presetFolder().getChildFile ("A.hvpr"));
    EXPECT_EQ (box.changes, 0);
    EXPECT_EQ (other.changes, 1); // the name changes; "not modified" was already false

    // The name now goes from "A" to "B", and this time the box is told, because no listener is
    // skipped.
    manager().savePreset (nullptr, presetFolder().getChildFile ("B.hvpr"));
    EXPECT_EQ (box.changes, 1);

    state().removeListener (&box);
    state().removeListener (&other);
}

// ModifiedMarker acts like the preset box: any parameter value reaching the tree marks the state
// modified. The saved file must hold the value set just before saving. After the timer copies that
// value into the tree, the state must still be unmodified, because the marker was the listener
// passed to the save.
TEST_F (PresetManager, AChangeJustBeforeSavingIsInThePresetAndLeavesItUnmodified)
{
    ModifiedMarker marker;
    state().addListener (&marker);

    setParameter (*processor, "outtrimKnob", -6.0f); // not yet copied into the tree by its timer
    const auto file = presetFolder().getChildFile ("Quick.hvpr");
    manager().savePreset (&marker, file);
    pumpMessages (700); // the value-tree state's timer runs

    EXPECT_FALSE (stateModified());
    juce::MemoryBlock stored;
    ASSERT_TRUE (file.loadFileAsData (stored));
    // Find the parameter's child tree by its "id" and read its stored "value".
    EXPECT_NEAR ((float) treeOf (stored).getChildWithProperty ("id", "outtrimKnob").getProperty ("value"), -6.0f, 1e-6f);

    state().removeListener (&marker);
}

// A folder named like a preset cannot be written. savePreset returns false, the folder stays, the
// name stays "Default" from construction, the flag stays set, and exactly one problem is reported,
// with the folder's full path.
TEST_F (PresetManager, ATargetThatCannotBeWrittenGetsNothingAndChangesNothing)
{
    const auto folderInTheWay = presetFolder().getChildFile ("Folder.hvpr");
    ASSERT_TRUE (folderInTheWay.createDirectory());
    state().setProperty ("Preset_Has_Been_Modified", true, nullptr);

    EXPECT_FALSE (manager().savePreset (nullptr, folderInTheWay));

    EXPECT_TRUE (folderInTheWay.isDirectory());
    EXPECT_EQ (stateName(), "Default");
    EXPECT_TRUE (stateModified());
    ASSERT_EQ (problems.size(), 1);
    EXPECT_EQ (problems[0], "Preset not saved: \"" + folderInTheWay.getFullPathName() + "\" is a folder.");
}

// The save stores the name "Bright" inside the file, and the file is then renamed to "Renamed
// outside". Loading it restores "Bright", so the name comes from the stored state, not from the
// file name. The file exists, so no dialog is shown.
TEST_F (PresetManager, LoadingAFileRestoresItsStateAndItsStoredName)
{
    setParameter (*processor, "driveKnob", 0.77f);
    const auto original = presetFolder().getChildFile ("Bright.hvpr");
    manager().savePreset (nullptr, original);

    const auto renamed = presetFolder().getChildFile ("Renamed outside.hvpr");
    ASSERT_TRUE (original.moveFileTo (renamed));

    setParameter (*processor, "driveKnob", 0.2f);
    state().setProperty ("Current_Selected_Preset", "Other", nullptr);

    manager().loadPreset (renamed, nullptr);

    EXPECT_NEAR (parameterValue (*processor, "driveKnob"), 0.77f, 1e-6f);
    EXPECT_EQ (stateName(), "Bright");
    EXPECT_TRUE (dialog.requests.empty());
}

// A path that does not exist opens the load dialog at the preset folder. The queued answer,
// Dark.hvpr, is loaded, so lpKnob returns to its saved 15000.
TEST_F (PresetManager, LoadingAMissingPathAsksForAFileInThePresetFolder)
{
    setParameter (*processor, "lpKnob", 15000.0f);
    const auto saved = presetFolder().getChildFile ("Dark.hvpr");
    manager().savePreset (nullptr, saved);
    setParameter (*processor, "lpKnob", 9000.0f);

    dialog.answers.push_back (saved);
    manager().loadPreset (presetFolder().getChildFile ("gone.hvpr"), nullptr);

    ASSERT_EQ (dialog.requests.size(), 1u);
    const auto& request = dialog.requests[0];
    EXPECT_FALSE (request.forSaving);
    EXPECT_EQ (request.title, "Choose preset...");
    EXPECT_EQ (request.initialFileOrDirectory, presetFolder());
    EXPECT_EQ (request.filePatterns, "*.hvpr");
    EXPECT_EQ (request.browserFlags, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles);
    EXPECT_FLOAT_EQ (parameterValue (*processor, "lpKnob"), 15000.0f);
}

// A default File shows the dialog. No answer is queued, so it is cancelled and the state bytes do
// not change.
TEST_F (PresetManager, ACancelledOpenDialogChangesNothing)
{
    setParameter (*processor, "lpKnob", 9000.0f);
    const auto before = stateOf (*processor);

    manager().loadPreset ({}, nullptr);

    EXPECT_EQ (dialog.requests.size(), 1u);
    EXPECT_EQ (stateOf (*processor), before);
}

// A folder exists, so no dialog opens, but nothing is loaded from it. An empty file is refused
// too. Each refusal reports one problem, which is why two are expected.
TEST_F (PresetManager, LoadingAFolderOrAnEmptyFileChangesNothing)
{
    setParameter (*processor, "outPKnob", 3.0f);
    const auto before = stateOf (*processor);

    manager().loadPreset (presetFolder(), nullptr);
    EXPECT_TRUE (dialog.requests.empty()); // a folder exists: no dialog

    const auto empty = presetFolder().getChildFile ("Empty.hvpr");
    ASSERT_TRUE (empty.create());
    manager().loadPreset (empty, nullptr);

    EXPECT_FLOAT_EQ (parameterValue (*processor, "outPKnob"), 3.0f);
    EXPECT_EQ (stateOf (*processor), before);
    EXPECT_EQ (problems.size(), 2) << problems.joinIntoString ("\n");
}

// For each case, Default.hvpr is written and a fresh processor is constructed. An empty or
// oversized file is replaced with the fresh state. A readable state is left byte for byte. All
// cases reuse the same file, and each one's make replaces its contents.
TEST_F (PresetManager, AnEmptyOrUnreadableDefaultPresetIsWrittenAgain)
{
    struct Case
    {
        const char* label;
        std::function<void (const juce::File&)> make;
        bool rewritten;
    };
    const Case cases[] {
        { "empty", [] (const juce::File& f) { EXPECT_TRUE (f.replaceWithText ({})); }, true },
        { "larger than any preset",
          [] (const juce::File& f)
          {
              // 2 << 20 is 2,097,152 zero bytes.
              juce::MemoryBlock huge ((size_t) (2 << 20), true);
              EXPECT_TRUE (f.replaceWithData (huge.getData(), huge.getSize()));
          },
          true },
        { "the user's own default",
          [this] (const juce::File& f)
          {
              // The fixture's processor is changed first so that its state differs from a fresh
              // one's. A rewrite would then show up as after differing from before.
              setParameter (*processor, "driveKnob", 0.3f);
              const auto bytes = stateOf (*processor);
              EXPECT_TRUE (f.replaceWithData (bytes.getData(), bytes.getSize()));
          },
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto defaultPreset = presetFolder().getChildFile ("Default.hvpr");
        c.make (defaultPreset);
        juce::MemoryBlock before;
        ASSERT_TRUE (defaultPreset.loadFileAsData (before));

        // Constructing the processor is what checks Default.hvpr and rewrites it when needed.
        const auto fresh = makeProcessor();

        juce::MemoryBlock after;
        ASSERT_TRUE (defaultPreset.loadFileAsData (after));

        if (c.rewritten)
            EXPECT_EQ (after, stateOf (*fresh));
        else
            EXPECT_EQ (after, before);
    }
}

// A preset file is restored through the host-state path into a second processor. That processor
// gets both the parameter value and the preset name.
TEST_F (PresetManager, PresetFilesAndHostStateAreTheSameBytes)
{
    setParameter (*processor, "ZButton", 1.0f);
    const auto file = presetFolder().getChildFile ("Shared.hvpr");
    manager().savePreset (nullptr, file);

    auto other = makeProcessor();
    juce::MemoryBlock stored;
    ASSERT_TRUE (file.loadFileAsData (stored));
    restore (*other, stored);

    EXPECT_FLOAT_EQ (parameterValue (*other, "ZButton"), 1.0f);
    EXPECT_EQ (other->getValueTreeState().state.getProperty ("Current_Selected_Preset").toString(), "Shared");
}
