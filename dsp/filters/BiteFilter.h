#pragma once

#include "dsp/util/FastMathLanes.h"

#include <algorithm>

namespace kavro
{
// An aggressive state-variable filter: its band-pass integrator runs through tanh, the output is
// DC-blocked and passes twice through a 15.5 kHz low-pass around a gentle fifth-order shaper.
// Double precision, both channels as the two lanes of one register.
class BiteFilter
{
public:
    enum Tap
    {
        highPass,
        bandPass, // saturated
        lowPass
    };

    void prepare (double sampleRate);
    void reset();

    void setTap (int newTap);

    // The coefficients for a caller that works a run of samples out ahead: the tangents of n cutoffs
    // (n even) at this filter's rate, the damping of a resonance, then both channels' h. Together
    // they give what a filter designed for those cutoffs and that resonance must have.
    //
    //     bite.tangentsFor (cutoffs, g, n);                      // left, right, left, right, ...
    //     const double k = bite.dampingFor (resonance);
    //     _mm_store_pd (h, BiteFilter::hFor (_mm_load_pd (g), k));
    //     bite.setCoefficients (g, h, k);                        // each sample, both channels
    void tangentsFor (const float* cutoffHz, double* tangents, int n) const
    {
        const auto angle = [this] (float hz)
        {
            const double f = hz / sampleRate;
            return 3.14159265358979323846 * (f < 0.00001 ? 0.00001 : std::min (f, 0.49));
        };
        for (int i = 0; i < n; i += 2)
            _mm_store_pd (tangents + i,
                          fastmath::lanes::tanQuarter (_mm_setr_pd (angle (cutoffHz[i]), angle (cutoffHz[i + 1]))));
    }

    double dampingFor (float resonance) const
    {
        const double x = std::clamp ((resonance - 0.1) / 9.9, 0.0, 1.0);
        return 1.0 / (12.0 * x * x + (tap == bandPass ? 0.5 : 0.7071));
    }

    static __m128d hFor (__m128d gs, double damping)
    {
        return _mm_div_pd (
            _mm_set1_pd (1.0),
            _mm_add_pd (_mm_add_pd (_mm_mul_pd (gs, gs), _mm_mul_pd (_mm_set1_pd (damping), gs)), _mm_set1_pd (1.0)));
    }

    // Left and right side by side in each.
    void setCoefficients (const double* gPair, const double* hPair, double damping)
    {
        _mm_store_pd (g, _mm_loadu_pd (gPair));
        _mm_store_pd (h, _mm_loadu_pd (hPair));
        k[0] = k[1] = damping;
    }

    // Both channels at once, one lane each (left, right).
    __m128d process (__m128d input)
    {
        namespace lanes = fastmath::lanes;
        const __m128d x = clamp (input);
        const __m128d gc = _mm_load_pd (g), kc = _mm_load_pd (k);
        __m128d a = _mm_load_pd (s1), b = _mm_load_pd (s2);

        const __m128d hp =
            _mm_mul_pd (_mm_sub_pd (_mm_sub_pd (x, _mm_mul_pd (_mm_add_pd (gc, kc), a)), b), _mm_load_pd (h));
        const __m128d bp = _mm_add_pd (a, _mm_mul_pd (gc, hp));
        a = _mm_add_pd (bp, _mm_mul_pd (gc, hp));
        const __m128d t = lanes::tanh (bp);
        const __m128d lp = _mm_add_pd (b, _mm_mul_pd (gc, t));
        b = _mm_add_pd (lp, _mm_mul_pd (gc, t));
        _mm_store_pd (s1, a);
        _mm_store_pd (s2, b);

        const __m128d taps[3] = { hp, t, lp };
        __m128d y = taps[tap];
        if (fadeRemaining > 0)
        {
            const __m128d q = _mm_set1_pd ((double) fadeRemaining / fadeLength);
            y = _mm_add_pd (_mm_mul_pd (y, _mm_sub_pd (_mm_set1_pd (1.0), q)), _mm_mul_pd (taps[previousTap], q));
            --fadeRemaining;
        }

        __m128d dc = _mm_load_pd (dcState);
        dc = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (1.0 - dcCoeff), dc), _mm_mul_pd (_mm_set1_pd (dcCoeff), y));
        _mm_store_pd (dcState, dc);
        const __m128d e = _mm_sub_pd (y, dc);

        const __m128d o = clamp (postLowPass (e, z1a, z2a));
        const __m128d o2 = _mm_mul_pd (o, o);
        const __m128d w = _mm_sub_pd (o, _mm_mul_pd (_mm_mul_pd (_mm_mul_pd (_mm_set1_pd (0.1768), o2), o2), o));
        return postLowPass (w, z1b, z2b);
    }

private:
    // As std::clamp (v, -1, 1).
    static __m128d clamp (__m128d v)
    {
        namespace lanes = fastmath::lanes;
        const __m128d low = _mm_set1_pd (-1.0), high = _mm_set1_pd (1.0);
        return lanes::select (_mm_cmplt_pd (v, low), low, lanes::select (_mm_cmplt_pd (high, v), high, v));
    }

    __m128d postLowPass (__m128d in, double* z1, double* z2) const
    {
        const __m128d z1v = _mm_load_pd (z1);
        const __m128d out = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (b0), in), z1v);
        _mm_store_pd (z1,
                      _mm_add_pd (_mm_sub_pd (_mm_mul_pd (_mm_set1_pd (b1), in), _mm_mul_pd (_mm_set1_pd (a1), out)),
                                  _mm_load_pd (z2)));
        _mm_store_pd (z2, _mm_sub_pd (_mm_mul_pd (_mm_set1_pd (b2), in), _mm_mul_pd (_mm_set1_pd (a2), out)));
        return out;
    }

    double sampleRate = 44100.0;
    int tap = bandPass, previousTap = bandPass;
    int fadeLength = 1;
    int fadeRemaining = 0;
    double dcCoeff = 0.00069;
    // Per channel, left and right side by side.
    alignas (16) double g[2] {}, k[2] { 1.0, 1.0 }, h[2] { 1.0, 1.0 }, s1[2] {}, s2[2] {};
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    alignas (16) double z1a[2] {}, z2a[2] {}, z1b[2] {}, z2b[2] {};
    alignas (16) double dcState[2] {};
};
} // namespace kavro
