/*
 * Turns two edge settings and their offsets into a frequency band, and tunes a low-cut and a
 * high-cut stage to it. prepare gives both stages valid coefficients and forgets the edges, so
 * that the next setEdges retunes them.
 */
#include "dsp/NoiseBandFilter.h"

#include "dsp/mod/ModTargets.h"

#include <cmath>

namespace kavro
{
namespace
{
    const juce::NormalisableRange<float> edgeRange { 20.0f, 20000.0f, 0.0f, 0.25f };
}

BandEdges noiseBandEdges (float loHz, float hiHz, float loOffset, float hiOffset, float linkOffset, float limitHz)
{
    const float lo = edgeRange.convertTo0to1 (loHz);
    const float hi = edgeRange.convertTo0to1 (hiHz);
    if (hi < lo + 0.25f)
    {
        // The low edge stops at 0.75 to leave room for the gap: 0.9 and 0.95 become 0.75 and 1.0.
        // An edge that did not move keeps its exact Hz value.
        const float spacedLo = std::min (lo, 0.75f);
        const float spacedHi = std::max (hi, spacedLo + 0.25f);
        if (spacedLo != lo)
            loHz = edgeRange.convertFrom0to1 (spacedLo);
        if (spacedHi != hi)
            hiHz = edgeRange.convertFrom0to1 (spacedHi);
    }

    const float modulatedLo = loHz * targets::octaveFactor (ModTarget::BpLo, linkOffset + loOffset);
    const float modulatedHi = hiHz * targets::octaveFactor (ModTarget::BpHi, linkOffset + hiOffset);
    const float low = juce::jlimit (20.0f, limitHz, modulatedLo);
    // If modulation crosses the edges, the low one wins: 5000 and 3000 Hz give 5000 for both.
    return { low, std::max (low, std::min (modulatedHi, limitHz)) };
}

//==============================================================================
void NoiseBandFilter::Stage::tune (double cutoffHz, double sampleRate)
{
    // In the framework's types and order: the Q of 0.7071 in float, the sums in double.
    g = static_cast<float> (std::tan (juce::MathConstants<double>::pi * cutoffHz / sampleRate));
    r2 = static_cast<float> (1.0 / 0.7071f);
    // Computed here so that run gets its high output without a division per sample.
    h = static_cast<float> (1.0 / (1.0 + r2 * g + g * g));
}

void NoiseBandFilter::prepare (double sampleRate)
{
    rate = sampleRate;
    for (auto* stage : { &highPass, &lowPass })
        stage->tune (1000.0f, rate); // tuned as soon as the edges are known
    reset();
    forgetEdges();
}

void NoiseBandFilter::reset()
{
    for (auto* stage : { &highPass, &lowPass })
        for (int ch = 0; ch < 2; ++ch)
            stage->s1[ch] = stage->s2[ch] = 0.0f;
}

void NoiseBandFilter::setEdges (BandEdges newEdges)
{
    if (newEdges.lowHz == edges.lowHz && newEdges.highHz == edges.highHz)
        return;
    edges = newEdges;
    // Cutoffs must stay below half the sample rate, where the tangent in tune has its pole. The
    // filter memory is kept across a retune.
    highPass.tune (edges.lowHz, rate);
    lowPass.tune (edges.highHz, rate);
}
} // namespace kavro
