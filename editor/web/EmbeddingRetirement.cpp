#include "editor/web/EmbeddingRetirement.h"

#include <deque>

namespace kavro::web
{
namespace
{
    class RetiredEmbeddings : private juce::DeletedAtShutdown
    {
    public:
        ~RetiredEmbeddings() override { clearSingletonInstance(); }

        void add (std::unique_ptr<juce::Component> embedding)
        {
            const auto ticket = ++lastTicket;
            waiting.push_back ({ ticket, std::move (embedding) });
            // The queue runs its messages in the order they were posted, so by the time this one
            // runs, every call the component queued before it let go of its window has run.
            const bool posted = juce::MessageManager::callAsync (
                [ticket]
                {
                    if (auto* retired = getInstanceWithoutCreating())
                        retired->releaseUpTo (ticket);
                });
            if (! posted) // no message queue, so nothing queued either
                releaseUpTo (ticket);
        }

        JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (RetiredEmbeddings)

    private:
        void releaseUpTo (juce::uint64 ticket)
        {
            while (! waiting.empty() && waiting.front().ticket <= ticket)
                waiting.pop_front();
        }

        struct Waiting
        {
            juce::uint64 ticket;
            std::unique_ptr<juce::Component> embedding;
        };

        std::deque<Waiting> waiting;
        juce::uint64 lastTicket = 0;
    };

    JUCE_IMPLEMENT_SINGLETON (RetiredEmbeddings)

    void letGoOfForeignWindows (juce::Component& component)
    {
        if (auto* embedding = dynamic_cast<juce::XEmbedComponent*> (&component))
            embedding->removeClient();
        for (auto* child : component.getChildren())
            letGoOfForeignWindows (*child);
    }
} // namespace

void retireEmbedding (std::unique_ptr<juce::Component> embedding)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (embedding == nullptr)
        return;
    letGoOfForeignWindows (*embedding);
    if (embedding->isOnDesktop())
        embedding->removeFromDesktop();
    if (auto* parent = embedding->getParentComponent())
        parent->removeChildComponent (embedding.get());
    RetiredEmbeddings::getInstance()->add (std::move (embedding));
}
} // namespace kavro::web
