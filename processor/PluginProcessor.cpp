// CorvellAudioProcessor: construction, the parameters, and the framework's simple questions.

#include "processor/PluginProcessor.h"

#include "BinaryData.h"
#include "editor/EditorImageSet.h"
#include "editor/PluginEditor.h"
#include "presets/ProcessorPresetManager.h"
#include "processor/DocumentsFolderAccess.h"

namespace
{
    using Kind = ParameterSpec::Kind;
}

// Linear ranges (skew 1): hosts and the editor see values snapped to the step.
// clang-format off
const std::array<ParameterSpec, 13> CorvellAudioProcessor::parameterTable { {
    // id                        name                kind          minimum   maximum   step  skew   default  knob value                            switch value                          placement in the editor
    { ParameterIds::intrimKnob,  "Input Adj",        Kind::knob,     -12.0f,    12.0f,  0.1f, 1.0f,     0.0f, &CorvellAudioProcessor::intrimValue,  nullptr,                              { 3072,   67, 150, 150 } },
    { ParameterIds::outtrimKnob, "Output Adj",       Kind::knob,     -12.0f,    12.0f,  0.1f, 1.0f,     0.0f, &CorvellAudioProcessor::outtrimValue, nullptr,                              { 3258,   67, 150, 150 } },
    { ParameterIds::drymixKnob,  "Dry Mix",          Kind::knob,       0.0f,   100.0f, 0.01f, 1.0f,   100.0f, &CorvellAudioProcessor::drymixValue,  nullptr,                              { 3436,   67, 150, 150 } },
    { ParameterIds::driveKnob,   "Bias",             Kind::knob,       0.1f,     1.0f, 0.01f, 1.0f,     0.1f, &CorvellAudioProcessor::driveValue,   nullptr,                              { 2483,  718, 567, 554 } },
    { ParameterIds::outPKnob,    "Output",           Kind::knob,     -12.0f,    12.0f, 0.01f, 1.0f,     0.0f, &CorvellAudioProcessor::outPValue,    nullptr,                              { 1740, 1105, 382, 375 } },
    { ParameterIds::lpKnob,      "Low Pass Filter",  Kind::knob,    8000.0f, 20000.0f,  1.0f, 1.0f, 20000.0f, &CorvellAudioProcessor::lpValue,      nullptr,                              { 2796,   67, 150, 150 } },
    { ParameterIds::hpKnob,      "High Pass Filter", Kind::knob,      20.0f,   110.0f,  1.0f, 1.0f,    20.0f, &CorvellAudioProcessor::hpValue,      nullptr,                              { 2595,   67, 150, 150 } },
    { ParameterIds::ultraButton, "Ultra Mode",       Kind::toggle,     0.0f,     1.0f,  1.0f, 1.0f,     0.0f, nullptr,                              &CorvellAudioProcessor::ultraValue,   { 3156, 1387,  99, 101 } },
    { ParameterIds::powerButton, "Power Switch",     Kind::toggle,     0.0f,     1.0f,  1.0f, 1.0f,     1.0f, nullptr,                              &CorvellAudioProcessor::powerValue,   {  451, 1128, 172, 303 } },
    { ParameterIds::OVDButton,   "Overdrive",        Kind::toggle,     0.0f,     1.0f,  1.0f, 1.0f,     0.0f, nullptr,                              &CorvellAudioProcessor::ovdValue,     { 1323,  445, 172, 303 } },
    { ParameterIds::ZButton,     "Impedance",        Kind::toggle,     0.0f,     1.0f,  1.0f, 1.0f,     0.0f, nullptr,                              &CorvellAudioProcessor::zValue,       { 2130,  445, 172, 303 } },
    { ParameterIds::AGButton,    "AutoGain",         Kind::toggle,     0.0f,     1.0f,  1.0f, 1.0f,     1.0f, nullptr,                              &CorvellAudioProcessor::agValue,      {  920,  445, 172, 303 } },
    { ParameterIds::PhaseButton, "Phase Switch",     Kind::toggle,     0.0f,     1.0f,  1.0f, 1.0f,     0.0f, nullptr,                              &CorvellAudioProcessor::phaseValue,   { 1726,  445, 172, 303 } },
} };
// clang-format on

