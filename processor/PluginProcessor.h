#pragma once

#include "models/NeuralPreampModel.h"
#include "processor/BypassDelay.h"
#include "processor/KnobReading.h"
#include "processor/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>

class ProcessorPresetManager;
class EditorImageSet;

/** The plug-in's processor: buses, the 13 parameters, the preamp model slots,
    the signal chain and the saved state.

    The public interface comes first: the framework's overrides, the calls the
    editor and the preset manager make, and the three values shared with the
    editor. The private members follow in the design's declaration order, which
    is also the reverse of their destruction order. */
class CorvellAudioProcessor : public juce::AudioProcessor
{
public:
    // The four shipped models fill slots 1 to 4; the other slots stay empty,
    // kept so the slot numbers hold when further models arrive.
    static constexpr int modelSlotsPerBank = 18;

    /** The 13 host parameters, in the order hosts see them. */
    static const std::array<ParameterSpec, 13> parameterTable;

    CorvellAudioProcessor();
    ~CorvellAudioProcessor() override;

    //==========================================================================
    // juce::AudioProcessor, in the order of the base class's slots.
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==========================================================================
    /** What setStateInformation does, telling whether the bytes were taken;
        bytes that are not taken change nothing. */
    bool restoreState (const void* data, int sizeInBytes);

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    void loadModels();
    juce::File getPresetFolder();

    juce::AudioProcessorValueTreeState& getValueTreeState();
    ProcessorPresetManager& getPresetManager();
    void editorClosed();

    /** Decodes the editor's images on the first call and keeps them from then on
        until the processor goes, so a window reopened later never waits for
        decoding again. The images are shared by every processor of the process. */
    void keepEditorImages();

    //==========================================================================
    // Shared with the editor (message thread): the audio thread writes the
    // meter levels, and the editor's Ultra switch restarts the countdown.
    std::atomic<float> leftMeterLevel { 0.0f };
    std::atomic<float> rightMeterLevel { 0.0f };
    std::atomic<int> modelSwitchCountdown { 0 };

private:
    //==========================================================================
    // One pass of the chain and its steps (BlockProcessing.cpp).
    void runChainPass (juce::AudioBuffer<float>& buffer);
    void copyDryInput (const juce::AudioBuffer<float>& buffer);
    void runWetPath (juce::AudioBuffer<float>& buffer, bool phaseFlipped, float highPassKnob, float lowPassKnob, bool ultraOn,
                     float modelControl);
    void runOnePoleStage (juce::AudioBuffer<float>& buffer, bool phaseFlipped, float highPassCutoff, float lowPassCutoff);
    void runModelStage (juce::dsp::AudioBlock<float> block, int numChannels, float control);
    void mixDryPath (juce::AudioBuffer<float>& buffer, bool autoGainOn);
    void setOutputLowPassCutoff (float cutoff);
    void resetWetPathState();

    // The model-pair crossfade (ModelSwitching.cpp).
    void handleModeChanges (bool ultraOn, bool overdriveOn, bool impedanceOn, double sampleRate);
    void applyCrossfadeStep (juce::AudioBuffer<float>& buffer);
    int latencyFor (bool ultraOn, double sampleRate) const;
    static int modelSlotIndexFor (bool overdriveOn, bool impedanceOn);

    // The published meter levels (OutputMetering.cpp).
    void updateMeterLevels (const juce::AudioBuffer<float>& buffer);
    void clearMeterLevels();

    //==========================================================================
    // The design's members, in its order.
    float onePoleLowPassInverseRate = 0.0f, onePoleLowPassCutoffGain = 0.0f, onePoleLowPassNormaliser = 0.0f;
    juce::Array<float> onePoleLowPassState;
    float onePoleHighPassInverseRate = 0.0f, onePoleHighPassCutoffGain = 0.0f, onePoleHighPassNormaliser = 0.0f;
    juce::Array<float> onePoleHighPassState;

    std::array<NeuralPreampModel, modelSlotsPerBank> leftModelSlots;
    std::array<NeuralPreampModel, modelSlotsPerBank> rightModelSlots;

    bool activeModelConditioned = false;

    // The manager holds a reference to the parameter state, so it goes first.
    std::unique_ptr<juce::AudioProcessorValueTreeState> parameterState;
    std::unique_ptr<ProcessorPresetManager> presetsManager;

    float meterEnvelopeLeft = 0.0f, meterEnvelopeRight = 0.0f;

    NeuralPreampModel* activeLeftModel = nullptr;
    NeuralPreampModel* activeRightModel = nullptr;
    NeuralPreampModel* pendingLeftModel = nullptr;
    NeuralPreampModel* pendingRightModel = nullptr;

    using StereoIIR = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;
    StereoIIR outputHighPass, outputLowPass;

    juce::dsp::Gain<float> driveGain, inputTrimGain, outputTrimGain, dryGain, wetGain, outputGain, autoGainStage;

    bool modeChangePending = true;
    bool lastUltraState = false, lastOverdriveState = false, lastImpedanceState = false;

    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler2x, oversampler4x;

    bool isPrepared = false;
    juce::AudioBuffer<float> dryBuffer;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> dryDelay;

    // Filled through parameterTable: a knob is read through its last finite
    // value, a switch straight from its raw value.
    KnobReading outtrimValue, intrimValue, drymixValue, driveValue, outPValue, lpValue, hpValue;
    std::atomic<float>* powerValue = nullptr;
    std::atomic<float>* ultraValue = nullptr;
    std::atomic<float>* ovdValue = nullptr;
    std::atomic<float>* zValue = nullptr;
    std::atomic<float>* agValue = nullptr;
    std::atomic<float>* phaseValue = nullptr;

    int dryDelaySamples = 0;

    //==========================================================================
    // Beyond the design: the host's bypass delay, what preparation sized the
    // chain for, and the editor's decoded images.
    BypassDelay hostBypassDelay;

    double preparedSampleRate = 0.0;
    int preparedBlockSize = 0;
    int preparedChannelCount = 0;

    std::shared_ptr<const EditorImageSet> editorImages;

    friend class ProcessorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvellAudioProcessor)
};
