// CorvellAudioProcessor: the signal chain, run once per host block on the audio thread.

#include "processor/ChainConstants.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
    constexpr int standardDryDelay = 4;
    constexpr float ultraLowPassCutoff = 20000.0f;
    constexpr float standardLowPassCutoff = 15000.0f;
    constexpr float singlePrecisionPi = 3.1415927f;

    // Every filter of the chain is only stable below half the sample rate; at
    // low host rates (32 kHz, 22.05 kHz) the cutoffs are held just below it.
    constexpr double highestCutoffRatio = 0.49;

    float cutoffBelowNyquist (float cutoff, double sampleRate)
    {
        return juce::jmin (cutoff, (float) (highestCutoffRatio * sampleRate));
    }

    // Level compensation of each model pair, in dB. Each undoes its pair's level
    // gain at the default Bias: program at -18 dBFS RMS, times the drive gain
    // 0.05, through the model, times the auto gain 4.0709 and this figure comes
    // out at unity. The figures are fixed and the preamp models are trained to
    // meet them (tools/preamp-model/common.py), so changing one changes the
    // level of every saved session that uses that pair.
    float compensationFor (bool overdriveOn, bool impedanceOn)
    {
        if (overdriveOn)
            return impedanceOn ? -17.7065f : -22.4951f;

        return impedanceOn ? -0.742045f : -4.20041f;
    }

    bool allSamplesFinite (const juce::AudioBuffer<float>& buffer)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            const float* samples = buffer.getReadPointer (channel);

            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (samples[i]))
                    return false;
        }

        return true;
    }
}

void CorvellAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (! isPrepared)
        return;

    hostBypassDelay.listen (buffer);

    juce::ScopedNoDenormals noDenormals;

    const int totalSamples = buffer.getNumSamples();
    const int channels = juce::jmin (buffer.getNumChannels(), preparedChannelCount);

    if (totalSamples <= preparedBlockSize && channels == buffer.getNumChannels())
    {
        runChainPass (buffer);
        return;
    }

    // The oversamplers, filters and buffers were sized at preparation: a longer
    // block runs as consecutive full passes over slices of at most that size,
    // and channels beyond the prepared ones pass untouched.
    int start = 0;

    do
    {
        const int length = juce::jmin (preparedBlockSize, totalSamples - start);
        juce::AudioBuffer<float> slice (buffer.getArrayOfWritePointers(), channels, start, length);
        runChainPass (slice);
        start += length;
    } while (start < totalSamples);
}

void CorvellAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Output channels without an input carry silence, as in the framework's own bypass.
    for (int channel = getTotalNumInputChannels(); channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());

    // The host lines this track up by the latency reported; its bypass must
    // keep that alignment, so the input comes out exactly that much later.
    if (isPrepared)
        hostBypassDelay.process (buffer, getLatencySamples());
}

void CorvellAudioProcessor::runChainPass (juce::AudioBuffer<float>& buffer)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    for (int channel = getTotalNumInputChannels(); channel < numChannels; ++channel)
        buffer.clear (channel, 0, numSamples);

    const double sampleRate = preparedSampleRate;
    const float outtrim = outtrimValue.read();
    const float intrim = intrimValue.read();
    const float drymix = drymixValue.read();
    const float drive = driveValue.read();
    const float outP = outPValue.read();
    const float lowPassKnob = lpValue.read();
    const float highPassKnob = hpValue.read();
    const bool powerOn = ChainConstants::isOn (powerValue);
    const bool ultraOn = ChainConstants::isOn (ultraValue);
    const bool overdriveOn = ChainConstants::isOn (ovdValue);
    const bool impedanceOn = ChainConstants::isOn (zValue);
    const bool autoGainOn = ChainConstants::isOn (agValue);
    const bool phaseFlipped = ChainConstants::isOn (phaseValue);

    const float compensation = compensationFor (overdriveOn, impedanceOn);
    const bool highRate = sampleRate >= ChainConstants::highRateThreshold;
    const bool ultraActive = ultraOn && ! highRate;

    dryDelaySamples = ultraActive ? ChainConstants::ultraLatencySamples : (highRate ? 0 : standardDryDelay);
    setOutputLowPassCutoff ((ultraOn || highRate) ? ultraLowPassCutoff : standardLowPassCutoff);

    if (! powerOn)
    {
        clearMeterLevels();
        return;
    }

    handleModeChanges (ultraOn, overdriveOn, impedanceOn, sampleRate);

    driveGain.setGainLinear (drive * 0.5f);
    inputTrimGain.setGainDecibels (intrim);

    // An empty block has no audio to process, but still steps the crossfade
    // and the meters.
    if (numSamples > 0)
    {
        copyDryInput (buffer);
        runWetPath (buffer, phaseFlipped, highPassKnob, lowPassKnob, ultraOn, drive * 0.5f);
    }

    applyCrossfadeStep (buffer);

    autoGainStage.setGainLinear (0.5f / std::pow (juce::jmax (drive * 0.5f, 0.05f), 0.7f));
    outputGain.setGainDecibels (compensation + outP);
    wetGain.setGainLinear (drymix / 100.0f);
    dryGain.setGainLinear (1.0f - drymix / 100.0f);
    outputTrimGain.setGainDecibels (outtrim);

    if (numSamples > 0)
        mixDryPath (buffer, autoGainOn);

    updateMeterLevels (buffer);
}

void CorvellAudioProcessor::copyDryInput (const juce::AudioBuffer<float>& buffer)
{
    const int numSamples = buffer.getNumSamples();

    // The dry copy keeps the prepared channel count, so the delay line always
    // sees the channels it was prepared for.
    dryBuffer.setSize (preparedChannelCount, numSamples, false, false, true);

    for (int channel = 0; channel < preparedChannelCount; ++channel)
    {
        if (channel < buffer.getNumChannels())
            dryBuffer.copyFrom (channel, 0, buffer, channel, 0, numSamples);
        else
            dryBuffer.clear (channel, 0, numSamples);
    }

    dryDelay.setDelay ((float) dryDelaySamples);
}

