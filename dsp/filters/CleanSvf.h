#pragma once

#include "dsp/util/Crossfade.h"
#include "dsp/util/FastMathLanes.h"

namespace kavro
{
// A resonant state-variable stage whose feedback path saturates once resonance passes 2; switching
// its output tap crossfades over 3 ms.
class CleanSvf
{
public:
    enum Tap
    {
        lowPass,
        bandPass,
        highPass
    };

    struct Taps
    {
        float lp, bp, hp;
        float operator[] (int which) const { return which == lowPass ? lp : (which == bandPass ? bp : hp); }
    };

    void prepare (double sampleRate);
    void reset();

    // Selects the output tap; a change crossfades from the previous one.
    void setTap (int newTap);

    // The coefficients for one cutoff and resonance.
    void setCutoffAndResonance (float cutoffHz, float resonance);

    // The same for a caller that works out a run of samples' coefficients ahead, many at a time:
    // the tangent terms g of n cutoffs (n even) at this stage's rate, the terms of a resonance, then h.
    //
    //     svf.tangentsFor (cutoffs, g, n);
    //     const auto terms = CleanSvf::resonanceTerms (resonance);
    //     svf.setCoefficients (g[i], CleanSvf::hFor (g[i], terms.k), terms);   // each sample
    struct ResonanceTerms
    {
        float k, drive;
    };
    static ResonanceTerms resonanceTerms (float resonance);
    static float hFor (float g, float k) { return 1.0f / (1.0f + k * g + g * g); }
    void tangentsFor (const float* cutoffHz, float* g, int n) const;
    void setCoefficients (float newG, float newH, ResonanceTerms terms)
    {
        g = newG;
        h = newH;
        k = terms.k;
        drive = terms.drive;
    }

    float process (float x)
    {
        const float sat = drive == 0.0f ? s1 : s1 + drive * (fastmath::tanh (s1) - s1);
        Taps t;
        t.hp = (x - g * s1 - k * sat - s2) * h;
        t.bp = g * t.hp + s1;
        t.lp = g * t.bp + s2;
        s1 = clampState (t.bp + g * t.hp);
        s2 = clampState (t.lp + g * t.bp);

        float y = t[tap];
        if (fadeRemaining > 0)
        {
            const float q = (float) fadeRemaining / (float) fadeLength;
            y = crossfade (y, t[previousTap], q);
            --fadeRemaining;
        }
        return y;
    }

private:
    static float clampState (float v) { return v < -10000.0f ? -10000.0f : (v > 10000.0f ? 10000.0f : v); }
    // The argument of the tangent that gives g.
    double tangentArgument (float cutoffHz) const;

    double piOverSampleRate = 3.14159265358979323846 / 44100.0;
    float maxCutoff = 0.49f * 44100.0f;
    int tap = bandPass, previousTap = bandPass;
    int fadeRemaining = 0, fadeLength = 1;
    float g = 0.0f, k = 1.0f, h = 1.0f;
    float s1 = 0.0f, s2 = 0.0f;
    float drive = 0.0f;
};
} // namespace kavro
