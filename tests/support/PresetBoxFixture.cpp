/*
 * Gives each test a processor whose preset manager lists a fresh scratch folder. The manager's
 * file dialogs are answered from the dialogAnswers queue, every request is logged, and reported
 * problems are kept as "title: message". Helpers write presets as serialized state trees, open the
 * box after the files exist, pump the message loop until a condition holds, and move the drive
 * parameter. describeMenu and listedFiles turn the menu and the file list into strings that tests
 * can compare. TearDown undoes SetUp in reverse order.
 */
#include "support/PresetBoxFixture.h"

#include "support/ProcessorTestSupport.h"
#include "support/TestEnvironment.h"

#include <cmath>

namespace halvane::test
{
    void PresetBoxFixture::SetUp()
    {
        // Each case gets a name that does not yet exist, so files left by earlier cases never show
        // up in this one.
        scratchRoot = temporaryHome().getChildFile ("preset-box-tests").getNonexistentChildFile ("case", {}, false);
        folder = scratchRoot.getChildFile ("Presets");
        // A fatal failure here ends SetUp before a processor exists, which is why TearDown checks
        // processor for null.
        ASSERT_TRUE (folder.createDirectory().wasOk());

        processor = makeProcessor();
        manager = &processor->getPresetManager();

        // The box copies the folder at construction, so it lists this one.
        manager->presetDirectory = folder;
        // The request is logged before the answer is chosen. An empty queue answers with a
        // default-constructed juce::File.
        manager->fileDialog = [this] (const PresetFileDialogRequest& request)
        {
            dialogRequests.push_back (request);

            if (dialogAnswers.empty())
                return juce::File();

            auto answer = dialogAnswers.front();
            dialogAnswers.pop_front();
            return answer;
        };

        manager->reportProblem = [this] (const juce::String& title, const juce::String& message)
        { reportedProblems.add (title + ": " + message); };

        // The listener counts valueTreeRedirected calls, one for each time the state's whole tree
        // is replaced.
        state().addListener (&restoreCounter);
    }

    void PresetBoxFixture::TearDown()
    {
        // The box is destroyed first because it was built on the manager, which the processor
        // owns.
        closeBox();

        if (processor != nullptr)
            state().removeListener (&restoreCounter);

        processor.reset();
        // Messages posted while the processor was being destroyed are handled before the folder is
        // deleted.
        settle();
        scratchRoot.deleteRecursively();
    }

    // Builds one state tree with the preset name, the modified flag and a single PARAM child, then
    // serializes it in the binary form that ValueTree::readFromData reads.
    juce::MemoryBlock PresetBoxFixture::stateBytes (const juce::String& name, bool modified, float drive)
    {
        juce::ValueTree tree (StateProperties::stateType);
        tree.setProperty (StateProperties::currentSelectedPreset, name, nullptr);
        tree.setProperty (StateProperties::presetHasBeenModified, modified, nullptr);

        juce::ValueTree parameter ("PARAM");
        parameter.setProperty ("id", ParameterIds::driveKnob, nullptr);
        parameter.setProperty ("value", drive, nullptr);
        tree.appendChild (parameter, nullptr);

        juce::MemoryBlock bytes;
        juce::MemoryOutputStream stream (bytes, false);
        tree.writeToStream (stream);
        stream.flush();
        return bytes;
    }

    juce::File PresetBoxFixture::writePreset (const juce::String& relativePath, float drive)
    {
        auto file = folder.getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        // The preset is named after the file without its extension: "Bass/a.hvpr" gives "a".
        const auto bytes = stateBytes (file.getFileNameWithoutExtension(), false, drive);
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file;
    }

    void PresetBoxFixture::writeBassAndTwoPresets()
    {
        writePreset ("Bass/a.hvpr", 0.2f);
        writePreset ("A.hvpr", 0.4f);
        writePreset ("b.hvpr", 0.5f);
    }

    PresetBox& PresetBoxFixture::openBox()
    {
        closeBox();
        // The old box is destroyed before the new one copies the folder, so each opening lists the
        // current files.
        box = std::make_unique<PresetBox> (*manager);
        return *box;
    }

    void PresetBoxFixture::closeBox() { box.reset(); }

    void PresetBoxFixture::settle() { pumpMessages (60); }

    bool PresetBoxFixture::waitUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

        // The condition is checked before any pumping, so one that already holds returns true at
        // once.
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            pumpMessages (10);
        }

        return true;
    }

    float PresetBoxFixture::drive() const { return parameterValue (*processor, ParameterIds::driveKnob); }

    void PresetBoxFixture::turnDriveKnob (float newValue) { setParameter (*processor, ParameterIds::driveKnob, newValue); }

    void PresetBoxFixture::turnDriveKnobAndWaitForTree (float newValue)
    {
        turnDriveKnob (newValue);

        const auto inTree = [this, newValue]
        {
            const auto child = state().getChildWithProperty ("id", ParameterIds::driveKnob);
            // A tolerance is used instead of exact equality, since the value passes through a var
            // and a float cast.
            return std::abs ((float) child.getProperty ("value") - newValue) < 1.0e-4f;
        };

        // A failing ASSERT leaves only this helper; the calling test goes on unless it checks
        // HasFatalFailure.
        ASSERT_TRUE (waitUntil (inTree)) << "the value-tree state never copied the knob into its tree";
    }

    juce::ValueTree& PresetBoxFixture::state() const { return manager->parameterState.state; }

    juce::String PresetBoxFixture::stateName() const
    {
        return state().getProperty (StateProperties::currentSelectedPreset).toString();
    }

    bool PresetBoxFixture::stateModified() const { return state().getProperty (StateProperties::presetHasBeenModified); }

    // Needs an open box, since it dereferences box.
    juce::String PresetBoxFixture::describeMenu() const { return describeMenu (*box->getRootMenu()); }

    juce::String PresetBoxFixture::describeMenu (const juce::PopupMenu& menu)
    {
        juce::StringArray entries;

        for (juce::PopupMenu::MenuItemIterator it (menu, false); it.next();)
        {
            const auto& item = it.getItem();

            // A sub-menu Bass holding item a with ID 3 reads Bass[a#3]. A greyed sub-menu reads
            // Bass(grey)[...], and a greyed item reads a#3(grey).
            if (item.subMenu != nullptr)
                entries.add (item.text + (item.isEnabled ? "" : "(grey)") + "[" + describeMenu (*item.subMenu) + "]");
            else
                entries.add (item.text + "#" + juce::String (item.itemID) + (item.isEnabled ? "" : "(grey)"));
        }

        return entries.joinIntoString (",");
    }

    juce::String PresetBoxFixture::listedFiles() const
    {
        juce::StringArray paths;

        // Files in sub-folders keep their relative path, for example Bass/a.hvpr.
        for (const auto& file : manager->presetFiles)
            paths.add (file.getRelativePathFrom (folder));

        return paths.joinIntoString (",");
    }
}
