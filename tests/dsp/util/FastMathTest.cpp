#include "dsp/util/FastMath.h"
#include "dsp/util/FastMathLanes.h"
#include "dsp/util/Lagrange.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
namespace fm = kavro::fastmath;

// Largest relative error of an approximation against the library function, over a dense sweep.
double worstRelativeError (const std::function<double (double)>& fast, const std::function<double (double)>& exact,
                           double from, double to, int steps = 200000)
{
    double worst = 0.0;
    for (int i = 0; i <= steps; ++i)
    {
        const double x = from + (to - from) * i / steps;
        const double reference = exact (x);
        if (reference != 0.0)
            worst = std::max (worst, std::abs (fast (x) - reference) / std::abs (reference));
    }
    return worst;
}

TEST (FastMath, StaysWithinOnePartIn100000OfTheLibrary)
{
    struct Case
    {
        const char* name;
        std::function<double (double)> fast, exact;
        double from, to;
    };
    const double pi = 3.14159265358979323846;
    const Case cases[] = {
        { "exp2", [] (double x) { return fm::exp2 ((float) x); },
          [] (double x) { return std::exp2 ((double) (float) x); }, -126.0, 126.0 },
        { "tanh float", [] (double x) { return fm::tanh ((float) x); },
          [] (double x) { return std::tanh ((double) (float) x); }, -20.0, 20.0 },
        { "tanh double", [] (double x) { return fm::tanh (x); }, [] (double x) { return std::tanh (x); }, -20.0, 20.0 },
        { "tanh near zero", [] (double x) { return fm::tanh (x); }, [] (double x) { return std::tanh (x); }, -1.0e-3,
          1.0e-3 },
        { "sin", fm::sinQuarter, [] (double x) { return std::sin (x); }, 1.0e-9, pi / 2 },
        { "cos", fm::cosQuarter, [] (double x) { return std::cos (x); }, 0.0, 0.49 * pi },
        { "tan", fm::tanQuarter, [] (double x) { return std::tan (x); }, 1.0e-9, 0.49 * pi },
    };
    for (const auto& c : cases)
        EXPECT_LT (worstRelativeError (c.fast, c.exact, c.from, c.to), 1.0e-5) << c.name;
}

// Modulation sums have no upper bound (an LFO's depth scale neither): beyond +-126 octaves exp2
// saturates instead of wrapping its exponent into a negative or infinite number.
TEST (FastMath, Exp2SaturatesBeyondTheFloatExponentRange)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float top = fm::exp2 (126.0f), bottom = fm::exp2 (-126.0f);
    EXPECT_NEAR (top, std::exp2 (126.0), 1.0e-5 * std::exp2 (126.0));
    EXPECT_NEAR (bottom, std::exp2 (-126.0), 1.0e-5 * std::exp2 (-126.0));
    for (float x : { 126.5f, 127.6f, 128.5f, 129.0f, 300.0f, 1.0e30f, inf })
        EXPECT_EQ (fm::exp2 (x), top) << x;
    for (float x : { -126.5f, -127.6f, -128.5f, -300.0f, -1.0e30f, -inf, std::numeric_limits<float>::quiet_NaN() })
        EXPECT_EQ (fm::exp2 (x), bottom) << x;
}

// The double tanh saturates feedback loops whose states have no bound of their own (a resonant
// integrator), so its bound must hold for every argument: within 1e-8 of the library, and never
// reaching +-1, over a dense sweep across the fit and its clamp, out to the largest doubles.
TEST (FastMath, DoubleTanhIsWithinTenNanoOfTheLibraryEverywhere)
{
    double worst = 0.0, largest = 0.0;
    auto check = [&] (double x)
    {
        const double y = fm::tanh (x);
        worst = std::max (worst, std::abs (y - std::tanh (x)));
        largest = std::max (largest, std::abs (y));
    };
    for (int i = 0; i <= 2000000; ++i)
        check (-12.0 + 24.0 * i / 2000000);
    for (double x = 1.0e-300; x < 1.0e300; x *= 1.01)
    {
        check (x);
        check (-x);
    }
    for (double x : { 0.0, -0.0, 10.0, std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity() })
    {
        check (x);
        check (-x);
    }
    EXPECT_LT (worst, 1.0e-8);
    EXPECT_LT (largest, 1.0);
}

