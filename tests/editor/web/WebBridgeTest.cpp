/*
 * Exercises the message path between the editor and its page side at three levels: the JSON text
 * itself, newline-ended messages over real pipes, and whole browser components talking to a
 * FakePage. The pipe tests play the page side by holding the far ends, so a stall or hang-up is
 * simply not reading or closing a descriptor. The component tests inject reports with fromPageSide
 * and inspect what was sent back. Where results arrive through the message thread, pumpMessages
 * has to run before they are checked.
 */
#include "editor/web/LineReader.h"
#include "editor/web/WebBrowserComponent.h"
#include "support/FakePage.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <thread>
#include <unistd.h>

using kavro::web::Delivery;
using kavro::web::StreamPageConnection;
using kavro::web::WebBrowserComponent;

TEST (WebBridge, JsonTextIsValidForEveryParserAndScript)
{
    // U+2028 and U+2029 are legal inside JSON strings but ended a line in older JavaScript string
    // literals, so text that goes into a script needs them escaped.
    const juce::String tricky = juce::String ("quote \" backslash \\ newline \n bell \a nul-free \x01 ")
        + juce::String (juce::CharPointer_UTF8 (
            "sep \xe2\x80\xa8 para \xe2\x80\xa9 umlaut \xc3\xbc emoji \xf0\x9f\x8e\xb5"));
    // Reference-counted: the var made from it below takes ownership, so nothing deletes it here.
    auto* object = new juce::DynamicObject();
    object->setProperty ("text", tricky);
    // JSON has no NaN; the text is expected to carry null in its place.
    object->setProperty ("nan", std::numeric_limits<double>::quiet_NaN());
    object->setProperty ("list", juce::Array<juce::var> { 1, 2.5, true, juce::var() });
    const juce::var value (object);

    const auto text = kavro::web::toJson (value);
    for (const auto c : { '\n', '\a', '\x01' })
        EXPECT_FALSE (text.containsChar (c));
    EXPECT_FALSE (text.containsChar (0x2028));
    EXPECT_TRUE (text.contains (R"("nan":null)"));
    EXPECT_TRUE (text.contains (R"("list":[1,2.5,true,null])"));
    EXPECT_EQ (juce::JSON::parse (text)["text"].toString(), tricky);
    EXPECT_EQ (kavro::web::toJson (juce::var::undefined()), "null");
    // The framework's parser takes only an object or an array at the top level, hence the brackets
    // around the quoted string.
    EXPECT_EQ (juce::JSON::parse ("[" + kavro::web::quoted (tricky) + "]")[0].toString(), tricky);
}

