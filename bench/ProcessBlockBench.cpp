// The whole processBlock against the preamp models alone, as fractions of real
// time on one core: what everything around the models costs, and the whole
// chain with the models on the SSE path (before) and on the chosen path (after).

#include "models/ModelStepPath.h"
#include "processor/PluginProcessor.h"
#include "support/ProcessorTestAccess.h"

#include "shared/TemporaryHome.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

namespace
{
    constexpr int chainBlockSize = 512;

    double threadCpuSeconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
    }

    void fillWithNoise (juce::AudioBuffer<float>& buffer, int seed)
    {
        juce::Random random (seed);

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, (random.nextFloat() * 2.0f - 1.0f) * 0.3f);
    }

    /** Arguments: sample rate in Hz, Ultra off (0) or on (1). Stereo, 512-sample
    blocks. Counters: CPU time over audio time for the whole chain with the
    models on the SSE path (chain_rt_sse) and on the chosen path (chain_rt),
    for the two models alone on the chosen path on the samples the chain gives
    them, and the chain's cost beyond the models in percent of the models'
    own. The benchmark's own time per iteration covers all three runs. */
    void ProcessBlock (benchmark::State& state)
    {
        const double sampleRate = (double) state.range (0);
        const bool ultra = state.range (1) != 0;
        const int oversampling = (sampleRate == 44100.0 || sampleRate == 48000.0) ? (ultra ? 4 : 2) : 1;

        // Each processor writes its default preset below the documents folder:
        // keep that in a folder of the benchmark's own, removed at exit.
        static halvane::ScopedTemporaryHome home ("halvane-bench-home");
        const juce::ScopedJuceInitialiser_GUI juce;
        auto processor = std::make_unique<CorvellAudioProcessor>();
        ProcessorTestAccess access (*processor);

        // Weights of a trained model's size and spread, so the models cost what
        // trained ones do whatever model files are embedded.
        for (int slot = 1; slot <= 4; ++slot)
        {
            halvane::test::fillWithRandomWeights (access.leftSlot (slot), slot);
            halvane::test::fillWithRandomWeights (access.rightSlot (slot), 10 + slot);
        }

        halvane::test::setParameter (*processor, "ultraButton", ultra ? 1.0f : 0.0f);
        halvane::test::setParameter (*processor, "drymixKnob", 70.0f);
        halvane::test::prepare (*processor, sampleRate, chainBlockSize);

        juce::AudioBuffer<float> input (2, chainBlockSize), buffer (2, chainBlockSize);
        fillWithNoise (input, 3);
        juce::MidiBuffer midi;

        // The same models alone, on as many samples as the chain gives them.
        auto left = std::make_unique<NeuralPreampModel>();
        auto right = std::make_unique<NeuralPreampModel>();
        halvane::test::fillWithRandomWeights (*left, 1);
        halvane::test::fillWithRandomWeights (*right, 11);
        juce::AudioBuffer<float> modelInput (2, oversampling * chainBlockSize);
        fillWithNoise (modelInput, 4);
        auto modelBuffer = modelInput;

        // Alternating the three, block by block, so all meet the same load. The
        // paths give the same bits, so the chain's state runs on unbroken.
        double sseChainSeconds = 0.0, chainSeconds = 0.0, modelSeconds = 0.0;

        for (auto _ : state)
        {
            const double sseChainStart = threadCpuSeconds();
            forceStepPath (&sseStepPath());
            buffer.makeCopyOf (input, true);
            processor->processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            forceStepPath (nullptr);

            const double chainStart = threadCpuSeconds();
            buffer.makeCopyOf (input, true);
            processor->processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            const double modelStart = threadCpuSeconds();

            {
                const juce::ScopedNoDenormals noDenormals;
                modelBuffer.makeCopyOf (modelInput, true);
                left->processBlockMono (modelBuffer.getReadPointer (0), modelBuffer.getWritePointer (0),
                                        modelBuffer.getNumSamples());
                right->processBlockMono (modelBuffer.getReadPointer (1), modelBuffer.getWritePointer (1),
                                         modelBuffer.getNumSamples());
                benchmark::DoNotOptimize (modelBuffer.getReadPointer (0));
            }

            const double modelEnd = threadCpuSeconds();
            sseChainSeconds += chainStart - sseChainStart;
            chainSeconds += modelStart - chainStart;
            modelSeconds += modelEnd - modelStart;
        }

        const double audioSeconds = (double) state.iterations() * chainBlockSize / sampleRate;

        state.counters["chain_rt_sse"] = sseChainSeconds / audioSeconds;
        state.counters["chain_rt"] = chainSeconds / audioSeconds;
        state.counters["models_rt"] = modelSeconds / audioSeconds;
        state.counters["around_models_%"] = 100.0 * (chainSeconds - modelSeconds) / modelSeconds;
        state.SetLabel (juce::String (sampleRate / 1000.0, 1).toStdString() + " kHz, Ultra " + (ultra ? "on" : "off")
                        + ", models at " + std::to_string (oversampling) + "x, " + chosenStepPath().name);
    }
}

BENCHMARK (ProcessBlock)
    ->ArgsProduct ({ { 44100, 48000, 96000 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond)
    ->MinTime (1.0)
    ->Repetitions (5)
    ->ReportAggregatesOnly (true);
