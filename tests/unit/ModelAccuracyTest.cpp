// The shipped preamp models against the circuit they were trained on: each
// embedded model runs through the runtime on a held-out excerpt (never used
// in training) and its error-to-signal ratio must stay near the figure
// measured when the model was made. Catches a broken loader or runtime, a
// model file swapped for another variant (the variants differ by several
// decibels, far beyond the margin), and a model replaced without re-measuring. The clips come from tools/preamp-model/eval_data.py.

#include "models/NeuralPreampModel.h"

#include "BinaryData.h"
#include "EvalSignals.h"
#include "PreampMeasures.h"
#include "ToneAnalysis.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
    // Sample value 1.0 of the clip files stands for these model-stage levels.
    constexpr float inputFullScale = 0.5f;
    constexpr float outputFullScale = 4.0f;
    // Zeros run through the cleared model before the clip, as in training.
    constexpr int warmUpSamples = 4096;
    constexpr int blockSize = 512;
    constexpr double preEmphasis = 0.85;

    struct ModelCase
    {
        const char* name;
        const char* data;
        int dataSize;
        // ESR on the clip at 96 kHz measured when the model was exported
        // (tools/preamp-model/eval_data.py), plain and pre-emphasised
        // (first-order, 0.85), as fractions.
        double recordedEsr;
        double recordedEmphasisedEsr;
    };

    // The recorded figures plus this much (relative) fail the test: the
    // runtime's fast activations differ slightly between CPUs, a broken one
    // or another model is off by far more.
    constexpr double allowedRise = 0.25;
    constexpr double absoluteSlack = 0.0001;

    std::vector<float> readClip (const char* fileName, float fullScale)
    {
        const auto file = juce::File (HALVANE_TEST_DATA_DIR).getChildFile ("models").getChildFile (fileName);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

        if (reader == nullptr)
            return {};

        const auto length = (int) reader->lengthInSamples;
        juce::AudioBuffer<float> buffer (1, length);
        reader->read (&buffer, 0, length, 0, true, false);
        buffer.applyGain (fullScale);
        return { buffer.getReadPointer (0), buffer.getReadPointer (0) + length };
    }

    std::vector<float> runModel (const ModelCase& modelCase, const std::vector<float>& input)
    {
        auto model = std::make_unique<NeuralPreampModel>();
        model->loadModel (juce::MemoryBlock (modelCase.data, (size_t) modelCase.dataSize));
        model->resetState();

        juce::ScopedNoDenormals noDenormals;
        std::vector<float> warmUp ((size_t) warmUpSamples, 0.0f);
        for (int start = 0; start < warmUpSamples; start += blockSize)
            model->processBlockMono (warmUp.data() + start, warmUp.data() + start, blockSize);

        std::vector<float> output (input.size());
        for (size_t start = 0; start < input.size(); start += blockSize)
            model->processBlockMono (input.data() + start, output.data() + start,
                                     (int) std::min ((size_t) blockSize, input.size() - start));
        return output;
    }

    double esr (const std::vector<float>& target, const std::vector<float>& output, bool emphasised)
    {
        double error = 0.0, energy = 0.0;

        for (size_t i = 1; i < target.size(); ++i)
        {
            const double t = emphasised ? target[i] - preEmphasis * target[i - 1] : (double) target[i];
            const double o = emphasised ? output[i] - preEmphasis * output[i - 1] : (double) output[i];
            error += (t - o) * (t - o);
            energy += t * t;
        }

        return error / energy;
    }

    class ModelAccuracy : public ::testing::TestWithParam<ModelCase>
    {
    };
}

TEST_P (ModelAccuracy, HeldOutClipStaysNearRecordedError)
{
    const auto& modelCase = GetParam();
    const auto input = readClip ("input.wav", inputFullScale);
    const auto target = readClip ((juce::String (modelCase.name) + ".wav").toRawUTF8(), outputFullScale);
    ASSERT_GT (input.size(), 10000u);
    ASSERT_EQ (input.size(), target.size());

    const auto output = runModel (modelCase, input);
    const auto plain = esr (target, output, false);
    const auto emphasised = esr (target, output, true);

    EXPECT_LE (plain, modelCase.recordedEsr * (1.0 + allowedRise) + absoluteSlack) << modelCase.name;
    EXPECT_LE (emphasised, modelCase.recordedEmphasisedEsr * (1.0 + allowedRise) + absoluteSlack) << modelCase.name;
}

