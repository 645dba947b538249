#pragma once

// Test fixtures for the preamp model runtime and loader: model weights in the
// file's own (PyTorch) layout, their JSON text, and a plain scalar reference of
// the network step written straight from the order of operations, sharing no
// code with the SIMD runtime.

#include "models/NeuralPreampModel.h"

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include <xmmintrin.h>

namespace halvane::test
{
    /** The mode the processor runs the models in: denormals flushed and treated as zero. */
    struct FlushDenormals
    {
        FlushDenormals() { _mm_setcsr (saved | 0x8040u); }
        ~FlushDenormals() { _mm_setcsr (saved); }
        const unsigned saved = _mm_getcsr();
    };

    /** A model as the file holds it: gate blocks input, forget, candidate, output. */
    struct TorchModelWeights
    {
        int inputSize = 1;
        std::vector<std::vector<float>> weightIh; // 160 rows of inputSize
        std::vector<std::vector<float>> weightHh; // 160 rows of 40
        std::vector<float> biasIh, biasHh;        // 160 each
        std::vector<float> linWeight;             // 40
        float linBias = 0.0f;
    };

    /** Seeded random weights of the size a trained model of 40 units has. */
    inline TorchModelWeights makeRandomWeights (std::uint32_t seed, int inputSize)
    {
        std::mt19937 random (seed);
        auto uniform = [&random] (float range) { return std::uniform_real_distribution<float> (-range, range) (random); };

        TorchModelWeights w;
        w.inputSize = inputSize;
        w.weightIh.assign (160, std::vector<float> ((size_t) inputSize));
        w.weightHh.assign (160, std::vector<float> (40));
        w.biasIh.resize (160);
        w.biasHh.resize (160);
        w.linWeight.resize (40);

        for (auto& row : w.weightIh)
            for (auto& v : row)
                v = uniform (1.5f);

        for (auto& row : w.weightHh)
            for (auto& v : row)
                v = uniform (0.45f);

        for (size_t i = 0; i < 160; ++i)
        {
            w.biasIh[i] = uniform (0.5f);
            w.biasHh[i] = uniform (0.5f);
        }

        for (auto& v : w.linWeight)
            v = uniform (0.6f);

        w.linBias = uniform (0.1f);
        return w;
    }

    inline nlohmann::json toJson (const TorchModelWeights& w)
    {
        nlohmann::json file;
        file["model_data"] = {
            { "model", "SimpleRNN" }, { "input_size", w.inputSize }, { "skip", 1 },         { "output_size", 1 },
            { "unit_type", "LSTM" },  { "num_layers", 1 },           { "hidden_size", 40 }, { "bias_fl", true }
        };
        auto& state = file["state_dict"];
        state["rec.weight_ih_l0"] = w.weightIh;
        state["rec.weight_hh_l0"] = w.weightHh;
        state["rec.bias_ih_l0"] = w.biasIh;
        state["rec.bias_hh_l0"] = w.biasHh;
        state["lin.weight"] = std::vector<std::vector<float>> { w.linWeight };
        state["lin.bias"] = std::vector<float> { w.linBias };
        return file;
    }

    inline juce::MemoryBlock toMemoryBlock (const std::string& text) { return juce::MemoryBlock (text.data(), text.size()); }

    inline juce::MemoryBlock toMemoryBlock (const nlohmann::json& file) { return toMemoryBlock (file.dump()); }

    inline std::uint32_t bitsOf (float value)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        return bits;
    }

    /** The network step one unit and one value at a time, in the file's layout. */
    class ScalarReferenceNetwork
    {
    public:
        explicit ScalarReferenceNetwork (const TorchModelWeights& weights, bool limitArguments = true)
            : w (weights),
              limit (limitArguments)
        {
        }

        /** inputs[0] the sample, then the control values. Returns y (without the skip). */
        float step (const float* inputs)
        {
            float gate[4][40]; // file blocks: input, forget, candidate, output

            for (int b = 0; b < 4; ++b)
            {
                for (int k = 0; k < 40; ++k)
                {
                    const auto row = (size_t) (40 * b + k);
                    float recurrent = 0.0f;

                    for (int m = 0; m < 40; ++m)
                        recurrent = recurrent + w.weightHh[row][(size_t) m] * hidden[m];

                    float inputPart;

                    if (w.inputSize == 1)
                    {
                        inputPart = w.weightIh[row][0] * inputs[0];
                    }
                    else
                    {
                        inputPart = 0.0f;

                        for (int n = 0; n < w.inputSize; ++n)
                            inputPart = inputPart + w.weightIh[row][(size_t) n] * inputs[n];
                    }

                    const float bias = w.biasIh[row] + w.biasHh[row];
                    const float z = limited ((recurrent + bias) + inputPart);
                    gate[b][k] = b == 2 ? tanhOf (z) : sigmoidOf (z);
                }
            }

            for (int k = 0; k < 40; ++k)
            {
                cell[k] = gate[2][k] * gate[0][k] + gate[1][k] * cell[k];
                hidden[k] = tanhOf (limited (cell[k])) * gate[3][k];
            }

            float lane[4];

            for (int l = 0; l < 4; ++l)
            {
                lane[l] = 0.0f;

                for (int j = 0; j < 10; ++j)
                    lane[l] = lane[l] + hidden[4 * j + l] * w.linWeight[(size_t) (4 * j + l)];
            }

            return ((lane[1] + lane[3]) + (lane[0] + lane[2])) + w.linBias;
        }

        static float rsqrtEstimate (float v) { return _mm_cvtss_f32 (_mm_rsqrt_ss (_mm_set_ss (v))); }

        static float sigmoidOf (float z)
        {
            const float s = z * z;
            float p = s * 1.9080537e-6f;
            p = p + 0.0002551745f;
            p = p * s;
            p = p + 0.020850368f;
            p = p * s;
            p = p + 0.5f;
            const float q = p * z;
            const float v = q * q + 1.0f;
            const float e = rsqrtEstimate (v);
            const float t = (v * e) * e + -3.0f;
            const float r = (e * 0.5f) * t;
            return 0.5f - (q * 0.5f) * r;
        }

        static float tanhOf (float z)
        {
            const float s = z * z;
            float p = s * 0.00024315329f;
            p = p + 0.008181999f;
            p = p * s;
            p = p + 0.16676994f;
            p = p * s;
            p = p + 1.0f;
            const float q = p * z;
            const float v = q * q + 1.0f;
            const float e = rsqrtEstimate (v);
            const float t = (v * e) * e + -3.0f;
            return ((e * -0.5f) * t) * q;
        }

        float hidden[40] {};
        float cell[40] {};

    private:
        float limited (float z) const
        {
            if (! limit)
                return z;

            const float bound = lstmActivationLimit;
            z = z > -bound ? z : -bound; // a NaN fails the comparison and becomes -bound
            return z < bound ? z : bound;
        }

        TorchModelWeights w;
        bool limit;
    };

    /** A test signal: two sines and seeded noise, peaking near the given level. */
    inline std::vector<float> makeTestSignal (size_t numSamples, float level, std::uint32_t seed = 7)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> noise (-0.1f, 0.1f);
        std::vector<float> signal (numSamples);

        for (size_t i = 0; i < numSamples; ++i)
        {
            const double t = (double) i / 48000.0;
            signal[i] = level * (float) (0.6 * std::sin (2.0 * M_PI * 110.0 * t) + 0.3 * std::sin (2.0 * M_PI * 1730.0 * t))
                        + level * noise (random);
        }

        return signal;
    }
}
