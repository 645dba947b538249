// CorvellAudioProcessor: preparation and release of the signal chain.

#include "processor/ChainConstants.h"
#include "processor/PluginProcessor.h"

namespace
{
    constexpr float outputHighPassCutoff = 20.0f;
    constexpr float preparedLowPassCutoff = 20000.0f;
    constexpr double maximumDryDelaySeconds = 0.1;
    constexpr int warmUpSamples = 5000;
}

void CorvellAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const int blockSize = maximumExpectedSamplesPerBlock;
    const int channels = getTotalNumOutputChannels();

    // Nothing can be sized for such values: stay unprepared, so processBlock
    // passes the host's audio through untouched and no warm-up runs.
    if (blockSize <= 0 || channels <= 0 || ! (sampleRate > 0.0))
    {
        isPrepared = false;
        preparedBlockSize = 0;
        return;
    }

    preparedSampleRate = sampleRate;
    preparedBlockSize = blockSize;
    preparedChannelCount = channels;

    *outputHighPass.state = *juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, outputHighPassCutoff);
    setOutputLowPassCutoff (preparedLowPassCutoff);

    const int slot = modelSlotIndexFor (ChainConstants::isOn (ovdValue), ChainConstants::isOn (zValue));
    pendingLeftModel = activeLeftModel = &leftModelSlots[(size_t) slot];
    pendingRightModel = activeRightModel = &rightModelSlots[(size_t) slot];
    activeModelConditioned = activeLeftModel->inputSize > 1;

    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) blockSize, (juce::uint32) channels };

    dryDelay.prepare (spec);
    dryDelay.reset();
    dryDelay.setMaximumDelayInSamples ((int) (maximumDryDelaySeconds * sampleRate));

    outputHighPass.prepare (spec);
    outputLowPass.prepare (spec);

    onePoleLowPassInverseRate = (float) (1.0 / sampleRate);
    onePoleHighPassInverseRate = (float) (1.0 / sampleRate);
    onePoleLowPassState.resize (channels);
    onePoleHighPassState.resize (channels);

    const bool ultraOn = ChainConstants::isOn (ultraValue);

    activeLeftModel->resetState();
    activeRightModel->resetState();

    using Oversampling = juce::dsp::Oversampling<float>;
    oversampler4x = std::make_unique<Oversampling> ((size_t) channels, 2, Oversampling::filterHalfBandFIREquiripple, false, true);
    oversampler4x->initProcessing ((size_t) blockSize);
    oversampler2x = std::make_unique<Oversampling> ((size_t) channels, 1, Oversampling::filterHalfBandPolyphaseIIR, false, true);
    oversampler2x->initProcessing ((size_t) blockSize);

    // A tenth of a second is long enough that a knob moved or automated in
    // steps is heard without zipper noise. The output gain also carries the
    // model pair's level compensation, which steps by up to 21.8 dB when
    // Overdrive or Impedance changes pair; its 0.3 s ramp spreads that step
    // over the whole 15-block crossfade at the usual block sizes.
    const std::pair<juce::dsp::Gain<float>*, double> gainRamps[] = { { &inputTrimGain, 0.1 },  { &driveGain, 0.1 },
                                                                     { &outputTrimGain, 0.1 }, { &dryGain, 0.1 },
                                                                     { &wetGain, 0.1 },        { &outputGain, 0.3 },
                                                                     { &autoGainStage, 0.1 } };

    for (auto [gain, rampSeconds] : gainRamps)
    {
        gain->prepare (spec);
        gain->setRampDurationSeconds (rampSeconds);
    }

    dryBuffer.setSize (channels, blockSize);

    // The host's bypass delays by the latency reported, at most this rate's latency with Ultra on.
    hostBypassDelay.prepare (channels, latencyFor (true, sampleRate));

    onePoleLowPassState.fill (0.0f);
    onePoleHighPassState.fill (0.0f);

    isPrepared = true;
    modelSwitchCountdown.store (3);

    setLatencySamples (latencyFor (ultraOn, sampleRate));

    // A real run of the chain on silence, so the models, filters and gain ramps
    // have settled before the host's first block.
    juce::AudioBuffer<float> warmUpBuffer (juce::jmin (getTotalNumInputChannels(), 2), blockSize);
    juce::MidiBuffer warmUpMidi;

    for (int processed = 0; processed < warmUpSamples; processed += blockSize)
    {
        warmUpBuffer.clear();
        processBlock (warmUpBuffer, warmUpMidi);
    }
}

void CorvellAudioProcessor::releaseResources()
{
    outputHighPass.reset();
    outputLowPass.reset();
    onePoleLowPassState.fill (0.0f);
    onePoleHighPassState.fill (0.0f);
    dryDelay.reset();
    isPrepared = false;
}
