#pragma once

#include <string_view>

namespace kavro
{
// True when the text is well-formed UTF-8: every lead byte is followed, inside the text, by exactly
// the continuation bytes it announces. The framework's own check counts those bytes without looking
// at them, and its readers then step over whatever follows a lead byte, out past the text's end
// when the lead byte stands near it.
inline bool isWellFormedUtf8 (std::string_view text)
{
    for (std::size_t i = 0; i < text.size();)
    {
        const auto lead = static_cast<unsigned char> (text[i]);
        const std::size_t continuations = lead < 0x80 ? 0
            : (lead & 0xe0) == 0xc0                   ? 1
            : (lead & 0xf0) == 0xe0                   ? 2
            : (lead & 0xf8) == 0xf0                   ? 3
                                                      : 4; // a stray continuation byte, or no lead byte at all
        if (continuations > 3 || text.size() - i <= continuations)
            return false;
        for (std::size_t k = 1; k <= continuations; ++k)
            if ((static_cast<unsigned char> (text[i + k]) & 0xc0) != 0x80)
                return false;
        i += continuations + 1;
    }
    return true;
}
} // namespace kavro