void CorvellAudioProcessor::runWetPath (juce::AudioBuffer<float>& buffer, bool phaseFlipped, float highPassKnob,
                                        float lowPassKnob, bool ultraOn, float modelControl)
{
    const int numChannels = buffer.getNumChannels();

    juce::dsp::AudioBlock<float> block (buffer);
    const juce::dsp::ProcessContextReplacing<float> context (block);

    inputTrimGain.process (context);
    driveGain.process (context);

    runOnePoleStage (buffer, phaseFlipped, highPassKnob, lowPassKnob);

    if (preparedSampleRate == 44100.0 || preparedSampleRate == 48000.0)
    {
        auto& oversampler = ultraOn ? *oversampler4x : *oversampler2x;
        auto upsampled = oversampler.processSamplesUp (block);
        runModelStage (upsampled, numChannels, modelControl);
        oversampler.processSamplesDown (block);
    }
    else
    {
        runModelStage (block, numChannels, modelControl);
    }

    outputHighPass.process (context);
    outputLowPass.process (context);

    // A NaN or infinity that reached the processed path would stay in the
    // recursive filter states for ever; start them afresh so the next block
    // is clean.
    if (! allSamplesFinite (buffer))
        resetWetPathState();
}

void CorvellAudioProcessor::runOnePoleStage (juce::AudioBuffer<float>& buffer, bool phaseFlipped, float highPassCutoff,
                                             float lowPassCutoff)
{
    onePoleHighPassCutoffGain =
        std::tan (singlePrecisionPi * cutoffBelowNyquist (highPassCutoff, preparedSampleRate) * onePoleHighPassInverseRate);
    onePoleHighPassNormaliser = 1.0f / (onePoleHighPassCutoffGain + 1.0f);
    onePoleLowPassCutoffGain =
        std::tan (singlePrecisionPi * cutoffBelowNyquist (lowPassCutoff, preparedSampleRate) * onePoleLowPassInverseRate);
    onePoleLowPassNormaliser = 1.0f / (onePoleLowPassCutoffGain + 1.0f);

    const float highPassNormaliser = onePoleHighPassNormaliser;
    const float lowPassGain = onePoleLowPassCutoffGain;
    const float lowPassNormaliser = onePoleLowPassNormaliser;

    // Channels from 2 on pass this stage unchanged; channels are independent,
    // so each runs through its whole block in turn.
    const int filteredChannels = juce::jmin (buffer.getNumChannels(), 2);

    for (int channel = 0; channel < filteredChannels; ++channel)
    {
        float* samples = buffer.getWritePointer (channel);
        float highPassState = onePoleHighPassState.getUnchecked (channel);
        float lowPassState = onePoleLowPassState.getUnchecked (channel);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float x = phaseFlipped ? -samples[i] : samples[i];

            const float highPassed = (x - highPassState) * highPassNormaliser;
            highPassState = 2.0f * (x - highPassed) - highPassState;

            const float lowPassed = (highPassed * lowPassGain + lowPassState) * lowPassNormaliser;
            lowPassState = 2.0f * lowPassed - lowPassState;

            samples[i] = lowPassed;
        }

        onePoleHighPassState.setUnchecked (channel, highPassState);
        onePoleLowPassState.setUnchecked (channel, lowPassState);
    }
}

void CorvellAudioProcessor::runModelStage (juce::dsp::AudioBlock<float> block, int numChannels, float control)
{
    NeuralPreampModel* const models[] = { activeLeftModel, activeRightModel };
    const int numSamples = (int) block.getNumSamples();

    for (int channel = 0; channel < juce::jmin (numChannels, 2); ++channel)
    {
        float* samples = block.getChannelPointer ((size_t) channel);

        if (activeModelConditioned)
            models[channel]->processBlockConditioned (samples, control, samples, numSamples);
        else
            models[channel]->processBlockMono (samples, samples, numSamples);
    }
}

void CorvellAudioProcessor::mixDryPath (juce::AudioBuffer<float>& buffer, bool autoGainOn)
{
    const int numSamples = buffer.getNumSamples();

    juce::dsp::AudioBlock<float> wetBlock (buffer);
    juce::dsp::AudioBlock<float> dryBlock (dryBuffer);
    const juce::dsp::ProcessContextReplacing<float> wet (wetBlock);
    const juce::dsp::ProcessContextReplacing<float> dry (dryBlock);

    dryDelay.process (dry);
    wetGain.process (wet);

    if (autoGainOn)
        autoGainStage.process (wet);

    outputGain.process (wet);
    dryGain.process (dry);

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        buffer.addFrom (channel, 0, dryBuffer, channel, 0, numSamples);

    outputTrimGain.process (wet);
}

void CorvellAudioProcessor::setOutputLowPassCutoff (float cutoff)
{
    // The same values as Coefficients::makeLowPass, written into the shared
    // coefficient object in place: its storage is reused, so nothing is allocated.
    *outputLowPass.state =
        juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass (preparedSampleRate,
                                                               cutoffBelowNyquist (cutoff, preparedSampleRate));
}

void CorvellAudioProcessor::resetWetPathState()
{
    onePoleLowPassState.fill (0.0f);
    onePoleHighPassState.fill (0.0f);
    oversampler2x->reset();
    oversampler4x->reset();
    outputHighPass.reset();
    outputLowPass.reset();

    for (auto* model : { activeLeftModel, activeRightModel, pendingLeftModel, pendingRightModel })
        model->resetState();
}
