#pragma once

#include "models/ActivationPolynomials.h"

#include <xmmintrin.h>

/*  Sigmoid and tanh for the LSTM gates, four lanes at a time, without an
    exponential: an odd polynomial q(z) pushed through q / sqrt(1 + q^2), the
    square root taken from the RSQRTPS estimate plus one Newton-Raphson step.

    Every operation is a separate rounded multiply or add in a fixed order, so
    the results are reproducible bit for bit on one processor model; never let
    the compiler fuse them (the runtime is built with -ffp-contract=off). */

/** The processor's own estimate of 1 / sqrt(v): RSQRTPS, relative error at
    most 1.5 * 2^-12, its exact bits differing between processor models. */
struct ProcessorReciprocalSqrt
{
    static __m128 estimate (__m128 v) noexcept { return _mm_rsqrt_ps (v); }
};

namespace fast_activation_detail
{
    /** v = q * q + 1, e = the estimate of 1 / sqrt(v), and t = (v * e) * e - 3,
        the factor of one Newton-Raphson step on e. */
    template <typename ReciprocalSqrt>
    inline __m128 newtonTerm (__m128 q, __m128& estimate) noexcept
    {
        const __m128 v = _mm_add_ps (_mm_mul_ps (q, q), _mm_set1_ps (1.0f));
        estimate = ReciprocalSqrt::estimate (v);
        return _mm_add_ps (_mm_mul_ps (_mm_mul_ps (v, estimate), estimate), _mm_set1_ps (-3.0f));
    }
}

/** Logistic function, within 6.7e-6 of 1 / (1 + exp(-z)) below |z| of about
    3,700, for any estimate of 1 / sqrt within its stated error (tests put
    others in place of the processor's). */
template <typename ReciprocalSqrt = ProcessorReciprocalSqrt>
inline __m128 fastSigmoid (__m128 z) noexcept
{
    namespace c = ActivationPolynomials::sigmoid;
    const __m128 half = _mm_set1_ps (0.5f);

    const __m128 s = _mm_mul_ps (z, z);
    __m128 p = _mm_mul_ps (s, _mm_set1_ps (c::c6));
    p = _mm_add_ps (p, _mm_set1_ps (c::c4));
    p = _mm_mul_ps (p, s);
    p = _mm_add_ps (p, _mm_set1_ps (c::c2));
    p = _mm_mul_ps (p, s);
    p = _mm_add_ps (p, _mm_set1_ps (c::c0));
    const __m128 q = _mm_mul_ps (p, z);

    __m128 e;
    const __m128 t = fast_activation_detail::newtonTerm<ReciprocalSqrt> (q, e);

    // r is the refined estimate with its sign reversed: about -1 / sqrt(1 + q^2).
    const __m128 r = _mm_mul_ps (_mm_mul_ps (e, half), t);
    return _mm_sub_ps (half, _mm_mul_ps (_mm_mul_ps (q, half), r));
}

/** Hyperbolic tangent, within 1.35e-5 of tanh(z) below |z| of about 1,850,
    for any estimate of 1 / sqrt within its stated error. */
template <typename ReciprocalSqrt = ProcessorReciprocalSqrt>
inline __m128 fastTanh (__m128 z) noexcept
{
    namespace c = ActivationPolynomials::tanh;
    const __m128 s = _mm_mul_ps (z, z);
    __m128 p = _mm_mul_ps (s, _mm_set1_ps (c::c6));
    p = _mm_add_ps (p, _mm_set1_ps (c::c4));
    p = _mm_mul_ps (p, s);
    p = _mm_add_ps (p, _mm_set1_ps (c::c2));
    p = _mm_mul_ps (p, s);
    p = _mm_add_ps (p, _mm_set1_ps (c::c0));
    const __m128 q = _mm_mul_ps (p, z);

    __m128 e;
    const __m128 t = fast_activation_detail::newtonTerm<ReciprocalSqrt> (q, e);

    return _mm_mul_ps (_mm_mul_ps (_mm_mul_ps (e, _mm_set1_ps (-0.5f)), t), q);
}
