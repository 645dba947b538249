#include "editor/PluginEditor.h"

#include "processor/ChainConstants.h"
#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"

#include "BinaryData.h"

#include <cmath>

namespace
{
    juce::Image embeddedImage (const char* data, int size) { return juce::ImageCache::getFromMemory (data, size); }

    juce::Image backgroundFor (CorvellAudioProcessor& processor)
    {
        // Fills the image cache with every picture of the editor, at once and for
        // as long as the processor lives; the look-ups below then find them there.
        processor.keepEditorImages();
        return embeddedImage (BinaryData::HALV_BACK_png, BinaryData::HALV_BACK_pngSize);
    }

    juce::File& settingsFolderOverride()
    {
        static juce::File folder;
        return folder;
    }

    constexpr const char* sizeRatioKey = "sizeRatio";

    // A plain decimal number: optional sign, digits with an optional point, optional
    // exponent. Nothing else (no "inf", "nan", hex or trailing text) reads as a size.
    // The exponent has at most four digits: the framework's reader adds up its
    // digits in an int, which more of them overflow. A plain scan, as a regular
    // expression's matcher recurses once per character and long texts exhaust
    // the stack.
    bool isDecimalNumber (const juce::String& text)
    {
        constexpr int maximumExponentDigits = 4;
        auto p = text.getCharPointer();

        const auto skipDigits = [&p]
        {
            int count = 0;

            for (; *p >= '0' && *p <= '9'; ++p)
                ++count;

            return count;
        };

        if (*p == '+' || *p == '-')
            ++p;

        auto mantissaDigits = skipDigits();

        if (*p == '.')
        {
            ++p;
            mantissaDigits += skipDigits();
        }

        if (mantissaDigits == 0)
            return false;

        if (*p == 'e' || *p == 'E')
        {
            ++p;

            if (*p == '+' || *p == '-')
                ++p;

            const auto exponentDigits = skipDigits();

            if (exponentDigits == 0 || exponentDigits > maximumExponentDigits)
                return false;
        }

        return p.isEmpty();
    }
}

//==============================================================================
CorvellAudioProcessorEditor::CorvellAudioProcessorEditor (CorvellAudioProcessor& processor)
    : juce::AudioProcessorEditor (processor),
      backgroundImage (backgroundFor (processor)),
      audioProcessor (processor),
      presetBox (processor.getPresetManager()),
      leftMeter (&processor.leftMeterLevel),
      rightMeter (&processor.rightMeterLevel)
{
    createKnobs();

    addAndMakeVisible (presetBox);
    presetBox.setLookAndFeel (&presetLookAndFeel);

    addAndMakeVisible (leftMeter);
    addAndMakeVisible (rightMeter);

    addPresetControls();
    addSwitches();
    createAttachments();
    openSettings();
}

CorvellAudioProcessorEditor::~CorvellAudioProcessorEditor()
{
    presetBox.setLookAndFeel (nullptr);

    for (const auto& control : knobControls())
        control.knob->setLookAndFeel (nullptr);

    audioProcessor.editorClosed();
}

//==============================================================================
std::vector<CorvellAudioProcessorEditor::KnobControl> CorvellAudioProcessorEditor::knobControls()
{
    return {
        { ParameterIds::driveKnob, driveSlider, driveAttachment, lookAndFeelA, nullptr },
        { ParameterIds::outPKnob, outPSlider, outPAttachment, lookAndFeelC, " dB" },
        { ParameterIds::intrimKnob, intrimSlider, intrimAttachment, lookAndFeelBI, " dB" },
        { ParameterIds::outtrimKnob, outtrimSlider, outtrimAttachment, lookAndFeelBI, " dB" },
        { ParameterIds::drymixKnob, drymixSlider, drymixAttachment, lookAndFeelKn, " %" },
        { ParameterIds::lpKnob, lpSlider, lpAttachment, lookAndFeelREV, " Hz" },
        { ParameterIds::hpKnob, hpSlider, hpAttachment, lookAndFeelKn, " Hz" },
    };
}

std::vector<CorvellAudioProcessorEditor::SwitchControl> CorvellAudioProcessorEditor::switchControls()
{
    return {
        { ParameterIds::ultraButton, ultraButton, ultraAttachment, BinaryData::UltraX_Button_png,
          BinaryData::UltraX_Button_pngSize },
        { ParameterIds::powerButton, powerButton, powerAttachment, BinaryData::BL1_png, BinaryData::BL1_pngSize },
        { ParameterIds::ZButton, ZButton, ZAttachment, BinaryData::BL1_png, BinaryData::BL1_pngSize },
        { ParameterIds::PhaseButton, PhaseButton, PhaseAttachment, BinaryData::BL1_png, BinaryData::BL1_pngSize },
        { ParameterIds::OVDButton, OVDButton, OVDAttachment, BinaryData::RED1_png, BinaryData::RED1_pngSize },
        { ParameterIds::AGButton, AGButton, AGAttachment, BinaryData::RED1_png, BinaryData::RED1_pngSize },
    };
}

