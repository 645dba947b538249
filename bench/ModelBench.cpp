// The preamp model's cost per sample: the SSE path against this machine's own
// peak for 4-wide single-precision multiplies and adds, and the path chosen
// for this processor against the SSE path, block by block in the same run.

#include "models/ModelStepPath.h"
#include "models/NeuralPreampModel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>
#include <xmmintrin.h>

namespace
{
    constexpr int blockSize = 512;

    /** Multiplies, adds and subtracts of one mono step, counted from the code,
    lane by lane (the limit's min/max and the estimate are not counted). */
    constexpr double flopsPerMonoSample()
    {
        constexpr double units = 40, gates = 4;
        constexpr double recurrent = gates * units * units * 2; // 0 + w h, 40 times per unit and gate
        constexpr double inputTerm = gates * units;             // one product per unit and gate
        constexpr double preActivation = gates * units * 2;     // (R + bias) + K
        constexpr double sigmoid = 12 + 6, tanh = 11 + 5;
        constexpr double activations = units * (3 * sigmoid + 2 * tanh);
        constexpr double cellAndHidden = units * (3 + 1); // g i + f c, then tanh(c) o
        constexpr double dense = units * 2 + 4;           // lane sums, then the three adds and the bias
        constexpr double skip = 1;
        return recurrent + inputTerm + preActivation + activations + cellAndHidden + dense + skip;
    }

    /** Denormals flushed and treated as zero, as in the processor's block processing. */
    struct FlushDenormals
    {
        FlushDenormals() { _mm_setcsr (saved | 0x8040u); }
        ~FlushDenormals() { _mm_setcsr (saved); }
        const unsigned saved = _mm_getcsr();
    };

    template <int n>
    void fillWithTrainedSizedWeights (PreampNetwork<n>& network, unsigned seed)
    {
        std::mt19937 random (seed);
        auto uniform = [&random] (float range) { return std::uniform_real_distribution<float> (-range, range) (random); };
        auto& lstm = network.lstm;

        for (auto& gate : lstm.inputWeights)
            for (auto& row : gate)
                for (auto& w : row)
                    w = uniform (1.5f);
        for (auto& gate : lstm.recurrentWeights)
            for (auto& row : gate)
                for (auto& w : row)
                    w = uniform (0.45f);
        for (auto& gate : lstm.gateBias)
            for (auto& b : gate)
                b = uniform (0.7f);
        for (auto& w : network.dense.outputWeights)
            w = uniform (0.6f);
        network.dense.outputBias = uniform (0.1f);
    }

    std::vector<float> testSignal()
    {
        std::mt19937 random (5);
        std::vector<float> signal (blockSize);

        for (auto& x : signal)
            x = std::uniform_real_distribution<float> (-0.8f, 0.8f) (random);

        return signal;
    }

    // Seven independent multiply chains and seven independent add chains: enough
    // in flight to fill every multiply and add port at their latency.
    void PeakMultiplyAdd (benchmark::State& state)
    {
        __m128 factor = _mm_set1_ps (1.0f), addend = _mm_set1_ps (0.0f);
        asm volatile("" : "+x"(factor), "+x"(addend)); // unknown to the compiler: nothing folds

        __m128 m0 = _mm_set1_ps (1.0f), m1 = _mm_set1_ps (1.1f), m2 = _mm_set1_ps (1.2f), m3 = _mm_set1_ps (1.3f),
               m4 = _mm_set1_ps (1.4f), m5 = _mm_set1_ps (1.5f), m6 = _mm_set1_ps (1.6f);
        __m128 a0 = _mm_set1_ps (2.0f), a1 = _mm_set1_ps (2.1f), a2 = _mm_set1_ps (2.2f), a3 = _mm_set1_ps (2.3f),
               a4 = _mm_set1_ps (2.4f), a5 = _mm_set1_ps (2.5f), a6 = _mm_set1_ps (2.6f);
        constexpr int rounds = 1024;

        for (auto _ : state)
        {
            for (int r = 0; r < rounds; ++r)
            {
                m0 = _mm_mul_ps (m0, factor);
                a0 = _mm_add_ps (a0, addend);
                m1 = _mm_mul_ps (m1, factor);
                a1 = _mm_add_ps (a1, addend);
                m2 = _mm_mul_ps (m2, factor);
                a2 = _mm_add_ps (a2, addend);
                m3 = _mm_mul_ps (m3, factor);
                a3 = _mm_add_ps (a3, addend);
                m4 = _mm_mul_ps (m4, factor);
                a4 = _mm_add_ps (a4, addend);
                m5 = _mm_mul_ps (m5, factor);
                a5 = _mm_add_ps (a5, addend);
                m6 = _mm_mul_ps (m6, factor);
                a6 = _mm_add_ps (a6, addend);
            }
        }

        for (auto* v : { &m0, &m1, &m2, &m3, &m4, &m5, &m6, &a0, &a1, &a2, &a3, &a4, &a5, &a6 })
            benchmark::DoNotOptimize (*v);

        state.counters["FLOP/s"] =
            benchmark::Counter (14.0 * 4.0 * rounds * (double) state.iterations(), benchmark::Counter::kIsRate);
    }

