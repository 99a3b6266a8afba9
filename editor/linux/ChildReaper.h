#pragma once

#include <chrono>
#include <optional>
#include <sys/types.h>

namespace kavro
{
// Waits for a child process on a thread of its own, so that the caller never blocks and the child
// never stays behind as a zombie. A child given a deadline is killed once it passes it; one without
// is left to finish in its own time.
void reapInBackground (pid_t child, std::optional<std::chrono::milliseconds> killAfter = std::nullopt);
} // namespace kavro