CorvellAudioProcessor::CorvellAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    // The models load before the parameter state exists. loadModels uses only the embedded model
    // data and the model slots.
    loadModels();

    // The tree gets no undo manager. Its parameters come from parameterTable, so hosts see them in
    // the table's order.
    parameterState =
        std::make_unique<juce::AudioProcessorValueTreeState> (*this, nullptr, juce::Identifier (StateProperties::stateType),
                                                              createParameterLayout());

    // The manager may call back into getStateInformation while it writes the
    // default preset, so the parameter state must exist before it.
    presetsManager = std::make_unique<ProcessorPresetManager> (*this, *parameterState, getPresetFolder(), ".hvpr");

    // Each table row is bound to its processor member through the row's pointer-to-member. A
    // knob's KnobReading is attached to the raw atomic value, and a toggle stores the atomic
    // pointer itself. The chain reads these members on every pass, so this must finish before any
    // processing.
    for (const auto& parameter : parameterTable)
    {
        // Every id in the table was just added to the layout, so this lookup finds a raw value for
        // each row.
        auto* rawValue = parameterState->getRawParameterValue (parameter.id);

        if (parameter.kind == ParameterSpec::Kind::knob)
        {
            // The default is converted from the normalised 0..1 range back into the parameter's
            // own units, and a KnobReading returns that value until a finite one arrives. For Dry
            // Mix, normalised 1 becomes 100.
            const auto& hosted = *parameterState->getParameter (parameter.id);
            (this->*parameter.knobValue).attach (rawValue, hosted.convertFrom0to1 (hosted.getDefaultValue()));
        }
        else
        {
            // A toggle row has a null knobValue, so only its toggleValue member is written.
            this->*parameter.toggleValue = rawValue;
        }
    }
}

CorvellAudioProcessor::~CorvellAudioProcessor() = default;

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout CorvellAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // The label is the ID itself: the text hosts show as the parameter's unit.
    for (const auto& parameter : parameterTable)
    {
        // Every parameter gets version hint 0.
        const juce::ParameterID id { parameter.id, 0 };

        // A knob's range uses the table's minimum, maximum, step and skew, with the skew not
        // symmetric. A toggle starts on when its table default is non-zero, as for Power Switch
        // and AutoGain.
        if (parameter.kind == ParameterSpec::Kind::knob)
            layout.add (std::make_unique<juce::AudioParameterFloat> (
                id, parameter.name,
                juce::NormalisableRange<float> (parameter.minimum, parameter.maximum, parameter.step, parameter.skew, false),
                parameter.defaultValue, parameter.id, juce::AudioProcessorParameter::genericParameter, nullptr, nullptr));
        else
            layout.add (std::make_unique<juce::AudioParameterBool> (id, parameter.name, parameter.defaultValue != 0.0f,
                                                                    parameter.id, nullptr, nullptr));
    }

    return layout;
}

// Each channel gets its own model for each of the four switch combinations. modelSlotIndexFor
// picks the slot as 1 + impedance + 2 times overdrive, so overdrive and impedance both on gives
// slot 4.
void CorvellAudioProcessor::loadModels()
{
    // Each embedded model file is wrapped once, and the same block is then loaded into both the
    // left and the right slot object.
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

// This returns an empty file when no usable documents folder exists. Otherwise it returns a path
// below that folder without creating it.
juce::File CorvellAudioProcessor::getPresetFolder()
{
    // This is empty when HOME is empty or relative, or when the documents folder neither exists
    // nor would sit directly in the home folder.
    const auto documents = usableDocumentsFolder();

    // No preset folder at all rather than one in a place nobody chose.
    if (documents == juce::File())
        return {};

    // The preset folder must be creatable below the documents folder.
    restoreOwnerWriteAccess (documents);

    // The preset manager receives this path, so its location decides where .hvpr files are looked
    // for.
    return documents.getChildFile ("Ardwyn/Presets/Halvane/");
}

//==============================================================================
const juce::String CorvellAudioProcessor::getName() const { return "Halvane"; }

double CorvellAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool CorvellAudioProcessor::acceptsMidi() const { return false; }
bool CorvellAudioProcessor::producesMidi() const { return false; }
bool CorvellAudioProcessor::isMidiEffect() const { return false; }

// The returned editor is handed to the framework, which takes ownership of it.
juce::AudioProcessorEditor* CorvellAudioProcessor::createEditor() { return new CorvellAudioProcessorEditor (*this); }
bool CorvellAudioProcessor::hasEditor() const { return true; }

// Hosts see a single unnamed program that ignores selection and renaming; presets are handled by
// the preset manager instead.
int CorvellAudioProcessor::getNumPrograms() { return 1; }
int CorvellAudioProcessor::getCurrentProgram() { return 0; }
void CorvellAudioProcessor::setCurrentProgram (int) {}
const juce::String CorvellAudioProcessor::getProgramName (int) { return {}; }
void CorvellAudioProcessor::changeProgramName (int, const juce::String&) {}

// Only matching mono or stereo layouts are accepted. The output must be mono or stereo and the
// input must equal it, so mono in with stereo out is refused.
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
// Closing the editor releases nothing, so images held by keepEditorImages stay held.
void CorvellAudioProcessor::editorClosed() {}

void CorvellAudioProcessor::keepEditorImages()
{
    // The image set is acquired only on the first call, and later calls keep the set already held.
    if (editorImages == nullptr)
        editorImages = EditorImageSet::acquire();
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new CorvellAudioProcessor(); }
