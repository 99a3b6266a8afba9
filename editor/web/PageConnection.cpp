/*
 * Carries JSON messages over two descriptors, one message to a line. Sending writes a value as
 * text and queues it for a writer thread; a reader thread cuts incoming bytes into lines, parses
 * them and posts the results to the message thread, where the handlers run. Posted work finds the
 * connection through a weak link that is dropped first on teardown. Both threads watch one stop
 * pipe, so they can be joined even while they wait for the other side.
 */
#include "editor/web/PageConnection.h"

#include "editor/web/LineReader.h"
#include "limits/JsonLimits.h"
#include "limits/Utf8.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace kavro::web
{
namespace
{
    // Recurses into arrays and objects and appends to one string. A value of a kind not handled
    // here, such as undefined or binary data, becomes null, so the output stays valid JSON.
    void writeJson (juce::String& out, const juce::var& value)
    {
        if (value.isString())
            out << quoted (value.toString());
        else if (auto* array = value.getArray())
        {
            out << '[';
            for (int i = 0; i < array->size(); ++i)
            {
                if (i > 0)
                    out << ',';
                writeJson (out, array->getReference (i));
            }
            out << ']';
        }
        else if (auto* object = value.getDynamicObject())
        {
            out << '{';
            bool first = true;
            for (const auto& property : object->getProperties())
            {
                // exchange returns the old value: true for the first property, which gets no
                // comma, and false afterwards.
                if (! std::exchange (first, false))
                    out << ',';
                out << quoted (property.name.toString()) << ':';
                writeJson (out, property.value);
            }
            out << '}';
        }
        else if (value.isBool() || value.isInt() || value.isInt64() || value.isDouble())
            out << juce::JSON::toString (value, true); // non-finite doubles come out as null
        else
            out << "null";
    }

    constexpr juce::juce_wchar replacementCharacter = 0xfffd;

    bool isSurrogate (juce::juce_wchar c, juce::juce_wchar first = 0xd800, juce::juce_wchar last = 0xdfff)
    {
        return c >= first && c <= last;
    }

    // The value of the UTF-8 sequence that starts at p, which moves past it: U+FFFD for a stray or
    // missing continuation byte, an overlong form or a value beyond U+10FFFF. Surrogates pass; the
    // caller decides. The terminating zero byte is never passed.
    juce::juce_wchar nextSequence (const unsigned char*& p)
    {
        const auto lead = *p++;
        if (lead < 0x80)
            return lead;

        int continuations = 0;
        // smallest is the lowest value that needs this many bytes. It exposes overlong forms: C0
        // 80 decodes to 0, which is below 0x80, and is replaced.
        juce::juce_wchar value = 0, smallest = 0;
        if ((lead & 0xe0) == 0xc0)
            continuations = 1, value = lead & 0x1f, smallest = 0x80;
        else if ((lead & 0xf0) == 0xe0)
            continuations = 2, value = lead & 0x0f, smallest = 0x800;
        else if ((lead & 0xf8) == 0xf0)
            continuations = 3, value = lead & 0x07, smallest = 0x10000;
        else
            return replacementCharacter;

        for (int i = 0; i < continuations; ++i, ++p)
        {
            // p stays on the offending byte, so the next call starts there. A terminating zero
            // also fails this test, so a sequence cut short does not run past the end of the text.
            if ((*p & 0xc0) != 0x80)
                return replacementCharacter;
            // Each continuation byte adds six bits: E2 82 AC gives 2, then 0x82, then 0x20AC.
            value = (value << 6) | (*p & 0x3f);
        }
        return value < smallest || value > 0x10ffff ? replacementCharacter : value;
    }

    // The next character of text the framework may hold in any of its forms. A surrogate pair written
    // as two sequences (as the framework's JSON parser leaves an escaped pair such as "\ud83c\udfb5")
    // is the one character it stands for; a lone surrogate is U+FFFD.
    juce::juce_wchar nextCharacter (const unsigned char*& p)
    {
        const auto c = nextSequence (p);
        if (isSurrogate (c, 0xd800, 0xdbff))
        {
            // Looks ahead on a copy, so when no low surrogate follows, p still points at that next
            // sequence and it is decoded on its own.
            auto after = p;
            const auto low = nextSequence (after);
            if (isSurrogate (low, 0xdc00, 0xdfff))
            {
                p = after;
                // Each half carries ten bits: D83C and DFB5 give 0x10000 + 0xF000 + 0x3B5 =
                // 0x1F3B5.
                return 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
            }
        }
        return isSurrogate (c) ? replacementCharacter : c;
    }

    void appendUtf8 (std::string& out, juce::juce_wchar c)
    {
        // Four bytes hold the longest UTF-8 form, and write moves the pointer on by the length
        // used.
        char bytes[4];
        juce::CharPointer_UTF8 writer (bytes);
        writer.write (c);
        out.append (bytes, (size_t) (writer.getAddress() - bytes));
    }

    PageConnection::Factory& factory()
    {
        // Built on first use, so a call during static initialisation finds it ready.
        static PageConnection::Factory instance;
        return instance;
    }
} // namespace

// Returns a void var for malformed, too deeply nested or unparsable text, and for valid JSON whose
// top level is not an object. The checks run before the parser sees the text.
juce::var readJsonObject (std::string_view text)
{
    // The framework decodes a stray byte that is not UTF-8 into some other character (even a digit),
    // past what was measured: only well-formed text is read.
    if (! isWellFormedUtf8 (text) || ! jsonSafeToRead (text, maximumMessageDepth))
        return {};
    const auto message = juce::JSON::parse (juce::String::fromUTF8 (text.data(), (int) text.size()));
    return message.getDynamicObject() != nullptr ? message : juce::var();
}

juce::String toJson (const juce::var& value)
{
    juce::String out;
    writeJson (out, value);
    return out;
}

juce::String quoted (const juce::String& text)
{
    std::string out;
    out.reserve (text.getNumBytesAsUTF8() + 2);
    out += '"';
    for (auto* p = reinterpret_cast<const unsigned char*> (text.toRawUTF8()); *p != 0;)
    {
        const auto c = nextCharacter (p);
        switch (c)
        {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x2028 || c == 0x2029)
                    out += ("\\u" + juce::String::toHexString ((int) c).paddedLeft ('0', 4)).toStdString();
                else
                    appendUtf8 (out, c);
        }
    }
    out += '"';
    return juce::String::fromUTF8 (out.data(), (int) out.size());
}

