/*
 * Filters one or two oversampled channels through one of three models, with a cutoff that noise
 * shifts in octaves once per base-rate sample. setBlock takes the settings; then setSample
 * collects a run's inputs, prepareRun turns them into coefficients in bulk, and processRun drives
 * and filters the audio with them, in that order and over the same number of samples. Model and
 * slope changes crossfade: both sides run at once, and the fade positions tell the coefficient
 * passes and the audio passes alike what is needed.
 */
#include "dsp/filters/NoiseFmFilter.h"

#include "dsp/util/Crossfade.h"
#include "dsp/util/OnePole.h"

namespace kavro
{
namespace
{
    // The second stage of the 24 dB slope is a Butterworth stage.
    const CleanSvf::ResonanceTerms secondStageTerms = CleanSvf::resonanceTerms (0.707f);

    constexpr float compensationExponent[3] = { 1.0f, 0.0f, 0.4f }; // Clean, Comb, Bite

    int cleanTapFor (FilterResponse response)
    {
        // Low Cut sounds through the high-pass tap, High Cut through the low-pass tap.
        return response == FilterResponse::lowCut  ? CleanSvf::highPass
            : response == FilterResponse::bandPass ? CleanSvf::bandPass
                                                   : CleanSvf::lowPass;
    }

    int biteTapFor (FilterResponse response)
    {
        // The cast holds only while FilterResponse keeps the order of BiteFilter::Tap: 0
        // high-pass, 1 band-pass, 2 low-pass.
        return (int) response;
    }
    float combPolarityFor (FilterResponse response)
    {
        return response == FilterResponse::lowCut ? -1.0f : 1.0f;
    }
} // namespace

// The gain is (2 / reso) ^ exponent above resonance 2 and 1 below it. At 4 that makes 0.5 for
// Clean, 1 for Comb and about 0.76 for Bite. The negated test sends a NaN to 1 as well.
float NoiseFmFilter::resonanceCompensation (FilterModel model, float reso)
{
    if (! (reso > 2.0f))
        return 1.0f;
    // Powers of 1 and 0 are exact without the library call, which would run every sample that the
    // resonance moves.
    const float exponent = compensationExponent[(int) model];
    return exponent == 1.0f ? 2.0f / reso : (exponent == 0.0f ? 1.0f : std::pow (2.0f / reso, exponent));
}

void NoiseFmFilter::prepare (double newBaseRate, int oversamplingFactor, const BlockSettings& settings)
{
    baseRate = newBaseRate;
    factor = oversamplingFactor;
    oversampledRate = baseRate * factor;
    numChannels = juce::jlimit (1, 2, settings.numChannels);
    // Taken from the base rate, so the cutoff range doesn't change with the oversampling factor:
    // 20000 Hz at 44.1 kHz, 15680 Hz at 32 kHz.
    limitHz = (float) std::min (0.49 * baseRate, 20000.0);
    useAvx = fastmath::lanes::hasAvx();

    for (auto* stage : { &cleanStage1, &cleanStage2 })
    {
        stage->prepare (oversampledRate);
        stage->setTap (cleanTapFor (settings.response));
        // setTap may just have started a crossfade from an earlier tap; this second reset ends it,
        // so the stage begins on the chosen tap.
        stage->reset();
    }
    for (int ch = 0; ch < 2; ++ch)
    {
        // The target comes before prepare, whose reset snaps the polarity to it; the other way
        // round the comb would start with a swing.
        combs[(size_t) ch].setPolarityTarget (combPolarityFor (settings.response));
        combs[(size_t) ch].prepare (oversampledRate);
        feedbackLp[ch] = feedbackPreviousLp[ch] = feedbackDc[ch] = 0.0f;
    }
    drive.reset();
    // As with the combs, prepare comes last: its reset drops the fade that setTap may have started
    // but keeps the tap.
    bite.setTap (biteTapFor (settings.response));
    bite.prepare (oversampledRate);

    slope24 = settings.slope == FilterSlope::db24;
    // -1 stands for no fade running; a running fade counts up from 0 in oversampled samples.
    slopeFadePosition = modelFadePosition = -1;
    slopeFadeLength = std::max (1, (int) (0.003 * oversampledRate));
    modelFadeLength = std::max (1, (int) (0.024 * oversampledRate));
    currentModel = incomingModel = settings.model;
    // Negative means no delay is tracked yet, so the first comb sample takes its target at once
    // instead of gliding there from an old tuning.
    trackedDelay = -1.0;

    feedbackLpCoeff = onePoleForFrequency (6581.878127582906, oversampledRate);
    // The pole of the feedback's DC blocker, 0.9995 at 96 kHz; its corner stays near 48 / (2 pi) =
    // 7.6 Hz at any rate.
    feedbackDcPole = (float) (1.0 - 48.0 / oversampledRate);

    for (auto* smoother : { &depthSmoother, &offsetSmoother, &shapeSmoother })
        smoother->reset (baseRate, 0.02);

    // Every prepare starts from the Soft curve; another choice ramps in over 20 ms.
    depthSmoother.setCurrentAndTargetValue (injectCurves[0].depth);
    offsetSmoother.setCurrentAndTargetValue (injectCurves[0].offset);
    shapeSmoother.setCurrentAndTargetValue (injectCurves[0].shape);
}

// Clears the signal state and ends tap fades, while a model or slope fade under way and the curve
// smoothers carry on from where they are.
void NoiseFmFilter::reset()
{
    cleanStage1.reset();
    cleanStage2.reset();
    for (int ch = 0; ch < 2; ++ch)
    {
        combs[(size_t) ch].reset();
        feedbackLp[ch] = feedbackPreviousLp[ch] = feedbackDc[ch] = 0.0f;
    }
    drive.reset();
    bite.reset();
    trackedDelay = -1.0;
}

// Called for a model about to fade in: it has not run since it was last heard, and would otherwise
// bring back an old tail.
void NoiseFmFilter::clearModel (FilterModel model)
{
    if (model == FilterModel::comb)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            combs[(size_t) ch].reset();
    }
    else if (model == FilterModel::clean)
    {
        cleanStage1.reset();
        cleanStage2.reset();
    }
    else
        bite.reset();
}

