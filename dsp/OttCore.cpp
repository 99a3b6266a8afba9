/*
 * Compresses one or two channels in place in three bands, with left and right side by side in SSE
 * lanes. Each run of samples goes through three passes: splitting into bands while following their
 * power, turning power into gain, then summing and soft clipping. Only the first pass depends on
 * the previous sample, so the other two work through stack arrays four values at a time. Filter
 * states, envelopes and the depth and makeup smoothers carry over between runs. prepare() must
 * come first, as it sets the coefficients, poles and smoothers that the passes read.
 */
#include "dsp/OttCore.h"

#include "dsp/util/FastMathLanes.h"
#include "dsp/util/Finite.h"
#include "dsp/util/OnePole.h"

namespace kavro
{
namespace lanes = fastmath::lanes;

// Turns the per-band records into one array per constant, so that gainsDb() can load a constant
// for four lanes at once. Entries of bands index curves and must be 0 to 2. For { 0, 1, 2, 2 } the
// upThreshold lanes become -40.8, -41.8, -40.8, -40.8.
constexpr OttCore::CurveLanes OttCore::curveLanes (std::array<int, 4> bands)
{
    CurveLanes c {};
    for (int lane = 0; lane < 4; ++lane)
    {
        const auto& curve = curves[(size_t) bands[(size_t) lane]];
        c.upKneeStart[lane] = curve.upKneeStart;
        c.upKneeEnd[lane] = curve.upKneeEnd;
        c.upThreshold[lane] = curve.upThreshold;
        c.downKneeStart[lane] = curve.downKneeStart;
        c.downKneeEnd[lane] = curve.downKneeEnd;
        c.downThreshold[lane] = curve.downThreshold;
        c.downFactor[lane] = curve.downFactor;
        c.offsetDb[lane] = curve.offsetDb;
    }
    return c;
}

const OttCore::CurveLanes OttCore::threeBands = curveLanes ({ 0, 1, 2, 2 });
const std::array<OttCore::CurveLanes, 3> OttCore::oneBand { curveLanes ({ 0, 0, 0, 0 }), curveLanes ({ 1, 1, 1, 1 }),
                                                            curveLanes ({ 2, 2, 2, 2 }) };

// g is the cutoff prewarped by the tangent, so hz has to stay below half the sample rate; h solves
// the section's feedback loop in one step. At 48 kHz, 2500 Hz gives g = tan (0.1636) = 0.165 and h
// = 1 / 1.261 = 0.793.
OttCore::SectionCoefficients OttCore::SectionCoefficients::at (float hz, double sampleRate)
{
    // In the framework's types and order, so that the bands keep its bits.
    SectionCoefficients c;
    c.g = (float) std::tan (juce::MathConstants<double>::pi * hz / sampleRate);
    c.r2 = (float) std::sqrt (2.0);
    c.r2PlusG = c.r2 + c.g;
    c.h = (float) (1.0 / (1.0 + c.r2 * c.g + c.g * c.g));
    return c;
}

void OttCore::prepare (double newSampleRate, int numChannels, float newDepth)
{
    sampleRate = newSampleRate;
    channelCount = juce::jlimit (1, 2, numChannels);
    low = SectionCoefficients::at (88.3f, sampleRate);
    high = SectionCoefficients::at (2500.0f, sampleRate);

    static constexpr float attackMs[3] = { 47.8f, 22.4f, 13.5f };
    static constexpr float releaseMs[3] = { 282.0f, 282.0f, 132.0f };
    constexpr double time = 0.45;
    // b comes to 0.45 * 1.85 + 0.15 = 0.9825, so the low band's 47.8 ms attack runs as 46.96 ms.
    // The factor 0.001 below makes seconds of it.
    const double b = time * 1.85 + 0.15;
    auto pole = [&] (float ms) { return onePolePoleForTime (std::max (b * ms * 0.001, 0.00001), sampleRate); };
    for (int lane = 0; lane < 4; ++lane)
    {
        // Lanes 0 and 1 are the low band's left and right, lanes 2 and 3 the middle band's; this
        // must match the order in which processRun() packs the envelopes.
        const int band = lane / 2;
        attackPoles[0][lane] = pole (attackMs[band]);
        releasePoles[0][lane] = pole (releaseMs[band]);
        attackPoles[1][lane] = pole (attackMs[2]);
        releasePoles[1][lane] = pole (releaseMs[2]);
    }

    depth = newDepth;
    makeup = makeupFor (depth);
    for (auto* smoother : { &depthSmoother, &makeupSmoother })
        smoother->reset (sampleRate, 0.02);
    depthSmoother.setCurrentAndTargetValue (depth);
    makeupSmoother.setCurrentAndTargetValue (makeup);
    reset();
}

// Clears filter states and envelopes but leaves the smoothers alone, so a depth ramp in progress
// carries on.
void OttCore::reset()
{
    for (auto* section : { &lowFirst, &lowSecond, &highFirstAndAllpass, &highSecond })
        *section = {};
    std::fill (std::begin (lowAndMiddleEnvelopes), std::end (lowAndMiddleEnvelopes), 0.0f);
    std::fill (std::begin (highEnvelopes), std::end (highEnvelopes), 0.0f);
}

// The envelopes are enough to look at because each is fed by the square of its band, and once NaN
// or infinite it does not decay back to a finite value. The result therefore stays true until
// reset().
bool OttCore::hasBlownUp() const
{
    const float* e = lowAndMiddleEnvelopes;
    return ! allFinite (e[0], e[1], e[2], e[3], highEnvelopes[0], highEnvelopes[1]);
}

// The makeup is scaled in dB: depth 0 gives a gain of 1, 0.5 gives 2.6 dB or about 1.35, and 1
// gives 5.2 dB or about 1.82.
float OttCore::makeupFor (float depth)
{
    return 5.2f * depth > -100.0f ? std::pow (10.0f, 5.2f * depth * 0.05f) : 0.0f;
}

// Clamps the depth and starts 20 ms ramps for depth and makeup together, so that neither jumps. An
// unchanged value returns early and spares the power function.
void OttCore::setDepth (float newDepth)
{
    newDepth = juce::jlimit (0.0f, 1.0f, newDepth);
    if (newDepth == depth)
        return;
    depth = newDepth;
    makeup = makeupFor (depth);
    depthSmoother.setTargetValue (depth);
    makeupSmoother.setTargetValue (makeup);
}

// Evaluates the curve of bandGainDb() without branches: the segments are computed in all lanes and
// masks pick one. The comparisons are as strict as the scalar ones, so a level on a knee edge
// falls in the same segment. In the low band at -20 dB and depth 1, down is 13.8, which gives
// -13.59 + 10.3 + 15 = 11.71 dB.
inline __m128 OttCore::gainsDb (__m128 level, __m128 depthLanes, const CurveLanes& c)
{
    level = _mm_max_ps (_mm_set1_ps (-120.0f), level); // as std::max (level, -120): NaN stays NaN

    const __m128 zero = _mm_setzero_ps(), twelfth = _mm_set1_ps (1.0f / 12);
    const __m128 upKneeStart = _mm_load_ps (c.upKneeStart), upKneeEnd = _mm_load_ps (c.upKneeEnd);
    // The parabola meets the straight segment without a step because the knees are 6 dB wide: at
    // the low band's -43.8 dB it gives 6 * 6 / 12 = 3, the same as -40.8 + 43.8.
    const __m128 upRise = _mm_sub_ps (upKneeEnd, level);
    const __m128 up = lanes::select (
        _mm_cmplt_ps (level, upKneeStart), _mm_sub_ps (_mm_load_ps (c.upThreshold), level),
        lanes::select (_mm_cmplt_ps (level, upKneeEnd), _mm_mul_ps (_mm_mul_ps (upRise, upRise), twelfth), zero));

    const __m128 downKneeStart = _mm_load_ps (c.downKneeStart), downKneeEnd = _mm_load_ps (c.downKneeEnd);
    const __m128 downRise = _mm_sub_ps (level, downKneeStart);
    const __m128 down =
        lanes::select (_mm_cmpgt_ps (level, downKneeEnd), _mm_sub_ps (level, _mm_load_ps (c.downThreshold)),
                       lanes::select (_mm_cmpgt_ps (level, downKneeStart),
                                      _mm_mul_ps (_mm_mul_ps (downRise, downRise), twelfth), zero));

    // std::min (u, 24) is 24 only when 24 < u.
    const __m128 scaledUp = _mm_mul_ps (_mm_set1_ps (0.76019186f), up), cap = _mm_set1_ps (24.0f);
    // The cap takes over about 31.6 dB below the threshold. A low band at -120 dB has up = 79.2,
    // scaled to 60.2, and gets 24 + 10.3 + 15 = 49.3 dB at depth 1.
    const __m128 limitedUp = lanes::select (_mm_cmplt_ps (cap, scaledUp), cap, scaledUp);
    __m128 gain = _mm_sub_ps (limitedUp, _mm_mul_ps (_mm_load_ps (c.downFactor), down));
    gain = _mm_add_ps (_mm_add_ps (gain, _mm_load_ps (c.offsetDb)), _mm_set1_ps (15.0f));
    return _mm_mul_ps (gain, depthLanes);
}

__m128 OttCore::bandGainsDb (__m128 level, float depth)
{
    return gainsDb (level, _mm_set1_ps (depth), threeBands);
}

// Treats samples as one frame with its channels next to each other, so each channel becomes a
// block of length 1. With one channel the second pointer is formed but not read.
void OttCore::process (float* samples, int numChannels)
{
    float* channels[2] = { samples, samples + 1 };
    process (channels, numChannels, 1);
}

void OttCore::process (float* const* channels, int numChannels, int numSamples)
{
    for (int offset = 0; offset < numSamples; offset += run)
        processRun (channels, numChannels, offset, std::min (run, numSamples - offset));
}

namespace
{
    struct SectionOutputs
    {
        __m128 highPass, bandPass, lowPass;
    };

