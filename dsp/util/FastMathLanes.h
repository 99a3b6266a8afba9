#pragma once

#include "dsp/util/FastMath.h"

#include <immintrin.h>

// The fast functions on SSE2 registers (the x86-64 baseline): four floats or two doubles at a time,
// so that both channels, or several bands, share one pass. Every lane goes through exactly the
// operations of the scalar function in FastMath.h, in the same order, and returns the same bits;
// branches become selects between both results. Tests pin lane against scalar.
//
// A few also come on AVX registers (four doubles), for callers that check the processor first
// (hasAvx) and call them only from functions built for AVX (VELBROOK_AVX). Without fused
// multiply-adds the lanes round exactly as SSE2's do.
#define VELBROOK_AVX __attribute__ ((target ("avx")))

namespace kavro::fastmath::lanes
{
inline __m128 select (__m128 mask, __m128 whenTrue, __m128 whenFalse)
{
    return _mm_or_ps (_mm_and_ps (mask, whenTrue), _mm_andnot_ps (mask, whenFalse));
}

inline __m128d select (__m128d mask, __m128d whenTrue, __m128d whenFalse)
{
    return _mm_or_pd (_mm_and_pd (mask, whenTrue), _mm_andnot_pd (mask, whenFalse));
}

// As crossfade (from, to, weight) in every lane.
inline __m128 crossfade (__m128 from, __m128 to, float weight)
{
    return _mm_add_ps (_mm_mul_ps (_mm_set1_ps (1.0f - weight), from), _mm_mul_ps (_mm_set1_ps (weight), to));
}

// Flips the sign of the lanes where mask is set (as unary minus does, zero included).
inline __m128 negateWhere (__m128 mask, __m128 v)
{
    return _mm_xor_ps (v, _mm_and_ps (mask, _mm_set1_ps (-0.0f)));
}
inline __m128d negateWhere (__m128d mask, __m128d v)
{
    return _mm_xor_pd (v, _mm_and_pd (mask, _mm_set1_pd (-0.0)));
}

inline __m128 exp2 (__m128 x)
{
    const __m128 limit = _mm_set1_ps (126.0f), negativeLimit = _mm_set1_ps (-126.0f);
    x = select (_mm_cmpgt_ps (x, negativeLimit), select (_mm_cmplt_ps (x, limit), x, limit), negativeLimit);

    const __m128 half = select (_mm_cmpge_ps (x, _mm_setzero_ps()), _mm_set1_ps (0.5f), _mm_set1_ps (-0.5f));
    const __m128 n = _mm_cvtepi32_ps (_mm_cvttps_epi32 (_mm_add_ps (x, half)));
    const __m128 f = _mm_sub_ps (x, n);
    const __m128 f2 = _mm_mul_ps (f, f);
    auto term = [f] (float a, float b) { return _mm_add_ps (_mm_set1_ps (a), _mm_mul_ps (f, _mm_set1_ps (b))); };
    const __m128 inner = _mm_add_ps (term (0.00961812910762848f, 0.00133335581464284f),
                                     _mm_mul_ps (f2, _mm_set1_ps (0.000154035303933816f)));
    const __m128 middle = _mm_add_ps (term (0.240226506959101f, 0.0555041086648216f), _mm_mul_ps (f2, inner));
    const __m128 p = _mm_add_ps (term (1.0f, 0.693147180559945f), _mm_mul_ps (f2, middle));
    const __m128i exponentBits = _mm_slli_epi32 (_mm_cvttps_epi32 (_mm_add_ps (n, _mm_set1_ps (127.0f))), 23);
    return _mm_mul_ps (p, _mm_castsi128_ps (exponentBits));
}

// For finite x > 0 in every lane whose result is used.
inline __m128 log2 (__m128 x)
{
    const __m128i bits = _mm_castps_si128 (x);
    __m128 exponent = _mm_cvtepi32_ps (
        _mm_sub_epi32 (_mm_and_si128 (_mm_srli_epi32 (bits, 23), _mm_set1_epi32 (0xff)), _mm_set1_epi32 (127)));
    __m128 m = _mm_castsi128_ps (
        _mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi32 (0x007fffff)), _mm_set1_epi32 (0x3f800000)));
    const __m128 high = _mm_cmpgt_ps (m, _mm_set1_ps (1.41421356f));
    m = select (high, _mm_mul_ps (m, _mm_set1_ps (0.5f)), m);
    exponent = select (high, _mm_add_ps (exponent, _mm_set1_ps (1.0f)), exponent);

    const __m128 one = _mm_set1_ps (1.0f);
    const __m128 z = _mm_div_ps (_mm_sub_ps (m, one), _mm_add_ps (m, one));
    const __m128 z2 = _mm_mul_ps (z, z);
    __m128 series = _mm_add_ps (_mm_set1_ps (1.0f / 7), _mm_mul_ps (z2, _mm_set1_ps (1.0f / 9)));
    series = _mm_add_ps (_mm_set1_ps (1.0f / 5), _mm_mul_ps (z2, series));
    series = _mm_add_ps (_mm_set1_ps (1.0f / 3), _mm_mul_ps (z2, series));
    series = _mm_add_ps (one, _mm_mul_ps (z2, series));
    const __m128 lnM = _mm_mul_ps (_mm_mul_ps (_mm_set1_ps (2.0f), z), series);
    return _mm_add_ps (exponent, _mm_mul_ps (lnM, _mm_set1_ps (1.44269504f)));
}

