#pragma once

#include "dsp/util/FastMathLanes.h"

#include <algorithm>

namespace kavro
{
// The folding saturator in front of the filter. Drive d folds the signal 6.75 d times through a
// sine fold (the last fold partly), on a half-sample-interpolated path whose difference from the
// unfolded signal is smoothed by two all-pass states, then blends in by d. Both channels run as the
// two lanes of one register: the folds are long chains of dependent multiplications, and two
// channels side by side cost little more than one.
class WavefoldDrive
{
public:
    struct Amount
    {
        float drive = 0.0f;
        int folds = 0;
        double fraction = 0.0;
    };

    // Once per base-rate sample, shared by the channels.
    static Amount amountFor (float drive)
    {
        drive = drive > 0.0f ? std::min (drive, 1.0f) : 0.0f; // NaN folds nothing
        const double n = 6.75 * drive;
        if (n <= 1.0)
            return { drive, 0, n };
        const int folds = (int) std::ceil (n) - 1;
        return { drive, folds, n - folds };
    }

    static __m128d fold (__m128d v)
    {
        namespace lanes = fastmath::lanes;
        const __m128d halfPi = _mm_set1_pd (1.57079633);
        const __m128d magnitude = _mm_andnot_pd (_mm_set1_pd (-0.0), v);
        const __m128d s = lanes::sinQuarter (_mm_min_pd (_mm_mul_pd (magnitude, halfPi), halfPi));
        return lanes::negateWhere (_mm_cmpngt_pd (v, _mm_setzero_pd()), s);
    }

    // The same fold on four lanes: both chains of both channels in one register.
    VELBROOK_AVX static __m256d fold (__m256d v)
    {
        namespace lanes = fastmath::lanes;
        const __m256d halfPi = _mm256_set1_pd (1.57079633);
        const __m256d magnitude = _mm256_andnot_pd (_mm256_set1_pd (-0.0), v);
        const __m256d s = lanes::sinQuarter (_mm256_min_pd (_mm256_mul_pd (magnitude, halfPi), halfPi));
        const __m256d negative = _mm256_cmp_pd (v, _mm256_setzero_pd(), _CMP_NGT_US);
        return _mm256_xor_pd (s, _mm256_and_pd (negative, _mm256_set1_pd (-0.0)));
    }

    void reset() { *this = {}; }

    // Left and right in, left and right out.
    __m128d process (__m128d x, const Amount& amount)
    {
        if (amount.drive <= 0.0f)
            return x;

        const __m128d u = advance (x);
        // The two fold chains are independent: run them side by side.
        __m128d foldedU = u, foldedX = x;
        for (int i = 0; i < amount.folds; ++i)
        {
            foldedU = fold (foldedU);
            foldedX = fold (foldedX);
        }
        const __m128d fraction = _mm_set1_pd (amount.fraction), rest = _mm_set1_pd (1.0 - amount.fraction);
        const __m128d d1 =
            _mm_sub_pd (_mm_add_pd (_mm_mul_pd (fraction, fold (foldedU)), _mm_mul_pd (rest, foldedU)), u);
        const __m128d d2 =
            _mm_sub_pd (_mm_add_pd (_mm_mul_pd (fraction, fold (foldedX)), _mm_mul_pd (rest, foldedX)), x);
        return smooth (x, d1, d2, amount);
    }

    // The same, bit for bit, with both chains in one AVX register: on processors where hasAvx().
    VELBROOK_AVX __m128d processAvx (__m128d x, const Amount& amount)
    {
        if (amount.drive <= 0.0f)
            return x;

        const __m128d u = advance (x);
        const __m256d start = _mm256_insertf128_pd (_mm256_castpd128_pd256 (u), x, 1);
        __m256d folded = start;
        for (int i = 0; i < amount.folds; ++i)
            folded = fold (folded);
        const __m256d d = _mm256_sub_pd (_mm256_add_pd (_mm256_mul_pd (_mm256_set1_pd (amount.fraction), fold (folded)),
                                                        _mm256_mul_pd (_mm256_set1_pd (1.0 - amount.fraction), folded)),
                                         start);
        return smooth (x, _mm256_castpd256_pd128 (d), _mm256_extractf128_pd (d, 1), amount);
    }

    // One channel alone, in the left lane.
    float process (float x, const Amount& amount)
    {
        return _mm_cvtss_f32 (_mm_cvtpd_ps (process (_mm_set_sd ((double) x), amount)));
    }

private:
    // The half-sample-interpolated input, and the history it needs.
    __m128d advance (__m128d x)
    {
        const __m128d u = _mm_mul_pd (
            _mm_set1_pd (0.5),
            _mm_add_pd (_mm_add_pd (x, x1), _mm_mul_pd (_mm_set1_pd (0.041421356237309505), _mm_sub_pd (x3, x2))));
        x3 = x2;
        x2 = x1;
        x1 = x;
        return u;
    }

    // The folds' differences from the unfolded signals, through the all-pass states, blended in.
    __m128d smooth (__m128d x, __m128d d1, __m128d d2, const Amount& amount)
    {
        const __m128d G = _mm_set1_pd (0.915965594177219);
        const __m128d b1 = _mm_add_pd (_mm_mul_pd (G, b), d1);
        const __m128d a1 = _mm_sub_pd (_mm_mul_pd (G, a), d1);
        a = _mm_add_pd (_mm_mul_pd (G, a1), d2);
        b = _mm_sub_pd (_mm_mul_pd (G, b1), d2);
        const __m128d sum = _mm_add_pd (_mm_add_pd (_mm_mul_pd (G, b1), _mm_mul_pd (G, a)), p);
        const __m128d r = _mm_add_pd (_mm_mul_pd (sum, _mm_set1_pd (1.0 / 1.187)), x);
        p = _mm_mul_pd (_mm_set1_pd (0.5 * 0.915965594177219), a);
        return _mm_add_pd (x, _mm_mul_pd (_mm_sub_pd (r, x), _mm_set1_pd ((double) amount.drive)));
    }

    __m128d x1 = _mm_setzero_pd(), x2 = _mm_setzero_pd(), x3 = _mm_setzero_pd();
    __m128d a = _mm_setzero_pd(), b = _mm_setzero_pd(), p = _mm_setzero_pd();
};
} // namespace kavro
