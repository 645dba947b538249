// CorvellAudioProcessor: model-pair switching, the 15-block crossfade that follows every mode change.

#include "processor/ChainConstants.h"
#include "processor/PluginProcessor.h"

// Every change of the Ultra, Overdrive or Impedance switch runs the sequence
// on the processed signal.

namespace
{
    constexpr int swapBlock = 8;
}

int CorvellAudioProcessor::modelSlotIndexFor (bool overdriveOn, bool impedanceOn)
{
    return 1 + (impedanceOn ? 1 : 0) + (overdriveOn ? 2 : 0);
}

int CorvellAudioProcessor::latencyFor (bool ultraOn, double sampleRate) const
{
    return (ultraOn && sampleRate < ChainConstants::highRateThreshold) ? ChainConstants::ultraLatencySamples : 0;
}

void CorvellAudioProcessor::handleModeChanges (bool ultraOn, bool overdriveOn, bool impedanceOn, double sampleRate)
{
    auto noteChange = [this] (bool& lastSeen, bool now)
    {
        if (lastSeen != now)
        {
            lastSeen = now;
            modeChangePending = true;
        }
    };

    noteChange (lastUltraState, ultraOn);
    noteChange (lastOverdriveState, overdriveOn);
    noteChange (lastImpedanceState, impedanceOn);

    if (! modeChangePending)
        return;

    // The model stage keeps the old pair until the swap of the sequence.
    const auto slot = (size_t) modelSlotIndexFor (overdriveOn, impedanceOn);
    pendingLeftModel = &leftModelSlots[slot];
    pendingRightModel = &rightModelSlots[slot];
    modelSwitchCountdown.store (ChainConstants::modelSwitchBlocks);
    setLatencySamples (latencyFor (ultraOn, sampleRate));
    modeChangePending = false;
}

void CorvellAudioProcessor::applyCrossfadeStep (juce::AudioBuffer<float>& buffer)
{
    const int countdown = modelSwitchCountdown.load();

    if (countdown <= 0)
        return;

    const int numSamples = buffer.getNumSamples();

    if (countdown >= 9 && countdown <= 12)
    {
        // Fading out the old pair: 1 -> 0.75 at 12, ..., 0.25 -> 0 at 9.
        buffer.applyGainRamp (0, numSamples, (float) (countdown - 8) * 0.25f, (float) (countdown - 9) * 0.25f);
    }
    else if (countdown >= 5 && countdown <= swapBlock)
    {
        if (countdown == swapBlock)
        {
            activeLeftModel = pendingLeftModel;
            activeRightModel = pendingRightModel;
            outputHighPass.reset();
            activeModelConditioned = activeLeftModel->inputSize > 1;
        }

        buffer.clear();
    }
    else if (countdown <= 4)
    {
        // Fading in the new pair: 0 -> 0.25 at 4, ..., 0.75 -> 1 at 1.
        buffer.applyGainRamp (0, numSamples, (float) (4 - countdown) * 0.25f, (float) (5 - countdown) * 0.25f);
    }

    // A restart by the editor between the load and this subtraction is kept.
    modelSwitchCountdown.fetch_sub (1);
}
