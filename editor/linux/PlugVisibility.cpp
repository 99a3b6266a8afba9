/*
 * Works out whether an X11 window can be seen and reports changes through a callback. The
 * constructor selects the events it needs, lists the windows above the plug and takes a first
 * reading. After that the filter reacts to X events: it refreshes the remembered cover state or
 * the list of ancestors, then calls update, which combines the cover state with a fresh query of
 * the map state.
 */
#include "editor/linux/PlugVisibility.h"

#include <gdk/gdkx.h>

#include <algorithm>

namespace kavro::webview
{
namespace
{
    // A window that has gone between an event and a question about it must not end the helper, as
    // an X error would: errors inside are dropped.
    template <typename Questions>
    void askIgnoringErrors (Questions&& questions)
    {
        auto* display = gdk_display_get_default();
        gdk_x11_display_error_trap_push (display);
        questions();
        gdk_x11_display_error_trap_pop_ignored (display);
    }
} // namespace

PlugVisibility::PlugVisibility (GtkWidget* plug, std::function<void (bool)> onChange) : changed (std::move (onChange))
{
    auto* gdkWindow = gtk_widget_get_window (plug);
    display = GDK_WINDOW_XDISPLAY (gdkWindow);
    plugWindow = GDK_WINDOW_XID (gdkWindow);
    // Added to the events GDK already selects, because setting a mask replaces the old one.
    gdk_window_set_events (
        gdkWindow,
        (GdkEventMask) (gdk_window_get_events (gdkWindow) | GDK_VISIBILITY_NOTIFY_MASK | GDK_STRUCTURE_MASK));
    // A null window makes the filter see events of windows GDK has no object for, as the ancestors
    // may be. It holds this pointer until the destructor removes it with the same arguments.
    gdk_window_add_filter (nullptr, filter, this);
    watchAncestors();
    // lastSeen starts as true, so the callback runs from within the constructor only if the plug
    // is not viewable yet.
    update();
}

PlugVisibility::~PlugVisibility()
{
    gdk_window_remove_filter (nullptr, filter, this);
}

void PlugVisibility::watchAncestors()
{
    askIgnoringErrors (
        [this]
        {
            // Windows that are no longer above the plug would otherwise go on sending events;
            // those still above it are selected again below.
            for (const auto window : ancestors)
                XSelectInput (display, window, NoEventMask);
            ancestors.clear();

            // For a plug inside A, inside B, inside the root, the list becomes A, B and the walk
            // stops there. If a query fails, the ancestors found so far stay listed.
            for (auto window = plugWindow;;)
            {
                Window root = 0, parent = 0, *children = nullptr;
                unsigned int count = 0;
                if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
                    break;
                if (children != nullptr)
                    XFree (children);
                if (parent == 0 || parent == root)
                    break;
                XSelectInput (display, parent, StructureNotifyMask);
                ancestors.push_back (parent);
                window = parent;
            }
        });
}

void PlugVisibility::update()
{
    // Stays false when the window has gone and the query fails, so a vanished plug counts as
    // unseen.
    bool viewable = false;
    askIgnoringErrors (
        [this, &viewable]
        {
            XWindowAttributes attributes {};
            viewable =
                XGetWindowAttributes (display, plugWindow, &attributes) != 0 && attributes.map_state == IsViewable;
        });

    const bool seen = viewable && ! covered;
    if (seen == lastSeen)
        return;
    lastSeen = seen;
    changed (seen);
}

GdkFilterReturn PlugVisibility::filter (GdkXEvent* native, GdkEvent*, gpointer data)
{
    auto& self = *static_cast<PlugVisibility*> (data);
    const auto& event = *static_cast<XEvent*> (native);
    const auto isAncestor = [&self] (Window window)
    { return std::find (self.ancestors.begin(), self.ancestors.end(), window) != self.ancestors.end(); };

    switch (event.type)
    {
        case VisibilityNotify:
            if (event.xvisibility.window == self.plugWindow)
            {
                // X tells of cover only through this event, so the state is kept for later
                // updates. A partly covered plug still counts as seen.
                self.covered = event.xvisibility.state == VisibilityFullyObscured;
                self.update();
            }
            break;
        case ReparentNotify:
            if (event.xreparent.window == self.plugWindow || isAncestor (event.xreparent.window))
            {
                // The new chain is listed first, so that later events from the new ancestors pass
                // the isAncestor test.
                self.watchAncestors();
                self.update();
            }
            break;
        case MapNotify:
        case UnmapNotify:
            if (event.xany.window == self.plugWindow || isAncestor (event.xany.window))
                self.update();
            break;
        default:
            break;
    }
    return GDK_FILTER_CONTINUE; // GDK goes on with every event as before
}
} // namespace kavro::webview
