#pragma once

#include "editor/web/WebBrowserComponent.h"

// The editor's window-system routines: the web view's background and the component that holds the
// web view's window (X11, embedded), which is where the page's keyboard focus goes.
namespace kavro
{
juce::Colour pageColour (bool white);

// Gives the web view an opaque background in the theme's page colour (a transparent one shows
// black here), from its page side's first moment on.
void tintWebViewBackground (web::WebBrowserComponent&, bool white);

// Gives the editor's native window the page colour as its background, which the window system
// shows before the first paint (its default, black, would flash in the white theme); true once the
// editor has a window.
bool paintWindowBackground (juce::Component& editor, bool white);

// The component embedding the web view's window, or null while there is none.
juce::Component* findWebView (web::WebBrowserComponent&);
} // namespace kavro