    /** Every model runs the given path while this lives. */
    struct ForcedPath
    {
        explicit ForcedPath (const ModelStepPath& path) { forceStepPath (&path); }
        ~ForcedPath() { forceStepPath (nullptr); }
    };

    // The SSE path, the reference for the others.
    void ModelMono (benchmark::State& state)
    {
        const ForcedPath sse (sseStepPath());
        auto model = std::make_unique<NeuralPreampModel>();
        fillWithTrainedSizedWeights (model->monoNetwork, 1);
        const auto input = testSignal();
        std::vector<float> output (blockSize);
        FlushDenormals flush;

        for (auto _ : state)
        {
            model->processBlockMono (input.data(), output.data(), blockSize);
            benchmark::ClobberMemory();
        }

        const auto samples = (double) state.iterations() * blockSize;
        state.counters["samples/s"] = benchmark::Counter (samples, benchmark::Counter::kIsRate);
        state.counters["FLOP/s"] = benchmark::Counter (samples * flopsPerMonoSample(), benchmark::Counter::kIsRate);
    }

    void ModelConditioned (benchmark::State& state)
    {
        const ForcedPath sse (sseStepPath());
        auto model = std::make_unique<NeuralPreampModel>();
        fillWithTrainedSizedWeights (model->conditionedNetwork, 2);
        const auto input = testSignal();
        std::vector<float> output (blockSize);
        FlushDenormals flush;
        float drive = 0.0f;

        for (auto _ : state)
        {
            drive = drive > 0.5f ? 0.1f : drive + 0.01f; // a ramp in every block
            model->processBlockConditioned (input.data(), drive, output.data(), blockSize);
            benchmark::ClobberMemory();
        }

        state.counters["samples/s"] = benchmark::Counter ((double) state.iterations() * blockSize, benchmark::Counter::kIsRate);
    }