INSTANTIATE_TEST_SUITE_P (
    ShippedModels, ModelAccuracy,
    ::testing::Values (
        ModelCase { "HV_Mic", BinaryData::HV_Mic_json, BinaryData::HV_Mic_jsonSize, 0.000033, 0.000044 },
        ModelCase { "HV_Mic_Z", BinaryData::HV_Mic_Z_json, BinaryData::HV_Mic_Z_jsonSize, 0.000032, 0.000039 },
        ModelCase { "HV_Mic_Ovd", BinaryData::HV_Mic_Ovd_json, BinaryData::HV_Mic_Ovd_jsonSize, 0.000711, 0.002085 },
        ModelCase { "HV_Mic_Z_Ovd", BinaryData::HV_Mic_Z_Ovd_json, BinaryData::HV_Mic_Z_Ovd_jsonSize, 0.000772, 0.001441 }),
    [] (const auto& info) { return std::string (info.param.name); });

// Against the circuit on test signals (tools/preamp-model/eval_signals.py):
// quiet harmonics and treble intermodulation lie far below what the
// error-to-signal ratio above can see, so a model could lose them and still
// pass that check. Each limit is the model's target where it meets it, and
// otherwise the figure it was accepted with (float64, exact activations:
// eval_signals.py --figures) plus a margin of 3 dB; the runtime's fast
// activations move these figures by hundredths of a decibel on any processor.
namespace
{
    constexpr double circuitRate = 96000.0;

    struct CircuitCase
    {
        ModelCase model;
        // second harmonic of the 1 kHz sine at -20 dBFS, dBc (clean pair;
        // 0 for the Overdrive pair, whose circuit has H2 of its own)
        double secondHarmonicLimitDb;
        // how far each product of the 19 + 20 kHz twin tone may lie from
        // the circuit's, dB
        double productAllowanceDb;
    };

    const CircuitCase circuitCases[] = {
        { { "HV_Mic", BinaryData::HV_Mic_json, BinaryData::HV_Mic_jsonSize, 0, 0 }, -80.0, 10.0 },
        { { "HV_Mic_Z", BinaryData::HV_Mic_Z_json, BinaryData::HV_Mic_Z_jsonSize, 0, 0 }, -80.0, 10.0 },
        { { "HV_Mic_Ovd", BinaryData::HV_Mic_Ovd_json, BinaryData::HV_Mic_Ovd_jsonSize, 0, 0 }, 0.0, 10.0 },
        { { "HV_Mic_Z_Ovd", BinaryData::HV_Mic_Z_Ovd_json, BinaryData::HV_Mic_Z_Ovd_jsonSize, 0, 0 }, 0.0, 20.6 },
    };

    struct CircuitRuns
    {
        EvalSignalSet signals;
        std::vector<float> samples;

        std::vector<float> window (const EvalSignal& signal) const
        {
            const auto start = samples.begin() + signal.circuitOffset;
            return { start, start + signal.windowSamples (circuitRate) };
        }
    };

    CircuitRuns readCircuitRuns (const char* modelName)
    {
        const auto folder = juce::File (HALVANE_TEST_DATA_DIR).getChildFile ("models").getChildFile ("circuit");
        CircuitRuns runs;
        runs.signals = loadEvalSignals (folder.getChildFile ("signals.json"));
        double rate = 0.0;
        runs.samples = readFloatWav (folder.getChildFile (juce::String (modelName) + ".wav"), rate);
        EXPECT_EQ (rate, circuitRate);
        EXPECT_EQ (runs.signals.circuitRate, circuitRate);
        return runs;
    }

    /** The model's output in the signal's analysis window, the signal
        rendered at this rate. */
    std::vector<float> modelWindow (const ModelCase& modelCase, const EvalSignal& signal, double rate = circuitRate)
    {
        const auto output = runModel (modelCase, signal.render (rate));
        const auto start = output.begin() + signal.windowStartSample (rate);
        return { start, start + signal.windowSamples (rate) };
    }

    struct HarmonicsAgainstCircuit
    {
        Harmonics circuit, model;
    };

    /** The harmonics of one of the stored sines, circuit and model at 96 kHz. */
    HarmonicsAgainstCircuit measureSine (const ModelCase& modelCase, const char* signalName, double frequency)
    {
        const auto circuit = readCircuitRuns (modelCase.name);
        const auto* signal = circuit.signals.find (signalName);
        EXPECT_NE (signal, nullptr) << signalName;
        if (signal == nullptr)
            return {};

        const auto circuitWindow = circuit.window (*signal);
        const auto modelOutput = modelWindow (modelCase, *signal);
        return { measureHarmonics (circuitWindow.data(), (int) circuitWindow.size(), frequency, circuitRate),
                 measureHarmonics (modelOutput.data(), (int) modelOutput.size(), frequency, circuitRate) };
    }

    class TwinToneAgainstCircuit : public ::testing::TestWithParam<CircuitCase>
    {
    };
}

