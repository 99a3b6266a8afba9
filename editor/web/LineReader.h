#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kavro::web
{
// Cuts the bytes of one direction of the line protocol into lines, as they arrive in pieces. Both
// sides read with it: the editor (its reader thread) and the web-view helper, which has no framework,
// so this needs nothing but the standard library. A line longer than the limit is dropped whole, so a
// side that never ends its line cannot make the other hold ever more memory.
class LineReader
{
public:
    explicit LineReader (std::size_t maximumLineLength) : maximumLength (maximumLineLength) {}

    // Calls onLine (std::string_view) for every line the bytes complete, without its '\n'.
    template <typename OnLine>
    void append (const char* bytes, std::size_t size, OnLine&& onLine)
    {
        // Only the new bytes can hold a line's end: the pending ones were searched already.
        auto searchFrom = pending.size();
        pending.append (bytes, size);
        std::size_t lineStart = 0;
        for (auto end = pending.find ('\n', searchFrom); end != std::string::npos; end = pending.find ('\n', lineStart))
        {
            if (! droppingLine && end - lineStart <= maximumLength)
                onLine (std::string_view (pending).substr (lineStart, end - lineStart));
            droppingLine = false;
            lineStart = end + 1;
        }
        pending.erase (0, lineStart); // once per piece: erasing line by line costs the square of the lines
        if (pending.size() > maximumLength)
        {
            pending.clear();
            droppingLine = true;
        }
    }

private:
    std::size_t maximumLength;
    std::string pending;
    bool droppingLine = false; // the rest of an overlong line is still to come
};
} // namespace kavro::web
