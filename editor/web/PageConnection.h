#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <string_view>

namespace kavro::web
{
// JSON text that every JSON parser accepts: void and undefined become null, strings escape every
// control character and the two line separators JavaScript source cannot hold raw.
juce::String toJson (const juce::var&);

// A JSON string literal, which is also a valid JavaScript string literal. It is always valid UTF-8:
// whatever the text holds that is not a Unicode character (a lone surrogate, a value beyond
// U+10FFFF, a broken byte sequence) becomes U+FFFD.
juce::String quoted (const juce::String&);

// The JSON object a message from the other side holds (a line of the protocol, a text the page
// posted), or a void var when it holds anything else, nests deeper than maximumMessageDepth or
// holds a number longer than the framework's JSON reader can read.
juce::var readJsonObject (std::string_view text);
inline constexpr int maximumMessageDepth = 64; // far deeper than any message nests

// What may happen to an outgoing message while the page side is not keeping up.
enum class Delivery
{
    guaranteed, // sent, in order with every other guaranteed message
    droppable   // a snapshot the next one supersedes: dropped while other messages wait their turn
};

// The component's link to whatever shows the page. Messages are JSON objects with a "type"; the
// line protocol is described in this folder's README.
class PageConnection
{
public:
    virtual ~PageConnection() = default;

    // Editor → page side. Called on the message thread; never waits for the page side.
    virtual void send (const juce::var& message, Delivery) = 0;

    // Page side → editor; the connection calls it on the message thread, never after destruction.
    std::function<void (const juce::var&)> onMessage;

    using Factory = std::function<std::unique_ptr<PageConnection>()>;

    // Overrides the page side of every component built from now on (tests, the page host); an empty
    // factory lifts the override.
    static void setFactory (Factory);

    // The override's connection if there is one, else the given factory's, else none.
    static std::unique_ptr<PageConnection> create (const Factory& fallback);
};

// The line protocol over two file descriptors: one JSON object per line each way. A reader thread
// parses incoming lines and hands them to the message thread; end of input counts as the message
// {"type":"closed"}. A writer thread sends the outgoing lines from a bounded queue, so the message
// thread never blocks on a page side that reads slowly or not at all. Guaranteed messages that pile
// up beyond maximumBacklog mean the page side has stopped reading: the connection then gives up,
// sends nothing more and reports {"type":"closed"}.
class StreamPageConnection : public PageConnection
{
public:
    // Neither descriptor is taken over: both must stay open while the connection lives. The
    // write end is switched to non-blocking.
    StreamPageConnection (int readFd, int writeFd);
    // Returns at once, whatever the page side is doing; what has not gone out by then is dropped.
    ~StreamPageConnection() override;

    void send (const juce::var& message, Delivery) override;

    // A line that is not a JSON object, as far as it could be decoded; called on the message thread.
    std::function<void (const juce::String& line)> onUnreadableLine;

    static constexpr size_t maximumBacklog = 16 << 20;
    // Far beyond any message a page side sends (the page's own posts are small).
    static constexpr size_t maximumLineLength = 16 << 20;

private:
    class Reader;
    class Writer;
    struct Link;

    std::shared_ptr<Link> link;
    int stopSignal[2] { -1, -1 }; // closing its write end wakes and ends both threads
    std::unique_ptr<Writer> writer;
    std::unique_ptr<Reader> reader;
};
} // namespace kavro::web
