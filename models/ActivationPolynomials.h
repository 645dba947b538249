#pragma once

/*  The constants of the activations' odd polynomials q(z) = z * p(z * z),
    shared by the 4-wide step (FastActivations.h) and the wide paths
    (WideNetworkStep.h), whose outputs must agree bit for bit. Each p is
    evaluated from its highest coefficient down, one rounded multiply or add
    at a time. */
namespace ActivationPolynomials
{
    namespace sigmoid
    {
        inline constexpr float c6 = 1.9080537e-6f;
        inline constexpr float c4 = 0.0002551745f;
        inline constexpr float c2 = 0.020850368f;
        inline constexpr float c0 = 0.5f;
    }

    namespace tanh
    {
        inline constexpr float c6 = 0.00024315329f;
        inline constexpr float c4 = 0.008181999f;
        inline constexpr float c2 = 0.16676994f;
        inline constexpr float c0 = 1.0f;
    }
}
