#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace kavro
{
// Delays up to two channels by a whole number of samples, a block at a time, starting from
// silence. The block may be delayed in place.
class WholeSampleDelay
{
public:
    // Allocates.
    void prepare (int delaySamples)
    {
        delay = std::max (0, delaySamples);
        for (auto& h : history)
            h.assign ((size_t) delay, 0.0f);
        nextHistory.assign ((size_t) delay, 0.0f);
    }

    void reset()
    {
        for (auto& h : history)
            std::fill (h.begin(), h.end(), 0.0f);
    }

    int delaySamples() const { return delay; }

    void process (int channel, const float* input, float* output, int numSamples)
    {
        auto& past = history[(size_t) channel];
        // The signal runs on through the past samples, then the block: the last `delay` of them are
        // the next block's past. Taken first, since output may overwrite input.
        for (int k = 0; k < delay; ++k)
        {
            const int index = numSamples + k;
            nextHistory[(size_t) k] = index < delay ? past[(size_t) index] : input[index - delay];
        }
        if (numSamples > delay)
            std::memmove (output + delay, input, sizeof (float) * (size_t) (numSamples - delay));
        std::copy_n (past.begin(), std::min (delay, numSamples), output);
        past.swap (nextHistory);
    }

private:
    int delay = 0;
    std::array<std::vector<float>, 2> history;
    std::vector<float> nextHistory;
};
} // namespace kavro
