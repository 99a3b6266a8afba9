#pragma once

#include <jsc/jsc.h>

#include <cstddef>
#include <string>
#include <string_view>

// What the plug-in asks of the web-view helper, read from one line of the protocol
// (editor/web/README.md) with JavaScriptCore's JSON reader. Nothing here touches GTK or the view.
namespace kavro::webview
{
// The longest line the helper reads; the longest the plug-in sends is a resource: the page's
// script, as base64.
inline constexpr std::size_t maximumRequestLength = 64 << 20;

struct HelperRequest
{
    enum class Kind
    {
        unreadable, // not a JSON object
        unknown,    // a type this helper does not know, ignored so that the plug-in can grow
        load,
        evaluate,
        resource,
        background,
        park,
        resume,
        quit
    };

    Kind kind = Kind::unreadable;
    std::string url, script, colour; // load: url and script; evaluate: script; background: colour
    int resourceId = 0;              // resource: the request it answers, whether it was found,
    bool found = false;              // its MIME type and its bytes as base64
    std::string mime, data;
};

// The string property of a JSON object, or empty when it is missing or not a string.
std::string stringProperty (JSCValue* object, const char* name);

HelperRequest readRequest (JSCContext* json, std::string_view line);
} // namespace kavro::webview
