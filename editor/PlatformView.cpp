#include "editor/PlatformView.h"

// After the framework's headers: Xlib's macros (None, KeyPress, ...) would clash with its names.
#include <X11/Xlib.h>

namespace kavro
{
juce::Colour pageColour (bool white)
{
    return juce::Colour (white ? 0xffe3e5e8 : 0xff000000);
}

void tintWebViewBackground (web::WebBrowserComponent& browser, bool white)
{
    browser.setPageBackground (pageColour (white));
}

bool paintWindowBackground (juce::Component& editor, bool white)
{
    auto* peer = editor.getPeer();
    if (peer == nullptr)
        return false;
    // A connection of our own: the framework keeps its display to itself. The window's background
    // is server-side state, so any client may set it.
    if (auto* display = XOpenDisplay (nullptr))
    {
        XSetWindowBackground (display, (::Window) peer->getNativeHandle(), pageColour (white).getARGB());
        XFlush (display);
        XCloseDisplay (display);
    }
    return true;
}

juce::Component* findWebView (web::WebBrowserComponent& browser)
{
    return browser.getPageView();
}
} // namespace kavro
