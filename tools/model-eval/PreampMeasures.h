#pragma once

#include "EvalSignals.h"

#include <string>
#include <vector>

class NeuralPreampModel;

/** The model-stage rates the plug-in runs a model at. */
constexpr int modelStageRates[] = { 88200, 96000, 176400, 192000 };
constexpr int numModelStageRates = 4;

/** One line of the measures table: the model's figure at every rate beside
    the circuit's, the target and whether every rate meets it. */
struct MeasureRow
{
    std::string measure;
    double modelValue[numModelStageRates] {};
    double circuitValue = 0.0;
    bool hasCircuitValue = true;
    std::string target;
    bool judged = true;
    bool pass = false;
};

struct VariantUnderTest
{
    const char* name;
    bool overdrive;
    double outputGain; // model output to plug-in output at the defaults
};

/** Runs the model on every test signal at every model-stage rate and
    measures harmonics, twin-tone products, response and the rest after a
    loud signal stops, against the circuit's windows. */
std::vector<MeasureRow> measureVariant (NeuralPreampModel& model, const VariantUnderTest& variant, const EvalSignalSet& signals,
                                        const std::vector<float>& circuit);

void printMeasureRows (const char* modelName, const std::vector<MeasureRow>& rows);
