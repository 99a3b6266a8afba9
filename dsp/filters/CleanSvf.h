#pragma once

#include "dsp/util/FastMathLanes.h"

namespace kavro
{
// A resonant state-variable stage whose feedback path saturates once resonance passes 2; switching
// its output tap crossfades over 3 ms. Both channels run as the first two lanes of one register,
// each with its own cutoff, sharing resonance and tap.
class CleanSvf
{
public:
    enum Tap
    {
        lowPass,
        bandPass,
        highPass
    };

    void prepare (double sampleRate);
    void reset();

    // Selects the output tap; a change crossfades from the previous one.
    void setTap (int newTap);

    // The coefficients for one cutoff and resonance, on both channels.
    void setCutoffAndResonance (float cutoffHz, float resonance);

    // The same for a caller that works out a run of samples' coefficients ahead, many at a time:
    // the tangent terms g of n cutoffs (n even) at this stage's rate, the terms of a resonance, then h.
    //
    //     svf.tangentsFor (cutoffs, g, n);
    //     const auto terms = CleanSvf::resonanceTerms (resonance);
    //     h[i] = CleanSvf::hFor (g[i], terms.k);
    //     svf.setCoefficients (g + 2 * i, h + 2 * i, terms);                 // each sample: left, right
    struct ResonanceTerms
    {
        float k, drive;
    };
    static ResonanceTerms resonanceTerms (float resonance);
    static float hFor (float g, float k) { return 1.0f / (1.0f + k * g + g * g); }
    void tangentsFor (const float* cutoffHz, float* g, int n) const;
    void setCoefficients (const float* gPair, const float* hPair, ResonanceTerms terms)
    {
        g = _mm_setr_ps (gPair[0], gPair[1], 0.0f, 0.0f);
        h = _mm_setr_ps (hPair[0], hPair[1], 0.0f, 0.0f);
        k = terms.k;
        drive = terms.drive;
    }

    // Left and right in the first two lanes, in and out.
    __m128 process (__m128 x)
    {
        namespace lanes = fastmath::lanes;
        const __m128 sat =
            drive == 0.0f ? s1 : _mm_add_ps (s1, _mm_mul_ps (_mm_set1_ps (drive), _mm_sub_ps (lanes::tanh (s1), s1)));
        const __m128 hp = _mm_mul_ps (
            _mm_sub_ps (_mm_sub_ps (_mm_sub_ps (x, _mm_mul_ps (g, s1)), _mm_mul_ps (_mm_set1_ps (k), sat)), s2), h);
        const __m128 bp = _mm_add_ps (_mm_mul_ps (g, hp), s1);
        const __m128 lp = _mm_add_ps (_mm_mul_ps (g, bp), s2);
        s1 = clampState (_mm_add_ps (bp, _mm_mul_ps (g, hp)));
        s2 = clampState (_mm_add_ps (lp, _mm_mul_ps (g, bp)));

        const __m128 taps[3] = { lp, bp, hp };
        __m128 y = taps[tap];
        if (fadeRemaining > 0)
        {
            const float q = (float) fadeRemaining / (float) fadeLength;
            y = lanes::crossfade (y, taps[previousTap], q);
            --fadeRemaining;
        }
        return y;
    }

    // One channel alone, in the left lane.
    float process (float x) { return _mm_cvtss_f32 (process (_mm_set_ss (x))); }

private:
    static __m128 clampState (__m128 v)
    {
        namespace lanes = fastmath::lanes;
        const __m128 low = _mm_set1_ps (-10000.0f), high = _mm_set1_ps (10000.0f);
        return lanes::select (_mm_cmplt_ps (v, low), low, lanes::select (_mm_cmpgt_ps (v, high), high, v));
    }
    // The argument of the tangent that gives g.
    double tangentArgument (float cutoffHz) const;

    double piOverSampleRate = 3.14159265358979323846 / 44100.0;
    float maxCutoff = 0.49f * 44100.0f;
    int tap = bandPass, previousTap = bandPass;
    int fadeRemaining = 0, fadeLength = 1;
    __m128 g = _mm_setzero_ps(), h = _mm_set1_ps (1.0f);
    float k = 1.0f, drive = 0.0f;
    __m128 s1 = _mm_setzero_ps(), s2 = _mm_setzero_ps();
};
} // namespace kavro