    /** CPU time of this thread: the machine is shared, and time spent waiting for
    the core is no one's cost. */
    double threadCpuSeconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
    }

    /** Argument: 1 for processBlockMono, 2 for processBlockConditioned (with a
    ramp in every block). The SSE path, the chosen path and, where it is
    neither, the AVX2 path take turns block by block on copies of the same
    model, so all meet the same load from the rest of the machine. Counters:
    CPU ns per sample of each, and each one's ratio to the SSE path. */
    void PathsSideBySide (benchmark::State& state)
    {
        const bool conditioned = state.range (0) == 2;
        std::vector<const ModelStepPath*> paths { &sseStepPath(), &chosenStepPath() };

        if (avx2StepPath() != nullptr && avx2StepPath() != &chosenStepPath())
            paths.push_back (avx2StepPath());

        std::vector<std::unique_ptr<NeuralPreampModel>> models;

        for (size_t p = 0; p < paths.size(); ++p)
        {
            auto& model = models.emplace_back (std::make_unique<NeuralPreampModel>());

            if (conditioned)
                fillWithTrainedSizedWeights (model->conditionedNetwork, 2);
            else
                fillWithTrainedSizedWeights (model->monoNetwork, 1);
        }

        const auto input = testSignal();
        std::vector<float> output (blockSize);
        FlushDenormals flush;
        float drive = 0.0f;
        std::vector<double> seconds (paths.size());

        for (auto _ : state)
        {
            drive = drive > 0.5f ? 0.1f : drive + 0.01f;

            for (size_t p = 0; p < paths.size(); ++p)
            {
                const ForcedPath forced (*paths[p]);
                const double start = threadCpuSeconds();

                if (conditioned)
                    models[p]->processBlockConditioned (input.data(), drive, output.data(), blockSize);
                else
                    models[p]->processBlockMono (input.data(), output.data(), blockSize);

                benchmark::ClobberMemory();
                seconds[p] += threadCpuSeconds() - start;
            }
        }

        const double samples = (double) state.iterations() * blockSize;
        state.counters["sse_ns"] = 1.0e9 * seconds[0] / samples;
        state.counters["chosen_ns"] = 1.0e9 * seconds[1] / samples;
        state.counters["ratio"] = seconds[1] / seconds[0];

        if (paths.size() > 2)
        {
            state.counters["avx2_ns"] = 1.0e9 * seconds[2] / samples;
            state.counters["avx2_ratio"] = seconds[2] / seconds[0];
        }

        state.SetLabel (std::string (conditioned ? "conditioned" : "mono") + ", chosen: " + chosenStepPath().name);
    }

    // Other processes share this machine's cores; the fastest of several runs is
    // the one least disturbed, for the peak and the model alike. The paths side
    // by side are summarised by their median run.
    constexpr int repetitions = 7;
    BENCHMARK (PeakMultiplyAdd)->Repetitions (repetitions);
    BENCHMARK (ModelMono)->Repetitions (repetitions);
    BENCHMARK (ModelConditioned)->Repetitions (repetitions);
    BENCHMARK (PathsSideBySide)->Arg (1)->Arg (2)->Repetitions (repetitions);

    /** The console report, then the figures that compare the runs with each other. */
    class SummaryReporter : public benchmark::ConsoleReporter
    {
    public:
        void ReportRuns (const std::vector<Run>& runs) override
        {
            ConsoleReporter::ReportRuns (runs);

            // The fastest repetition stands for each benchmark; when only
            // aggregates are reported, the median does.
            for (const auto& run : runs)
            {
                const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";

                if (run.error_occurred || ! (median || run.run_type == Run::RT_Iteration))
                    continue;

                for (const auto& [name, counter] : run.counters)
                {
                    const auto key = run.run_name.function_name + " " + run.run_name.args + " " + name;

                    if (median)
                    {
                        medianCounters[key] = counter.value;
                    }
                    else
                    {
                        bestCounters[key] = std::max (bestCounters[key], counter.value);
                        repetitionCounters[key].push_back (counter.value);
                    }
                }
            }
        }

        void printSummary() const
        {
            const double peak = value ("PeakMultiplyAdd  FLOP/s");
            const double modelFlops = value ("ModelMono  FLOP/s");
            const double samplesPerSecond = value ("ModelMono  samples/s");

            if (peak <= 0.0 || samplesPerSecond <= 0.0)
                return;

            const double nsPerSample = 1.0e9 / samplesPerSecond;
            const double neededPerSecond = 2.0 * 192000.0;

            std::printf ("\nPreamp model (one input, 40 units), %.0f FLOP per sample, SSE path\n", flopsPerMonoSample());
            std::printf ("  processBlockMono:               %.1f ns per sample\n", nsPerSample);
            std::printf ("  4-wide multiply+add peak:       %.2f GFLOP/s\n", peak * 1.0e-9);
            std::printf ("  runtime:                        %.2f GFLOP/s = %.1f %% of peak\n", modelFlops * 1.0e-9,
                         100.0 * modelFlops / peak);
            std::printf ("  real-time factor, 2 channels at 192 kHz: %.2f (%.1f %% of one core)\n",
                         samplesPerSecond / neededPerSecond, 100.0 * neededPerSecond / samplesPerSecond);

            if (const double conditioned = value ("ModelConditioned  samples/s"); conditioned > 0.0)
                std::printf ("  processBlockConditioned:        %.1f ns per sample\n", 1.0e9 / conditioned);

            std::printf ("\nChosen path on this processor: %s (median of %d runs, SSE and chosen block by block)\n",
                         chosenStepPath().name, repetitions);

            for (const auto& [args, name] :
                 { std::pair { "1", "processBlockMono" }, std::pair { "2", "processBlockConditioned" } })
            {
                const auto key = std::string ("PathsSideBySide ") + args + " ";

                if (median (key + "ratio") > 0.0)
                    std::printf ("  %-24s SSE %.1f ns, %s %.1f ns per sample: ratio %.3f\n", name, median (key + "sse_ns"),
                                 chosenStepPath().name, median (key + "chosen_ns"), median (key + "ratio"));

                if (median (key + "avx2_ratio") > 0.0)
                    std::printf ("  %-24s (AVX2, not chosen: %.1f ns per sample, ratio %.3f)\n", "", median (key + "avx2_ns"),
                                 median (key + "avx2_ratio"));
            }
        }

    private:
        double value (const std::string& key) const
        {
            if (const auto found = bestCounters.find (key); found != bestCounters.end())
                return found->second;

            const auto found = medianCounters.find (key);
            return found != medianCounters.end() ? found->second : 0.0;
        }

        double median (const std::string& key) const
        {
            const auto found = repetitionCounters.find (key);

            if (found == repetitionCounters.end() || found->second.empty())
                return value (key);

            auto values = found->second;
            std::nth_element (values.begin(), values.begin() + (long) values.size() / 2, values.end());
            return values[values.size() / 2];
        }

        std::map<std::string, double> bestCounters, medianCounters;
        std::map<std::string, std::vector<double>> repetitionCounters;
    };
}

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
