/*
 * Binds a plugin parameter to a page control in both directions. A juce::ParameterAttachment
 * reports parameter changes to a lambda that pushes them into the relay; the relay calls back as
 * its listener when the page moves the control, and the new value is written through the same
 * attachment. Each constructor registers with the relay, then sends the properties, then the
 * current value, so the page knows the range or choices before it has to place a value. The relay
 * is held by reference and must outlive its attachment, whose destructor deregisters from it.
 */
#include "editor/web/ParameterAttachments.h"

namespace kavro::web
{
namespace
{
    // Builds the part common to the three kinds of control; callers add their own properties
    // through getDynamicObject(). The returned var takes over the raw object by reference
    // counting, and the name is cut at 100 characters.
    juce::var propertiesEvent (const juce::RangedAudioParameter& parameter)
    {
        auto* event = new juce::DynamicObject();
        event->setProperty ("eventType", "propertiesChanged");
        event->setProperty ("name", parameter.getName (100));
        event->setProperty ("parameterIndex", parameter.getParameterIndex());
        return event;
    }
} // namespace

WebSliderParameterAttachment::WebSliderParameterAttachment (juce::RangedAudioParameter& parameterToUse,
                                                            WebSliderRelay& relayToUse, juce::UndoManager* undo)
    : parameter (parameterToUse), relay (relayToUse),
      attachment (
          parameterToUse, [this] (float value) { relay.setValue (value); }, undo)
{
    relay.addListener (this);
    sendProperties();
    attachment.sendInitialUpdate();
}

WebSliderParameterAttachment::~WebSliderParameterAttachment()
{
    relay.removeListener (this);
}

void WebSliderParameterAttachment::sendProperties()
{
    const auto& range = parameter.getNormalisableRange();
    auto event = propertiesEvent (parameter);
    auto* properties = event.getDynamicObject();
    properties->setProperty ("start", range.start);
    properties->setProperty ("end", range.end);
    properties->setProperty ("skew", range.skew);
    properties->setProperty ("label", parameter.getLabel());
    // Counts positions with both ends included: 0 to 10 in steps of 0.5 gives 10 / 0.5 + 1 = 21.
    // An interval of 0 marks a continuous range, reported as the largest int, which also avoids
    // dividing by zero.
    properties->setProperty ("numSteps",
                             range.interval > 0.0f ? (int) ((range.end - range.start) / range.interval) + 1
                                                   : std::numeric_limits<int>::max());
    properties->setProperty ("interval", range.interval);
    relay.emitEvent (event);
}

void WebSliderParameterAttachment::sliderValueChanged (WebSliderRelay*)
{
    // The relay stores the page's value before calling its listeners, so getValue() already
    // returns the new one. The gesture around it is opened and closed by the two drag callbacks.
    attachment.setValueAsPartOfGesture (relay.getValue());
}

void WebSliderParameterAttachment::sliderDragStarted (WebSliderRelay*)
{
    attachment.beginGesture();
}

void WebSliderParameterAttachment::sliderDragEnded (WebSliderRelay*)
{
    attachment.endGesture();
}

void WebSliderParameterAttachment::initialUpdateRequested (WebSliderRelay*)
{
    sendProperties();
    attachment.sendInitialUpdate();
}

//==============================================================================
WebToggleButtonParameterAttachment::WebToggleButtonParameterAttachment (juce::RangedAudioParameter& parameterToUse,
                                                                        WebToggleButtonRelay& relayToUse,
                                                                        juce::UndoManager* undo)
    : parameter (parameterToUse), relay (relayToUse),
      attachment (
          parameterToUse, [this] (float value) { relay.setToggleState (value >= 0.5f); }, undo)
{
    relay.addListener (this);
    sendProperties();
    attachment.sendInitialUpdate();
}

WebToggleButtonParameterAttachment::~WebToggleButtonParameterAttachment()
{
    relay.removeListener (this);
}

void WebToggleButtonParameterAttachment::sendProperties()
{
    relay.emitEvent (propertiesEvent (parameter));
}

void WebToggleButtonParameterAttachment::toggleStateChanged (bool newState)
{
    // A toggle has no drag events, so each change opens and closes a gesture of its own.
    attachment.setValueAsCompleteGesture (newState ? 1.0f : 0.0f);
}

void WebToggleButtonParameterAttachment::initialUpdateRequested()
{
    sendProperties();
    attachment.sendInitialUpdate();
}

//==============================================================================
WebComboBoxParameterAttachment::WebComboBoxParameterAttachment (juce::RangedAudioParameter& parameterToUse,
                                                                WebComboBoxRelay& relayToUse, juce::UndoManager* undo)
    : parameter (parameterToUse), relay (relayToUse), choices (parameterToUse.getAllValueStrings()),
      attachment (
          parameterToUse,
          [this] (float index)
          { relay.setValue (lastIndex() > 0 ? juce::jlimit (0.0f, 1.0f, index / (float) lastIndex()) : 0.0f); },
          undo)
{
    // A choice parameter's own list replaces the generic value strings. This has to happen before
    // the calls below: both the properties and the lambda's lastIndex() depend on it.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameterToUse))
        choices = choice->choices;
    relay.addListener (this);
    sendProperties();
    attachment.sendInitialUpdate();
}

WebComboBoxParameterAttachment::~WebComboBoxParameterAttachment()
{
    relay.removeListener (this);
}

void WebComboBoxParameterAttachment::sendProperties()
{
    auto event = propertiesEvent (parameter);
    event.getDynamicObject()->setProperty ("choices", choices);
    relay.emitEvent (event);
}

void WebComboBoxParameterAttachment::valueChanged (float newNormalisedValue)
{
    // Turns 0..1 back into an index, the reverse of the lambda in the constructor. With 5 choices
    // lastIndex() is 4, so 0.5 becomes 2 and 0.6 becomes 2.4, rounded to 2. With one choice or
    // none the index is 0.
    attachment.setValueAsCompleteGesture ((float) juce::roundToInt (newNormalisedValue * (float) lastIndex()));
}

void WebComboBoxParameterAttachment::initialUpdateRequested()
{
    sendProperties();
    attachment.sendInitialUpdate();
}
} // namespace kavro::web
