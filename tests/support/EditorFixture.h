/*
 * EditorTest overrides the editor's settings folder before it builds the processor, and tears down
 * in reverse order: editor, then processor, then the override. openEditor creates the editor
 * through the processor and wraps it in an EditorTestAccess. The mouse helpers send events through
 * the editor's peer, so they need showEditorOnScreen first.
 */
#pragma once

// Shared set-up of the editor tests: a processor, an editor created the way
// a host creates it, settings kept in a folder of the test's own, and access
// to the editor's controls.

#include "editor/PluginEditor.h"
#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"
#include "support/ProcessorTestSupport.h"
#include "support/TestEnvironment.h"
#include "support/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

/** Reaches the editor's members by the names the design uses. */
class EditorTestAccess
{
public:
    // The reference form of dynamic_cast throws std::bad_cast if the processor made another kind
    // of editor.
    explicit EditorTestAccess (juce::AudioProcessorEditor& e)
        : editor (dynamic_cast<CorvellAudioProcessorEditor&> (e))
    {
    }

    FadeinPopupSlider& knob (juce::StringRef parameterId) const
    {
        // Linear search over the editor's knob list; an id with no knob ends in the throw below,
        // which carries that id.
        for (const auto& control : editor.knobControls())
            if (parameterId == juce::StringRef (control.parameterId))
                return *control.knob;

        throw std::invalid_argument (juce::String (parameterId).toStdString());
    }

    Zanqtogglebutton& toggle (juce::StringRef parameterId) const
    {
        for (const auto& control : editor.switchControls())
            if (parameterId == juce::StringRef (control.parameterId))
                return control.button;

        throw std::invalid_argument (juce::String (parameterId).toStdString());
    }

    ZanquetSimpleButton& saveButton() const { return editor.saveButton; }
    ZanquetSimpleButton& deleteButton() const { return editor.deleteButton; }
    ZanquetSimpleButton& previousPresetButton() const { return editor.previousPresetButton; }
    ZanquetSimpleButton& nextPresetButton() const { return editor.nextPresetButton; }
    PresetBox& presetBox() const { return editor.presetBox; }
    MeterComponent& leftMeter() const { return editor.leftMeter; }
    MeterComponent& rightMeter() const { return editor.rightMeter; }
    juce::LookAndFeel& presetLook() const { return editor.presetLookAndFeel; }

    // Maps each knob id to the look-and-feel that draws it. Any other id, including a switch id,
    // falls through to lookAndFeelBI.
    juce::LookAndFeel& knobLook (juce::StringRef parameterId) const
    {
        const juce::String id (parameterId);
        if (id == ParameterIds::driveKnob)
            return editor.lookAndFeelA;
        if (id == ParameterIds::outPKnob)
            return editor.lookAndFeelC;
        if (id == ParameterIds::lpKnob)
            return editor.lookAndFeelREV;
        if (id == ParameterIds::hpKnob || id == ParameterIds::drymixKnob)
            return editor.lookAndFeelKn;
        return editor.lookAndFeelBI;
    }

    CorvellAudioProcessorEditor& editor;
};

namespace halvane::test
{
    // Keeps the order of the processor's parameter table, filtered by kind.
    inline std::vector<const char*> parameterIdsOf (ParameterSpec::Kind kind)
    {
        std::vector<const char*> ids;

        for (const auto& parameter : CorvellAudioProcessor::parameterTable)
            if (parameter.kind == kind)
                ids.push_back (parameter.id);

        return ids;
    }

    // Inline variables built once during static initialisation and shared by every test that
    // includes this header.
    inline const std::vector<const char*> knobIds = parameterIdsOf (ParameterSpec::Kind::knob);
    inline const std::vector<const char*> switchIds = parameterIdsOf (ParameterSpec::Kind::toggle);

    class EditorTest : public testing::Test
    {
    protected:
        EditorTest()
        {
            // Deleting the folder first means each test starts with no stored settings left over
            // from a previous test.
            settingsFolder = temporaryHome().getChildFile ("editor-settings");
            settingsFolder.deleteRecursively();
            CorvellAudioProcessorEditor::overrideSettingsFolder (settingsFolder);
            processor = halvane::test::makeProcessor();
        }

        ~EditorTest() override
        {
            // The editor is destroyed while its processor still exists, and the settings override
            // is cleared only after both are gone.
            closeEditor();
            processor.reset();
            CorvellAudioProcessorEditor::overrideSettingsFolder ({});
        }

        juce::AudioProcessorEditor& openEditor()
        {
            // Replaces any editor already open; the access object is rebuilt so that it refers to
            // the new one.
            editor.reset (processor->createEditor());
            access = std::make_unique<EditorTestAccess> (*editor);
            return *editor;
        }

        void closeEditor()
        {
            // Takes the editor off the desktop before destroying it.
            if (editor != nullptr && editor->isOnDesktop())
                editor->removeFromDesktop();

            // access holds a reference to the editor, so it is dropped first.
            access.reset();
            editor.reset();
        }

        /** Shows the editor in a window of its own at the screen's top left, away from Xvfb's pointer. */
        void showEditorOnScreen()
        {
            editor->setTopLeftPosition (0, 0);
            // Flag 0 asks for no window decorations; the message pump afterwards lets the window
            // appear before any events are sent.
            editor->addToDesktop (0);
            editor->setVisible (true);
            pumpMessages (50);
        }

        void moveMouseTo (juce::Point<float> position, juce::ModifierKeys buttons = {})
        {
            // getPeer is only non-null once the editor is on the desktop, so call
            // showEditorOnScreen first.
            editor->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, buttons,
                                                 juce::MouseInputSource::defaultPressure,
                                                 juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
        }

        // Three events in order: a hover, a press with the left button held, and a release at the
        // same point.
        void clickAt (juce::Point<float> position)
        {
            moveMouseTo (position);
            moveMouseTo (position, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
            moveMouseTo (position);
        }

        /** Where a child's centre is in the editor's (unscaled) coordinates. */
        juce::Point<float> centreOnScreen (juce::Component& child) const
        {
            // Bounds in the parent match the editor's coordinates only for direct children of the
            // editor.
            return child.getBoundsInParent().getCentre().toFloat();
        }

        juce::RangedAudioParameter& parameter (const char* id) { return halvane::test::parameter (*processor, id); }

        void setParameter (const char* id, float plainValue) { halvane::test::setParameter (*processor, id, plainValue); }

        float parameterValue (const char* id) { return halvane::test::parameterValue (*processor, id); }

        juce::File settingsFile() const { return settingsFolder.getChildFile ("Halvane.settings"); }

        // Writes through the editor's own settings options, so the value lands in the file that
        // the editor reads; the assertion fails the test if the save fails.
        void storeSizeRatio (const juce::var& value)
        {
            juce::PropertiesFile file (CorvellAudioProcessorEditor::settingsOptions());
            file.setValue ("sizeRatio", value);
            ASSERT_TRUE (file.save());
        }

        juce::File settingsFolder;
        std::unique_ptr<CorvellAudioProcessor> processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        std::unique_ptr<EditorTestAccess> access;
    };
}
