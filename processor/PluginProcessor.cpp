#include "processor/PluginProcessor.h"

#include "BinaryData.h"
#include "editor/EditorImageSet.h"
#include "editor/PluginEditor.h"
#include "presets/ProcessorPresetManager.h"
#include "processor/DocumentsFolderAccess.h"
#include "processor/ParameterIds.h"

CorvellAudioProcessor::CorvellAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    loadModels();

    parameterState =
        std::make_unique<juce::AudioProcessorValueTreeState> (*this, nullptr, juce::Identifier (StateProperties::stateType),
                                                              createParameterLayout());

    // The manager may call back into getStateInformation while it writes the
    // default preset, so the parameter state must exist before it.
    presetsManager = std::make_unique<ProcessorPresetManager> (*this, *parameterState, getPresetFolder(), ".hvpr");

    const auto attachKnob = [this] (KnobReading& reading, const char* id)
    {
        const auto& parameter = *parameterState->getParameter (id);
        reading.attach (parameterState->getRawParameterValue (id), parameter.convertFrom0to1 (parameter.getDefaultValue()));
    };

    attachKnob (outtrimValue, ParameterIds::outtrimKnob);
    attachKnob (intrimValue, ParameterIds::intrimKnob);
    attachKnob (drymixValue, ParameterIds::drymixKnob);
    attachKnob (driveValue, ParameterIds::driveKnob);
    attachKnob (outPValue, ParameterIds::outPKnob);
    attachKnob (lpValue, ParameterIds::lpKnob);
    attachKnob (hpValue, ParameterIds::hpKnob);
    powerValue = parameterState->getRawParameterValue (ParameterIds::powerButton);
    ultraValue = parameterState->getRawParameterValue (ParameterIds::ultraButton);
    ovdValue = parameterState->getRawParameterValue (ParameterIds::OVDButton);
    zValue = parameterState->getRawParameterValue (ParameterIds::ZButton);
    agValue = parameterState->getRawParameterValue (ParameterIds::AGButton);
    phaseValue = parameterState->getRawParameterValue (ParameterIds::PhaseButton);
}

CorvellAudioProcessor::~CorvellAudioProcessor() = default;

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout CorvellAudioProcessor::createParameterLayout()
{
    using Category = juce::AudioProcessorParameter::Category;

    // Linear ranges (skew 1): hosts and the editor see values snapped to the step.
    auto knob = [] (const char* id, const char* name, float minimum, float maximum, float step, float defaultValue)
    {
        return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 0 }, name,
                                                            juce::NormalisableRange<float> (minimum, maximum, step, 1.0f, false),
                                                            defaultValue, id, Category::genericParameter, nullptr, nullptr);
    };

    auto toggle = [] (const char* id, const char* name, bool defaultValue) {
        return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 0 }, name, defaultValue, id, nullptr, nullptr);
    };

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // One parameter a row, as the host lists them.
    // clang-format off
    layout.add (knob (ParameterIds::intrimKnob,  "Input Adj",        -12.0f,    12.0f,  0.1f,      0.0f),
                knob (ParameterIds::outtrimKnob, "Output Adj",       -12.0f,    12.0f,  0.1f,      0.0f),
                knob (ParameterIds::drymixKnob,  "Dry Mix",            0.0f,   100.0f,  0.01f,   100.0f),
                knob (ParameterIds::driveKnob,   "Bias",               0.1f,     1.0f,  0.01f,     0.1f),
                knob (ParameterIds::outPKnob,    "Output",           -12.0f,    12.0f,  0.01f,     0.0f),
                knob (ParameterIds::lpKnob,      "Low Pass Filter", 8000.0f, 20000.0f,  1.0f,  20000.0f),
                knob (ParameterIds::hpKnob,      "High Pass Filter",  20.0f,   110.0f,  1.0f,     20.0f),
                toggle (ParameterIds::ultraButton, "Ultra Mode",   false),
                toggle (ParameterIds::powerButton, "Power Switch", true),
                toggle (ParameterIds::OVDButton,   "Overdrive",    false),
                toggle (ParameterIds::ZButton,     "Impedance",    false),
                toggle (ParameterIds::AGButton,    "AutoGain",     true),
                toggle (ParameterIds::PhaseButton, "Phase Switch", false));
    // clang-format on
    return layout;
}

void CorvellAudioProcessor::loadModels()
{
    juce::MemoryBlock plain (BinaryData::HV_Mic_json, (size_t) BinaryData::HV_Mic_jsonSize);
    juce::MemoryBlock impedance (BinaryData::HV_Mic_Z_json, (size_t) BinaryData::HV_Mic_Z_jsonSize);
    juce::MemoryBlock overdrive (BinaryData::HV_Mic_Ovd_json, (size_t) BinaryData::HV_Mic_Ovd_jsonSize);
    juce::MemoryBlock impedanceOverdrive (BinaryData::HV_Mic_Z_Ovd_json, (size_t) BinaryData::HV_Mic_Z_Ovd_jsonSize);

    // Slot 0 and slots 5 to 17 stay empty; the chain picks slots 1 to 4 by the switches.
    leftModelSlots[1].loadModel (plain);
    rightModelSlots[1].loadModel (plain);
    leftModelSlots[2].loadModel (impedance);
    rightModelSlots[2].loadModel (impedance);
    leftModelSlots[3].loadModel (overdrive);
    rightModelSlots[3].loadModel (overdrive);
    leftModelSlots[4].loadModel (impedanceOverdrive);
    rightModelSlots[4].loadModel (impedanceOverdrive);
}

juce::File CorvellAudioProcessor::getPresetFolder()
{
    const auto documents = usableDocumentsFolder();

    // No preset folder at all rather than one in a place nobody chose.
    if (documents == juce::File())
        return {};

    // The preset folder must be creatable below the documents folder.
    restoreOwnerWriteAccess (documents);

    return documents.getChildFile ("Ardwyn/Presets/Halvane/");
}

//==============================================================================
const juce::String CorvellAudioProcessor::getName() const { return "Halvane"; }

double CorvellAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool CorvellAudioProcessor::acceptsMidi() const { return false; }
bool CorvellAudioProcessor::producesMidi() const { return false; }
bool CorvellAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* CorvellAudioProcessor::createEditor() { return new CorvellAudioProcessorEditor (*this); }
bool CorvellAudioProcessor::hasEditor() const { return true; }

int CorvellAudioProcessor::getNumPrograms() { return 1; }
int CorvellAudioProcessor::getCurrentProgram() { return 0; }
void CorvellAudioProcessor::setCurrentProgram (int) {}
const juce::String CorvellAudioProcessor::getProgramName (int) { return {}; }
void CorvellAudioProcessor::changeProgramName (int, const juce::String&) {}

bool CorvellAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
juce::AudioProcessorValueTreeState& CorvellAudioProcessor::getValueTreeState() { return *parameterState; }
ProcessorPresetManager& CorvellAudioProcessor::getPresetManager() { return *presetsManager; }
void CorvellAudioProcessor::editorClosed() {}

void CorvellAudioProcessor::keepEditorImages()
{
    if (editorImages == nullptr)
        editorImages = EditorImageSet::acquire();
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new CorvellAudioProcessor(); }
