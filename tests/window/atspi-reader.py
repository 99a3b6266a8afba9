#!/usr/bin/python3
# The sliders of a web page as a screen reader reads them over AT-SPI, one JSON object a line:
#
#   atspi-reader.py                               {"listening": true} once it follows the focus; at the
#                                                 first focus inside a page {"focused": name, "sliders": [...]}
#   atspi-reader.py --until NAME VALUE SECONDS    then reads the page again and again until its slider NAME
#                                                 shows VALUE (to 0.5 %) or the time is up:
#                                                 {"reached": whether it does, "sliders": [...]}
#
# A slider is {"name", "value", "valuetext"}. A reader finds an embedded web view by the focus, as a
# screen reader does: a toolkit lists no embedded (XEmbed) window under its application, so the
# page is out of reach from the desktop's tree. Run it with Debian's /usr/bin/python3, the Python
# its python3-pyatspi is for.
import json
import sys
import time

import pyatspi
from gi.repository import GLib

until = None
if len(sys.argv) == 5 and sys.argv[1] == "--until":
    until = (sys.argv[2], float(sys.argv[3]), float(sys.argv[4]))


def say(message):
    print(json.dumps(message), flush=True)


def sliders_under(accessible, found):
    try:
        if accessible.getRoleName() == "slider":
            attributes = dict(a.split(":", 1) for a in accessible.getAttributes() if ":" in a)
            found.append({
                "name": accessible.name,
                "value": accessible.queryValue().currentValue,
                "valuetext": attributes.get("valuetext"),
            })
        for index in range(accessible.childCount):
            child = accessible.getChildAtIndex(index)
            if child is not None:
                sliders_under(child, found)
    except Exception:
        # A node can go while the tree is read (the page rebuilds a list); the rest still counts.
        pass
    return found


def shows(found, name, value):
    return any(s["name"] == name and abs(s["value"] - value) <= abs(value) * 0.005 for s in found)


def follow(document):
    name, value, seconds = until
    deadline = time.monotonic() + seconds

    def read_again():
        found = sliders_under(document, [])
        reached = shows(found, name, value)
        if reached or time.monotonic() > deadline:
            say({"reached": reached, "sliders": found})
            pyatspi.Registry.stop()
            return False
        return True

    GLib.timeout_add(50, read_again)


def focused(event):
    if not event.detail1:
        return
    document = event.source
    while document is not None and document.getRoleName() != "document web":
        document = document.parent
    if document is None:
        return
    pyatspi.Registry.deregisterEventListener(focused, "object:state-changed:focused")
    say({"focused": event.source.name, "sliders": sliders_under(document, [])})
    if until:
        follow(document)
    else:
        pyatspi.Registry.stop()


pyatspi.Registry.registerEventListener(focused, "object:state-changed:focused")
GLib.idle_add(lambda: say({"listening": True}))
pyatspi.Registry.start()
