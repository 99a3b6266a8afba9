/*
 * Connects the host to the engine: its calls for audio, state and layout end here and go on to the
 * engine, the parameter tree or the preset manager. Parameter values reach the audio thread
 * through a table of atomics that is resolved once and copied into one EngineParams for each
 * block. engineLock keeps preparing and processing apart, while uiMetaLock keeps macro renames
 * apart from the state copy made for the host. User edits run between two snapshots that feed the
 * edit history. Undo and redo write a step back through ordinary host notifications, with
 * applyingEditStep set so that they are not recorded again.
 */
#include "plugin/PluginProcessor.h"

#include "editor/PluginEditor.h"

#include "plugin/FactoryBank.h"
#include "plugin/OnOffParameter.h"
#include "plugin/StateMigration.h"
#include "plugin/UiSettings.h"
#include "presets/SafeIo.h"

namespace
{
// Child of the parameter tree that holds the macro names, so they travel with the saved state.
const juce::Identifier kUiMeta { "uiMeta" };

// Zero-based index, one-based key: index 0 gives "macroName1". Saved states hold these keys, so
// changing the form would lose the names in them.
juce::Identifier macroNameKey (int index)
{
    return "macroName" + juce::String (index + 1);
}

// The framework's blob: "VC2!", the text's length, the XML text. Read with the limits every file
// from outside gets: a host hands back whatever the project file holds.
std::unique_ptr<juce::XmlElement> xmlFromHostBlob (const void* data, int sizeInBytes)
{
    // The bytes V, C, 2, ! (56 43 32 21 in hex) read as a little-endian integer.
    constexpr juce::uint32 magic = 0x21324356;
    // The size test has to come before the magic is read. The header takes 8 bytes, so a blob of
    // exactly 8 has no text and is refused.
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return nullptr;
    // Widened from an unsigned 32-bit value, so a stored FFFFFFFF becomes 4294967295 instead of -1
    // and is measured against the upper limit.
    const auto length = (juce::int64) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0 || length > kavro::safeio::maxDocumentBytes)
        return nullptr;
    // Takes the smaller of the bytes present and the length claimed: a 100-byte blob claiming 5000
    // is read for 92 bytes, and bytes after the claimed length are ignored.
    const auto text = kavro::safeio::textFromBytes (static_cast<const char*> (data) + 8,
                                                    (size_t) std::min<juce::int64> (sizeInBytes - 8, length));
    return text ? kavro::safeio::parseXml (*text) : nullptr;
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const kavro::params::Definition& def)
{
    using Kind = kavro::params::Kind;
    // The 1 is JUCE's parameter version hint, the same for the whole table.
    const juce::ParameterID id { def.id, 1 };

    switch (def.kind)
    {
        case Kind::Choice:
            return std::make_unique<juce::AudioParameterChoice> (id, def.name, def.choices, (int) def.defaultValue);
        case Kind::Bool:
            return std::make_unique<kavro::OnOffParameter> (id, def.name, def.defaultValue > 0.5f);
        // Float leaves the switch for the return below it, so each path returns a parameter
        // without a default case.
        case Kind::Float:
            break;
    }
    return std::make_unique<juce::AudioParameterFloat> (id, def.name, def.range, def.defaultValue);
}
} // namespace

// createParameterLayout runs while apvts is being built, before the constructor body, so it must
// rest on the parameter table and not on members set up later.
KavroLabAudioProcessor::KavroLabAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMS", createParameterLayout())
{
    presetManager = std::make_unique<kavro::PresetManager> (apvts, "KAVRO", "Velbrook", "Tolm",
                                                            JucePlugin_VersionString, kavro::loadFactoryPresets);
    randomizer = std::make_unique<kavro::Randomizer> (apvts);
    // The hook is set before the startup preset is applied, so that load can already go through
    // migration.
    presetManager->onBeforeApply = [this] (juce::ValueTree& tree) { migrateState (tree); };
    presetManager->applyStartupPreset ("factory-start-0001");

    // Written after the startup preset, so the current version stands in the tree whatever that
    // preset brought with it.
    apvts.state.setProperty ("schemaVersion", kavro::migration::currentSchemaVersion, nullptr);
    oversamplingIndex = kavro::uisettings::initialOversamplingIndex();
    setLatencySamples (kavro::Engine::latencyFor (oversamplingIndex)); // VST3 hosts ask before preparing
    resolveRawParamPointers();

    // The result of find is dereferenced unchecked: these three IDs must exist in the parameter
    // table, and a rename there has to be repeated here.
    const auto rangeOf = [] (const char* id) { return kavro::params::find (id)->range; };
    engine.modulation.setEnvelopeRanges ({ rangeOf ("envThresh"), rangeOf ("envAttack"), rangeOf ("envDecay") });

    // The gesture callbacks take snapshots through presetManager, so listening starts once it
    // exists.
    addListener (this);
}

