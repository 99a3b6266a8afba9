#pragma once

namespace kavro
{
// A linear crossfade: `from` at weight 0, `to` at weight 1.
inline float crossfade (float from, float to, float weight)
{
    return (1.0f - weight) * from + weight * to;
}
} // namespace kavro
