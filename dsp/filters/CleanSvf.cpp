/*
 * Prepares the stage that the header runs per sample: prepare fixes the rate-dependent limits that
 * every later cutoff goes through, and coefficients then come either for one cutoff or in pairs
 * from tangentsFor.
 */
#include "dsp/filters/CleanSvf.h"

#include <algorithm>

namespace kavro
{
void CleanSvf::prepare (double newSampleRate)
{
    piOverSampleRate = 3.14159265358979323846 / newSampleRate;
    maxCutoff = (float) (0.49 * newSampleRate);
    fadeLength = std::max (1, (int) (0.003 * newSampleRate));
    reset();
    setCutoffAndResonance (1000.0f, 0.7071f);
}

void CleanSvf::reset()
{
    s1 = s2 = _mm_setzero_ps();
    fadeRemaining = 0;
}

void CleanSvf::setTap (int newTap)
{
    if (newTap == tap)
        return;
    previousTap = tap;
    tap = newTap;
    fadeRemaining = fadeLength;
}

void CleanSvf::setCutoffAndResonance (float cutoffHz, float resonance)
{
    const auto tangent = (float) fastmath::tanQuarter (tangentArgument (cutoffHz));
    const auto terms = resonanceTerms (resonance);
    const float damped = hFor (tangent, terms.k);
    const float gs[2] = { tangent, tangent }, hs[2] = { damped, damped };
    setCoefficients (gs, hs, terms);
}

CleanSvf::ResonanceTerms CleanSvf::resonanceTerms (float resonance)
{
    // The floor holds k to at most 20. Drive climbs from 0 at resonance 2 to 0.9 at 10: resonance
    // 4 gives k = 0.25 and drive = 0.25 * 0.9 = 0.225.
    return { 1.0f / std::max (resonance, 0.05f),
             resonance < 2.0f ? 0.0f : std::min ((resonance - 2.0f) * 0.125f, 1.0f) * 0.9f };
}

double CleanSvf::tangentArgument (float cutoffHz) const
{
    // Staying at or below 0.49 of the sample rate keeps the argument under pi / 2, where the
    // tangent grows without bound.
    const float hz = cutoffHz < 10.0f ? 10.0f : std::min (cutoffHz, maxCutoff);
    return hz * piOverSampleRate;
}

void CleanSvf::tangentsFor (const float* cutoffHz, float* gs, int n) const
{
    for (int i = 0; i < n; i += 2)
    {
        alignas (16) double tangents[2];
        _mm_store_pd (tangents,
                      fastmath::lanes::tanQuarter (
                          _mm_setr_pd (tangentArgument (cutoffHz[i]), tangentArgument (cutoffHz[i + 1]))));
        gs[i] = (float) tangents[0];
        gs[i + 1] = (float) tangents[1];
    }
}
} // namespace kavro
