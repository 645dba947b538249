#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

/** Tone measures on a window that holds a whole number of periods of every
    frequency asked for (the test signals are built so, at every rate): a
    4-term Blackman-Harris window then has no leakage between them, and
    harmonics 120 dB and more under the fundamental can be read. */

/** Complex amplitude of the sine at this frequency in x[0, n): magnitude is
    the sine's peak, the angle its phase at the window's start (cosine
    reference). */
std::complex<double> toneAt (const float* x, int n, double frequency, double rate);

struct Harmonics
{
    double fundamental = 0.0; // peak amplitude
    double h2Db = 0.0;        // second harmonic, dB re. the fundamental
    double thdPercent = 0.0;  // harmonics 2 to 10 up to 20 kHz, RMS sum
};

Harmonics measureHarmonics (const float* x, int n, double frequency, double rate);

/** Level of a product in dB re. the mean amplitude of the two tones. */
double productDb (const float* x, int n, double tone1, double tone2, double product, double rate);

/** Gain in dB and phase in degrees (-180, 180] of output against input at
    one frequency. */
struct Transfer
{
    double gainDb = 0.0, phaseDegrees = 0.0;
};

Transfer transferAt (const float* input, const float* output, int n, double frequency, double rate);

/** Mean and RMS about the mean of x[0, n). */
struct WindowLevel
{
    double mean = 0.0, residueRms = 0.0;
};

WindowLevel windowLevel (const float* x, int n);

inline double toDb (double linear) { return 20.0 * std::log10 (std::max (linear, 1e-30)); }