// A host may destroy the instance on a thread of its own while the message thread is about to run
// one of its timers; the message thread waits meanwhile.
KavroLabAudioProcessor::~KavroLabAudioProcessor()
{
    // Comes first because the listener and then the members go away after it.
    teardownPause.hold (1000);
    removeListener (this);
}

// Adding in table order fixes the parameter index the host sees, which is also the index the edit
// history uses for its changes.
juce::AudioProcessorValueTreeState::ParameterLayout KavroLabAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& def : kavro::params::all())
        layout.add (makeParameter (def));
    return layout;
}

// The atomics belong to apvts and stay in place when its state is replaced, so resolving them once
// is enough. The field pointers lead into blockParams, which therefore has to stay at its address
// for as long as they are used.
void KavroLabAudioProcessor::resolveRawParamPointers()
{
    const auto& ids = kavro::params::rawSlotIds();
    for (size_t i = 0; i < ids.size(); ++i)
    {
        rawParam[i] = apvts.getRawParameterValue (ids[i]);
        // An ID without a parameter yields null here; readBlock needs a pointer in each slot.
        jassert (rawParam[i] != nullptr);
    }
    blockFields = kavro::params::engineFieldsIn (blockParams);
}

// Returns the one shared blockParams, overwritten by the next call. Both callers hold engineLock,
// which keeps two reads from mixing in it.
const kavro::EngineParams& KavroLabAudioProcessor::readEngineParams()
{
    kavro::params::readBlock (rawParam, blockFields);
    return blockParams;
}

// Tempo and song position are optional in JUCE, so each has a flag telling whether its value came
// from the host; without a playhead or position the struct keeps its defaults. JUCE allows the
// playhead to be queried only during processBlock.
kavro::HostPosition KavroLabAudioProcessor::readHostPosition() const
{
    kavro::HostPosition host;
    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            if (const auto bpm = position->getBpm())
            {
                host.hasTempo = true;
                host.bpm = *bpm;
            }
            host.playing = position->getIsPlaying();
            if (const auto ppq = position->getPpqPosition())
            {
                host.hasPpq = true;
                host.ppq = *ppq;
            }
        }
    }
    return host;
}

//==============================================================================
void KavroLabAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // Waits for a running block to finish. The audio callbacks merely try this lock, so they do
    // not wait for the preparation in turn.
    const juce::ScopedLock lock (engineLock);
    vizSampleRate = sampleRate;
    oversamplingIndex = juce::jlimit (0, 2, oversamplingIndex.load());
    // The engine gets at least one channel even when the host has no outputs enabled, and the
    // current parameter values to start from.
    engine.prepare (sampleRate, samplesPerBlock, oversamplingIndex, std::max (1, getTotalNumOutputChannels()),
                    readEngineParams());
    // Read after prepare, since the latency depends on the oversampling just set up.
    setLatencySamples (engine.latencySamples());
}

// Out-of-range requests are clamped, so 7 becomes 2. An unchanged index returns early and spares
// the engine a new preparation.
void KavroLabAudioProcessor::setOversamplingIndex (int requested)
{
    const auto index = juce::jlimit (0, 2, requested);
    if (index == oversamplingIndex.load())
        return;
    oversamplingIndex = index;
    // The sample rate is 0 until the host has prepared the plugin; until then the index is just
    // stored, and the host's own prepareToPlay picks it up.
    if (getSampleRate() > 0.0)
        prepareToPlay (getSampleRate(), getBlockSize());
}

// Accepts mono to mono and stereo to stereo. Mono in with stereo out is refused, because input and
// output must match.
bool KavroLabAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}

void KavroLabAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;
    // Output channels without an input may hold leftover data. With the layouts accepted above the
    // counts match and the loop does nothing.
    for (auto ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());

    // The audio thread must not wait for a preparation. When the lock is taken or the engine is
    // not ready, the block goes out with its input unchanged.
    const juce::ScopedTryLock lock (engineLock);
    if (! lock.isLocked() || ! engine.isPrepared())
        return;

    engine.process (buffer, readEngineParams(), readHostPosition(), editorOpenCount.load() >= 1);

    if (engine.latencySamples() != getLatencySamples())
        setLatencySamples (engine.latencySamples());
}