void NoiseFmFilter::setBlock (const BlockSettings& settings)
{
    numChannels = juce::jlimit (1, 2, settings.numChannels);

    const auto model = settings.model;
    // A further change during a fade has to wait, because both models are in use. It isn't lost:
    // settings still differ from currentModel once the fade ends, so the next call starts it.
    if (model != currentModel && modelFadePosition < 0)
    {
        incomingModel = model;
        modelFadePosition = 0;
        clearModel (model);
        if (model == FilterModel::comb)
            trackedDelay = -1.0;
    }

    cleanStage1.setTap (cleanTapFor (settings.response));
    cleanStage2.setTap (cleanTapFor (settings.response));
    for (auto& comb : combs)
        comb.setPolarityTarget (combPolarityFor (settings.response));
    bite.setTap (biteTapFor (settings.response));

    const bool wants24 = settings.slope == FilterSlope::db24;
    // slope24 keeps the old slope until the fade ends. Stage 2 idles at the gentler slope, so its
    // stale state is cleared on the way in; on the way out it is still sounding and must keep its
    // state.
    if (wants24 != slope24 && slopeFadePosition < 0)
    {
        slopeFadePosition = 0;
        if (wants24)
            cleanStage2.reset();
    }

    const auto& curve = injectCurves[(size_t) juce::jlimit (0, 3, settings.inject)];
    depthSmoother.setTargetValue (curve.depth);
    offsetSmoother.setTargetValue (curve.offset);
    shapeSmoother.setTargetValue (curve.shape);
}

void NoiseFmFilter::beginBlockStats()
{
    // The minimum starts at the top of the range and the maximum at the bottom, so the first
    // cutoff replaces both.
    stats = { 0.0f, limitHz, 20.0f };
}

