/*
 * Carries control values and events between native code and the page, one relay per control.
 * buildOptions registers the relay as event listener and lifetime listener and adds its name to
 * the initialisation data, so the web view must be built from the options it returns, and the
 * relay must outlive that view. A setter stores a value and emits it without calling listeners; a
 * page event stores the value and then calls the listeners without emitting.
 */
#include "editor/web/Relays.h"

namespace kavro::web
{
namespace
{
    const juce::String valueChanged = "valueChanged";
    const juce::String requestInitialUpdate = "requestInitialUpdate";

    // Stricter than the var's own conversions: booleans, numeric strings and a missing value are
    // all turned away.
    bool isNumber (const juce::var& value)
    {
        return value.isDouble() || value.isInt() || value.isInt64();
    }
} // namespace

// The event id is built from the member name, which is declared, and so initialised, before it. A
// slider relay named "gain" uses "__juce__slidergain".
ControlRelay::ControlRelay (juce::StringRef relayName, const char* eventPrefix, const char* listName)
    : name (relayName), eventId (eventPrefix + name), initialisationList (listName)
{
}

WebBrowserComponent::Options ControlRelay::buildOptions (const WebBrowserComponent::Options& initialOptions)
{
    // Initialisation data accumulates per list, so several relays of one kind add their names side
    // by side.
    return initialOptions.withEventListener (eventId, [this] (const juce::var& event) { handlePageEvent (event); })
        .withInitialisationData (initialisationList, name)
        .withWebViewLifetimeListener (this);
}

void ControlRelay::emitEvent (const juce::var& object)
{
    if (webView != nullptr)
        webView->emitEventIfBrowserIsVisible (eventId, object);
}

void ControlRelay::emitValue (const juce::var& value)
{
    auto* event = new juce::DynamicObject();
    event->setProperty ("eventType", valueChanged);
    event->setProperty ("value", value);
    emitEvent (event);
}

//==============================================================================
void WebSliderRelay::setValue (float newValue)
{
    value = newValue;
    emitValue (newValue);
}

void WebSliderRelay::handlePageEvent (const juce::var& event)
{
    const auto type = event["eventType"].toString();
    if (type == valueChanged)
    {
        if (! isNumber (event["value"]))
            return;
        // Stored before the listeners run, because they get only the relay and read the value from
        // it.
        value = (float) (double) event["value"];
        listeners.call ([this] (Listener& l) { l.sliderValueChanged (this); });
    }
    else if (type == "sliderDragStarted")
        listeners.call ([this] (Listener& l) { l.sliderDragStarted (this); });
    else if (type == "sliderDragEnded")
        listeners.call ([this] (Listener& l) { l.sliderDragEnded (this); });
    else if (type == requestInitialUpdate)
        listeners.call ([this] (Listener& l) { l.initialUpdateRequested (this); });
}

void WebToggleButtonRelay::setToggleState (bool newState)
{
    state = newState;
    emitValue (newState);
}

void WebToggleButtonRelay::handlePageEvent (const juce::var& event)
{
    const auto type = event["eventType"].toString();
    if (type == valueChanged)
    {
        // Only a real boolean counts; a number such as 1 is ignored.
        if (! event["value"].isBool())
            return;
        state = (bool) event["value"];
        listeners.call ([this] (Listener& l) { l.toggleStateChanged (state); });
    }
    else if (type == requestInitialUpdate)
        listeners.call ([] (Listener& l) { l.initialUpdateRequested(); });
}

void WebComboBoxRelay::setValue (float newNormalisedValue)
{
    value = newNormalisedValue;
    emitValue (newNormalisedValue);
}

void WebComboBoxRelay::handlePageEvent (const juce::var& event)
{
    const auto type = event["eventType"].toString();
    if (type == valueChanged)
    {
        if (! isNumber (event["value"]))
            return;
        // Clamped so that an index computed from it stays within the choices: 1.7 becomes 1.0.
        value = juce::jlimit (0.0f, 1.0f, (float) (double) event["value"]);
        listeners.call ([this] (Listener& l) { l.valueChanged (value); });
    }
    else if (type == requestInitialUpdate)
        listeners.call ([] (Listener& l) { l.initialUpdateRequested(); });
}

//==============================================================================
WebBrowserComponent::Options WebControlParameterIndexReceiver::buildOptions (
    const WebBrowserComponent::Options& initialOptions)
{
    return initialOptions.withEventListener ("__juce__controlParameterIndexChanged",
                                             [this] (const juce::var& reported)
                                             {
                                                 // Checked as a number first: the framework's conversion
                                                 // of one beyond the int's range is undefined.
                                                 const auto number = (double) reported;
                                                 // The bound of 1.0e9 fits a 32-bit int, so the cast
                                                 // is defined. 12 is kept as 12, while -1, 2.0e9 and
                                                 // NaN, which fails both comparisons, give -1.
                                                 index = number >= 0.0 && number < 1.0e9 ? (int) number : -1;
                                             });
}
} // namespace kavro::web
