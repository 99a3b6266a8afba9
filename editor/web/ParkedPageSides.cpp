/*
 * Holds a running page side between two web views. Parking replaces its message callback with one
 * that only watches for its end and starts a countdown; taking undoes both before the connection
 * goes to its new owner.
 */
#include "editor/web/ParkedPageSides.h"

namespace kavro::web
{
ParkedPageSides::ParkedPageSides (std::chrono::milliseconds keepForToUse) : keepFor (keepForToUse)
{
}

std::shared_ptr<ParkedPageSides> ParkedPageSides::shared()
{
    // A weak pointer, so this static does not itself keep the keeper and its page side alive.
    static std::weak_ptr<ParkedPageSides> instance;
    auto keeper = instance.lock();
    if (keeper == nullptr)
    {
        keeper = std::make_shared<ParkedPageSides>();
        instance = keeper;
    }
    return keeper;
}

void ParkedPageSides::park (std::unique_ptr<PageConnection> pageSide)
{
    parked = std::move (pageSide);
    if (parked == nullptr)
        return;
    // Dropped from the message loop: a connection is not to be deleted inside its own callback.
    parked->onMessage = [keeper = weak_from_this(), pageSide = parked.get()] (const juce::var& message)
    {
        if (message["type"] != "closed" && message["type"] != "failed")
            return;
        juce::MessageManager::callAsync (
            [keeper, pageSide]
            {
                // By now the page side may have been taken or replaced, so the address is only
                // compared, never followed.
                if (auto self = keeper.lock(); self != nullptr && self->parked.get() == pageSide)
                    self->parked.reset();
            });
    };
    startTimer ((int) keepFor.count());
}

std::unique_ptr<PageConnection> ParkedPageSides::take()
{
    stopTimer();
    if (parked != nullptr)
        parked->onMessage = nullptr;
    return std::move (parked);
}

void ParkedPageSides::timerCallback()
{
    stopTimer();
    parked.reset();
}
} // namespace kavro::web
