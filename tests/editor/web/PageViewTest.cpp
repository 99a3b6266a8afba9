// The view that embeds the page side's window, on a real X display (a virtual one in the test runs).
#include "editor/web/WebBrowserComponent.h"
#include "support/FakePage.h"

#include <gtest/gtest.h>

// After the framework's headers: Xlib's macros would clash with its names.
#include <X11/Xlib.h>

namespace
{
using kavro::web::WebBrowserComponent;

// A plain window on a connection of the test's own, standing in for the page side's.
struct ForeignWindow
{
    explicit ForeignWindow (Display* displayToUse) : display (displayToUse)
    {
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 320, 240, 0, 0, 0);
        XSync (display, False);
    }

    ~ForeignWindow() { XDestroyWindow (display, window); }

    ::Window parent() const
    {
        ::Window root = 0, parentWindow = 0, *children = nullptr;
        unsigned int count = 0;
        XQueryTree (display, window, &root, &parentWindow, &children, &count);
        if (children != nullptr)
            XFree (children);
        return parentWindow;
    }

    Display* display;
    ::Window window = 0;
};

// What the window system tells the embedding when the page side resizes its window: the framework
// answers it with a call queued on the message thread.
bool deliverResize (::Window window)
{
    XEvent event {};
    event.xconfigure.type = ConfigureNotify;
    event.xconfigure.event = event.xconfigure.window = window;
    event.xconfigure.width = 400;
    event.xconfigure.height = 300;
    return juce::juce_handleXEmbedEvent (nullptr, &event);
}

void reportWindow (FakePage& page, const ForeignWindow& foreign)
{
    page.fromPageSide (jsonObject ({ { "type", "ready" }, { "window", (juce::int64) foreign.window } }));
}
} // namespace

// Letting the view go while such a call waits would run it on freed memory: the sanitizer builds
// catch that here.
TEST (PageView, OutlivesTheCallsItQueuedWhenReplacedOrClosed)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        GTEST_SKIP() << "no display";
    {
        ForeignWindow first (display), second (display);
        FakePageFactory pages;
        auto browser = std::make_unique<WebBrowserComponent> (WebBrowserComponent::Options {});
        browser->setBounds (0, 0, 640, 480);
        auto& page = *pages.latest;

        reportWindow (page, first);
        ASSERT_NE (browser->getPageView(), nullptr);
        EXPECT_NE (first.parent(), DefaultRootWindow (display)); // embedded
        ASSERT_TRUE (deliverResize (first.window));

        reportWindow (page, second);                             // the page side restarted with a new window
        EXPECT_EQ (first.parent(), DefaultRootWindow (display)); // let go of at once
        ASSERT_TRUE (deliverResize (second.window));
        pumpMessages (50);

        ASSERT_TRUE (deliverResize (second.window));
        browser.reset(); // the editor closes
        EXPECT_EQ (second.parent(), DefaultRootWindow (display));
        EXPECT_FALSE (deliverResize (second.window)); // nothing listens any more
        pumpMessages (50);
    }
    XCloseDisplay (display);
}