void CorvellAudioProcessorEditor::createKnobs()
{
    for (const auto& control : knobControls())
    {
        control.knob = std::make_unique<FadeinPopupSlider> (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        addAndMakeVisible (*control.knob);
        control.knob->setLookAndFeel (&control.look);

        if (control.suffix != nullptr)
            control.knob->setTextValueSuffix (control.suffix);
    }
}

void CorvellAudioProcessorEditor::addPresetControls()
{
    struct PushButtonSetup
    {
        ZanquetSimpleButton& button;
        const char* imageData;
        int imageSize;
        void (PresetBox::*action)();
    };

    const PushButtonSetup buttons[] = {
        { saveButton, BinaryData::Save_60x60_png, BinaryData::Save_60x60_pngSize, &PresetBox::saveCurrentPreset },
        { deleteButton, BinaryData::Delete_60x60_png, BinaryData::Delete_60x60_pngSize, &PresetBox::deleteSelectedPreset },
        { previousPresetButton, BinaryData::LeftPreset_60x60_png, BinaryData::LeftPreset_60x60_pngSize,
          &PresetBox::selectPreviousPreset },
        { nextPresetButton, BinaryData::RightPreset_60x60_png, BinaryData::RightPreset_60x60_pngSize,
          &PresetBox::selectNextPreset },
    };

    for (const auto& setup : buttons)
    {
        setup.button.buttonImage = embeddedImage (setup.imageData, setup.imageSize);
        setup.button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        setup.button.onClick = [this, action = setup.action] { (presetBox.*action)(); };
        addAndMakeVisible (setup.button);
    }
}

void CorvellAudioProcessorEditor::addSwitches()
{
    for (const auto& control : switchControls())
    {
        control.button.buttonImage = embeddedImage (control.imageData, control.imageSize);

        // Every switch starts on without a notification, so the attachment's
        // first update clicks the ones whose parameter is off.
        control.button.setToggleState (true, juce::dontSendNotification);
        addAndMakeVisible (control.button);
    }

    // Any change of Ultra (click, host, preset, or opening with it off)
    // restarts the processor's model crossfade.
    ultraButton.onClick = [this] { audioProcessor.modelSwitchCountdown.store (ChainConstants::modelSwitchBlocks); };
}

void CorvellAudioProcessorEditor::createAttachments()
{
    for (const auto& control : switchControls())
        control.attachment =
            std::make_unique<ButtonAttachment> (audioProcessor.getValueTreeState(), control.parameterId, control.button);

    for (const auto& control : knobControls())
        control.attachment =
            std::make_unique<SliderAttachment> (audioProcessor.getValueTreeState(), control.parameterId, *control.knob);
}

//==============================================================================
juce::PropertiesFile::Options CorvellAudioProcessorEditor::settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Halvane";
    options.filenameSuffix = "settings";
    options.folderName = settingsFolderOverride() == juce::File() ? juce::String() : settingsFolderOverride().getFullPathName();
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = true;
    return options;
}

void CorvellAudioProcessorEditor::overrideSettingsFolder (const juce::File& folder) { settingsFolderOverride() = folder; }

double CorvellAudioProcessorEditor::openingRatioFor (const juce::String& storedText)
{
    const auto text = storedText.trim();

    if (text.isEmpty() || ! isDecimalNumber (text))
        return defaultSizeRatio;

    const double ratio = text.getDoubleValue();

    if (std::isnan (ratio))
        return defaultSizeRatio;

    // A value outside the window's limits (edited by hand, or from another
    // build) opens at the nearest size the limits allow.
    return juce::jlimit (minimumSizeRatio, 1.0, ratio);
}

void CorvellAudioProcessorEditor::openSettings()
{
    // The all-users file, or the per-user one when the all-users file cannot
    // be written. Each is opened once and its values taken from the bytes
    // checked (see EditorSettingsStore). A damaged one is taken as absent and
    // written afresh; one that cannot be removed leaves this window without
    // remembered size.
    settingsAreSafe = appProperties.open (settingsOptions());

    if (auto* constrainer = getConstrainer())
    {
        constrainer->setFixedAspectRatio (2.4);
        constrainer->setSizeLimits (640, 266, designWidth, designHeight);
    }

    double ratio = defaultSizeRatio;

    if (settingsAreSafe)
        ratio = openingRatioFor (appProperties.getValue (sizeRatioKey));

    setResizable (true, true);

    // Not passed through the constrainer: the limits govern later resizes.
    setSize (juce::jmax (640, (int) (designWidth * ratio)), juce::jmax (266, (int) (designHeight * ratio)));
}

//==============================================================================
void CorvellAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.setOpacity (1.0f);
    g.drawImage (backgroundImage, 0, 0, getWidth(), getHeight(), 0, 0, designWidth, designHeight);
}

void CorvellAudioProcessorEditor::resized()
{
    const float ratio = (float) getWidth() / (float) designWidth;

    if (settingsAreSafe)
        appProperties.setValue (sizeRatioKey, (double) ratio);

    const auto place = [ratio] (juce::Component& child, juce::Rectangle<int> designBounds)
    {
        child.setBounds (designBounds);
        child.setTransform (juce::AffineTransform::scale (ratio));
    };

    const auto placeControl = [&place] (juce::Component& control, const char* parameterId)
    {
        for (const auto& parameter : CorvellAudioProcessor::parameterTable)
            if (juce::StringRef (parameter.id) == juce::StringRef (parameterId))
                place (control,
                       { parameter.placement.x, parameter.placement.y, parameter.placement.width, parameter.placement.height });
    };

    for (const auto& control : knobControls())
        placeControl (*control.knob, control.parameterId);

    for (const auto& control : switchControls())
        placeControl (control.button, control.parameterId);

    place (presetBox, { 1053, 5, 800, 250 });
    place (saveButton, { 2232, 60, 150, 300 });
    place (deleteButton, { 2356, 60, 150, 300 });
    place (previousPresetButton, { 1984, 74, 120, 240 });
    place (nextPresetButton, { 2056, 74, 120, 240 });
    place (leftMeter, { 3402, 717, 40, 550 });
    place (rightMeter, { 3455, 717, 40, 550 });
}