// To be called once per base-rate sample, in order: each call advances the three curve smoothers
// and the comb's tracked delay by one step.
void NoiseFmFilter::setSample (int index, const SampleInputs& in, const float* noise)
{
    run.inputs[index] = in;
    stats.maxAmount = std::max (stats.maxAmount, in.amount);

    const InjectCurve inject { depthSmoother.getNextValue(), offsetSmoother.getNextValue(),
                               shapeSmoother.getNextValue() };
    // The shape moves only while its smoother ramps, so the library tanh is skipped for the rest
    // of the time.
    if (! (inject.shape == shapeOfTanh))
    {
        tanhShape = std::tanh (inject.shape);
        shapeOfTanh = inject.shape;
    }
    // A mono filter's right-hand values copy the left ones: every pass below runs on pairs.
    const float left = in.cutoffOctaves + injectOctaves (inject, noise[0], in.amount, tanhShape);
    run.octaves[2 * index] = left;
    run.octaves[2 * index + 1] =
        numChannels >= 2 ? in.cutoffOctaves + injectOctaves (inject, noise[1], in.amount, tanhShape) : left;

    // A comb glides to a new tuning at a limited speed instead of jumping in pitch.
    bool tracking = false;
    if (modelRuns (FilterModel::comb))
    {
        const double target = oversampledRate / juce::jlimit (20.0f, limitHz, in.cutoff);
        if (trackedDelay < 0.0)
            trackedDelay = target;
        else
        {
            // The limit is 1.5 base-rate samples of delay per step. At 48 kHz and 2x, a move from
            // 1000 to 500 Hz takes the delay from 96 to 192 in steps of 3, so 32 base-rate
            // samples.
            const double maxStep = 1.5 * factor;
            trackedDelay += juce::jlimit (-maxStep, maxStep, target - trackedDelay);
        }
        tracking = trackedDelay != target;
        // Only the cutoff before noise glides; prepareRun applies the octave scale on top, so the
        // modulation itself keeps its full speed.
        run.combBase[index] = (float) (oversampledRate / trackedDelay);
    }
    run.combTracking[index] = tracking;
}

void NoiseFmFilter::prepareRun (int numSamples)
{
    const int count = 2 * numSamples;
    // Four lanes are two samples of left and right. With 5 samples count is 10 and the last load
    // reads lanes 8 to 11, so octaves needs room up to a multiple of four; the inner loop's bound
    // drops the surplus results.
    for (int j = 0; j < count; j += 4)
    {
        alignas (16) float scales[4];
        _mm_store_ps (scales, fastmath::lanes::exp2 (_mm_load_ps (run.octaves + j)));
        for (int lane = 0; lane < 4 && j + lane < count; ++lane)
        {
            const int i = (j + lane) / 2;
            const float fc = juce::jlimit (20.0f, limitHz, run.inputs[i].cutoff * scales[lane]);
            run.cutoffHz[j + lane] = fc;
            // The comb has a cutoff of its own only while its delay is still gliding; otherwise it
            // shares the one the other models use.
            run.combHz[j + lane] =
                run.combTracking[i] ? juce::jlimit (20.0f, limitHz, run.combBase[i] * scales[lane]) : fc;
            stats.minFrequency = std::min (stats.minFrequency, fc);
            stats.maxFrequency = std::max (stats.maxFrequency, fc);
        }
    }

    // Fades begin only in setBlock and can merely end within a run, so the models running now are
    // all that processRun will ask for.
    if (modelRuns (FilterModel::clean))
    {
        cleanStage1.tangentsFor (run.cutoffHz, run.cleanG, count);
        for (int i = 0; i < numSamples; ++i)
        {
            // The resonance rarely moves: its division only where it did.
            const bool moved = i == 0 || ! (run.inputs[i].resonance == run.inputs[i - 1].resonance);
            // The first sample never reuses a value, as the resonance of the previous run isn't
            // compared.
            run.cleanTerms[i] = moved ? CleanSvf::resonanceTerms (run.inputs[i].resonance) : run.cleanTerms[i - 1];
            for (int j = 2 * i; j < 2 * i + 2; ++j)
                run.cleanH[j] = CleanSvf::hFor (run.cleanG[j], run.cleanTerms[i].k);
        }
        // Stage 2 has the same cutoff and so the same g; only h differs, through its fixed
        // damping. A slope fade needs it in both directions.
        if (slope24 || slopeFadePosition >= 0)
            for (int j = 0; j < count; ++j)
                run.cleanH24[j] = CleanSvf::hFor (run.cleanG[j], secondStageTerms.k);
    }

    if (modelRuns (FilterModel::bite))
    {
        bite.tangentsFor (run.cutoffHz, run.biteG, count);
        for (int i = 0; i < numSamples; ++i)
        {
            // Damping also depends on the selected tap, which setBlock can change while the
            // resonance stands still; computing it afresh at the start of a run picks that up.
            const bool moved = i == 0 || ! (run.inputs[i].resonance == run.inputs[i - 1].resonance);
            run.biteDamping[i] = moved ? bite.dampingFor (run.inputs[i].resonance) : run.biteDamping[i - 1];
            _mm_store_pd (run.biteH + 2 * i, BiteFilter::hFor (_mm_load_pd (run.biteG + 2 * i), run.biteDamping[i]));
        }
    }
}

