#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

namespace kavro::web
{
// Lets go of a component that embeds foreign windows (an XEmbedComponent, or one that holds some,
// such as a host's editor window for a plug-in), safely.
//
// The framework's XEmbedComponent answers some events of the embedded window by queueing a call on
// the message thread that captures the component itself; deleting the component while such a call
// waits would run it on freed memory. A retired component first lets go of every window it embeds
// (so it hears of no more events and queues nothing new), leaves its parent or the desktop, and is
// deleted by a message posted behind every call already queued. Components still waiting when the
// framework shuts down are deleted then, before the window system is, so nothing outlives the
// library.
//
//     retireEmbedding (std::move (pageView)); // instead of pageView.reset()
//
// Message thread only.
void retireEmbedding (std::unique_ptr<juce::Component>);
} // namespace kavro::web
