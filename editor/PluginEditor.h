#pragma once

#include "editor/ParameterRelays.h"
#include "plugin/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// The web view never leaves the one page it was started on; other sites open in the system's browser.
class SinglePageBrowser : public kavro::web::WebBrowserComponent
{
public:
    using WebBrowserComponent::WebBrowserComponent;
    bool pageAboutToLoad (const juce::String& url) override;
};

// The plug-in's window: one web page, with the bridge to the processor around it (native functions,
// a relay per parameter, the events "viz", "presetState" and "macroNames").
class KavroLabAudioProcessorEditor
    : public juce::AudioProcessorEditor
    , private juce::Timer
{
public:
    explicit KavroLabAudioProcessorEditor (KavroLabAudioProcessor&);
    ~KavroLabAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void parentHierarchyChanged() override;
    int getControlParameterIndex (juce::Component&) override;

    juce::File uiSettingsFile() const;
    juce::var loadUiSettings() const;
    juce::var macroNamesVar() const;

    bool isWhiteTheme() const { return whiteTheme; }
    bool isKeyboardWithPage() const { return keyboardToPage; }

    static constexpr int minimumSize = 320, maximumSize = 2400;

    // A number from the page or the settings file as an int: rounded toward zero and held inside
    // the int's range (the framework's own conversion is undefined beyond it), 0 when it is none.
    static int saturatedInt (const juce::var&);

private:
    void timerCallback() override;
    void applyKeyboardOwner();
    void emitVisualisation();
    void emitStateEvents();
    void listenToPresetChanges();
    void stopListeningToPresetChanges();

    struct StateEventFanOut;
    static int clampSize (const juce::var&);
    void pinSize (int width, int height);
    void applyEditorSize (int width, int height);
    // Sets the volume so the output matches the input; false when either is too quiet to tell.
    bool applyAutoGain();
    void storeUiSettings (std::initializer_list<std::pair<juce::Identifier, juce::var>> values) const;

    kavro::web::WebBrowserComponent::Options withNativeFunctions (const kavro::web::WebBrowserComponent::Options&);

    // The "viz" values last sent, in the event's key order ("hit" apart), and when.
    using VizReading = std::array<double, 12>;
    VizReading lastVizReading {};
    juce::uint32 lastVizSent = 0;
    bool vizPaused = false;  // while the page is hidden
    float pendingHit = 0.0f; // the strongest hit not yet sent
    bool windowBackgroundPainted = false;
    bool whiteTheme = false;
    bool keyboardToPage = false;
    bool keyboardFocusPending = false;
    bool applyingKeyboardFocus = false;
    juce::ComponentBoundsConstrainer constrainer;
    KavroLabAudioProcessor& processorRef;

    kavro::ParameterRelays relays;
    kavro::web::WebControlParameterIndexReceiver controlParameterIndexReceiver;
    SinglePageBrowser webComponent;
    kavro::ParameterRelayAttachments attachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KavroLabAudioProcessorEditor)
};