    // A section's coefficients, each in every lane: worked out once per run, since the loop's stores
    // to float arrays would otherwise make the compiler read them again every sample.
    struct SectionLanes
    {
        __m128 g, r2, r2PlusG, h;

        template <typename Coefficients>
        explicit SectionLanes (const Coefficients& c)
            : g (_mm_set1_ps (c.g)), r2 (_mm_set1_ps (c.r2)), r2PlusG (_mm_set1_ps (c.r2PlusG)), h (_mm_set1_ps (c.h))
        {
        }
    };

    // The framework's two-pole section, every lane at once, in its order of operations.
    SectionOutputs runSection (__m128 in, const SectionLanes& c, __m128& s1, __m128& s2)
    {
        // The high-pass output comes first, solved from the input and both old states; band and
        // low then follow by integration. Each state is overwritten only after the output that
        // needs its old value, so the order of these lines matters.
        const __m128 yH = _mm_mul_ps (_mm_sub_ps (_mm_sub_ps (in, _mm_mul_ps (c.r2PlusG, s1)), s2), c.h);
        const __m128 yB = _mm_add_ps (_mm_mul_ps (c.g, yH), s1);
        s1 = _mm_add_ps (_mm_mul_ps (c.g, yH), yB);
        const __m128 yL = _mm_add_ps (_mm_mul_ps (c.g, yB), s2);
        s2 = _mm_add_ps (_mm_mul_ps (c.g, yB), yL);
        return { yH, yB, yL };
    }