void PageConnection::setFactory (Factory newFactory)
{
    factory() = std::move (newFactory);
}

// A factory set with setFactory wins over the fallback. With neither, the result is null.
std::unique_ptr<PageConnection> PageConnection::create (const Factory& fallback)
{
    if (factory())
        return factory()();
    return fallback ? fallback() : nullptr;
}

//==============================================================================
// What the threads reach the connection through: posted work runs only while the connection lives.
struct StreamPageConnection::Link
{
    // Not owned. The connection holds the lasting reference to its Link, so a successful lock on
    // the message thread means this pointer is valid, provided the connection is also destroyed on
    // that thread.
    StreamPageConnection* connection;

    static void post (const std::weak_ptr<Link>& weakLink, std::function<void (StreamPageConnection&)> work)
    {
        juce::MessageManager::callAsync (
            [weakLink, work = std::move (work)]
            {
                if (auto alive = weakLink.lock())
                    work (*alive->connection);
            });
    }

    static void postClosed (const std::weak_ptr<Link>& weakLink)
    {
        post (weakLink,
              [] (StreamPageConnection& closing)
              {
                  // Held by a unique_ptr until a handler takes it, so the object is freed when
                  // there is none.
                  auto closed = std::make_unique<juce::DynamicObject>();
                  closed->setProperty ("type", "closed");
                  if (closing.onMessage)
                      closing.onMessage (closed.release());
              });
    }
};

