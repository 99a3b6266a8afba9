#pragma once

#include "editor/web/PageConnection.h"

#include <chrono>
#include <memory>

namespace kavro::web
{
// Keeps the page side of a closed web view for the next one to take: a page side that is already
// running (its process, its web engine) shows the page again in a fraction of the time a new one
// takes to start. Only page sides that said they can resume are parked (see the README's "park").
//
//     auto keeper = ParkedPageSides::shared();   // held by whatever outlives the editors
//     WebBrowserComponent view (options.withParkedPageSides (keeper));
//
// Holds one page side, for at most keepFor: parking another ends the one held, and so does the
// last holder letting go of the keeper. A parked page side that closes is dropped. Message thread only.
class ParkedPageSides
    : public std::enable_shared_from_this<ParkedPageSides>
    , private juce::Timer
{
public:
    static constexpr std::chrono::milliseconds fiveMinutes { 5 * 60 * 1000 };

    explicit ParkedPageSides (std::chrono::milliseconds keepFor = fiveMinutes);

    // The process's keeper, made when nobody holds it.
    static std::shared_ptr<ParkedPageSides> shared();

    void park (std::unique_ptr<PageConnection>);
    // The parked page side, or none.
    std::unique_ptr<PageConnection> take();

private:
    void timerCallback() override;

    const std::chrono::milliseconds keepFor;

    std::unique_ptr<PageConnection> parked;
};
} // namespace kavro::web
