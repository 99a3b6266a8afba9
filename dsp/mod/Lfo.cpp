/*
 * Computes the LFO's waves from a phase in [0, 1) and sets up the state that tick() in the header
 * advances. The random waves read two drawn values, held and next, which move on when the phase
 * wraps, so shape() itself changes nothing. Call prepare() before setRate(), whose increment
 * depends on the sample rate.
 */
#include "dsp/mod/Lfo.h"

#include "dsp/util/OnePole.h"

#include <utility>

namespace kavro
{
float Lfo::divisionBeats (int division)
{
    static constexpr float beats[] = { 4.0f, 3.0f,   2.0f,        1.5f,  4.0f / 3.0f, 1.0f,    0.75f,   2.0f / 3.0f,
                                       0.5f, 0.375f, 1.0f / 3.0f, 0.25f, 0.125f,      0.0625f, 0.03125f };
    return division >= 0 && division < (int) std::size (beats) ? beats[division] : 1.0f;
}

void Lfo::prepare (double newSampleRate, juce::int64 seed)
{
    sampleRate = newSampleRate;
    smootherCoeff = sampleRate > 0.0 ? onePoleForTime (0.0015, sampleRate) : 1.0f;
    // A fresh generator would draw the first held value from the system's entropy, and two
    // instances of the same session would not sound alike.
    if (! std::exchange (seeded, true))
        random.setSeed (seed);
    reset();
    // reset() has just drawn from the generator, so seeding again puts later draws back at the
    // start of the sequence.
    random.setSeed (seed);
}

void Lfo::reset()
{
    phase = 0.0f;
    held = next = draw(); // from the generator's state before any reseed
    smootherState = 0.0f;
}

void Lfo::lockPhase (double ppq, int division)
{
    // With 4 beats per cycle, position 5.5 gives 1.375 cycles and phase 0.375; floor also keeps
    // negative positions in range, -1 giving 0.75.
    const double cycles = ppq / (double) divisionBeats (division);
    const auto locked = (float) (cycles - std::floor (cycles));
    // Rounding to float can turn a fraction just below 1 into exactly 1, which this second floor
    // wraps to 0.
    phase = locked - std::floor (locked);
}

float Lfo::shape (float p) const
{
    switch (wave)
    {
        case sine:
            return fastmath::sinTurn (p);
        case triangle:
            return 4.0f * std::abs (p - 0.5f) - 1.0f;
        case saw:
            return 2.0f * p - 1.0f;
        case square:
            return p < 0.5f ? 1.0f : -1.0f;
        case sampleAndHold:
            return held;
        case smoothRandom:
            // Eases from held to next with no slope at either end, so the wave stays continuous
            // when next becomes held.
            return held + (next - held) * p * p * (3.0f - 2.0f * p);
        case duckA:
        case duckB:
        {
            if (p < 0.95f)
            {
                const float rise = p / 0.95f;
                const float r3 = rise * rise * rise;
                return (wave == duckA ? r3 : r3 * r3) - 1.0f;
            }
            // The last 5% eases from 0 back to -1, where the next cycle starts, so the wrap makes
            // no jump.
            const float t = (p - 0.95f) / 0.05f;
            return -t * t * (3.0f - 2.0f * t);
        }
        case gateA:
        case gateB:
        {
            const float fall = 1.0f - p;
            const float f2 = fall * fall;
            return (wave == gateA ? f2 : f2 * f2 * f2) - 1.0f;
        }
        default:
            return 0.0f;
    }
}
} // namespace kavro
