/*
 * Runs the neural model over evaluation clips as the plug-in would, and accumulates
 * error-to-signal sums or an RMS gain. Every clip goes through runModelOnClip, which resets the
 * model and feeds it a run of zeros to settle. It then processes the input in blocks of at most
 * 512 samples, with denormal flushing switched on for the duration. addToEsr adds plain,
 * pre-emphasised and 20 Hz high-passed squared errors into running sums, so scoreModel pools all
 * clips before any ratio is taken.
 */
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
            // OR-ing adds the two mode bits to whatever the caller had set, and the destructor
            // writes back the saved word, so the change lasts only for the enclosing scope.
            _mm_setcsr (saved | 0x8040u);
        }
        ~FlushDenormals() { _mm_setcsr (saved); }
        unsigned int saved;
    };

    /** The chain's output high-pass: second order at 20 Hz, Q 0.7071. */
    struct HighPass
    {
        explicit HighPass (double sampleRate)
        {
            // The usual bilinear-transform biquad high-pass, normalised by a0; at 48000 Hz w is
            // about 0.00262 rad.
            const double w = 2.0 * 3.141592653589793 * 20.0 / sampleRate;
            const double alpha = std::sin (w) / (2.0 * 0.7071067811865476);
            const double a0 = 1.0 + alpha;
            b0 = (1.0 + std::cos (w)) / 2.0 / a0;
            b1 = -2.0 * b0;
            a1 = -2.0 * std::cos (w) / a0;
            a2 = (1.0 - alpha) / a0;
        }

        double process (double x)
        {
            // Transposed direct form II. s1 and s2 carry state between calls, so one HighPass must
            // see its signal in order, starting from zero; the b0 in s2 stands in for b2, which
            // equals b0 in this design.
            const double y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b0 * x - a2 * y;
            return y;
        }

        double b0, b1, a1, a2, s1 = 0.0, s2 = 0.0;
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
    // The warm-up runs in place on the zero buffer, so afterwards the buffer holds the model's
    // outputs and its last element is the settled value.
    runBlocks (model, warmUp.data(), warmUp.data(), modelWarmUpSamples);
    if (restOutput != nullptr)
        *restOutput = warmUp.back();

    std::vector<float> output (input.size());
    runBlocks (model, input.data(), output.data(), (int) input.size());
    return output;
}

void addToEsr (EsrSums& sums, const std::vector<float>& target, const std::vector<float>& output, double sampleRate)
{
    // Only the overlapping length is scored. The filters are fresh for each clip, so their
    // start-up transient enters the high-passed sums.
    const auto n = std::min (target.size(), output.size());
    HighPass targetHighPass (sampleRate), outputHighPass (sampleRate);

    for (size_t i = 0; i < n; ++i)
    {
        const double e = (double) target[i] - (double) output[i];
        sums.plainError += e * e;
        sums.plainTarget += (double) target[i] * (double) target[i];

        // The first sample has no predecessor, so each clip adds n - 1 pre-emphasised terms.
        if (i > 0)
        {
            const double t = (double) target[i] - preEmphasis * (double) target[i - 1];
            const double o = (double) output[i] - preEmphasis * (double) output[i - 1];
            sums.emphasisedError += (t - o) * (t - o);
            sums.emphasisedTarget += t * t;
        }

        const auto t = targetHighPass.process ((double) target[i]);
        const auto o = outputHighPass.process ((double) output[i]);
        sums.highPassedError += (t - o) * (t - o);
        sums.highPassedTarget += t * t;
    }
}

EsrSums scoreModel (NeuralPreampModel& model, const std::vector<EvalClip>& clips, double sampleRate)
{
    EsrSums sums;

    for (const auto& clip : clips)
        addToEsr (sums, clip.target, runModelOnClip (model, clip.input), sampleRate);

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

    // Energies are pooled over all clips rather than averaged per clip. E.g. input energy 4 and
    // output energy 1 give a gain of 0.5; all-silent input gives 0.
    return in > 0.0 ? std::sqrt (out / in) : 0.0;
}
