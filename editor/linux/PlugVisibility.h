#pragma once

#include <gtk/gtk.h>

#include <X11/Xlib.h>

#include <functional>
#include <vector>

namespace kavro::webview
{
// Whether the user can see the plug: its window viewable (it and every window above it mapped, so
// not in a hidden or minimised host window) and not fully covered by another window (desktops
// without a compositor report that). A page nobody can see need not draw; the web view itself only
// knows whether its own widget is mapped, and inside an embedded plug that stays true.
//
//     PlugVisibility visibility (plug, [] (bool seen) { ... });   // after the plug is realised
//
// The callback runs on GTK's main thread when the answer changes. Windows above the plug are
// watched from this process's own display connection, and followed when the plug is reparented.
class PlugVisibility
{
public:
    PlugVisibility (GtkWidget* plug, std::function<void (bool seen)> changed);
    ~PlugVisibility();

private:
    static GdkFilterReturn filter (GdkXEvent*, GdkEvent*, gpointer self);
    void watchAncestors();
    void update();

    Display* display = nullptr;
    Window plugWindow = 0;
    std::vector<Window> ancestors;
    std::function<void (bool)> changed;
    bool covered = false;
    bool lastSeen = true;
};
} // namespace kavro::webview
