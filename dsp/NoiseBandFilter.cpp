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
    return { low, std::max (low, std::min (modulatedHi, limitHz)) };
}

//==============================================================================
void NoiseBandFilter::prepare (double sampleRate)
{
    const juce::dsp::ProcessSpec spec { sampleRate, 1, 2 };
    for (auto* filter : { &highPass, &lowPass })
    {
        filter->prepare (spec);
        filter->setResonance (0.7071f);
    }
    highPass.setType (juce::dsp::StateVariableTPTFilterType::highpass);
    lowPass.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    reset();
    forgetEdges();
}

void NoiseBandFilter::reset()
{
    highPass.reset();
    lowPass.reset();
}

void NoiseBandFilter::setEdges (BandEdges newEdges)
{
    if (newEdges.lowHz == edges.lowHz && newEdges.highHz == edges.highHz)
        return;
    edges = newEdges;
    highPass.setCutoffFrequency (edges.lowHz);
    lowPass.setCutoffFrequency (edges.highHz);
}
} // namespace kavro
