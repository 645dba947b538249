#pragma once

#include "processor/PluginProcessor.h"
#include "support/ProcessorTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** What a test cannot see through the processor's public face, its
    parameters and its output: the chain's private state, looked at (and, where
    a test needs a controlled set-up, set). The processor names this class its
    friend; add to it only what no public way shows. */
class ProcessorTestAccess
{
public:
    explicit ProcessorTestAccess (CorvellAudioProcessor& processorToInspect)
        : processor (processorToInspect)
    {
    }

    bool isPrepared() const { return processor.isPrepared; }
    int dryDelaySamples() const { return processor.dryDelaySamples; }
    bool modeChangePending() const { return processor.modeChangePending; }
    bool activeModelConditioned() const { return processor.activeModelConditioned; }

    float meterEnvelopeLeft() const { return processor.meterEnvelopeLeft; }
    float meterEnvelopeRight() const { return processor.meterEnvelopeRight; }

    NeuralPreampModel& leftSlot (int index) { return processor.leftModelSlots[(size_t) index]; }
    NeuralPreampModel& rightSlot (int index) { return processor.rightModelSlots[(size_t) index]; }
    NeuralPreampModel* activeLeftModel() const { return processor.activeLeftModel; }
    NeuralPreampModel* activeRightModel() const { return processor.activeRightModel; }
    NeuralPreampModel* pendingLeftModel() const { return processor.pendingLeftModel; }
    NeuralPreampModel* pendingRightModel() const { return processor.pendingRightModel; }

    /** Makes slot `index` of both banks the active and the pending pair. */
    void runSlot (int index)
    {
        processor.activeLeftModel = processor.pendingLeftModel = &leftSlot (index);
        processor.activeRightModel = processor.pendingRightModel = &rightSlot (index);
        processor.activeModelConditioned = leftSlot (index).inputSize > 1;
    }

    /** Slot of the left bank that `model` points to, or -1. */
    int leftSlotIndexOf (const NeuralPreampModel* model) const
    {
        for (int i = 0; i < CorvellAudioProcessor::modelSlotsPerBank; ++i)
            if (model == &processor.leftModelSlots[(size_t) i])
                return i;

        return -1;
    }

    const juce::dsp::IIR::Coefficients<float>& outputLowPassCoefficients() const { return *processor.outputLowPass.state; }
    const juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>& dryDelay() const
    {
        return processor.dryDelay;
    }

    /** Targets of the chain's gain stages (linear). */
    float autoGainTarget() const { return processor.autoGainStage.getGainLinear(); }
    float outputGainTarget() const { return processor.outputGain.getGainLinear(); }
    float wetGainTarget() const { return processor.wetGain.getGainLinear(); }
    float dryGainTarget() const { return processor.dryGain.getGainLinear(); }
    float driveGainTarget() const { return processor.driveGain.getGainLinear(); }

    /** The chain's crossfade step alone, on a buffer the test made. */
    void applyCrossfadeStep (juce::AudioBuffer<float>& buffer) { processor.applyCrossfadeStep (buffer); }
    void updateMeterLevels (const juce::AudioBuffer<float>& buffer) { processor.updateMeterLevels (buffer); }

private:
    CorvellAudioProcessor& processor;
};

namespace halvane::test
{
    /** Fills a slot's one-input network with small pseudo-random weights: a
        nonlinear model with recurrent state, independent of the shipped model
        files. */
    inline void fillWithRandomWeights (NeuralPreampModel& slot, int seed, float scale = 0.3f)
    {
        juce::Random random (seed);
        auto next = [&] { return (random.nextFloat() * 2.0f - 1.0f) * scale; };
        auto& lstm = slot.monoNetwork.lstm;

        for (int gate = 0; gate < LstmGate::count; ++gate)
        {
            for (int k = 0; k < lstmUnits; ++k)
            {
                lstm.inputWeights[gate][0][k] = next() * 4.0f;
                lstm.gateBias[gate][k] = next();

                for (int m = 0; m < lstmUnits; ++m)
                    lstm.recurrentWeights[gate][m][k] = next() * 0.5f;
            }
        }

        for (auto& weight : slot.monoNetwork.dense.outputWeights)
            weight = next();

        slot.monoNetwork.dense.outputBias = next() * 0.1f;
        slot.inputSize = 1;
        slot.resetState();
    }
}
