#pragma once

#include "editor/CustomLookAndFeels.h"
#include "editor/EditorSettingsStore.h"
#include "editor/FadeinPopupSlider.h"
#include "editor/ImageButtons.h"
#include "editor/MeterComponent.h"
#include "editor/PresetLookAndFeel.h"
#include "presets/PresetBox.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

class CorvellAudioProcessor;

/** The plug-in's window: one bitmap design of 3840 x 1600 units, every child
    placed in design units and scaled by the window width / 3840. The window
    keeps the aspect 2.4 and its size is remembered as "sizeRatio" in a
    settings file that all instances share.

    The members' order is their destruction order, which the teardown relies
    on: every attachment goes before its control, and the looks outlive the
    controls that use them. */
class CorvellAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int designWidth = 3840;
    static constexpr int designHeight = 1600;
    static constexpr double defaultSizeRatio = 0.3;
    static constexpr double minimumSizeRatio = 1.0 / 6.0;

    explicit CorvellAudioProcessorEditor (CorvellAudioProcessor&);
    ~CorvellAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Where and how the remembered size is stored. */
    static juce::PropertiesFile::Options settingsOptions();

    /** Points the settings at a folder of its own, for tests and tools that must
        not touch the shared file (the per-user and the all-users file then both
        live there); an empty file restores the normal places. */
    static void overrideSettingsFolder (const juce::File& folder);

    /** The ratio the editor opens at for a stored "sizeRatio" text; empty means none stored. */
    static double openingRatioFor (const juce::String& storedText);

private:
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    /** The members that show one parameter, its look, and how its value reads;
        where a control sits comes with its parameter. */
    struct KnobControl
    {
        const char* parameterId;
        std::unique_ptr<FadeinPopupSlider>& knob;
        std::unique_ptr<SliderAttachment>& attachment;
        juce::LookAndFeel& look;
        const char* suffix;
    };

    struct SwitchControl
    {
        const char* parameterId;
        Zanqtogglebutton& button;
        std::unique_ptr<ButtonAttachment>& attachment;
        const char* imageData;
        int imageSize;
    };

    std::vector<KnobControl> knobControls();
    std::vector<SwitchControl> switchControls();

    void createKnobs();
    void addPresetControls();
    void addSwitches();
    void createAttachments();
    void openSettings();

    juce::Image backgroundImage;
    CorvellAudioProcessor& audioProcessor;
    PresetBox presetBox;

    CustomLookAndFeelBI lookAndFeelBI;
    CustomLookAndFeelREV lookAndFeelREV;
    CustomLookAndFeelKn lookAndFeelKn;
    CustomLookAndFeelA lookAndFeelA;
    CustomLookAndFeelC lookAndFeelC;
    PresetLookAndFeel presetLookAndFeel;

    ZanquetSimpleButton saveButton { "Save Button" };
    ZanquetSimpleButton deleteButton { "Delete Button" };
    ZanquetSimpleButton previousPresetButton { "Previous Preset Button" };
    ZanquetSimpleButton nextPresetButton { "Next Preset Button" };

    Zanqtogglebutton powerButton { "powerButton" };
    Zanqtogglebutton ultraButton { "ultraButton" };
    Zanqtogglebutton ZButton { "ZButton" };
    Zanqtogglebutton PhaseButton { "PhaseButton" };
    Zanqtogglebutton OVDButton { "OVDButton" };
    Zanqtogglebutton AGButton { "AGButton" };

    std::unique_ptr<FadeinPopupSlider> driveSlider, outPSlider, lpSlider, hpSlider, intrimSlider, outtrimSlider, drymixSlider;

    std::unique_ptr<ButtonAttachment> powerAttachment, ultraAttachment, ZAttachment, PhaseAttachment, OVDAttachment, AGAttachment;
    std::unique_ptr<SliderAttachment> driveAttachment, outPAttachment, lpAttachment, hpAttachment, intrimAttachment,
        outtrimAttachment, drymixAttachment;

    MeterComponent leftMeter;
    MeterComponent rightMeter;

    EditorSettingsStore appProperties;
    bool settingsAreSafe = false;

    friend class EditorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvellAudioProcessorEditor)
};