TEST (ModelAgainstCircuit, CleanPairAddsLittleSecondHarmonicToAQuietSine)
{
    // the Overdrive circuit has second harmonic of its own: no limit there
    for (const auto& circuitCase : circuitCases)
    {
        if (circuitCase.secondHarmonicLimitDb >= 0.0)
            continue;

        const auto [expected, actual] = measureSine (circuitCase.model, "sine 1000 Hz -20 dBFS", 1000.0);

        // the stored run is the clean circuit at the model's level, far under
        // the limit, so the limit is what separates model from circuit
        EXPECT_LT (expected.h2Db, -100.0) << circuitCase.model.name;
        EXPECT_NEAR (toDb (actual.fundamental / expected.fundamental), 0.0, 0.5) << circuitCase.model.name;
        EXPECT_LE (actual.h2Db, circuitCase.secondHarmonicLimitDb) << circuitCase.model.name;
    }
}

TEST (ModelAgainstCircuit, OverdrivePairsSecondHarmonicFollowsTheCircuitInThePresenceRange)
{
    // a network's harmonics turn with the sample rate; at 96 kHz the trained
    // Overdrive models' H2 at 5 kHz lay 14 dB from the circuit's
    constexpr double allowanceDb = 6.0;

    for (const auto& circuitCase : circuitCases)
    {
        if (circuitCase.secondHarmonicLimitDb < 0.0)
            continue;

        const auto [expected, actual] = measureSine (circuitCase.model, "sine 5000 Hz -20 dBFS", 5000.0);
        EXPECT_NEAR (actual.h2Db, expected.h2Db, allowanceDb) << circuitCase.model.name;
    }
}

TEST (ModelAgainstCircuit, OverdrivePairsTrebleErrorsStayOnEitherSideOfTheCircuit)
{
    // One set of weights runs at 2x and 4x rates, so at 19 kHz at best the
    // 2x rates lag the circuit and the 4x rates lead it, each by at most a
    // third of the circuit's own phase there plus 1 degree. HV_Mic_Ovd's 4x
    // rates once led by 12 degrees against 10.5 allowed.
    constexpr double frequency = 19000.0;

    for (const auto& circuitCase : circuitCases)
    {
        if (circuitCase.secondHarmonicLimitDb < 0.0)
            continue;

        const auto circuit = readCircuitRuns (circuitCase.model.name);
        const auto* signal = circuit.signals.find ("multitone 20 Hz to 20 kHz -28 dBFS peak");
        ASSERT_NE (signal, nullptr);

        const auto circuitInput = signal->render (circuitRate);
        const auto circuitWindow = circuit.window (*signal);
        const auto circuitPhase = transferAt (circuitInput.data() + signal->windowStartSample (circuitRate), circuitWindow.data(),
                                              (int) circuitWindow.size(), frequency, circuitRate)
                                      .phaseDegrees;
        const auto bound = std::abs (circuitPhase) / 3.0 + 1.0;

        for (const double rate : modelStageRates)
        {
            const auto input = signal->render (rate);
            const auto output = modelWindow (circuitCase.model, *signal, rate);
            const auto model =
                transferAt (input.data() + signal->windowStartSample (rate), output.data(), (int) output.size(), frequency, rate);
            auto error = model.phaseDegrees - circuitPhase;
            error -= 360.0 * std::round (error / 360.0);

            // the 4x rates' lead, the 2x rates' lag
            const auto onItsSide = rate > 150000.0 ? error : -error;
            EXPECT_GE (onItsSide, 0.0) << circuitCase.model.name << " at " << rate << " Hz";
            EXPECT_LE (onItsSide, bound) << circuitCase.model.name << " at " << rate << " Hz";
        }
    }
}

TEST_P (TwinToneAgainstCircuit, TrebleTwinToneProductsFollowTheCircuit)
{
    const auto& circuitCase = GetParam();
    const auto circuit = readCircuitRuns (circuitCase.model.name);
    const auto* signal = circuit.signals.find ("twin tone 19+20 kHz -9 dBFS each");
    ASSERT_NE (signal, nullptr);

    const auto circuitWindow = circuit.window (*signal);
    const auto modelOutput = modelWindow (circuitCase.model, *signal);

    for (const auto product : { 1000.0, 18000.0, 21000.0 })
    {
        const auto expected =
            productDb (circuitWindow.data(), (int) circuitWindow.size(), 19000.0, 20000.0, product, circuitRate);
        const auto actual = productDb (modelOutput.data(), (int) modelOutput.size(), 19000.0, 20000.0, product, circuitRate);
        EXPECT_NEAR (actual, expected, circuitCase.productAllowanceDb) << product << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (ShippedModels, TwinToneAgainstCircuit, ::testing::ValuesIn (circuitCases),
                          [] (const auto& info) { return std::string (info.param.model.name); });