// Bypassed blocks still pass through the engine, under the same try-lock, but without reading
// parameters or the host position.
void KavroLabAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    for (auto ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());

    const juce::ScopedTryLock lock (engineLock);
    if (lock.isLocked() && engine.isPrepared())
        engine.processBypassed (buffer);
}

//==============================================================================
juce::AudioProcessorEditor* KavroLabAudioProcessor::createEditor()
{
    // The caller takes ownership of the editor.
    return new KavroLabAudioProcessorEditor (*this);
}

//==============================================================================
void KavroLabAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree state;
    {
        // Held for the copy alone; the XML is then made from that private copy, so a macro rename
        // does not wait for it.
        const juce::ScopedLock lock (uiMetaLock);
        state = apvts.copyState();
    }
    if (! state.isValid())
        return;

    // Writes the framework's blob format, the one xmlFromHostBlob reads back.
    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

// Each check returns before the live tree is touched, so a blob that fails to parse or has the
// wrong root leaves the current sound as it was.
void KavroLabAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = xmlFromHostBlob (data, sizeInBytes);
    const auto liveType = apvts.state.getType().toString();
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (liveType))
        return;

    auto state = kavro::presetfile::stateFromXml (*xml, liveType); // a "params" root must not rename the live tree
    if (! state.isValid())
        return;
    // Migrated while still detached, so the parameters do not receive values in an older layout.
    migrateState (state);
    apvts.replaceState (state);
    if (presetManager != nullptr)
        presetManager->notifyExternalStateLoad();
}

// Shared by host state and the preset manager's hook, so both take the same migration.
void KavroLabAudioProcessor::migrateState (juce::ValueTree& state)
{
    kavro::migration::migrateState (state);
}

// Gives an empty string when the child or the property is absent, which means the macro has no
// name of its own. Snapshots use this form, so undo can bring back the unnamed state.
juce::String KavroLabAudioProcessor::storedMacroName (int index) const
{
    return apvts.state.getChildWithName (kUiMeta).getProperty (macroNameKey (index)).toString();
}

// For display: an unnamed macro at index 1 shows as "M2".
juce::String KavroLabAudioProcessor::getMacroName (int index) const
{
    const auto name = storedMacroName (index);
    return name.isNotEmpty() ? name : "M" + juce::String (index + 1);
}

// Trims, then keeps at most 24 characters. A blank name removes the property, which brings the
// default label back. The index is not checked here, so callers must pass 0 to 2.
void KavroLabAudioProcessor::setMacroName (int index, const juce::String& name)
{
    // The host may copy the state from another thread meanwhile.
    const juce::ScopedLock lock (uiMetaLock);
    auto meta = apvts.state.getOrCreateChildWithName (kUiMeta, nullptr);
    const auto stored = name.trim().substring (0, 24);
    if (stored.isNotEmpty())
        meta.setProperty (macroNameKey (index), stored, nullptr);
    else
        meta.removeProperty (macroNameKey (index), nullptr);
}

//==============================================================================
// Validators begin and end gestures from threads of their own; only the editor's, on the message
// thread, are the user's.
void KavroLabAudioProcessor::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    // Undo and redo open gestures too, and JUCE reports them straight back to this listener; the
    // flag keeps them from becoming new steps.
    if (juce::MessageManager::existsAndIsCurrentThread() && ! applyingEditStep)
        editHistory.beginGesture (index, editSnapshot());
}

void KavroLabAudioProcessor::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    if (juce::MessageManager::existsAndIsCurrentThread() && ! applyingEditStep)
        editHistory.endGesture (index, editSnapshot());
}

// Values are normalised (0 to 1) and stored in parameter order, so a position in the snapshot is
// also an index into getParameters().
kavro::EditHistory::Snapshot KavroLabAudioProcessor::editSnapshot() const
{
    kavro::EditHistory::Snapshot snapshot;
    const auto& parameters = getParameters();
    snapshot.values.reserve ((size_t) parameters.size());
    for (const auto* parameter : parameters)
        snapshot.values.push_back (parameter->getValue());
    for (int i = 0; i < 3; ++i)
        snapshot.surroundings.macroNames[(size_t) i] = storedMacroName (i);
    snapshot.surroundings.preset = presetManager->identity();
    return snapshot;
}

