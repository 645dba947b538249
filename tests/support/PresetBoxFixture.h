#pragma once

#include "presets/PresetBox.h"
#include "presets/ProcessorPresetManager.h"
#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace halvane::test
{
    /** A processor whose preset manager lists a fresh temporary folder, answers
    its file dialogs from a queue and counts the state trees it restores.
    The box is opened on demand, after the test has laid out its files. */
    class PresetBoxFixture : public ::testing::Test
    {
    protected:
        void SetUp() override;
        void TearDown() override;

        /** Writes a preset below the folder: a state tree named after the file,
        not modified, with only the Bias ("driveKnob") parameter in it. */
        juce::File writePreset (const juce::String& relativePath, float drive);
        /** The folder most tests use: Bass/a (Bias 0.2), A (0.4) and b (0.5). */
        void writeBassAndTwoPresets();
        static juce::MemoryBlock stateBytes (const juce::String& name, bool modified, float drive);

        PresetBox& openBox();
        void closeBox();

        /** Runs the message loop long enough for the combo box's posted changes. */
        static void settle();
        static bool waitUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 3000);

        float drive() const;
        void turnDriveKnob (float newValue);
        /** Turns the knob and waits until the value-tree state has copied it into the tree. */
        void turnDriveKnobAndWaitForTree (float newValue);

        juce::String stateName() const;
        bool stateModified() const;
        juce::ValueTree& state() const;

        /** Menu as text: items as name#ID, sub-menus as name[...], greyed ones name(grey)[...]. */
        juce::String describeMenu() const;
        static juce::String describeMenu (const juce::PopupMenu& menu);
        /** The manager's presetFiles, relative to the folder, joined by commas. */
        juce::String listedFiles() const;

        /** Number of state trees restored (loads of valid preset bytes and host restores). */
        int restoredTrees() const { return restoreCounter.count; }

        std::unique_ptr<CorvellAudioProcessor> processor;
        ProcessorPresetManager* manager = nullptr;
        juce::File folder;
        std::unique_ptr<PresetBox> box;

        std::deque<juce::File> dialogAnswers;
        std::vector<PresetFileDialogRequest> dialogRequests;
        /** What the user was told of failed preset actions, as "title: message". */
        juce::StringArray reportedProblems;

    private:
        struct RestoreCounter : juce::ValueTree::Listener
        {
            void valueTreeRedirected (juce::ValueTree&) override { ++count; }
            int count = 0;
        };

        RestoreCounter restoreCounter;
        juce::File scratchRoot;
    };
}
