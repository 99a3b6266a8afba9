#pragma once

#include <algorithm>
#include <string_view>

namespace kavro
{
// True when the JSON text's arrays and objects nest no deeper than maximumDepth. The framework's JSON
// reader descends one call per level, so a few hundred thousand brackets from outside would overflow
// the stack of whichever thread reads them: text from outside is measured with this first. Brackets
// inside strings do not count; text that is not JSON passes, and the reader refuses it.
inline bool jsonNestsWithin (std::string_view text, int maximumDepth)
{
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (inString)
        {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if ((c == '[' || c == '{') && ++depth > maximumDepth)
            return false;
        else if (c == ']' || c == '}')
            depth = std::max (0, depth - 1);
    }
    return true;
}
} // namespace kavro
