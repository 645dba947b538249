#pragma once

#include "models/LstmLayer.h"

/** The output layer: 40 hidden values to one output sample. */
struct DenseLayer
{
    float outputBias = 0.0f;
    alignas (16) float outputWeights[lstmUnits] {};
};
