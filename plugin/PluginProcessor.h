#pragma once

#include "dsp/Engine.h"
#include "plugin/MessageThreadPause.h"
#include "plugin/ParameterTable.h"
#include "presets/EditHistory.h"
#include "presets/PresetManager.h"
#include "presets/Randomizer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

namespace kavro::web
{
class ParkedPageSides;
}

class KavroLabAudioProcessor
    : public juce::AudioProcessor
    , private juce::AudioProcessorListener
{
    // Declared first, so it is released last, after the timers of the parameter state and the preset
    // manager have stopped (see the destructor).
    MessageThreadPause teardownPause;

public:
    KavroLabAudioProcessor();
    ~KavroLabAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    //==============================================================================
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;
    using AudioProcessor::processBlockBypassed;

    //==============================================================================
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return "Velbrook"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 60.0; }

    // One program with a name: VST3 validation refuses a program without one.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    //==============================================================================
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    void migrateState (juce::ValueTree& state);
    juce::String getMacroName (int index) const;
    // Stores a macro's display name, trimmed and cut to 24 characters; an empty one brings back the default.
    void setMacroName (int index, const juce::String& name);

    //==============================================================================
    // The user's edits, each an undoable step (message thread). Gestures on the parameters are
    // recorded as they come; what replaces the state as a whole goes through these.
    bool loadPreset (const juce::String& key);
    void loadAdjacentPreset (int step);
    // "roll", "variation" or "undo", as the randomizer takes them.
    bool randomize (const juce::String& mode);
    // setMacroName, counted as a change of the preset.
    void renameMacro (int index, const juce::String& name);

    // What an undo or redo applied: the kind of step ("parameter", "preset", "random", "macroName")
    // and its name (the first parameter's ID, the preset loaded, the dice's mode, "macro1"...).
    struct EditReport
    {
        bool applied = false;
        juce::String kind, name;
        int count = 0; // parameters changed
    };
    EditReport undoEdit();
    EditReport redoEdit();
    bool canUndoEdit() const { return editHistory.canUndo(); }
    bool canRedoEdit() const { return editHistory.canRedo(); }

    //==============================================================================
    juce::AudioProcessorValueTreeState apvts;
    std::unique_ptr<kavro::PresetManager> presetManager;
    std::unique_ptr<kavro::Randomizer> randomizer;

    //==============================================================================
    // The processor's face toward the editor (message thread).

    // The engine's published meters, read lock-free.
    kavro::Metering::Levels meterLevels() const { return engine.meters.levels(); }
    // Every published value, with the sample rate they were measured at; the transient indicator
    // is read and cleared at once, so each hit is reported once.
    kavro::Metering::Reading takeMeterReading() { return engine.meters.take (vizSampleRate.load()); }

    // Oversampling exponent (factor 2^index, 0 to 2); not part of the saved state.
    int getOversamplingIndex() const { return oversamplingIndex.load(); }
    // A prepared instance is prepared again at once with the new factor; an unprepared one starts
    // with it when the host prepares it.
    void setOversamplingIndex (int index);

    // Raised by each open editor; metering runs only while it is at least 1.
    std::atomic<int> editorOpenCount { 0 };
    // Where a closed editor leaves its running web view for the next one; held here so that it
    // goes with the instance.
    std::shared_ptr<kavro::web::ParkedPageSides> parkedPageSides;

    //==============================================================================
    // The signal engine; only tests and benchmarks look inside.
    kavro::Engine engine;

    // The audio thread reads parameters only through these, indexed by kavro::params::slot.
    kavro::params::RawTable rawParam {};

private:
    // The history hears gestures only. Values change on any thread, the audio thread's too, and
    // must cost nothing here.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;

    juce::String storedMacroName (int index) const;
    kavro::EditHistory::Snapshot editSnapshot() const;
    bool recordEdit (kavro::EditHistory::Kind, const juce::String& label, const std::function<bool()>& edit);
    EditReport applyEditStep (const kavro::EditHistory::Step*, bool undoing);

    void resolveRawParamPointers();
    // Fills blockParams from the raw table; the audio thread's and prepareToPlay's, under the engine lock.
    const kavro::EngineParams& readEngineParams();
    kavro::HostPosition readHostPosition() const;

    // Held by prepareToPlay; the audio thread only ever tries it and lets a block pass while it is busy.
    juce::CriticalSection engineLock;
    std::atomic<int> oversamplingIndex { 1 };
    // Copy of the sample rate for the editor.
    std::atomic<double> vizSampleRate { 48000.0 };
    kavro::EngineParams blockParams;
    kavro::params::EngineFields blockFields {};
    // The macro names live in the state tree beside the parameters, outside the parameter state's
    // own lock: held while they change and while the state is copied for the host.
    juce::CriticalSection uiMetaLock;

    // Lives with the instance, not in its state: hosts and presets never see it.
    kavro::EditHistory editHistory;
    bool applyingEditStep = false; // its own writes are not edits

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KavroLabAudioProcessor)
};
