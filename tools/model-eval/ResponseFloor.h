#pragma once

#include <vector>

/** The least worst-case error that one set of weights can reach at every
    one of the given sample rates, for a response figure (gain in dB or
    phase in degrees) judged from lo to hi Hz.

    A network's response depends only on frequency over sample rate, so at
    each such fraction the circuit's figures at the frequencies it maps to
    (those within [lo, hi]) must share one value, and half their spread is
    left as error. The circuit's figure is known at ascending frequencies
    and interpolated between them on a log-frequency scale, held flat
    beyond the ends. */
double sharedWeightsFloor (const std::vector<double>& frequencies, const std::vector<double>& values, double lo, double hi,
                           const std::vector<double>& rates);
