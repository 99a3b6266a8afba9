#include "editor/PluginEditor.h"

#include "editor/EmbeddedPage.h"
#include "editor/PlatformView.h"
#include "editor/linux/WebViewHelperConnection.h"
#include "plugin/UiSettings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

namespace
{
// The editor's tick, which sends the sound's values: as often as the page draws what follows the
// sound (it asks for an interval, 50 ms at the most often), and slower while nothing on the page
// follows it closely, so that a still page wakes the host's thread a few times a second only.
constexpr int fullPaceTickMs = 50;
constexpr int slowPaceTickMs = 160;

std::shared_ptr<kavro::web::ParkedPageSides> parkedPageSidesOf (KavroLabAudioProcessor& processor)
{
    if (processor.parkedPageSides == nullptr)
        processor.parkedPageSides = kavro::web::ParkedPageSides::shared();
    return processor.parkedPageSides;
}
} // namespace

bool SinglePageBrowser::pageAboutToLoad (const juce::String& url)
{
    return url == getResourceProviderRoot();
}

int KavroLabAudioProcessorEditor::saturatedInt (const juce::var& value)
{
    const auto number = (double) value;
    if (! std::isfinite (number))
        return 0;
    return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(),
                               number);
}

int KavroLabAudioProcessorEditor::clampSize (const juce::var& value)
{
    return juce::jlimit (minimumSize, maximumSize, saturatedInt (value));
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
    : AudioProcessorEditor (&p), processorRef (p),
      webComponent (
          withNativeFunctions (controlParameterIndexReceiver.buildOptions (relays.buildOptions (
                                   kavro::web::WebBrowserComponent::Options {}.withNativeIntegrationEnabled())))
              .withResourceProvider (kavro::serveEmbeddedPage)
              .withEventListener ("vizPace",
                                  [this] (const juce::var& pace)
                                  {
                                      vizPaused = (bool) pace["hidden"];
                                      const auto asked = saturatedInt (pace["everyMs"]);
                                      startTimer (asked > 0 ? juce::jlimit (fullPaceTickMs, slowPaceTickMs, asked)
                                                            : slowPaceTickMs);
                                  })
              .withPageConnection (kavro::webview::helperProcess ("velbrook-webview"))
              .withParkedPageSides (parkedPageSidesOf (p))),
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
    kavro::tintWebViewBackground (webComponent, whiteTheme);
    const auto width = clampSize (settings.getProperty ("editorW", 640));
    const auto height = clampSize (settings.getProperty ("editorH", 535));
    pinSize (width, height);

    startTimer (fullPaceTickMs); // until the page says otherwise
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
    if (keyboardFocusPending && ! applyingKeyboardFocus)
        applyKeyboardOwner();
    emitVisualisation();
}

void KavroLabAudioProcessorEditor::applyKeyboardOwner()
{
    if (applyingKeyboardFocus)
        return;
    const juce::ScopedValueSetter<bool> guard (applyingKeyboardFocus, true);

    // While the page owns the keyboard the editor must not be able to take it. The framework settles
    // a focus-in of its window that it reads late (a round trip leaves it queued until the next X
    // traffic, which is often the first key typed into the page) by handing the focus to whatever
    // in the window wants it; the editor would, and the key proxy it then gets takes the keys meant
    // for the page. Wanting none, the page's window keeps the focus it has.
    setWantsKeyboardFocus (! keyboardToPage);

    auto* peer = getPeer();
    if (peer == nullptr)
        return;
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
    const auto meters = processorRef.takeMeterReading(); // the hit is read and cleared at once
    if (vizPaused)
        return; // nobody can see the page: what it missed is superseded by the next reading anyway
    pendingHit = std::max (pendingHit, meters.hit);
    static constexpr const char* keys[] { "sr",      "cutoff", "reso", "type", "amount", "modLow",
                                          "modHigh", "low",    "mid",  "high", "inLvl",  "outLvl" };
    // Levels fade out for minutes after the sound stops; far below what the meters (-48 dB) and the
    // visualiser show they read as silence, so that silence stops sending.
    const auto level = [] (float value) { return value < 1.0e-4f ? 0.0 : (double) value; };
    const VizReading reading {
        meters.sampleRate,    meters.filter.cutoff, meters.filter.resonance,     (double) meters.filter.filterType,
        meters.filter.amount, meters.filter.modLow, meters.filter.modHigh,       level (meters.low),
        level (meters.mid),   level (meters.high),  level (meters.levels.input), level (meters.levels.output)
    };

    // Only what the page shows makes a reading news: the bands and the levels (the filter's
    // snapshot keeps moving in silence, swept by the noise, and rides along with the next news).
    // A reading the page already has is not sent again, so a stopped transport costs the page
    // nothing; one a second goes out regardless, for a page that has just loaded. A hit waits for
    // the next tick.
    static constexpr auto firstShown = [] // the bands and levels follow the filter's values
    {
        size_t i = 0;
        while (std::string_view (keys[i]) != "low")
            ++i;
        return i;
    }();
    const auto now = juce::Time::getMillisecondCounter();
    const auto shownChanged =
        ! std::equal (reading.begin() + firstShown, reading.end(), lastVizReading.begin() + firstShown);
    const auto news = shownChanged || pendingHit > 0.0f || now - lastVizSent >= 1000;
    if (! news)
        return;
    lastVizReading = reading;
    lastVizSent = now;

    auto* viz = new juce::DynamicObject();
    for (size_t i = 0; i < reading.size(); ++i)
        viz->setProperty (keys[i], i == 3 ? juce::var ((int) reading[i]) : juce::var (reading[i]));
    viz->setProperty ("hit", std::exchange (pendingHit, 0.0f)); // each hit is reported once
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
    {
        hook = StateEventFanOut {};
        processorRef.presetManager->followEdits (true);
    }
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
    {
        hook = nullptr;
        processorRef.presetManager->followEdits (false);
    }
}

void KavroLabAudioProcessorEditor::emitStateEvents()
{
    webComponent.emitEventIfBrowserIsVisible ("presetState", processorRef.presetManager->getStateForUI());
    webComponent.emitEventIfBrowserIsVisible ("macroNames", macroNamesVar());
}
