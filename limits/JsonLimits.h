#pragma once

#include <algorithm>
#include <string_view>

namespace kavro
{
// True when the framework's JSON reader can take the text from outside safely: its arrays and objects
// nest no deeper than maximumDepth (the reader descends one call per level, so a few hundred thousand
// brackets would overflow the stack of whichever thread reads them), and no run of digits is longer
// than a 64-bit integer holds (the reader's integer overflows, which is undefined). Neither counts
// inside strings; text that is not JSON passes, and the reader refuses it.
inline bool jsonSafeToRead (std::string_view text, int maximumDepth)
{
    constexpr int longestDigitRun = 18;
    int depth = 0, digits = 0;
    char quote = 0; // the framework's reader takes strings in single quotes too
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        digits = quote == 0 && c >= '0' && c <= '9' ? digits + 1 : 0;
        if (digits > longestDigitRun)
            return false;

        if (quote != 0)
        {
            if (c == '\\')
                ++i;
            else if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
            quote = c;
        else if ((c == '[' || c == '{') && ++depth > maximumDepth)
            return false;
        else if (c == ']' || c == '}')
            depth = std::max (0, depth - 1);
    }
    return true;
}
} // namespace kavro