TEST (WebBridge, JsonTextIsAlwaysValidUtf8)
{
    const auto replacement = juce::String::charToString (0xfffd);
    const auto utf8 = [] (const char* bytes) { return juce::String (juce::CharPointer_UTF8 (bytes)); };
    const auto xmlAttribute = [] (const char* xml) { return juce::parseXML (xml)->getStringAttribute ("name"); };
    // Each case gives a label, the input and the text expected in the JSON. In the joined pair, ED
    // A0 BD is U+D83D and ED B2 A9 is U+DCA9; 0x10000 + (0x3D << 10) + 0xA9 gives U+1F4A9, which
    // is F0 9F 92 A9 in UTF-8. Surrogates without a partner in the right order each become one
    // U+FFFD.
    const std::tuple<const char*, juce::String, juce::String> cases[] {
        { "a lone high surrogate", juce::String::charToString (0xd800), replacement },
        { "a lone low surrogate", utf8 ("a\xed\xb0\x80z"), "a" + replacement + "z" },
        { "a pair written as two surrogates", utf8 ("\xed\xa0\xbd\xed\xb2\xa9"), utf8 ("\xf0\x9f\x92\xa9") },
        { "a pair from the framework's JSON parser", juce::JSON::parse (R"(["\ud83c\udfb5"])")[0].toString(),
          utf8 ("\xf0\x9f\x8e\xb5") },
        { "a high surrogate before a letter", utf8 ("\xed\xa0\xbdx"), replacement + "x" },
        { "a low surrogate before a high one", utf8 ("\xed\xb2\xa9\xed\xa0\xbd"), replacement + replacement },
        { "a value beyond U+10FFFF", juce::String::charToString (0x110000), replacement },
        { "a surrogate from an XML entity", xmlAttribute (R"(<preset name="x&#xD800;y"/>)"), "x" + replacement + "y" },
        { "valid text", utf8 ("\xc3\xbc \xf0\x9f\x8e\xb5 \xef\xbf\xbd"),
          utf8 ("\xc3\xbc \xf0\x9f\x8e\xb5 \xef\xbf\xbd") },
    };

    for (const auto& [what, text, expected] : cases)
    {
        SCOPED_TRACE (what);
        const auto json = kavro::web::toJson (jsonObject ({ { "name", text } }));
        // Compared as raw bytes, so that an encoding difference cannot hide behind decoding. The
        // search for ED below works because that lead byte covers U+D000 to U+DFFF, and no
        // expected text has a character in that range: finding one would mean a surrogate got
        // through.
        EXPECT_EQ (std::string (json.toRawUTF8()), std::string (("{\"name\":\"" + expected + "\"}").toRawUTF8()));
        // Nested inside a script, as every event reaches the page.
        EXPECT_EQ (std::string (kavro::web::quoted (json).toRawUTF8()).find ('\xed'), std::string::npos);
    }
}

namespace
{
// The read end of a pipe, line by line, with a deadline for each line.
class LineReader
{
public:
    // The descriptor is only borrowed; the test that opened the pipe closes it.
    explicit LineReader (int fdToRead) : fd (fdToRead) {}

    // Gives nothing on a timeout, an error or the end of the stream, and an unfinished line then
    // stays in pending. The timeout starts anew with each poll, so a line arriving in pieces may
    // take longer in total.
    std::optional<std::string> next (int timeoutMs = 5000)
    {
        for (;;)
        {
            // Looked at before polling, since one read can bring several lines: waiting first
            // could time out with a complete line already here.
            if (const auto end = pending.find ('\n'); end != std::string::npos)
            {
                auto line = pending.substr (0, end);
                pending.erase (0, end + 1);
                return line;
            }
            pollfd request { fd, POLLIN, 0 };
            if (::poll (&request, 1, timeoutMs) <= 0)
                return std::nullopt;
            char buffer[65536];
            const auto got = ::read (fd, buffer, sizeof (buffer));
            // Zero means that all write ends are closed and the pipe is empty.
            if (got <= 0)
                return std::nullopt;
            pending.append (buffer, (size_t) got);
        }
    }

private:
    int fd;
    // Bytes read but not yet returned: whole lines still to hand out, then perhaps the start of
    // another.
    std::string pending;
};

juce::var evaluate (const juce::String& script)
{
    return jsonObject ({ { "type", "evaluate" }, { "script", script } });
}

double millisecondsSince (double start)
{
    return juce::Time::getMillisecondCounterHiRes() - start;
}
} // namespace

TEST (WebBridge, APageSideThatStopsReadingNeverHoldsUpTheSenderAndLosesOnlyDroppableMessages)
{
    // Index 0 of a pipe is its read end, 1 its write end. The connection gets the read end of one
    // and the write end of the other; the test keeps the opposite ends.
    int toEditor[2], toPage[2];
    ASSERT_EQ (pipe (toEditor), 0);
    ASSERT_EQ (pipe (toPage), 0);
    LineReader page (toPage[0]);
    const auto reading = juce::String::repeatedString ("0.123456789,", 40); // a viz-sized payload

    {
        auto connection = std::make_unique<StreamPageConnection> (toEditor[0], toPage[1]);

        // Keeping up: every message arrives, the droppable ones too, and soon.
        std::vector<double> latencies;
        // Each message is read before the next is sent, so no backlog builds up that would justify
        // dropping one.
        for (int i = 0; i < 200; ++i)
        {
            const auto sent = juce::Time::getMillisecondCounterHiRes();
            connection->send (evaluate ("reading " + juce::String (i)), Delivery::droppable);
            const auto line = page.next();
            ASSERT_TRUE (line.has_value());
            latencies.push_back (millisecondsSince (sent));
            // The closing quote keeps "reading 1" from matching "reading 10".
            EXPECT_NE (line->find ("reading " + std::to_string (i) + "\""), std::string::npos);
        }
        std::sort (latencies.begin(), latencies.end());
        std::cout << "[ measured ] send to arrival on an idle pipe: median " << latencies[100] << " ms, max "
                  << latencies.back() << " ms\n";

        // Not reading at all: far more than the pipe holds is sent, and no send waits. Should one
        // wait after all, the pipe is emptied after a while, so that the test ends and fails.
        std::atomic<bool> sending { true };
        // Polls the flag every 10 ms for about five seconds before it starts draining, so sends
        // that do not block finish without its help.
        std::thread rescue (
            [&]
            {
                for (int waited = 0; sending && waited < 5000; waited += 10)
                    std::this_thread::sleep_for (std::chrono::milliseconds (10));
                char sink[65536];
                while (sending)
                    if (::read (toPage[0], sink, sizeof (sink)) <= 0)
                        break;
            });
        double longestSend = 0.0;
        const auto stalledStart = juce::Time::getMillisecondCounterHiRes();
        for (int i = 0; i < 3000; ++i) // 1.5 MB of readings against a 64 KB pipe
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            connection->send (evaluate ("viz " + reading), Delivery::droppable);
            // Hits at i = 0, 100, ... 2900, which makes 30 guaranteed results numbered 0 to 29
            // among 3000 droppable readings.
            if (i % 100 == 0)
                connection->send (evaluate ("result " + juce::String (i / 100)), Delivery::guaranteed);
            longestSend = std::max (longestSend, millisecondsSince (start));
        }
        const auto stalledTotal = millisecondsSince (stalledStart);
        // Cleared before the join, or the rescue thread would sit out its wait and then drain the
        // very lines counted below.
        sending = false;
        ::close (toEditor[1]); // wakes the rescue's read should it be draining
        // Has to come before the ASSERT below: a failing one returns from the test, and destroying
        // a thread that is still joinable terminates the process.
        rescue.join();
        std::cout << "[ measured ] 3030 sends into a stalled pipe: " << stalledTotal << " ms, longest " << longestSend
                  << " ms\n";
        ASSERT_LT (longestSend, 100.0);
        EXPECT_LT (stalledTotal, 2000.0);

        // Reading again: every result arrives, in order; most readings are gone.
        int results = 0, readings = 0;
        // Ends at the thirtieth result, or when no line comes within the reader's timeout.
        while (results < 30)
        {
            const auto line = page.next();
            if (! line.has_value())
                break;
            // The number expected is the count so far, so a lost, repeated or reordered result
            // fails here.
            if (line->find ("\"result ") != std::string::npos)
                EXPECT_NE (line->find ("\"result " + std::to_string (results++) + "\""), std::string::npos);
            else
                ++readings;
        }
        EXPECT_EQ (results, 30);
        // A reading takes 516 bytes as a line, so a 64 KB pipe holds about 127 of them. The bound
        // leaves some room for others still queued, yet shows that most of the 3000 were dropped.
        EXPECT_LT (readings, 300);

        // Closing with the pipe full again returns at once.
        for (int i = 0; i < 200; ++i)
            connection->send (evaluate (reading), Delivery::guaranteed);
        // The 200 lines of 512 bytes come to about 100 KB, more than the pipe takes, so guaranteed
        // messages are still undelivered when the connection goes.
        const auto closing = juce::Time::getMillisecondCounterHiRes();
        connection.reset();
        EXPECT_LT (millisecondsSince (closing), 50.0);
    }
    // The write end of toEditor is absent because it was closed above; closing it twice could hit
    // a descriptor reused elsewhere.
    for (const auto fd : { toEditor[0], toPage[0], toPage[1] })
        ::close (fd);
}
TEST (WebBridge, AConnectionWhosePageSideNeverReadsGivesUpAtItsBacklogLimit)
{
    int toEditor[2], toPage[2];
    ASSERT_EQ (pipe (toEditor), 0);
    ASSERT_EQ (pipe (toPage), 0);
    int closedReports = 0;
    {
        StreamPageConnection connection (toEditor[0], toPage[1]);
        // Counts only the "closed" reports, so that giving up twice would show as 2.
        connection.onMessage = [&] (const juce::var& message) { closedReports += message["type"] == "closed" ? 1 : 0; };

        const auto megabyte = evaluate (juce::String::repeatedString ("x", 1 << 20));
        // Runs two megabytes past the limit, so what the pipe itself absorbs cannot keep the
        // backlog below it. The read end stays open all along: the connection closes because of
        // the backlog, not because of a broken pipe.
        for (size_t sent = 0; sent <= StreamPageConnection::maximumBacklog + (2u << 20); sent += 1u << 20)
            connection.send (megabyte, Delivery::guaranteed);
        pumpMessages (50);
        EXPECT_EQ (closedReports, 1);
    }
    for (const auto fd : { toEditor[0], toEditor[1], toPage[0], toPage[1] })
        ::close (fd);
}

TEST (WebBridge, ANativeFunctionAnswersOnceOnTheMessageThreadAndOnlyToThePageThatAsked)
{
    // Made before the browser, whose page side is then the one that latest points to.
    FakePageFactory pages;
    // Holds the completion beyond the native call, so the test can answer later, from another
    // thread, or more than once.
    WebBrowserComponent::NativeFunctionCompletion kept;
    WebBrowserComponent browser (WebBrowserComponent::Options {}.withNativeIntegrationEnabled().withNativeFunction (
        "later", [&] (const juce::Array<juce::var>&, auto complete) { kept = std::move (complete); }));
    browser.setVisible (true);
    browser.goToURL (WebBrowserComponent::getResourceProviderRoot());
    auto& page = *pages.latest;
    page.open();

    page.post ("__juce__invoke",
               jsonObject ({ { "name", "later" }, { "params", juce::Array<juce::var>() }, { "resultId", 4 } }));
    std::thread worker (
        [&]
        {
            kept ("first");
            kept ("second");
        });
    // Joined first, so the empty list below shows that the answer waits for the message thread and
    // not that the worker has yet to run.
    worker.join();
    EXPECT_TRUE (page.events ("__juce__complete").empty()); // carried over to the message thread
    pumpMessages (20);
    ASSERT_EQ (page.events ("__juce__complete").size(), 1u);
    EXPECT_EQ (juce::JSON::toString (page.events ("__juce__complete")[0], true),
               R"({"promiseId": 4, "result": "first"})");

    page.post ("__juce__invoke",
               jsonObject ({ { "name", "later" }, { "params", juce::Array<juce::var>() }, { "resultId", 0 } }));
    page.fromPageSide (jsonObject ({ { "type", "ready" }, { "window", 0 } })); // the page side restarted
    page.open();
    // This completion belongs to the page before the restart. The count stays at the 1 from the
    // first call, so the new page gets no answer to a question it never asked.
    kept ("stale");
    EXPECT_EQ (page.events ("__juce__complete").size(), 1u);
}

TEST (WebBridge, SendsScriptsOnlyToALivePageAndEventsOnlyWhileVisible)
{
    FakePageFactory pages;
    WebBrowserComponent browser (WebBrowserComponent::Options {}.withNativeIntegrationEnabled());
    browser.setVisible (true);
    browser.emitEventIfBrowserIsVisible ("early", 1);
    browser.goToURL (WebBrowserComponent::getResourceProviderRoot());
    auto& page = *pages.latest;
    EXPECT_TRUE (page.sent.empty()); // the page side has not said it is ready

    page.fromPageSide (jsonObject ({ { "type", "ready" }, { "window", 0 } }));
    browser.emitEventIfBrowserIsVisible ("beforeLoad", 1);
    // Neither "early" nor "beforeLoad" was sent, and the single event found after loading shows
    // they were not kept for later either.
    EXPECT_EQ (page.sent.size(), 1u); // the load only

    page.fromPageSide (jsonObject ({ { "type", "loaded" }, { "url", "juce://juce.backend/" } }));
    browser.emitEventIfBrowserIsVisible ("live", 1);
    browser.setVisible (false);
    browser.emitEventIfBrowserIsVisible ("hidden", 1);
    ASSERT_EQ (page.emitted().size(), 1u);
    EXPECT_EQ (page.emitted()[0].eventId, "live");

    page.fromPageSide (jsonObject ({ { "type", "closed" } }));
    // Made visible again so that only the closed page side can be the reason for "afterClose"
    // being dropped.
    browser.setVisible (true);
    browser.emitEventIfBrowserIsVisible ("afterClose", 1);
    EXPECT_EQ (page.emitted().size(), 1u);
}

TEST (WebBridge, AClosedViewParksItsRunningPageSideForTheNextViewToResume)
{
    FakePageFactory pages;
    // Shared by all the views through the options, so a parked page side outlives the view that
    // left it.
    auto keeper = std::make_shared<kavro::web::ParkedPageSides>();
    std::vector<int> heard;
    const auto options = WebBrowserComponent::Options {}
                             .withNativeIntegrationEnabled()
                             .withEventListener ("said", [&] (const juce::var& value) { heard.push_back (value); })
                             .withParkedPageSides (keeper);
    const auto ready = jsonObject ({ { "type", "ready" }, { "window", 0 }, { "resumable", true } });
    const auto loaded = jsonObject ({ { "type", "loaded" }, { "url", "juce://juce.backend/" } });
    // The view lives only for this call: returning destroys it, which is the closing that parks or
    // ends its page side.
    auto openView = [&] (auto&& withPage)
    {
        WebBrowserComponent browser (options);
        browser.setVisible (true);
        browser.goToURL (WebBrowserComponent::getResourceProviderRoot());
        withPage (*pages.latest);
    };

    // Still valid after the view closes because the keeper owns the parked page; not to be used
    // once that page is dropped.
    FakePage* running = nullptr;
    openView (
        [&] (FakePage& page)
        {
            running = &page;
            page.fromPageSide (ready);
            page.fromPageSide (loaded);
        });
    EXPECT_TRUE (running->sentOfType ("quit").empty()) << "parked, not ended";

    openView (
        [&] (FakePage& page)
        {
            EXPECT_EQ (&page, running) << "no new page side";
            EXPECT_EQ (page.sentOfType ("resume").size(), 1u);
            // Arrives before the resumed page side is ready, so the new view must not hear it;
            // only the 2 posted after the fresh load counts.
            page.post ("said", 1); // the page the closed view showed
            EXPECT_EQ (page.sentOfType ("load").size(), 1u) << "nothing loads before the page side is ready";
            page.fromPageSide (ready);
            // Two because the same FakePage also recorded the first view's load.
            EXPECT_EQ (page.sentOfType ("load").size(), 2u) << "the page loads afresh";
            page.fromPageSide (loaded);
            page.post ("said", 2);
        });
    EXPECT_EQ (heard, std::vector<int> { 2 });

    // A parked page side that ends is dropped, and the next view starts its own.
    running->fromPageSide (jsonObject ({ { "type", "closed" } }));
    // The keeper lets go of the ended page side through the message thread, so this runs before
    // the next view looks for one.
    pumpMessages (20);
    openView ([&] (FakePage& page) { EXPECT_TRUE (page.sentOfType ("resume").empty()); });

    // Ended instead of parked: a page side that cannot resume, and one whose page never loaded.
    for (const bool resumable : { false, true })
    {
        openView (
            [&] (FakePage& page)
            {
                page.fromPageSide (jsonObject ({ { "type", "ready" }, { "window", 0 }, { "resumable", resumable } }));
                if (! resumable)
                    page.fromPageSide (loaded);
            });
        EXPECT_EQ (keeper->take(), nullptr) << (resumable ? "never loaded" : "cannot resume");
    }
}

TEST (WebBridge, APageSideIsParkedForAWhileAndOneAtATime)
{
    struct Counted : FakePage
    {
        // The parameter hides the member of the same name; both refer to the caller's counter, so
        // the increment reaches it.
        explicit Counted (int& alive) : alive (alive) { ++alive; }
        ~Counted() override { --alive; }
        int& alive;
    };
    int alive = 0;
    kavro::web::ParkedPageSides keeper (std::chrono::milliseconds (50));
    keeper.park (std::make_unique<Counted> (alive));
    keeper.park (std::make_unique<Counted> (alive));
    EXPECT_EQ (alive, 1) << "the second ends the first";
    // Four times the 50 ms keeping time, with messages running so that the expiry can be handled.
    pumpMessages (200);
    EXPECT_EQ (alive, 0) << "ended once its time was up";
    EXPECT_EQ (keeper.take(), nullptr);
}

TEST (WebBridge, StreamConnectionCarriesLinesBothWaysAndSurvivesAClosedReader)
{
    int toEditor[2], fromEditor[2];
    ASSERT_EQ (pipe (toEditor), 0);
    ASSERT_EQ (pipe (fromEditor), 0);

    std::vector<juce::var> received;
    juce::StringArray unreadable;
    {
        StreamPageConnection connection (toEditor[0], fromEditor[1]);
        connection.onMessage = [&] (const juce::var& message) { received.push_back (message); };
        connection.onUnreadableLine = [&] (const juce::String& line) { unreadable.add (line); };

        // Breaks off inside the word "message": the connection has to hold the fragment until the
        // second write completes the line.
        const std::string incoming = "{\"type\":\"ready\",\"window\":42}\n{\"type\":\"mess";
        ASSERT_EQ (write (toEditor[1], incoming.data(), incoming.size()), (ssize_t) incoming.size());
        const std::string rest = "age\",\"text\":\"\\u00fc\"}\nnot json\n";
        ASSERT_EQ (write (toEditor[1], rest.data(), rest.size()), (ssize_t) rest.size());
        // The end of the stream becomes the third message received, "closed"; the line that is not
        // JSON goes to onUnreadableLine instead.
        close (toEditor[1]);
        pumpMessages (200);

        ASSERT_EQ (received.size(), 3u);
        EXPECT_EQ ((int) received[0]["window"], 42);
        EXPECT_EQ (received[1]["text"].toString(), juce::String (juce::CharPointer_UTF8 ("\xc3\xbc")));
        EXPECT_EQ (received[2]["type"].toString(), "closed");
        EXPECT_EQ (unreadable, juce::StringArray ({ "not json" }));

        connection.send (jsonObject ({ { "type", "evaluate" }, { "script", "a\nb" } }), Delivery::guaranteed);
        char buffer[256] {};
        const auto got = read (fromEditor[0], buffer, sizeof (buffer) - 1);
        // The newline in the script travels as a backslash and an n, so the only real one ends the
        // message. Sending still works although the incoming pipe has ended.
        EXPECT_EQ (juce::String (buffer, (size_t) got), "{\"type\":\"evaluate\",\"script\":\"a\\nb\"}\n");

        // With no reader left, a write raises SIGPIPE, which ends a process by default.
        close (fromEditor[0]);
        connection.send (jsonObject ({ { "type", "quit" } }), Delivery::guaranteed); // must not end the process
        pumpMessages (50);
    }
    close (toEditor[0]);
    close (fromEditor[1]);
}

TEST (WebBridge, LinesTooLongAndMessagesNestedTooDeepAreDroppedAndTheNextOneIsRead)
{
    kavro::web::LineReader reader (8);
    std::vector<std::string> lines;
    const auto collect = [&] (std::string_view line) { lines.emplace_back (line); };
    // With a limit of 8, "cd" is joined across two pieces. "1234567890" is already too long when
    // its first nine characters arrive, and its last one must vanish with it instead of becoming a
    // line "0". The ten digits that come in one piece are dropped too, and "gh" after them is
    // read.
    for (const std::string piece : { "ab\ncd", "\n123456789", "0\nef\n0123456789\ngh\n" })
        reader.append (piece.data(), piece.size(), collect);
    EXPECT_EQ (lines, (std::vector<std::string> { "ab", "cd", "ef", "gh" }));

    // The object itself counts as a level: one array fewer than the maximum just fits, and as many
    // arrays as the maximum is one level too deep.
    const auto holding = [] (int depth)
    { return "{\"a\":" + std::string ((size_t) depth, '[') + std::string ((size_t) depth, ']') + "}"; };
    EXPECT_TRUE (kavro::web::readJsonObject (holding (kavro::web::maximumMessageDepth - 1)).isObject());
    EXPECT_TRUE (kavro::web::readJsonObject (holding (kavro::web::maximumMessageDepth)).isVoid());
    // Brackets inside a string are text and add no depth, however many there are.
    EXPECT_TRUE (kavro::web::readJsonObject ("{\"a\":\"" + std::string (100000, '[') + "\"}").isObject());
    // The bytes after 22 are UTF-8 continuation bytes with no lead byte, so the number is followed
    // by malformed text and the whole message is refused.
    EXPECT_TRUE (kavro::web::readJsonObject (
                     "{\"a\":22\xb5\xb5\xb5\xb5\xb5\xb5\xb5\xb5\xb5\xb5\xb5\xb5\xb5\xb5\xb5\xb5\xb5\xb5\xb5}")
                     .isVoid());
}
