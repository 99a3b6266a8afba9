/*
 * Turns one line of JSON into a HelperRequest whose kind tells which of its fields were filled.
 * readRequest parses the line, chooses the kind by the "type" property and reads just the
 * properties that kind uses, through helpers that copy a value out and release it. A line that is
 * no JSON object keeps the kind unreadable, while an object with a missing or unfamiliar type
 * becomes unknown.
 */
#include "HelperRequests.h"

namespace kavro::webview
{
std::string stringProperty (JSCValue* object, const char* name)
{
    // A missing property arrives as JavaScript's undefined, not as a null pointer, so it fails the
    // string test and leaves the result empty.
    auto* value = jsc_value_object_get_property (object, name);
    std::string result;
    if (jsc_value_is_string (value))
    {
        char* text = jsc_value_to_string (value);
        result = text;
        g_free (text);
    }
    g_object_unref (value);
    return result;
}

namespace
{
    int intProperty (JSCValue* object, const char* name)
    {
        auto* value = jsc_value_object_get_property (object, name);
        // Converts by JavaScript's rules: a missing property gives 0, and the string "12" gives
        // 12.
        const auto number = jsc_value_to_int32 (value);
        g_object_unref (value);
        return number;
    }

    bool boolProperty (JSCValue* object, const char* name)
    {
        auto* value = jsc_value_object_get_property (object, name);
        // JavaScript's truth test: a missing property is false, but a string such as "false" is
        // true because it is not empty.
        const bool on = jsc_value_to_boolean (value);
        g_object_unref (value);
        return on;
    }
} // namespace

HelperRequest readRequest (JSCContext* json, std::string_view line)
{
    HelperRequest request;
    // The parser needs a terminating zero, which a string_view does not promise.
    const std::string text (line);
    auto* message = jsc_value_new_from_json (json, text.c_str());
    if (message == nullptr)
    {
        jsc_context_clear_exception (json); // the parse error, which nobody is to see
        return request;
    }
    if (! jsc_value_is_object (message))
    {
        g_object_unref (message);
        return request;
    }

    const auto type = stringProperty (message, "type");
    using Kind = HelperRequest::Kind;
    request.kind = Kind::unknown;
    if (type == "load")
    {
        request.kind = Kind::load;
        request.url = stringProperty (message, "url");
        request.script = stringProperty (message, "script");
    }
    else if (type == "evaluate")
    {
        request.kind = Kind::evaluate;
        request.script = stringProperty (message, "script");
    }
    else if (type == "resource")
    {
        request.kind = Kind::resource;
        request.resourceId = intProperty (message, "id");
        request.found = boolProperty (message, "found");
        request.mime = stringProperty (message, "mime");
        request.data = stringProperty (message, "data");
    }
    else if (type == "background")
    {
        request.kind = Kind::background;
        request.colour = stringProperty (message, "colour");
    }
    else if (type == "park")
        request.kind = Kind::park;
    else if (type == "resume")
        request.kind = Kind::resume;
    else if (type == "quit")
        request.kind = Kind::quit;
    g_object_unref (message);
    return request;
}
} // namespace kavro::webview