namespace
{
    // Waits until fd is ready for `events` or the stop signal comes; false once it has come. Without
    // a stop signal (no descriptors were left to make one) it looks at `stopping` ten times a second.
    bool waitFor (int fd, short events, int stopFd, const std::atomic<bool>& stopping)
    {
        while (! stopping)
        {
            // poll skips a negative descriptor and leaves its revents at zero, so the same array
            // serves without a stop signal. The stop pipe reports a hang-up once its write end
            // closes, although only POLLIN was asked for.
            pollfd requests[] { { fd, events, 0 }, { stopFd, POLLIN, 0 } };
            const auto ready = ::poll (requests, 2, stopFd >= 0 ? -1 : 100);
            if (ready < 0 && errno != EINTR)
                return false;
            // Tested before fd, so a stop wins even when data is ready.
            if (requests[1].revents != 0)
                return false;
            // A hang-up or error on fd also counts as ready; the read or write that follows then
            // finds it out.
            if (ready > 0)
                return true;
        }
        return false;
    }
} // namespace

class StreamPageConnection::Reader
{
public:
    Reader (int fdToRead, int stopFdToWatch, std::weak_ptr<Link> linkToUse)
        : fd (fdToRead), stopFd (stopFdToWatch), link (std::move (linkToUse)), thread ([this] { run(); })
    {
    }

    ~Reader()
    {
        // Enough by itself only when there is no stop pipe. Otherwise the pipe's write end must be
        // closed beforehand, or join could wait forever in poll.
        stopping = true;
        thread.join();
    }

private:
    void run()
    {
        LineReader lines (maximumLineLength);
        char buffer[65536];
        while (waitFor (fd, POLLIN, stopFd, stopping))
        {
            const auto got = ::read (fd, buffer, sizeof (buffer));
            if (got < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            // End of file or a real error. Bytes of a line still without its end are discarded
            // with the LineReader.
            if (got <= 0)
                break;
            lines.append (buffer, (size_t) got, [this] (std::string_view line) { deliver (line); });
        }
        // Also reached on a stop, but by then the link has expired and the post does nothing.
        Link::postClosed (link);
    }

    // Runs on the reader thread. The view points into the LineReader's buffer, so what is posted
    // holds a parsed message or a copy of at most 200 characters.
    void deliver (std::string_view line)
    {
        if (auto message = readJsonObject (line); message.isObject())
            Link::post (link,
                        [message] (StreamPageConnection& connection)
                        {
                            if (connection.onMessage)
                                connection.onMessage (message);
                        });
        else
            Link::post (link,
                        [text = juce::String::fromUTF8 (line.data(), (int) line.size()).substring (0, 200)] (
                            StreamPageConnection& connection)
                        {
                            if (connection.onUnreadableLine)
                                connection.onUnreadableLine (text);
                        });
    }

    int fd, stopFd;
    std::weak_ptr<Link> link;
    std::atomic<bool> stopping { false };
    std::thread thread;
};

class StreamPageConnection::Writer
{
public:
    enum class Outcome
    {
        queued,
        dropped,
        gaveUp // the page side has stopped reading; nothing more will be sent
    };

    Writer (int fdToWrite, int stopFdToWatch) : fd (fdToWrite), stopFd (stopFdToWatch), thread ([this] { run(); }) {}

    ~Writer()
    {
        {
            const std::scoped_lock guard (lock);
            // Set under the lock so the writer cannot test its condition, miss this change and
            // then sleep through the wake-up. Lines still queued are not sent.
            stopping = true;
        }
        wake.notify_one();
        thread.join();
    }