inline __m128d sinQuarter (__m128d x)
{
    const __m128d x2 = _mm_mul_pd (x, x), x4 = _mm_mul_pd (x2, x2), x8 = _mm_mul_pd (x4, x4);
    auto pair = [x2] (double c, double r) { return _mm_sub_pd (_mm_set1_pd (c), _mm_mul_pd (x2, _mm_set1_pd (r))); };
    const __m128d a = pair (1.0, 1.0 / 6.0), b = pair (1.0 / 120.0, 1.0 / 5040.0),
                  c = pair (1.0 / 362880.0, 1.0 / 39916800.0);
    return _mm_mul_pd (x, _mm_add_pd (_mm_add_pd (a, _mm_mul_pd (x4, b)), _mm_mul_pd (x8, c)));
}

inline __m128d cosQuarter (__m128d x)
{
    const __m128d x2 = _mm_mul_pd (x, x), x4 = _mm_mul_pd (x2, x2), x8 = _mm_mul_pd (x4, x4);
    auto pair = [x2] (double c, double r) { return _mm_sub_pd (_mm_set1_pd (c), _mm_mul_pd (x2, _mm_set1_pd (r))); };
    const __m128d a = pair (1.0, 0.5), b = pair (1.0 / 24.0, 1.0 / 720.0), c = pair (1.0 / 40320.0, 1.0 / 3628800.0),
                  d = pair (1.0 / 479001600.0, 1.0 / 87178291200.0);
    return _mm_add_pd (_mm_add_pd (a, _mm_mul_pd (x4, b)), _mm_mul_pd (x8, _mm_add_pd (c, _mm_mul_pd (x4, d))));
}

VELBROOK_AVX inline __m256d sinQuarter (__m256d x)
{
    const __m256d x2 = _mm256_mul_pd (x, x), x4 = _mm256_mul_pd (x2, x2), x8 = _mm256_mul_pd (x4, x4);
    const __m256d a = _mm256_sub_pd (_mm256_set1_pd (1.0), _mm256_mul_pd (x2, _mm256_set1_pd (1.0 / 6.0)));
    const __m256d b = _mm256_sub_pd (_mm256_set1_pd (1.0 / 120.0), _mm256_mul_pd (x2, _mm256_set1_pd (1.0 / 5040.0)));
    const __m256d c =
        _mm256_sub_pd (_mm256_set1_pd (1.0 / 362880.0), _mm256_mul_pd (x2, _mm256_set1_pd (1.0 / 39916800.0)));
    return _mm256_mul_pd (x, _mm256_add_pd (_mm256_add_pd (a, _mm256_mul_pd (x4, b)), _mm256_mul_pd (x8, c)));
}

// Whether this processor and its operating system run AVX; asked once while preparing, not per sample.
inline bool hasAvx()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx");
}

inline __m128d tanQuarter (__m128d x)
{
    return _mm_div_pd (sinQuarter (x), cosQuarter (x));
}

inline __m128 tanh (__m128 x)
{
    const __m128 negative = _mm_cmplt_ps (x, _mm_setzero_ps());
    const __m128 a = negateWhere (negative, x); // not |x|: -0 stays -0, as in the scalar

    // The odd series near zero, coefficients rounded to float as the scalar does.
    auto step = [a2 = _mm_mul_ps (a, a)] (double c, __m128 s)
    { return _mm_add_ps (_mm_set1_ps ((float) c), _mm_mul_ps (a2, s)); };
    __m128 series = step (-1382.0 / 155925, _mm_set1_ps ((float) (21844.0 / 6081075)));
    series = step (62.0 / 2835, series);
    series = step (-17.0 / 315, series);
    series = step (2.0 / 15, series);
    series = step (-1.0 / 3, series);
    const __m128 near = _mm_mul_ps (a, step (1.0, series));
    // Small signals, the usual case in feedback paths, need no exponential.
    const __m128 isNear = _mm_cmplt_ps (a, _mm_set1_ps (0.55f));
    if (_mm_movemask_ps (isNear) == 0xf)
        return negateWhere (negative, near);

    const __m128 e = exp2 (_mm_mul_ps (a, _mm_set1_ps ((float) 2.885390081777927)));
    const __m128 far =
        _mm_sub_ps (_mm_set1_ps (1.0f), _mm_div_ps (_mm_set1_ps (2.0f), _mm_add_ps (e, _mm_set1_ps (1.0f))));
    const __m128 y = select (isNear, near, select (_mm_cmplt_ps (a, _mm_set1_ps (9.0f)), far, _mm_set1_ps (1.0f)));
    return negateWhere (negative, y);
}

inline __m128d tanh (__m128d x)
{
    using namespace tanhFit;
    auto term = [] (double c0, double c1, __m128d v)
    { return _mm_add_pd (_mm_set1_pd (c0), _mm_mul_pd (_mm_set1_pd (c1), v)); };
    const __m128d a = _mm_min_pd (_mm_max_pd (x, _mm_set1_pd (-limit)), _mm_set1_pd (limit));
    const __m128d s = _mm_mul_pd (a, a), s2 = _mm_mul_pd (s, s), s4 = _mm_mul_pd (s2, s2);
    const __m128d p = _mm_add_pd (_mm_add_pd (term (p0, p1, s), _mm_mul_pd (s2, term (p2, p3, s))),
                                  _mm_mul_pd (s4, term (p4, p5, s)));
    const __m128d q = _mm_add_pd (_mm_add_pd (term (1.0, q1, s), _mm_mul_pd (s2, term (q2, q3, s))),
                                  _mm_mul_pd (s4, _mm_set1_pd (q4)));
    return _mm_div_pd (_mm_mul_pd (a, p), q);
}
} // namespace kavro::fastmath::lanes
