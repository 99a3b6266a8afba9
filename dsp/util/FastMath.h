#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// Faster evaluations of the transcendental functions the per-sample loops call. Each stays within a
// relative error of 1e-5 of the library function over the range the engine uses (tests pin the
// bounds), far below anything audible.
namespace kavro::fastmath
{
// 2^x: the integer part goes into the exponent, 2^f for |f| <= 0.5 is a polynomial. Arguments
// beyond +-126 (modulation sums have no upper bound) saturate at 2^+-126 instead of wrapping the
// exponent field; NaN counts as the bottom.
inline float exp2 (float x)
{
    constexpr float limit = 126.0f;
    x = x > -limit ? (x < limit ? x : limit) : -limit;

    // Round to nearest by truncation (no library call on baseline x86-64).
    const auto n = (float) static_cast<std::int32_t> (x + (x >= 0.0f ? 0.5f : -0.5f));
    const float f = x - n;
    // Taylor series of e^(f ln 2), degree 6: relative error below 2e-7 for |f| <= 0.5. Evaluated as
    // two short chains, which matters where exp2 sits on a per-sample critical path.
    constexpr float c1 = 0.693147180559945f, c2 = 0.240226506959101f, c3 = 0.0555041086648216f,
                    c4 = 0.00961812910762848f, c5 = 0.00133335581464284f, c6 = 0.000154035303933816f;
    const float f2 = f * f;
    const float p = (1.0f + f * c1) + f2 * ((c2 + f * c3) + f2 * ((c4 + f * c5) + f2 * c6));
    const auto exponentBits = static_cast<std::int32_t> (n + 127.0f) << 23;
    float scale;
    std::memcpy (&scale, &exponentBits, sizeof scale);
    return p * scale;
}

// log2 (x) for finite x > 0 (normal floats): the exponent from the bits, the mantissa m in
// [sqrt 1/2, sqrt 2) by log m = 2 atanh ((m - 1) / (m + 1)), series to z^9 (error below 1e-9).
inline float log2 (float x)
{
    std::int32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    int exponent = ((bits >> 23) & 0xff) - 127;
    bits = (bits & 0x007fffff) | 0x3f800000; // mantissa as a float in [1, 2)
    float m;
    std::memcpy (&m, &bits, sizeof m);
    if (m > 1.41421356f)
    {
        m *= 0.5f;
        ++exponent;
    }
    const float z = (m - 1.0f) / (m + 1.0f), z2 = z * z;
    const float lnM = 2.0f * z * (1.0f + z2 * (1.0f / 3 + z2 * (1.0f / 5 + z2 * (1.0f / 7 + z2 * (1.0f / 9)))));
    return (float) exponent + lnM * 1.44269504f;
}

// sin (x) and cos (x) for x in [0, pi/2]: Taylor series to x^11 and x^14 (error below 6e-8 there),
// evaluated in Estrin's scheme so that the multiplications do not wait on each other in long
// chains such as the drive's folds. Reciprocal factorials multiply: a division would cost several
// multiplications' time.
inline double sinQuarter (double x)
{
    const double x2 = x * x, x4 = x2 * x2, x8 = x4 * x4;
    const double a = 1.0 - x2 * (1.0 / 6.0), b = 1.0 / 120.0 - x2 * (1.0 / 5040.0),
                 c = 1.0 / 362880.0 - x2 * (1.0 / 39916800.0);
    return x * (a + x4 * b + x8 * c);
}

inline double cosQuarter (double x)
{
    const double x2 = x * x, x4 = x2 * x2, x8 = x4 * x4;
    const double a = 1.0 - x2 * 0.5, b = 1.0 / 24.0 - x2 * (1.0 / 720.0), c = 1.0 / 40320.0 - x2 * (1.0 / 3628800.0),
                 d = 1.0 / 479001600.0 - x2 * (1.0 / 87178291200.0);
    return a + x4 * b + x8 * (c + x4 * d);
}

// sin (2 pi p) for a phase p in [0, 1), folded onto the first quarter.
inline float sinTurn (float p)
{
    constexpr double twoPi = 6.283185307179586;
    if (p < 0.25f)
        return (float) sinQuarter (twoPi * p);
    if (p < 0.5f)
        return (float) sinQuarter (twoPi * (0.5 - p));
    if (p < 0.75f)
        return (float) -sinQuarter (twoPi * (p - 0.5));
    return (float) -sinQuarter (twoPi * (1.0 - p));
}

// tan (x) for x in [0, pi/2).
inline double tanQuarter (double x)
{
    return sinQuarter (x) / cosQuarter (x);
}

template <typename T>
T tanh (T x);

// tanh: an odd series near zero, 1 - 2 / (e^2x + 1) elsewhere.
template <>
inline float tanh<float> (float x)
{
    using T = float;
    const T a = x < T (0) ? -x : x;
    T y;
    if (a < T (0.55))
    {
        const T a2 = a * a;
        y = a
            * (T (1)
               + a2
                   * (T (-1.0 / 3)
                      + a2
                          * (T (2.0 / 15)
                             + a2
                                 * (T (-17.0 / 315)
                                    + a2
                                        * (T (62.0 / 2835)
                                           + a2 * (T (-1382.0 / 155925) + a2 * (T (21844.0 / 6081075))))))));
    }
    else if (a < T (9))
    {
        y = T (1) - T (2) / (fastmath::exp2 (a * T (2.885390081777927)) + T (1));
    }
    else
    {
        y = T (1);
    }
    return x < T (0) ? -y : y;
}

// tanh in double, for saturating feedback loops, where its latency is the loop's: x P(x^2) / Q(x^2),
// a minimax fit of degrees 11 over 8 on [-10, 10] (absolute error 3.6e-9), the argument clamped to
// that range beyond (where tanh is within 4.1e-9 of +-1). Absolute error below 1e-8 over every
// double, |tanh| stays below 1, NaN gives -tanh (10). No exponential, one division, and the
// polynomials in Estrin's scheme so that few operations wait on each other.
namespace tanhFit
{
    constexpr double limit = 10.0;
    constexpr double p0 = 0.99999998137554708519, p1 = 0.13626927164706846601, p2 = 0.0038023890251384597172,
                     p3 = 0.000026706740399217862813, p4 = 2.7587591681422458511e-8, p5 = -1.0110519759975153568e-11;
    constexpr double q1 = 0.46960252911999546134, q2 = 0.027003322238124977359, q3 = 0.00038234061195000889704,
                     q4 = 1.1981803675895576031e-6;
} // namespace tanhFit

template <>
inline double tanh<double> (double x)
{
    using namespace tanhFit;
    double a = x > -limit ? x : -limit;
    a = a < limit ? a : limit;
    const double s = a * a, s2 = s * s, s4 = s2 * s2;
    const double p = ((p0 + p1 * s) + s2 * (p2 + p3 * s)) + s4 * (p4 + p5 * s);
    const double q = ((1.0 + q1 * s) + s2 * (q2 + q3 * s)) + s4 * q4;
    return a * p / q;
}
} // namespace kavro::fastmath
