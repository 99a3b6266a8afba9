#pragma once

#include <juce_events/juce_events.h>

#include <memory>

// Holds the framework's message thread inside a message of ours until released, so that nothing
// else queued there runs meanwhile: above all no timer callback. The framework cannot stop a
// timer from another thread while its callback runs, and hosts destroy plug-ins on threads of their
// own while the plug-in's message thread goes on (the LV2 wrapper does exactly that), so an object
// with timers is torn down between hold() and release().
class MessageThreadPause
{
public:
    MessageThreadPause() = default;
    ~MessageThreadPause() { release(); }

    // Returns once the message thread waits in our message, or at once when there is none or the
    // caller is it. Gives up after patienceMs: a message thread that is itself waiting for the caller
    // (for a lock it holds) must not turn a teardown into a deadlock.
    void hold (int patienceMs)
    {
        auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
        if (messageManager == nullptr || messageManager->isThisTheMessageThread()
            || messageManager->currentThreadHasLockedMessageManager())
            return;

        auto shared = std::make_shared<Handshake>();
        if (! juce::MessageManager::callAsync (
                [shared]
                {
                    shared->held.signal();
                    shared->released.wait (-1);
                }))
            return;
        handshake = shared;
        if (! shared->held.wait (patienceMs))
            release();
    }

    void release()
    {
        if (handshake != nullptr)
            handshake->released.signal();
        handshake.reset();
    }

private:
    struct Handshake
    {
        juce::WaitableEvent held;
        // Stays signalled, so a message that comes round only after we gave up passes straight through.
        juce::WaitableEvent released { true };
    };
    std::shared_ptr<Handshake> handshake;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadPause)
};