TEST (FastMath, LogarithmIsWithinTenMicroOctaves)
{
    double worst = 0.0;
    for (double x = 1.0e-12; x < 1.0e6; x *= 1.0007)
        worst = std::max (worst, std::abs ((double) fm::log2 ((float) x) - std::log2 ((double) (float) x)));
    EXPECT_LT (worst, 1.0e-5);
}

TEST (Lagrange, IsExactForCubicsAndHitsItsTaps)
{
    auto cubic = [] (double x) { return 0.5 * x * x * x - 2.0 * x * x + x - 3.0; };
    for (double t : { 0.0, 0.25, 0.5, 0.9 })
        EXPECT_NEAR (kavro::LagrangeWeights<double> (t).apply (cubic (-1), cubic (0), cubic (1), cubic (2)), cubic (t),
                     1.0e-12)
            << t;

    // Around the end of a circular buffer the taps wrap.
    const float buffer[] = { 10.0f, 1.0f, 2.0f, 3.0f };
    EXPECT_FLOAT_EQ (kavro::readLagrange (buffer, 4, 0.0), 10.0f);
    EXPECT_FLOAT_EQ (kavro::readLagrange (buffer, 4, 3.0), 3.0f);
    EXPECT_TRUE (std::isfinite (kavro::readLagrange (buffer, 4, 3.999)));
}
} // namespace

// The lane versions must return exactly the scalar functions' bits, or moving a stage to lanes
// would change its sound. Swept densely over each function's whole domain in the engine, plus the
// edges (zero, the branch points, saturation, NaN).
TEST (FastMathLanes, EveryLaneReturnsTheScalarBits)
{
    namespace lanes = kavro::fastmath::lanes;
    auto sameBits = [] (auto a, auto b) { return std::memcmp (&a, &b, sizeof a) == 0; };
    auto sweep = [] (double from, double to, auto&& check)
    {
        for (int i = 0; i <= 400000; ++i)
            check (from + (to - from) * i / 400000);
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto floatLanes = [&] (const char* name, float (*scalar) (float), __m128 (*lane) (__m128), float x)
    {
        alignas (16) float out[4];
        _mm_store_ps (out, lane (_mm_setr_ps (x, -x, 0.5f * x, 0.0f)));
        const float inputs[4] = { x, -x, 0.5f * x, 0.0f };
        for (int k = 0; k < 4; ++k)
            ASSERT_TRUE (sameBits (out[k], scalar (inputs[k]))) << name << " at " << inputs[k];
    };
    auto doubleLanes = [&] (const char* name, double (*scalar) (double), __m128d (*lane) (__m128d), double x, double y)
    {
        alignas (16) double out[2];
        _mm_store_pd (out, lane (_mm_setr_pd (x, y)));
        ASSERT_TRUE (sameBits (out[0], scalar (x)) && sameBits (out[1], scalar (y)))
            << name << " at " << x << ", " << y;
    };

    sweep (-140.0, 140.0, [&] (double x) { floatLanes ("exp2", fm::exp2, lanes::exp2, (float) x); });
    sweep (-20.0, 20.0, [&] (double x) { floatLanes ("tanh", fm::tanh<float>, lanes::tanh, (float) x); });
    sweep (-20.0, 20.0, [&] (double x) { doubleLanes ("tanh", fm::tanh<double>, lanes::tanh, x, -0.37 * x); });
    sweep (0.0, 1.5707963,
           [&] (double x) { doubleLanes ("sin", fm::sinQuarter, lanes::sinQuarter, x, 1.5707963 - x); });
    sweep (0.0, 1.54, [&] (double x) { doubleLanes ("tan", fm::tanQuarter, lanes::tanQuarter, x, 1.54 - x); });
    for (double x = 1.0e-37; x < 1.0e30; x *= 1.0003)
        floatLanes (
            "log2", [] (float v) { return fm::log2 (std::abs (v)); },
            [] (__m128 v) { return lanes::log2 (_mm_andnot_ps (_mm_set1_ps (-0.0f), v)); }, (float) x);
    for (float x : { 0.0f, 0.55f, 9.0f, 126.0f, 1.0e30f, std::numeric_limits<float>::infinity(), nan })
    {
        floatLanes ("exp2", fm::exp2, lanes::exp2, x);
        floatLanes ("tanh", fm::tanh<float>, lanes::tanh, x);
        doubleLanes ("tanh", fm::tanh<double>, lanes::tanh, x, -x);
    }
}
