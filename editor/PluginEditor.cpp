#include "editor/PluginEditor.h"

#include "editor/EmbeddedPage.h"
#include "editor/PlatformView.h"
#include "editor/linux/WebViewHelperConnection.h"
#include "plugin/UiSettings.h"

namespace
{
constexpr int tickPeriodMs = 33;

} // namespace

bool SinglePageBrowser::pageAboutToLoad (const juce::String& url)
{
    return url == getResourceProviderRoot();
}

int KavroLabAudioProcessorEditor::clampSize (const juce::var& value)
{
    return juce::jlimit (minimumSize, maximumSize, (int) value);
}

// Only the page sizes the editor: the host's resize attempts meet limits equal to this size.
void KavroLabAudioProcessorEditor::pinSize (int width, int height)
{
    constrainer.setSizeLimits (width, height, width, height);
    if (getWidth() != width || getHeight() != height)
        setSize (width, height);
}

//==============================================================================
KavroLabAudioProcessorEditor::KavroLabAudioProcessorEditor (KavroLabAudioProcessor& p)
    : AudioProcessorEditor (&p),
      processorRef (p),
      webComponent (withNativeFunctions (controlParameterIndexReceiver.buildOptions (
                                             relays.buildOptions (kavro::web::WebBrowserComponent::Options {}
                                                                      .withNativeIntegrationEnabled())))
                        .withResourceProvider (kavro::serveEmbeddedPage)
                        .withPageConnection (kavro::webview::helperProcess ("velbrook-webview"))),
      attachments (p.apvts, relays)
{
    ++processorRef.editorOpenCount;

    addAndMakeVisible (webComponent);
    webComponent.goToURL (kavro::web::WebBrowserComponent::getResourceProviderRoot());

    listenToPresetChanges();

    setConstrainer (&constrainer);
    setResizable (true, false);
    setOpaque (true);
    setWantsKeyboardFocus (true); // holds the keyboard for the host while the page does not

    const auto settings = loadUiSettings();
    whiteTheme = settings.getProperty ("theme", "dark").toString() == "white";
    const auto width = clampSize (settings.getProperty ("editorW", 640));
    const auto height = clampSize (settings.getProperty ("editorH", 535));
    pinSize (width, height);

    startTimer (tickPeriodMs);
}

KavroLabAudioProcessorEditor::~KavroLabAudioProcessorEditor()
{
    --processorRef.editorOpenCount;
    stopListeningToPresetChanges();
    stopTimer();
}

void KavroLabAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (kavro::pageColour (whiteTheme));
}

void KavroLabAudioProcessorEditor::resized()
{
    webComponent.setBounds (getLocalBounds());
}

// As soon as there is a native window, before it is shown.
void KavroLabAudioProcessorEditor::parentHierarchyChanged()
{
    if (! windowBackgroundPainted)
        windowBackgroundPainted = kavro::paintWindowBackground (*this, whiteTheme);
}

// When its window's focus comes and goes (the embedded page's own window takes part in that), the
// framework may hand the focus to the editor, and the page would hear nothing typed after the first
// key. While the page owns the keyboard, the focus goes straight back to it.
void KavroLabAudioProcessorEditor::focusGained (FocusChangeType)
{
    if (! keyboardToPage || applyingKeyboardFocus)
        return;
    keyboardFocusPending = true;
    juce::MessageManager::callAsync ([editor = juce::Component::SafePointer<KavroLabAudioProcessorEditor> (this)] {
        if (editor != nullptr && editor->keyboardFocusPending)
            editor->applyKeyboardOwner();
    });
}

int KavroLabAudioProcessorEditor::getControlParameterIndex (juce::Component&)
{
    return controlParameterIndexReceiver.getControlParameterIndex();
}

//==============================================================================
juce::File KavroLabAudioProcessorEditor::uiSettingsFile() const
{
    return kavro::uisettings::file();
}

juce::var KavroLabAudioProcessorEditor::loadUiSettings() const
{
    return kavro::uisettings::read();
}

void KavroLabAudioProcessorEditor::storeUiSettings (
    std::initializer_list<std::pair<juce::Identifier, juce::var>> values) const
{
    kavro::uisettings::update (values);
}