void NoiseFmFilter::processRun (float* const* channels, int numSamples)
{
    // The drive comes before the filter and outside its feedback loop, so it needs no filter
    // output and can work through the whole run first.
    driveRun (channels, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        beginSample (i);
        for (int j = i * factor; j < (i + 1) * factor; ++j)
        {
            float frame[2];
            for (int ch = 0; ch < numChannels; ++ch)
                frame[ch] = channels[ch][j];
            processSubSample (frame);
            for (int ch = 0; ch < numChannels; ++ch)
                channels[ch][j] = frame[ch];
            // A fade can end in the middle of a base-rate sample; beginSample has loaded the
            // coefficients of both sides by then, so the one that remains is ready.
            endSubSample();
        }
    }
}

void NoiseFmFilter::driveRun (float* const* channels, int numSamples)
{
    const bool stereo = numChannels >= 2;
    for (int i = 0; i < numSamples; ++i)
    {
        const auto amount = WavefoldDrive::amountFor (run.inputs[i].drive);
        if (amount.drive <= 0.0f)
            continue; // the drive passes the audio and keeps its state
        for (int j = i * factor; j < (i + 1) * factor; ++j)
        {
            alignas (16) float driven[4];
            // A mono signal has silence in the right lane, and that lane's result is not written
            // back.
            const __m128d in = _mm_setr_pd (channels[0][j], stereo ? channels[1][j] : 0.0f);
            _mm_store_ps (driven, _mm_cvtpd_ps (useAvx ? drive.processAvx (in, amount) : drive.process (in, amount)));
            channels[0][j] = driven[0];
            if (stereo)
                channels[1][j] = driven[1];
        }
    }
}

void NoiseFmFilter::beginSample (int index)
{
    const auto& in = run.inputs[index];
    feedback = in.feedback;
    // Sets how far soft() limits the output: 0 up to resonance 2, 0.5 at 3 and 1 from 4 upwards.
    resoDrive = juce::jlimit (0.0f, 1.0f, (in.resonance - 2.0f) * 0.5f);

    compensation[0] = compensation[1] = compensation[2] = 1.0f;
    compensation[(int) currentModel] = resonanceCompensation (currentModel, in.resonance);
    if (modelFadePosition >= 0)
        compensation[(int) incomingModel] = resonanceCompensation (incomingModel, in.resonance);

    setCoefficients (currentModel, index);
    if (modelFadePosition >= 0)
        setCoefficients (incomingModel, index);
}

void NoiseFmFilter::setCoefficients (FilterModel model, int index)
{
    const int first = 2 * index;
    switch (model)
    {
        case FilterModel::clean:
            cleanStage1.setCoefficients (run.cleanG + first, run.cleanH + first, run.cleanTerms[index]);
            if (slope24 || slopeFadePosition >= 0)
                cleanStage2.setCoefficients (run.cleanG + first, run.cleanH24 + first, secondStageTerms);
            break;
        case FilterModel::comb:
            for (int ch = 0; ch < numChannels; ++ch)
            {
                // The comb takes hertz rather than prepared coefficients, and returns early when
                // the cutoff hasn't moved, which spares the division.
                combs[(size_t) ch].setCutoff (run.combHz[first + ch]);
                combs[(size_t) ch].setResonance (run.inputs[index].resonance);
            }
            break;
        case FilterModel::bite:
            bite.setCoefficients (run.biteG + first, run.biteH + first, run.biteDamping[index]);
            break;
    }
}

