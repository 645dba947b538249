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

/** Reaches the editor's members by the names the design uses. */
class EditorTestAccess
{
public:
    explicit EditorTestAccess (juce::AudioProcessorEditor& e)
        : editor (dynamic_cast<CorvellAudioProcessorEditor&> (e))
    {
    }

    FadeinPopupSlider& knob (juce::StringRef parameterId) const
    {
        const juce::String id (parameterId);
        if (id == ParameterIds::driveKnob)
            return *editor.driveSlider;
        if (id == ParameterIds::outPKnob)
            return *editor.outPSlider;
        if (id == ParameterIds::lpKnob)
            return *editor.lpSlider;
        if (id == ParameterIds::hpKnob)
            return *editor.hpSlider;
        if (id == ParameterIds::intrimKnob)
            return *editor.intrimSlider;
        if (id == ParameterIds::outtrimKnob)
            return *editor.outtrimSlider;
        if (id == ParameterIds::drymixKnob)
            return *editor.drymixSlider;
        throw std::invalid_argument (id.toStdString());
    }

    Zanqtogglebutton& toggle (juce::StringRef parameterId) const
    {
        const juce::String id (parameterId);
        if (id == ParameterIds::powerButton)
            return editor.powerButton;
        if (id == ParameterIds::ultraButton)
            return editor.ultraButton;
        if (id == ParameterIds::ZButton)
            return editor.ZButton;
        if (id == ParameterIds::PhaseButton)
            return editor.PhaseButton;
        if (id == ParameterIds::OVDButton)
            return editor.OVDButton;
        if (id == ParameterIds::AGButton)
            return editor.AGButton;
        throw std::invalid_argument (id.toStdString());
    }

    ZanquetSimpleButton& saveButton() const { return editor.saveButton; }
    ZanquetSimpleButton& deleteButton() const { return editor.deleteButton; }
    ZanquetSimpleButton& previousPresetButton() const { return editor.previousPresetButton; }
    ZanquetSimpleButton& nextPresetButton() const { return editor.nextPresetButton; }
    PresetBox& presetBox() const { return editor.presetBox; }
    MeterComponent& leftMeter() const { return editor.leftMeter; }
    MeterComponent& rightMeter() const { return editor.rightMeter; }
    juce::LookAndFeel& presetLook() const { return editor.presetLookAndFeel; }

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
    inline const char* const knobIds[] = { ParameterIds::driveKnob,   ParameterIds::outPKnob,   ParameterIds::intrimKnob,
                                           ParameterIds::outtrimKnob, ParameterIds::drymixKnob, ParameterIds::lpKnob,
                                           ParameterIds::hpKnob };

    inline const char* const switchIds[] = { ParameterIds::ultraButton, ParameterIds::powerButton, ParameterIds::ZButton,
                                             ParameterIds::PhaseButton, ParameterIds::OVDButton,   ParameterIds::AGButton };

    class EditorTest : public testing::Test
    {
    protected:
        EditorTest()
        {
            settingsFolder = temporaryHome().getChildFile ("editor-settings");
            settingsFolder.deleteRecursively();
            CorvellAudioProcessorEditor::overrideSettingsFolder (settingsFolder);
            processor = halvane::test::makeProcessor();
        }

        ~EditorTest() override
        {
            closeEditor();
            processor.reset();
            CorvellAudioProcessorEditor::overrideSettingsFolder ({});
        }

        juce::AudioProcessorEditor& openEditor()
        {
            editor.reset (processor->createEditor());
            access = std::make_unique<EditorTestAccess> (*editor);
            return *editor;
        }

        void closeEditor()
        {
            if (editor != nullptr && editor->isOnDesktop())
                editor->removeFromDesktop();

            access.reset();
            editor.reset();
        }

        /** Shows the editor in a window of its own at the screen's top left, away from Xvfb's pointer. */
        void showEditorOnScreen()
        {
            editor->setTopLeftPosition (0, 0);
            editor->addToDesktop (0);
            editor->setVisible (true);
            pumpMessages (50);
        }

        void moveMouseTo (juce::Point<float> position, juce::ModifierKeys buttons = {})
        {
            editor->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, buttons,
                                                 juce::MouseInputSource::defaultPressure,
                                                 juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
        }

        void clickAt (juce::Point<float> position)
        {
            moveMouseTo (position);
            moveMouseTo (position, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
            moveMouseTo (position);
        }

        /** Where a child's centre is in the editor's (unscaled) coordinates. */
        juce::Point<float> centreOnScreen (juce::Component& child) const
        {
            return child.getBoundsInParent().getCentre().toFloat();
        }

        juce::RangedAudioParameter& parameter (const char* id) { return halvane::test::parameter (*processor, id); }

        void setParameter (const char* id, float plainValue) { halvane::test::setParameter (*processor, id, plainValue); }

        float parameterValue (const char* id) { return halvane::test::parameterValue (*processor, id); }

        juce::File settingsFile() const { return settingsFolder.getChildFile ("Halvane.settings"); }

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