juce::var KavroLabAudioProcessorEditor::macroNamesVar() const
{
    auto* names = new juce::DynamicObject();
    for (int i = 0; i < 3; ++i)
        names->setProperty ("m" + juce::String (i + 1), processorRef.getMacroName (i));
    return names;
}

//==============================================================================
void KavroLabAudioProcessorEditor::timerCallback()
{
    if (! backgroundTinted && getPeer() != nullptr)
        backgroundTinted = kavro::tintWebViewBackground (webComponent, whiteTheme);
    if (keyboardFocusPending && ! applyingKeyboardFocus)
        applyKeyboardOwner();
    emitVisualisation();
}

void KavroLabAudioProcessorEditor::applyKeyboardOwner()
{
    auto* peer = getPeer();
    if (applyingKeyboardFocus || peer == nullptr)
        return;
    const juce::ScopedValueSetter<bool> guard (applyingKeyboardFocus, true);

    if (! keyboardToPage)
        webComponent.giveAwayKeyboardFocus();

    auto* target = keyboardToPage ? kavro::findWebView (webComponent) : static_cast<juce::Component*> (this);
    if (target == nullptr)
        return; // the page's window does not exist yet: retried by the timer

    // Focus moves only while it is inside the plug-in's own window; the host's fields keep theirs.
    if (peer->isFocused() && ! target->hasKeyboardFocus (false))
        target->grabKeyboardFocus();
    keyboardFocusPending = false;
}

void KavroLabAudioProcessorEditor::emitVisualisation()
{
    const auto reading = processorRef.takeMeterReading();
    auto* viz = new juce::DynamicObject();
    viz->setProperty ("sr", reading.sampleRate);
    viz->setProperty ("cutoff", reading.filter.cutoff);
    viz->setProperty ("reso", reading.filter.resonance);
    viz->setProperty ("type", reading.filter.filterType);
    viz->setProperty ("amount", reading.filter.amount);
    viz->setProperty ("modLow", reading.filter.modLow);
    viz->setProperty ("modHigh", reading.filter.modHigh);
    viz->setProperty ("low", reading.low);
    viz->setProperty ("mid", reading.mid);
    viz->setProperty ("high", reading.high);
    viz->setProperty ("inLvl", reading.levels.input);
    viz->setProperty ("outLvl", reading.levels.output);
    viz->setProperty ("hit", reading.hit);
    // The next tick's reading supersedes this one: a page side that lags behind loses readings,
    // never preset states or function results.
    webComponent.emitEventIfBrowserIsVisible ("viz", viz, kavro::web::Delivery::droppable);
}

// The preset manager has one change hook, and an instance may have several editors open at once
// (hosts open one per window): the hook tells every open editor, and goes with the last of them.
struct KavroLabAudioProcessorEditor::StateEventFanOut
{
    std::vector<KavroLabAudioProcessorEditor*> editors;

    void operator()() const
    {
        for (auto* editor : editors)
            editor->emitStateEvents();
    }
};

void KavroLabAudioProcessorEditor::listenToPresetChanges()
{
    if (processorRef.presetManager == nullptr)
        return;
    auto& hook = processorRef.presetManager->onChanged;
    if (hook.target<StateEventFanOut>() == nullptr)
        hook = StateEventFanOut {};
    hook.target<StateEventFanOut>()->editors.push_back (this);
}

void KavroLabAudioProcessorEditor::stopListeningToPresetChanges()
{
    if (processorRef.presetManager == nullptr)
        return;
    auto& hook = processorRef.presetManager->onChanged;
    auto* fanOut = hook.target<StateEventFanOut>();
    if (fanOut == nullptr)
        return;
    auto& editors = fanOut->editors;
    editors.erase (std::remove (editors.begin(), editors.end(), this), editors.end());
    if (editors.empty())
        hook = nullptr;
}

void KavroLabAudioProcessorEditor::emitStateEvents()
{
    webComponent.emitEventIfBrowserIsVisible ("presetState", processorRef.presetManager->getStateForUI());
    webComponent.emitEventIfBrowserIsVisible ("macroNames", macroNamesVar());
}
