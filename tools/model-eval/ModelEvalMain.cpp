// Prints, per shipped preamp model and model-stage rate, the error-to-signal
// ratio on the held-out material against the circuit simulated at that rate,
// plain and pre-emphasised, and the plug-in's level gain at its defaults;
// then one table of harmonics, twin-tone products, response and the rest
// after loud signals, model at each rate beside the circuit, with targets.
//
// Usage: halvane_model_eval [--models DIR] [--data DIR] [--signals DIR] [--measures-only]
//   --models   folder of HV_Mic*.json (default: resources/ of the source tree)
//   --data     folder written by tools/preamp-model/eval_data.py
//              (default: tools/preamp-model/work/eval of the source tree)
//   --signals  folder written by tools/preamp-model/eval_signals.py
//              (default: tests/data/models/circuit of the source tree)

#include "EvalClips.h"
#include "ModelScore.h"
#include "PreampMeasures.h"

#include "models/NeuralPreampModel.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

#ifndef HALVANE_SOURCE_DIR
#define HALVANE_SOURCE_DIR "."
#endif

namespace
{
    struct Variant
    {
        const char* name;
        double compensationDb;
        bool overdrive;
    };

    // Level compensation of each switch combination in the plug-in's chain.
    constexpr Variant variants[] = {
        { "HV_Mic", -4.20041, false },
        { "HV_Mic_Z", -0.742045, false },
        { "HV_Mic_Ovd", -22.4951, true },
        { "HV_Mic_Z_Ovd", -17.7065, true },
    };

    // Defaults: drive 0.1 gives a gain of 0.05 before the model and an auto
    // gain of 0.5 / 0.05^0.7 after it.
    const double driveGain = 0.05;
    const double autoGain = (double) (0.5f / std::pow (0.05f, 0.7f));

    juce::String argument (const juce::StringArray& args, const juce::String& name, const juce::String& fallback)
    {
        const auto index = args.indexOf (name);
        return index >= 0 && index + 1 < args.size() ? args[index + 1] : fallback;
    }

    int printErrorTable (const juce::File& modelDir, const juce::File& dataDir)
    {
        std::printf ("%-14s %8s %6s %12s %18s %14s %16s  %s\n", "model", "rate", "clips", "ESR %", "pre-emph. ESR %",
                     "20 Hz HP ESR %", "level gain dB", "goal");
        int failures = 0;

        for (const auto& variant : variants)
        {
            juce::MemoryBlock file;
            const auto modelFile = modelDir.getChildFile (juce::String (variant.name) + ".json");

            if (! modelFile.loadFileAsData (file))
            {
                std::printf ("%-14s cannot read %s\n", variant.name, modelFile.getFullPathName().toRawUTF8());
                ++failures;
                continue;
            }

            auto model = std::make_unique<NeuralPreampModel>();
            model->loadModel (file);

            for (const auto rate : modelStageRates)
            {
                const auto rateName = juce::String (rate);
                const auto clips = loadEvalClips (dataDir.getChildFile (variant.name).getChildFile (rateName), 2);
                const auto program = loadEvalClips (dataDir.getChildFile ("cal").getChildFile (rateName), 1);

                if (clips.empty() || program.empty())
                {
                    std::printf ("%-14s %8d no held-out material in %s\n", variant.name, rate,
                                 dataDir.getFullPathName().toRawUTF8());
                    ++failures;
                    continue;
                }

                const auto esr = scoreModel (*model, clips, rate);
                const auto gain =
                    modelLevelGain (*model, program) * driveGain * autoGain * std::pow (10.0, variant.compensationDb / 20.0);

                // the goal, after the chain's output high-pass
                const auto goal = variant.overdrive ? 0.02 : 0.005;
                const bool met = esr.highPassed() <= goal;
                failures += met ? 0 : 1;
                std::printf ("%-14s %8d %6d %12.3f %18.3f %14.3f %+16.2f  <= %.1f %s\n", variant.name, rate, (int) clips.size(),
                             100.0 * esr.plain(), 100.0 * esr.emphasised(), 100.0 * esr.highPassed(), 20.0 * std::log10 (gain),
                             100.0 * goal, met ? "pass" : "FAIL");
            }
        }

        return failures;
    }

    int printMeasuresTable (const juce::File& modelDir, const juce::File& signalDir)
    {
        const auto signals = loadEvalSignals (signalDir.getChildFile ("signals.json"));
        int failures = 0;

        std::printf ("\n%-13s %-58s %9s %9s %9s %9s %9s  %-28s %s\n", "model", "measure", "88200", "96000", "176400", "192000",
                     "circuit", "target", "");

        for (const auto& variant : variants)
        {
            juce::MemoryBlock file;
            if (! modelDir.getChildFile (juce::String (variant.name) + ".json").loadFileAsData (file))
            {
                std::printf ("%-13s cannot read its model file\n", variant.name);
                ++failures;
                continue;
            }

            auto model = std::make_unique<NeuralPreampModel>();
            model->loadModel (file);

            double circuitRate = 0.0;
            const auto circuit = readFloatWav (signalDir.getChildFile (juce::String (variant.name) + ".wav"), circuitRate);
            if (circuitRate != signals.circuitRate)
                throw std::runtime_error ("circuit runs at an unexpected rate");

            const VariantUnderTest under { variant.name, variant.overdrive,
                                           autoGain * std::pow (10.0, variant.compensationDb / 20.0) };
            const auto rows = measureVariant (*model, under, signals, circuit);
            printMeasureRows (variant.name, rows);

            for (const auto& row : rows)
                if (row.judged && ! row.pass)
                    ++failures;
        }

        return failures;
    }
}

int main (int argc, char* argv[])
{
    // one line per result as soon as it is known, also into a pipe or file
    std::setvbuf (stdout, nullptr, _IOLBF, 0);

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    const juce::File source (HALVANE_SOURCE_DIR);
    const juce::File modelDir (argument (args, "--models", source.getChildFile ("resources").getFullPathName()));
    const juce::File dataDir (argument (args, "--data", source.getChildFile ("tools/preamp-model/work/eval").getFullPathName()));
    const juce::File signalDir (
        argument (args, "--signals", source.getChildFile ("tests/data/models/circuit").getFullPathName()));
    const bool measuresOnly = args.contains ("--measures-only");
    int failures = 0;

    if (! measuresOnly)
        failures += printErrorTable (modelDir, dataDir);

    failures += printMeasuresTable (modelDir, signalDir);
    return failures == 0 ? 0 : 1;
}
