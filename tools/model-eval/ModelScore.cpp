#include "ModelScore.h"

#include "models/NeuralPreampModel.h"

#include <algorithm>
#include <cmath>
#include <xmmintrin.h>

namespace
{
    constexpr int blockSize = 512;
    constexpr double preEmphasis = 0.85;

    /** Flush-to-zero and denormals-are-zero for the scope, as the plug-in's
        block processing sets them around the model stage. */
    struct FlushDenormals
    {
        FlushDenormals()
            : saved (_mm_getcsr())
        {
            _mm_setcsr (saved | 0x8040u);
        }
        ~FlushDenormals() { _mm_setcsr (saved); }
        unsigned int saved;
    };

    void runBlocks (NeuralPreampModel& model, const float* input, float* output, int numSamples)
    {
        for (int start = 0; start < numSamples; start += blockSize)
            model.processBlockMono (input + start, output + start, std::min (blockSize, numSamples - start));
    }
}

std::vector<float> runModelOnClip (NeuralPreampModel& model, const std::vector<float>& input, float* restOutput)
{
    FlushDenormals flushDenormals;
    model.resetState();

    std::vector<float> warmUp ((size_t) modelWarmUpSamples, 0.0f);
    runBlocks (model, warmUp.data(), warmUp.data(), modelWarmUpSamples);
    if (restOutput != nullptr)
        *restOutput = warmUp.back();

    std::vector<float> output (input.size());
    runBlocks (model, input.data(), output.data(), (int) input.size());
    return output;
}

void addToEsr (EsrSums& sums, const std::vector<float>& target, const std::vector<float>& output)
{
    const auto n = std::min (target.size(), output.size());

    for (size_t i = 0; i < n; ++i)
    {
        const double e = (double) target[i] - (double) output[i];
        sums.plainError += e * e;
        sums.plainTarget += (double) target[i] * (double) target[i];

        if (i > 0)
        {
            const double t = (double) target[i] - preEmphasis * (double) target[i - 1];
            const double o = (double) output[i] - preEmphasis * (double) output[i - 1];
            sums.emphasisedError += (t - o) * (t - o);
            sums.emphasisedTarget += t * t;
        }
    }
}

EsrSums scoreModel (NeuralPreampModel& model, const std::vector<EvalClip>& clips)
{
    EsrSums sums;

    for (const auto& clip : clips)
        addToEsr (sums, clip.target, runModelOnClip (model, clip.input));

    return sums;
}

double modelLevelGain (NeuralPreampModel& model, const std::vector<EvalClip>& clips)
{
    double in = 0.0, out = 0.0;

    for (const auto& clip : clips)
    {
        const auto output = runModelOnClip (model, clip.input);

        for (size_t i = 0; i < clip.input.size(); ++i)
        {
            in += (double) clip.input[i] * (double) clip.input[i];
            out += (double) output[i] * (double) output[i];
        }
    }

    return in > 0.0 ? std::sqrt (out / in) : 0.0;
}