// The edit runs synchronously between the two snapshots. Its result goes to the caller only; the
// history gets both snapshots even when it is false.
bool KavroLabAudioProcessor::recordEdit (kavro::EditHistory::Kind kind, const juce::String& label,
                                         const std::function<bool()>& edit)
{
    jassert (juce::MessageManager::existsAndIsCurrentThread());
    // One snapshot both ends an open gesture and starts this step, so no change falls between the
    // two.
    const auto before = editSnapshot();
    editHistory.closeGestures (before); // a gesture left open (an editor closed mid-drag) ends here
    const auto done = edit();
    editHistory.record (kind, label, before, editSnapshot());
    return done;
}

bool KavroLabAudioProcessor::loadPreset (const juce::String& key)
{
    return recordEdit (kavro::EditHistory::Kind::preset, {}, [&] { return presetManager->loadPreset (key); });
}

void KavroLabAudioProcessor::loadAdjacentPreset (int step)
{
    recordEdit (kavro::EditHistory::Kind::preset, {}, [&] { return presetManager->loadAdjacent (step); });
}

bool KavroLabAudioProcessor::randomize (const juce::String& mode)
{
    // Any other mode is labelled "roll", while the randomizer still gets the mode as passed.
    const auto label = mode == "variation" || mode == "undo" ? mode : juce::String ("roll");
    return recordEdit (kavro::EditHistory::Kind::random, label, [&] { return randomizer->randomize (mode); });
}

void KavroLabAudioProcessor::renameMacro (int index, const juce::String& name)
{
    // Lets 0, 1 and 2 through; setMacroName relies on this check.
    if (! juce::isPositiveAndBelow (index, 3))
        return;
    recordEdit (kavro::EditHistory::Kind::macroName, "macro" + juce::String (index + 1),
                [&]
                {
                    setMacroName (index, name);
                    // Done inside the edit, so whatever it changes in the preset's identity is
                    // part of the after snapshot.
                    presetManager->markModified();
                    return true;
                });
}

KavroLabAudioProcessor::EditReport KavroLabAudioProcessor::undoEdit()
{
    // Closed against the current state before a step is fetched, so a drag still in progress is
    // settled first.
    editHistory.closeGestures (editSnapshot());
    return applyEditStep (editHistory.undo(), true);
}

KavroLabAudioProcessor::EditReport KavroLabAudioProcessor::redoEdit()
{
    editHistory.closeGestures (editSnapshot());
    return applyEditStep (editHistory.redo(), false);
}

// Undo and redo share this path: for a value moved from 0.2 to 0.6, undo writes 0.2 and redo
// writes 0.6. A null step means there is nothing to apply and gives an empty report.
KavroLabAudioProcessor::EditReport KavroLabAudioProcessor::applyEditStep (const kavro::EditHistory::Step* step,
                                                                          bool undoing)
{
    if (step == nullptr)
        return {};

    const auto& target = undoing ? step->before : step->after;
    // Restored on leaving the function, so it covers all the gestures sent by the writes below.
    const juce::ScopedValueSetter<bool> ownWrites (applyingEditStep, true);
    presetManager->restore (target.preset,
                            [&]
                            {
                                // Each write a gesture of its own, so a host writing automation
                                // records it like any other edit.
                                const auto& parameters = getParameters();
                                for (const auto& change : step->changes)
                                {
                                    auto* parameter = parameters[change.parameter];
                                    parameter->beginChangeGesture();
                                    parameter->setValueNotifyingHost (undoing ? change.before : change.after);
                                    parameter->endChangeGesture();
                                }
                                // Compares stored names, not displayed ones; an empty target
                                // removes the name again.
                                for (int i = 0; i < 3; ++i)
                                    if (storedMacroName (i) != target.macroNames[(size_t) i])
                                        setMacroName (i, target.macroNames[(size_t) i]);
                            });

    using Kind = kavro::EditHistory::Kind;
    EditReport report { true, {}, step->label, (int) step->changes.size() };
    switch (step->kind)
    {
        case Kind::parameter:
            report.kind = "parameter";
            // Names just the first changed parameter, though the count covers them all. The cast
            // is needed because the base class has no paramID, and the check because front() needs
            // a non-empty list.
            if (! step->changes.empty())
                if (const auto* first = dynamic_cast<juce::AudioProcessorParameterWithID*> (
                        getParameters()[step->changes.front().parameter]))
                    report.name = first->paramID;
            break;
        case Kind::preset:
            report.kind = "preset";
            report.name = step->after.preset.name; // the preset the step loaded, either way
            break;
        case Kind::random:
            report.kind = "random";
            break;
        case Kind::macroName:
            report.kind = "macroName";
            break;
    }
    return report;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // JUCE's entry point for creating the plugin; the caller owns the instance.
    return new KavroLabAudioProcessor();
}