// Runs one oversampled frame through a model and advances its state, so each running model gets
// exactly one call per frame. For mono only y[0] counts; the comb leaves y[1] unset.
void NoiseFmFilter::runModel (FilterModel model, const float* x, float* y)
{
    switch (model)
    {
        case FilterModel::comb:
            for (int ch = 0; ch < numChannels; ++ch)
                y[ch] = combs[(size_t) ch].process (x[ch]);
            return;
        case FilterModel::bite:
        {
            alignas (16) float out[4];
            _mm_store_ps (out, _mm_cvtpd_ps (bite.process (_mm_setr_pd (x[0], numChannels >= 2 ? x[1] : 0.0f))));
            y[0] = out[0];
            y[1] = out[1];
            return;
        }
        case FilterModel::clean:
            break;
    }

    const __m128 y1 = cleanStage1.process (_mm_setr_ps (x[0], numChannels >= 2 ? x[1] : 0.0f, 0.0f, 0.0f));
    __m128 out = y1;
    if (slopeFadePosition >= 0)
    {
        const __m128 y2 = cleanStage2.process (y1);
        const float w = (float) slopeFadePosition / (float) slopeFadeLength;
        // slope24 still names the slope being left and w rises from 0, so both directions start on
        // the old output: y2 when leaving 24 dB, y1 when entering it.
        out = slope24 ? fastmath::lanes::crossfade (y2, y1, w) : fastmath::lanes::crossfade (y1, y2, w);
    }
    else if (slope24)
        out = cleanStage2.process (y1);
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, out);
    y[0] = lanes[0];
    y[1] = lanes[1];
}

float NoiseFmFilter::soft (float v) const
{
    const float magnitude = std::abs (v);
    if (resoDrive == 0.0f || magnitude <= 2.0f)
        return v;
    // Equals 2 at magnitude 2, where it meets the untouched range with the same slope, and levels
    // off towards 4. With v = 4 and resoDrive = 0.5, limited is about 3.52 and the result about
    // 3.76.
    const float limited = 2.0f * fastmath::tanh ((magnitude - 2.0f) * 0.5f) + 2.0f;
    return v + ((v > 0.0f ? limited : -limited) - v) * resoDrive;
}

void NoiseFmFilter::processSubSample (float* frame)
{
    float x[2] = { frame[0], numChannels >= 2 ? frame[1] : 0.0f };
    // The feedback was computed at the end of the previous oversampled sample, so the loop has one
    // sample of delay; tanh keeps what is added within +-feedback.
    if (feedback != 0.0f)
        for (int ch = 0; ch < numChannels; ++ch)
            x[ch] += fastmath::tanh (feedbackDc[ch]) * feedback;

    float y[2], yIn[2];
    runModel (currentModel, x, y);
    const bool fading = modelFadePosition >= 0;
    if (fading)
        runModel (incomingModel, x, yIn);
    // Negative when no fade runs, and then not used.
    const float w = (float) modelFadePosition / (float) modelFadeLength;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        float raw;
        if (! fading)
        {
            frame[ch] = compensation[(int) currentModel] * soft (y[ch]);
            // The loop takes the signal before compensation and soft limiting, so neither changes
            // the loop gain.
            raw = y[ch];
        }
        else
        {
            // Both models share one feedback path, which therefore has to receive their mix.
            raw = crossfade (y[ch], yIn[ch], w);
            frame[ch] = crossfade (compensation[(int) currentModel] * soft (y[ch]),
                                   compensation[(int) incomingModel] * soft (yIn[ch]), w);
        }

        // The fed-back signal is low-passed near 6.6 kHz and DC-blocked.
        auto& lp = feedbackLp[ch];
        // Updated even at zero feedback, so the path already holds current signal when feedback is
        // turned up.
        lp += (raw - lp) * feedbackLpCoeff;
        // A one-pole DC blocker: the change of lp plus the decayed previous output. It needs the
        // old lp, so that is overwritten only afterwards.
        feedbackDc[ch] = lp - feedbackPreviousLp[ch] + feedbackDc[ch] * feedbackDcPole;
        feedbackPreviousLp[ch] = lp;
    }
}

void NoiseFmFilter::endSubSample()
{
    // The last faded sample has a weight of (length - 1) / length; the next one is the incoming
    // model alone, so the switch is one more step of the same size.
    if (modelFadePosition >= 0 && ++modelFadePosition >= modelFadeLength)
    {
        currentModel = incomingModel;
        modelFadePosition = -1;
    }
    if (slopeFadePosition >= 0 && ++slopeFadePosition >= slopeFadeLength)
    {
        // Flipping only here lets setBlock see a slope reversed in mid-fade as a new difference,
        // and fade back after this fade is done.
        slope24 = ! slope24;
        slopeFadePosition = -1;
    }
}
} // namespace kavro