    Outcome enqueue (std::string line, Delivery delivery)
    {
        const std::scoped_lock guard (lock);
        // A droppable line is taken only when no other line waits; one being written has already
        // left the queue and does not count. After giving up, every line is dropped, so gaveUp is
        // returned at most once.
        if (broken || (delivery == Delivery::droppable && ! queue.empty()))
            return Outcome::dropped;
        if (backlog + line.size() > maximumBacklog)
        {
            giveUp();
            return Outcome::gaveUp;
        }
        backlog += line.size();
        queue.push_back (std::move (line));
        wake.notify_one();
        return Outcome::queued;
    }

private:
    void run()
    {
        // A write into a pipe whose reader has gone must not end the process (it may be a host's):
        // the signal stays blocked in this thread and is discarded with it.
        sigset_t pipeSignal;
        sigemptyset (&pipeSignal);
        sigaddset (&pipeSignal, SIGPIPE);
        pthread_sigmask (SIG_BLOCK, &pipeSignal, nullptr);

        std::string line;
        size_t written = 0;
        for (;;)
        {
            // True at the start as well, with both at zero, so the first pass goes straight to
            // waiting for a line.
            if (written == line.size())
            {
                std::unique_lock guard (lock);
                // Must precede the subtraction: giveUp has set backlog to zero, and taking the
                // line's size from that would wrap around.
                if (broken)
                    return;
                backlog -= line.size();
                line.clear();
                written = 0;
                wake.wait (guard, [this] { return stopping || ! queue.empty(); });
                if (stopping)
                    return;
                line = std::move (queue.front());
                queue.pop_front();
            }

            // Runs without the lock, so a slow page side does not hold up enqueue. A write may be
            // partial: after 4 of 10 bytes, the next pass sends the 6 from offset 4.
            const auto result = ::write (fd, line.data() + written, line.size() - written);
            if (result > 0)
                written += (size_t) result;
            else if (result < 0 && errno == EAGAIN)
            {
                // The pipe is full; wait for room or for the stop.
                if (! waitFor (fd, POLLOUT, stopFd, stopping))
                    return;
            }
            else if (! (result < 0 && errno == EINTR))
            {
                const std::scoped_lock guard (lock);
                giveUp(); // the page side has gone
                return;
            }
        }
    }

    // The caller holds the lock. A line already taken by the writer thread is not touched.
    void giveUp()
    {
        broken = true;
        queue.clear();
        backlog = 0;
    }

    int fd, stopFd;
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::string> queue;
    size_t backlog = 0; // bytes queued or being written
    bool broken = false;
    std::atomic<bool> stopping { false };
    // Declared last, as in Reader, so the thread starts after the members it uses exist.
    std::thread thread;
};

StreamPageConnection::StreamPageConnection (int readFd, int writeFd) : link (std::make_shared<Link> (Link { this }))
{
    // A blocking write into a full pipe would not notice the stop signal, and the destructor would
    // hang in join.
    fcntl (writeFd, F_SETFL, fcntl (writeFd, F_GETFL) | O_NONBLOCK);
    if (pipe2 (stopSignal, O_CLOEXEC) != 0)
        stopSignal[0] = stopSignal[1] = -1;
    // Both threads share the read end and neither reads from it, so one close of the other end
    // wakes both.
    writer = std::make_unique<Writer> (writeFd, stopSignal[0]);
    reader = std::make_unique<Reader> (readFd, stopSignal[0], link);
}

StreamPageConnection::~StreamPageConnection()
{
    // The order matters: drop the link so waiting work does nothing, signal the stop, join both
    // threads, and only then close the end they were polling. The read and write descriptors stay
    // open for the caller to close.
    link.reset();
    if (stopSignal[1] >= 0)
        close (stopSignal[1]);
    writer.reset();
    reader.reset();
    if (stopSignal[0] >= 0)
        close (stopSignal[0]);
}

void StreamPageConnection::send (const juce::var& message, Delivery delivery)
{
    const auto line = toJson (message) + "\n";
    // The "closed" report is posted, so the handler does not run inside send.
    if (writer->enqueue (std::string (line.toRawUTF8(), line.getNumBytesAsUTF8()), delivery) == Writer::Outcome::gaveUp)
        Link::postClosed (link);
}
} // namespace kavro::web
