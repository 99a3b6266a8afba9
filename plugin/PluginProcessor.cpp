#include "plugin/PluginProcessor.h"

#include "editor/PluginEditor.h"

#include "plugin/FactoryBank.h"
#include "plugin/StateMigration.h"
#include "plugin/UiSettings.h"
#include "presets/SafeIo.h"

namespace
{
const juce::Identifier kUiMeta { "uiMeta" };

juce::Identifier macroNameKey (int index)
{
    return "macroName" + juce::String (index + 1);
}

// The framework's blob: "VC2!", the text's length, the XML text. Read with the limits every file
// from outside gets: a host hands back whatever the project file holds.
std::unique_ptr<juce::XmlElement> xmlFromHostBlob (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356;
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return nullptr;
    const auto length = (juce::int64) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0 || length > kavro::safeio::maxDocumentBytes)
        return nullptr;
    const auto text = kavro::safeio::textFromBytes (static_cast<const char*> (data) + 8,
                                                    (size_t) std::min<juce::int64> (sizeInBytes - 8, length));
    return text ? kavro::safeio::parseXml (*text) : nullptr;
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const kavro::params::Definition& def)
{
    using Kind = kavro::params::Kind;
    const juce::ParameterID id { def.id, 1 };

    switch (def.kind)
    {
        case Kind::Choice:
            return std::make_unique<juce::AudioParameterChoice> (id, def.name, def.choices, (int) def.defaultValue);
        case Kind::Bool:
            return std::make_unique<juce::AudioParameterBool> (id, def.name, def.defaultValue > 0.5f);
        case Kind::Float:
            break;
    }
    return std::make_unique<juce::AudioParameterFloat> (id, def.name, def.range, def.defaultValue);
}
} // namespace

KavroLabAudioProcessor::KavroLabAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMS", createParameterLayout())
{
    presetManager = std::make_unique<kavro::PresetManager> (apvts, "KAVRO", "Velbrook", "Tolm",
                                                            JucePlugin_VersionString, kavro::loadFactoryPresets);
    randomizer = std::make_unique<kavro::Randomizer> (apvts);
    presetManager->onBeforeApply = [this] (juce::ValueTree& tree) { migrateState (tree); };
    presetManager->applyStartupPreset ("factory-start-0001");

    apvts.state.setProperty ("schemaVersion", kavro::migration::currentSchemaVersion, nullptr);
    oversamplingIndex = kavro::uisettings::initialOversamplingIndex();
    setLatencySamples (kavro::Engine::latencyFor (oversamplingIndex)); // VST3 hosts ask before preparing
    resolveRawParamPointers();

    const auto rangeOf = [] (const char* id) { return kavro::params::find (id)->range; };
    engine.modulation.setEnvelopeRanges ({ rangeOf ("envThresh"), rangeOf ("envAttack"), rangeOf ("envDecay") });
}

// A host may destroy the instance on a thread of its own while the message thread is about to run
// one of its timers; the message thread waits meanwhile.
KavroLabAudioProcessor::~KavroLabAudioProcessor()
{
    teardownPause.hold (1000);
}

juce::AudioProcessorValueTreeState::ParameterLayout KavroLabAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& def : kavro::params::all())
        layout.add (makeParameter (def));
    return layout;
}

void KavroLabAudioProcessor::resolveRawParamPointers()
{
    const auto& ids = kavro::params::rawSlotIds();
    for (size_t i = 0; i < ids.size(); ++i)
    {
        rawParam[i] = apvts.getRawParameterValue (ids[i]);
        jassert (rawParam[i] != nullptr);
    }
    blockFields = kavro::params::engineFieldsIn (blockParams);
}

const kavro::EngineParams& KavroLabAudioProcessor::readEngineParams()
{
    kavro::params::readBlock (rawParam, blockFields);
    return blockParams;
}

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
    const juce::ScopedLock lock (engineLock);
    vizSampleRate = sampleRate;
    oversamplingIndex = juce::jlimit (0, 2, oversamplingIndex.load());
    engine.prepare (sampleRate, samplesPerBlock, oversamplingIndex, std::max (1, getTotalNumOutputChannels()),
                    readEngineParams());
    setLatencySamples (engine.latencySamples());
}

void KavroLabAudioProcessor::setOversamplingIndex (int requested)
{
    const auto index = juce::jlimit (0, 2, requested);
    if (index == oversamplingIndex.load())
        return;
    oversamplingIndex = index;
    if (getSampleRate() > 0.0)
        prepareToPlay (getSampleRate(), getBlockSize());
}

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
    for (auto ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());

    const juce::ScopedTryLock lock (engineLock);
    if (! lock.isLocked() || ! engine.isPrepared())
        return;

    engine.process (buffer, readEngineParams(), readHostPosition(), editorOpenCount.load() >= 1);

    if (engine.latencySamples() != getLatencySamples())
        setLatencySamples (engine.latencySamples());
}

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
    return new KavroLabAudioProcessorEditor (*this);
}

//==============================================================================
void KavroLabAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree state;
    {
        const juce::ScopedLock lock (uiMetaLock);
        state = apvts.copyState();
    }
    if (! state.isValid())
        return;

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void KavroLabAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = xmlFromHostBlob (data, sizeInBytes);
    const auto liveType = apvts.state.getType().toString();
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (liveType))
        return;

    auto state = kavro::presetfile::stateFromXml (*xml, liveType); // a "params" root must not rename the live tree
    if (! state.isValid())
        return;
    migrateState (state);
    apvts.replaceState (state);
    if (presetManager != nullptr)
        presetManager->notifyExternalStateLoad();
}

void KavroLabAudioProcessor::migrateState (juce::ValueTree& state)
{
    kavro::migration::migrateState (state);
}

juce::String KavroLabAudioProcessor::getMacroName (int index) const
{
    const auto name = apvts.state.getChildWithName (kUiMeta).getProperty (macroNameKey (index)).toString();
    return name.isNotEmpty() ? name : "M" + juce::String (index + 1);
}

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
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KavroLabAudioProcessor();
}