    // The all-pass sum of a section's outputs: low - r2 band + high.
    __m128 allpass (const SectionOutputs& y, const SectionLanes& c)
    {
        return _mm_add_ps (_mm_sub_ps (y.lowPass, _mm_mul_ps (c.r2, y.bandPass)), y.highPass);
    }
} // namespace

void OttCore::processRun (float* const* channels, int numChannels, int offset, int numSamples)
{
    // The right channel takes part only if both this call and prepare() had two channels;
    // otherwise its samples are left untouched.
    const bool stereo = std::min (numChannels, channelCount) >= 2;

    // Per band, both channels side by side (left, right, left, right, ...), padded to whole
    // registers: the band signals, then their envelopes, which become their gains in place.
    constexpr int width = 2 * run;
    alignas (16) float bands[3][width], gains[3][width], depths[width];
    // An odd count leaves half a register over: 5 samples use 10 values and are padded to 12. The
    // padding is zeroed because the later passes read whole registers.
    const int used = 2 * numSamples, padded = (used + 3) & ~3;
    for (int i = used; i < padded; ++i)
    {
        depths[i] = 0.0f;
        for (int band = 0; band < 3; ++band)
            bands[band][i] = gains[band][i] = 0.0f;
    }

    __m128 lowFirst1 = _mm_load_ps (lowFirst.s1), lowFirst2 = _mm_load_ps (lowFirst.s2);
    __m128 lowSecond1 = _mm_load_ps (lowSecond.s1), lowSecond2 = _mm_load_ps (lowSecond.s2);
    __m128 highFirst1 = _mm_load_ps (highFirstAndAllpass.s1), highFirst2 = _mm_load_ps (highFirstAndAllpass.s2);
    __m128 highSecond1 = _mm_load_ps (highSecond.s1), highSecond2 = _mm_load_ps (highSecond.s2);
    __m128 lowAndMiddle = _mm_load_ps (lowAndMiddleEnvelopes), highBand = _mm_load_ps (highEnvelopes);
    const __m128 zero = _mm_setzero_ps();
    const SectionLanes lowLanes (low), highLanes (high);
    const __m128 attack[2] = { _mm_load_ps (attackPoles[0]), _mm_load_ps (attackPoles[1]) };
    const __m128 release[2] = { _mm_load_ps (releasePoles[0]), _mm_load_ps (releasePoles[1]) };

    const float* left = channels[0] + offset;
    const float* right = stereo ? channels[1] + offset : nullptr;
    for (int k = 0; k < numSamples; ++k)
    {
        const float d = depthSmoother.getNextValue();
        const float g = makeupSmoother.getNextValue();
        depths[2 * k] = depths[2 * k + 1] = d;

        // Low split on (left, right); the high split's first section on its high output beside
        // the all-pass on its low output; the high split's second section.
        const __m128 in = _mm_setr_ps (left[k] * g, stereo ? right[k] * g : 0.0f, 0.0f, 0.0f);
        const auto a = runSection (in, lowLanes, lowFirst1, lowFirst2);
        const auto b = runSection (a.lowPass, lowLanes, lowSecond1, lowSecond2);
        // The high half is the all-pass of the input minus the low half, so the two add up to that
        // all-pass and only the low side needs a second section.
        const __m128 highA = _mm_sub_ps (allpass (a, lowLanes), b.lowPass);
        // The low half gets the high split's all-pass in lanes 2 and 3, which turns its phase like
        // that of the middle and high bands' sum. At equal gains the three bands then add up to
        // two all-passes in series, with a flat magnitude.
        const auto c = runSection (_mm_movelh_ps (highA, b.lowPass), highLanes, highFirst1, highFirst2);
        const auto e = runSection (_mm_movelh_ps (c.lowPass, zero), highLanes, highSecond1, highSecond2);
        const __m128 highest = _mm_sub_ps (allpass (c, highLanes), e.lowPass);

        // (low left, low right, middle left, middle right) and (high left, high right).
        const __m128 lowMiddle = _mm_shuffle_ps (allpass (c, highLanes), e.lowPass, _MM_SHUFFLE (1, 0, 3, 2));
        _mm_storel_pi ((__m64*) &bands[0][2 * k], lowMiddle);
        _mm_storeh_pi ((__m64*) &bands[1][2 * k], lowMiddle);
        _mm_storel_pi ((__m64*) &bands[2][2 * k], highest);

        auto follow = [] (__m128 x, __m128& envelope, __m128 attackPole, __m128 releasePole)
        {
            // The follower smooths power, not amplitude. With a pole of 0.9, an envelope of 1 and
            // silence at the input, the next value is 0 + (1 - 0) * 0.9 = 0.9.
            const __m128 power = _mm_mul_ps (x, x);
            const __m128 pole = lanes::select (_mm_cmpgt_ps (power, envelope), attackPole, releasePole);
            envelope = _mm_add_ps (power, _mm_mul_ps (_mm_sub_ps (envelope, power), pole));
        };
        follow (lowMiddle, lowAndMiddle, attack[0], release[0]);
        // Lanes 2 and 3 of highest do not hold the high band, so zeros replace them and the idle
        // envelopes stay 0.
        follow (_mm_movelh_ps (highest, zero), highBand, attack[1], release[1]);
        _mm_storel_pi ((__m64*) &gains[0][2 * k], lowAndMiddle);
        _mm_storeh_pi ((__m64*) &gains[1][2 * k], lowAndMiddle);
        _mm_storel_pi ((__m64*) &gains[2][2 * k], highBand);
    }

    // A mono run leaves the right channel's states where they were.
    auto keep = [stereo] (float* state, __m128 value)
    {
        const __m128 written = _mm_castsi128_ps (_mm_setr_epi32 (-1, stereo ? -1 : 0, -1, stereo ? -1 : 0));
        _mm_store_ps (state, lanes::select (written, value, _mm_load_ps (state)));
    };
    keep (lowFirst.s1, lowFirst1);
    keep (lowFirst.s2, lowFirst2);
    keep (lowSecond.s1, lowSecond1);
    keep (lowSecond.s2, lowSecond2);
    keep (highFirstAndAllpass.s1, highFirst1);
    keep (highFirstAndAllpass.s2, highFirst2);
    keep (highSecond.s1, highSecond1);
    keep (highSecond.s2, highSecond2);
    keep (lowAndMiddleEnvelopes, lowAndMiddle);
    keep (highEnvelopes, highBand);

    // Envelope to gain, four values of one band at a time.
    for (int band = 0; band < 3; ++band)
        for (int i = 0; i < padded; i += 4)
        {
            // 20 log10 (sqrt e) = 10 log10 e; tiny envelopes count as -120 dB. A NaN or infinite
            // envelope counts as loud, never as the silence that earns the full upward gain.
            const __m128 e = _mm_load_ps (&gains[band][i]);
            const __m128 ceiling = _mm_set1_ps (1.0e30f);
            const __m128 bounded = lanes::select (_mm_cmplt_ps (e, ceiling), e, ceiling);
            const __m128 levelDb = lanes::select (_mm_cmple_ps (e, _mm_set1_ps (1.0e-12f)), _mm_set1_ps (-120.0f),
                                                  _mm_mul_ps (_mm_set1_ps (3.0102999566f), lanes::log2 (bounded)));
            const __m128 gainDb = gainsDb (levelDb, _mm_load_ps (&depths[i]), oneBand[(size_t) band]);
            // The factor is log2 (10) / 20, so exp2 yields the linear gain: 6.02 dB gives about 2.
            // Gains of -100 dB or less become exactly 0, as in makeupFor().
            _mm_store_ps (&gains[band][i],
                          lanes::select (_mm_cmpgt_ps (gainDb, _mm_set1_ps (-100.0f)),
                                         lanes::exp2 (_mm_mul_ps (gainDb, _mm_set1_ps (0.16609640474f))), zero));
        }

    // The bands' sum, softly clipped as deep as the compression (not at all at depth 0).
    alignas (16) float out[width];
    for (int i = 0; i < padded; i += 4)
    {
        __m128 s = _mm_add_ps (_mm_add_ps (_mm_mul_ps (_mm_load_ps (&gains[0][i]), _mm_load_ps (&bands[0][i])),
                                           _mm_mul_ps (_mm_load_ps (&gains[1][i]), _mm_load_ps (&bands[1][i]))),
                               _mm_mul_ps (_mm_load_ps (&gains[2][i]), _mm_load_ps (&bands[2][i])));
        const __m128 d = _mm_load_ps (&depths[i]), one = _mm_set1_ps (1.0f);
        const __m128 clip = lanes::select (_mm_cmplt_ps (one, d), one, d); // as std::min (d, 1)
        // At depth 0.5 a sum of 1 becomes 0.5 * 1 + 0.5 * tanh (1) = 0.88.
        const __m128 clipped = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (one, clip), s), _mm_mul_ps (clip, lanes::tanh (s)));
        _mm_store_ps (&out[i], lanes::select (_mm_cmpgt_ps (d, zero), clipped, s));
    }

    for (int k = 0; k < numSamples; ++k)
        channels[0][offset + k] = out[2 * k];
    if (stereo)
        for (int k = 0; k < numSamples; ++k)
            channels[1][offset + k] = out[2 * k + 1];
}
} // namespace kavro
