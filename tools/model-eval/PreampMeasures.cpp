/*
 * Compares a model variant with the circuit on synthetic signals and builds one MeasureRow per
 * figure: harmonics of single sines, products of a high twin tone, the gain and phase response,
 * and the level left after loud signals stop. Measurer holds the model, the variant, the signal
 * set and the circuit recording, and appends rows in the order measureVariant calls its four
 * steps. Circuit figures come from the recording at the circuit rate, while the model is rendered
 * and run afresh at every model-stage rate; printMeasureRows prints one line per row.
 */
#include "PreampMeasures.h"

#include "ModelScore.h"
#include "ResponseFloor.h"
#include "ToneAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace
{
    // Sines are looked up by a name built from these values, e.g. "sine 1000 Hz -20 dBFS"; a
    // combination missing from the signal set is skipped.
    constexpr int harmonicFrequencies[] = { 100, 1000, 5000 };
    constexpr int harmonicLevels[] = { -40, -20, -3 };
    constexpr double twinLow = 19000.0, twinHigh = 20000.0;
    // Products of the 19 and 20 kHz tones: 20 - 19 = 1 kHz, 2*19 - 20 = 18 kHz and 2*20 - 19 = 21
    // kHz.
    constexpr double twinProducts[] = { 1000.0, 18000.0, 21000.0 };
    // The rest after a loud signal stops: level at the plug-in's output.
    constexpr double restLimitDbfs = -70.0;

    // One model pass over a rendered signal. input and output cover the whole render, rest is the
    // last warm-up output, and the window indices select the analysed span at that run's rate.
    struct Run
    {
        std::vector<float> input, output;
        float rest = 0.0f;
        int windowStart = 0, windowSamples = 0;
        const float* inputWindow() const { return input.data() + windowStart; }
        const float* outputWindow() const { return output.data() + windowStart; }
    };

    // Each call resets and reruns the model, so a run does not depend on earlier measures, but
    // every figure costs a full render and pass.
    Run runSignal (NeuralPreampModel& model, const EvalSignal& signal, double rate)
    {
        Run run;
        run.input = signal.render (rate);
        run.output = runModelOnClip (model, run.input, &run.rest);
        run.windowStart = signal.windowStartSample (rate);
        run.windowSamples = signal.windowSamples (rate);
        return run;
    }

    juce::String sineName (int frequency, int level)
    {
        return juce::String (frequency) + " Hz " + juce::String (level) + " dBFS";
    }

    MeasureRow namedRow (std::string measure)
    {
        MeasureRow row;
        row.measure = std::move (measure);
        return row;
    }

    // Formats one number for a label; output past 63 characters would be cut off by snprintf.
    std::string format (const char* pattern, double value)
    {
        char text[64];
        std::snprintf (text, sizeof (text), pattern, value);
        return text;
    }

    struct Measurer
    {
        NeuralPreampModel& model;
        const VariantUnderTest& variant;
        const EvalSignalSet& signals;
        const std::vector<float>& circuit;
        std::vector<MeasureRow> rows;

        // The windows of all signals lie one after another in the circuit recording, at
        // circuitOffset; their length there is taken at the circuit rate, not at a model rate.
        const float* circuitWindow (const EvalSignal& signal) const { return circuit.data() + signal.circuitOffset; }

        int circuitSamples (const EvalSignal& signal) const { return signal.windowSamples (signals.circuitRate); }

        /** The model's figure at every rate; pass if judge holds at each. */
        void addRow (const std::string& measure, const EvalSignal& signal, double circuitValue,
                     const std::function<double (const Run&, double rate)>& figure, const std::string& target,
                     const std::function<bool (double)>& judge)
        {
            MeasureRow row;
            row.measure = measure;
            row.circuitValue = circuitValue;
            row.target = target;
            // A row with an empty judge is printed without a verdict; pass starts true and then
            // stays true.
            row.judged = (bool) judge;
            row.pass = true;

            for (int r = 0; r < numModelStageRates; ++r)
            {
                // The signal is rendered again at each rate from its seconds and hertz, so no
                // resampling is involved.
                const auto run = runSignal (model, signal, modelStageRates[r]);
                row.modelValue[r] = figure (run, modelStageRates[r]);
                if (judge)
                    row.pass = row.pass && judge (row.modelValue[r]);
            }

            rows.push_back (row);
        }

        void harmonics()
        {
            for (const auto frequency : harmonicFrequencies)
                for (const auto level : harmonicLevels)
                {
                    // Here both rows are filled from one pass per rate; addRow would run the model
                    // once per row.
                    const auto* signal = signals.find ("sine " + sineName (frequency, level));
                    if (signal == nullptr)
                        continue;

                    const auto c =
                        measureHarmonics (circuitWindow (*signal), circuitSamples (*signal), frequency, signals.circuitRate);
                    std::vector<Harmonics> modelHarmonics;
                    for (const auto rate : modelStageRates)
                    {
                        const auto run = runSignal (model, *signal, rate);
                        modelHarmonics.push_back (measureHarmonics (run.outputWindow(), run.windowSamples, frequency, rate));
                    }

                    auto h2 = namedRow ("H2 dBc, " + sineName (frequency, level).toStdString());
                    auto thd = namedRow ("THD %, " + sineName (frequency, level).toStdString());
                    h2.circuitValue = c.h2Db;
                    thd.circuitValue = c.thdPercent;
                    h2.pass = thd.pass = true;

                    std::function<bool (double)> judgeH2, judgeThd;

                    // Clean variants get absolute targets by level: H2 at -40 and -20 dBFS, THD at
                    // -20 and -3 dBFS. The THD row at -40 dBFS and the H2 row at -3 dBFS stay
                    // unjudged.
                    if (! variant.overdrive)
                    {
                        if (level == -20)
                            h2.target = "<= -80", judgeH2 = [] (double v) { return v <= -80.0; };
                        if (level == -40)
                            h2.target = "<= -95", judgeH2 = [] (double v) { return v <= -95.0; };
                        if (level == -20)
                            thd.target = "<= 0.02", judgeThd = [] (double v) { return v <= 0.02; };
                        if (level == -3)
                            thd.target = "<= 0.05", judgeThd = [] (double v) { return v <= 0.05; };
                    }
                    else if (level <= -20)
                    {
                        // Overdrive at -40 and -20 dBFS is judged against the circuit: H2 within 6
                        // dB, THD within a factor of two either way; e.g. circuit THD 1 % accepts
                        // 0.5 % to 2 %.
                        const auto ch2 = c.h2Db, cthd = c.thdPercent;
                        h2.target = "circuit +-6 dB";
                        judgeH2 = [ch2] (double v) { return std::abs (v - ch2) <= 6.0; };
                        thd.target = "circuit x/ 2";
                        judgeThd = [cthd] (double v) { return v <= 2.0 * cthd && v >= 0.5 * cthd; };
                    }
                    else
                    {
                        // hard clipping: as right as the shipped models are
                        const auto cthd = c.thdPercent;
                        // At -3 dBFS only THD is judged, within a factor of 1.25: circuit 10 %
                        // accepts 8 % to 12.5 %. H2 is shown without a verdict.
                        thd.target = "circuit x/ 1.25";
                        judgeThd = [cthd] (double v) { return v <= 1.25 * cthd && v >= cthd / 1.25; };
                    }

                    // modelHarmonics was filled in modelStageRates order, so index r matches the
                    // column of rate r.
                    for (int r = 0; r < numModelStageRates; ++r)
                    {
                        h2.modelValue[r] = modelHarmonics[(size_t) r].h2Db;
                        thd.modelValue[r] = modelHarmonics[(size_t) r].thdPercent;
                        if (judgeH2)
                            h2.pass = h2.pass && judgeH2 (h2.modelValue[r]);
                        if (judgeThd)
                            thd.pass = thd.pass && judgeThd (thd.modelValue[r]);
                    }

                    h2.judged = (bool) judgeH2;
                    thd.judged = (bool) judgeThd;
                    rows.push_back (h2);
                    rows.push_back (thd);
                }
        }

        // The last signal of this kind in the store, if any.
        const EvalSignal* signalOfKind (const juce::String& kind) const
        {
            // Scanning every signal and overwriting found means that, with several signals of a
            // kind, only the last is measured.
            const EvalSignal* found = nullptr;
            for (const auto& s : signals.signals)
                if (s.kind == kind)
                    found = &s;
            return found;
        }

        void twinTone()
        {
            const auto* signal = signalOfKind ("twin");
            if (signal == nullptr)
                return;

            for (const auto product : twinProducts)
            {
                // The circuit figure is computed once per product and copied into the judge, so
                // the judge does not depend on this loop variable.
                const auto c = productDb (circuitWindow (*signal), circuitSamples (*signal), twinLow, twinHigh, product,
                                          signals.circuitRate);
                // The figure lambda captures product by reference; addRow calls it before this
                // iteration ends, so the reference is still valid.
                addRow (
                    "19+20 kHz -9 dBFS: " + format ("%.0f", product / 1000.0) + " kHz dBc", *signal, c,
                    [&] (const Run& run, double rate)
                    { return productDb (run.outputWindow(), run.windowSamples, twinLow, twinHigh, product, rate); },
                    "circuit +-10 dB", [c] (double v) { return std::abs (v - c) <= 10.0; });
            }
        }

        void response()
        {
            const auto* signal = signalOfKind ("response");
            if (signal == nullptr)
                return;

            // The circuit's transfer needs its input too, so the signal is rendered at the circuit
            // rate and the same window is taken from that render and from the recording.
            const auto circuitInput = signal->render (signals.circuitRate);
            const auto circuitStart = signal->windowStartSample (signals.circuitRate);
            std::vector<Transfer> circuitTransfer;
            std::vector<double> frequencies, circuitGain, circuitPhase;
            for (const auto& tone : signal->tones)
            {
                circuitTransfer.push_back (transferAt (circuitInput.data() + circuitStart, circuitWindow (*signal),
                                                       circuitSamples (*signal), tone.frequency, signals.circuitRate));
                frequencies.push_back (tone.frequency);
                circuitGain.push_back (circuitTransfer.back().gainDb);
                circuitPhase.push_back (circuitTransfer.back().phaseDegrees);
            }

            auto gain = namedRow ("response: gain error 20 Hz-20 kHz, max |dB|");
            auto phase = namedRow ("response: phase error 50 Hz-10 kHz, max |deg|");
            auto treble = namedRow ("response: phase error at 19 kHz, deg");
            // These rows hold model-minus-circuit errors, so there is no separate circuit column.
            gain.hasCircuitValue = phase.hasCircuitValue = false;
            // The floor one set of weights cannot go under, beside the target.
            const std::vector<double> rates (std::begin (modelStageRates), std::end (modelStageRates));
            // The floor is computed from the circuit's gains alone and printed inside the target
            // text; it does not affect the verdict.
            gain.target =
                "<= 0.1 (floor " + format ("%.2f", sharedWeightsFloor (frequencies, circuitGain, 20.0, 20000.0, rates)) + ")";
            phase.target =
                "<= 2 (floor " + format ("%.1f", sharedWeightsFloor (frequencies, circuitPhase, 50.0, 10000.0, rates)) + ")";

            for (int r = 0; r < numModelStageRates; ++r)
            {
                const double rate = modelStageRates[r];
                const auto run = runSignal (model, *signal, rate);

                for (size_t t = 0; t < signal->tones.size(); ++t)
                {
                    const auto f = signal->tones[t].frequency;
                    const auto m = transferAt (run.inputWindow(), run.outputWindow(), run.windowSamples, f, rate);
                    const auto gainError = m.gainDb - circuitTransfer[t].gainDb;
                    auto phaseError = m.phaseDegrees - circuitTransfer[t].phaseDegrees;
                    // Wraps the phase difference into -180..180 degrees. E.g. 350 - (-5) = 355
                    // rounds to one turn, leaving 355 - 360 = -5.
                    phaseError -= 360.0 * std::round (phaseError / 360.0);

                    // max keeps the worst absolute error over all tones at this rate.
                    gain.modelValue[r] = std::max (gain.modelValue[r], std::abs (gainError));
                    if (f >= 50.0 && f <= 10000.0)
                        phase.modelValue[r] = std::max (phase.modelValue[r], std::abs (phaseError));
                    // The comparison is exact: only a tone listed at exactly 19000 Hz fills the
                    // treble row.
                    if (f == twinLow)
                    {
                        treble.modelValue[r] = phaseError;
                        treble.circuitValue = circuitTransfer[t].phaseDegrees;
                    }
                }
            }

            // Verdicts use fixed limits of 0.1 dB and 2 degrees; the floors in the target text do
            // not enter them.
            gain.pass = std::all_of (gain.modelValue, gain.modelValue + numModelStageRates, [] (double v) { return v <= 0.1; });
            phase.pass =
                std::all_of (phase.modelValue, phase.modelValue + numModelStageRates, [] (double v) { return v <= 2.0; });

            // One set of weights at 2x and 4x rates: at best the errors lie on
            // either side of the circuit, each within a third of its phase.
            const auto bound = std::abs (treble.circuitValue) / 3.0 + 1.0;
            // E.g. a circuit phase of -30 degrees gives a bound of 30 / 3 + 1 = 11 degrees.
            treble.target = "|e| <= " + format ("%.1f", bound) + ", 2x/4x opposite";
            const auto* e = treble.modelValue;
            // e[0] and e[1] are the first two entries of modelStageRates and e[2] and e[3] the
            // last two. The pairs must have opposite signs, and an error of exactly zero fits
            // either side.
            const bool opposite = (std::max (e[0], e[1]) <= 0.0 && std::min (e[2], e[3]) >= 0.0)
                                  || (std::min (e[0], e[1]) >= 0.0 && std::max (e[2], e[3]) <= 0.0);
            treble.pass =
                opposite && std::all_of (e, e + numModelStageRates, [bound] (double v) { return std::abs (v) <= bound; });

            rows.push_back (gain);
            rows.push_back (phase);
            rows.push_back (treble);
        }

        void settling()
        {
            // outputGain carries model-stage levels to the plug-in's output, so every level below
            // is scaled by it before toDb.
            const auto g = variant.outputGain;
            auto rest = namedRow ("rest output (DC), dBFS");
            auto residue = namedRow ("after a loud stop: residue at 0.25 s, worst dBFS");
            auto offset = namedRow ("after a loud stop: offset from rest at 0.25 s, worst dBFS");
            rest.hasCircuitValue = false;
            rest.target = residue.target = offset.target = "<= " + format ("%.0f", restLimitDbfs);
            // -300 is the starting value that max raises to the worst case over the settle
            // signals. With no settle signal, every row stays at -300 and passes.
            residue.circuitValue = offset.circuitValue = -300.0;

            for (int r = 0; r < numModelStageRates; ++r)
                rest.modelValue[r] = residue.modelValue[r] = offset.modelValue[r] = -300.0;

            for (const auto& signal : signals.signals)
            {
                if (signal.kind != "settle")
                    continue;

                const auto c = windowLevel (circuitWindow (signal), circuitSamples (signal));
                residue.circuitValue = std::max (residue.circuitValue, toDb (c.residueRms * g));
                offset.circuitValue = std::max (offset.circuitValue, toDb (std::abs (c.mean) * g));

                for (int r = 0; r < numModelStageRates; ++r)
                {
                    const auto run = runSignal (model, signal, modelStageRates[r]);
                    const auto m = windowLevel (run.outputWindow(), run.windowSamples);
                    // rest is overwritten for each settle signal rather than maximised over them.
                    rest.modelValue[r] = toDb (std::abs ((double) run.rest) * g);
                    residue.modelValue[r] = std::max (residue.modelValue[r], toDb (m.residueRms * g));
                    // back at its own rest, or following the circuit's slow
                    // decay through its output coupling
                    const auto shift = m.mean - (double) run.rest;
                    // The offset counts only against the nearer of two references, the model's own
                    // rest or the circuit's window mean. E.g. a shift of 0.003 with a circuit mean
                    // of 0.002 gives min(0.003, 0.001) = 0.001.
                    const auto error = std::min (std::abs (shift), std::abs (shift - c.mean));
                    offset.modelValue[r] = std::max (offset.modelValue[r], toDb (error * g));
                }
            }

            // All three rows are judged against the same limit at every rate; circuit values are
            // shown only for comparison.
            for (auto* row : { &rest, &residue, &offset })
            {
                row->pass = std::all_of (row->modelValue, row->modelValue + numModelStageRates,
                                         [] (double v) { return v <= restLimitDbfs; });
                rows.push_back (*row);
            }
        }
    };
}

// The four steps run in this order, which sets the order of rows in the printout.
std::vector<MeasureRow> measureVariant (NeuralPreampModel& model, const VariantUnderTest& variant, const EvalSignalSet& signals,
                                        const std::vector<float>& circuit)
{
    Measurer measurer { model, variant, signals, circuit, {} };
    measurer.harmonics();
    measurer.twinTone();
    measurer.response();
    measurer.settling();
    return measurer.rows;
}

void printMeasureRows (const char* modelName, const std::vector<MeasureRow>& rows)
{
    for (const auto& row : rows)
    {
        std::printf ("%-13s %-58s", modelName, row.measure.c_str());
        // Prints every model column, then the circuit value or a dash, then the target or a dash,
        // and a verdict only for judged rows.
        for (const auto value : row.modelValue)
            std::printf (" %9.4g", value);
        if (row.hasCircuitValue)
            std::printf (" %9.4g", row.circuitValue);
        else
            std::printf (" %9s", "-");
        std::printf ("  %-28s %s\n", row.target.empty() ? "-" : row.target.c_str(),
                     ! row.judged ? "" : (row.pass ? "pass" : "FAIL"));
    }
}
