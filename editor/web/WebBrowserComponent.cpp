/*
 * Shows a web page that runs on the far side of a PageConnection and links it to native code
 * through JSON messages. The constructor prepares the initialisation script and resumes a parked
 * page side or starts a new one; its "ready" message then triggers the load and embeds its window.
 * Three flags gate the traffic: resuming until a parked page side answers, pageSideReady while
 * loads may be sent, pageLive while scripts may be. Page messages go to event listeners or native
 * functions, and resource requests to the provider. The destructor parks the page side or tells it
 * to quit.
 */
#include "editor/web/WebBrowserComponent.h"

#include "editor/web/EmbeddingRetirement.h"
#include "editor/web/InitialisationScript.h"

namespace kavro::web
{
namespace
{
    juce::var makeMessage (const char* type)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("type", type);
        return object;
    }

    // Copying a var that holds an object shares the object, so this changes the caller's message
    // too. The message must hold an object, as those from makeMessage do.
    juce::var withProperty (juce::var message, const juce::Identifier& name, const juce::var& value)
    {
        message.getDynamicObject()->setProperty (name, value);
        return message;
    }

    // An X11 window id (32 bits), or 0 for anything else: the framework's own conversion of a number
    // beyond the integer's range is undefined.
    juce::uint64 windowId (const juce::var& value)
    {
        const auto number = (double) value;
        // The range test comes before the cast: 0, negative numbers and NaN fail it, and
        // 4294967295 is the largest id let through.
        return number >= 1.0 && number <= (double) std::numeric_limits<juce::uint32>::max() ? (juce::uint64) number : 0;
    }

    // Runs the completion once, on the message thread, and only while the page that asked is loaded.
    WebBrowserComponent::NativeFunctionCompletion makeCompletion (WebBrowserComponent& browser,
                                                                  std::function<void (juce::var)> answer)
    {
        // The flag is shared by every copy of the completion, and exchange lets just the first
        // call through, even when two threads call at once.
        auto done = std::make_shared<std::atomic<bool>> (false);
        return [done, answer = std::move (answer),
                safeBrowser = juce::Component::SafePointer<WebBrowserComponent> (&browser)] (juce::var result)
        {
            if (done->exchange (true))
                return;
            // The browser is checked when the answer is delivered, not when the result arrives,
            // since it may be deleted while the call waits in the message queue.
            auto deliver = [safeBrowser, answer, result]
            {
                if (safeBrowser != nullptr)
                    answer (result);
            };
            if (juce::MessageManager::getInstance()->isThisTheMessageThread())
                deliver();
            else
                juce::MessageManager::callAsync (std::move (deliver));
        };
    }
} // namespace

//==============================================================================
WebBrowserComponent::Options WebBrowserComponent::Options::withNativeIntegrationEnabled (bool enabled) const
{
    // Like the other builders below, this changes a copy and returns it, so calls can be chained
    // and the options they start from stay as they were.
    auto copy = *this;
    copy.nativeIntegration = enabled;
    return copy;
}

WebBrowserComponent::Options WebBrowserComponent::Options::withNativeFunction (const juce::Identifier& name,
                                                                               NativeFunction function) const
{
    auto copy = *this;
    copy.nativeFunctions.emplace_back (name, std::move (function));
    return copy;
}

WebBrowserComponent::Options WebBrowserComponent::Options::withEventListener (const juce::Identifier& eventId,
                                                                              EventListener listener) const
{
    auto copy = *this;
    copy.eventListeners.emplace_back (eventId, std::move (listener));
    return copy;
}

WebBrowserComponent::Options WebBrowserComponent::Options::withInitialisationData (const juce::String& name,
                                                                                   const juce::var& value) const
{
    auto copy = *this;
    // Values given under the same name collect in one entry: two slider relays leave a single
    // "__juce__sliders" entry holding both names.
    auto entry = std::find_if (copy.initialisationData.begin(), copy.initialisationData.end(),
                               [&] (const auto& item) { return item.first == name; });
    if (entry == copy.initialisationData.end())
        entry = copy.initialisationData.insert (copy.initialisationData.end(), { name, {} });
    entry->second.add (value);
    return copy;
}

WebBrowserComponent::Options WebBrowserComponent::Options::withResourceProvider (ResourceProvider provider) const
{
    auto copy = *this;
    copy.resourceProvider = std::move (provider);
    return copy;
}

WebBrowserComponent::Options WebBrowserComponent::Options::withWebViewLifetimeListener (
    WebViewLifetimeListener* listener) const
{
    auto copy = *this;
    copy.lifetimeListeners.push_back (listener);
    return copy;
}

WebBrowserComponent::Options WebBrowserComponent::Options::withPageConnection (PageConnection::Factory factory) const
{
    auto copy = *this;
    copy.pageConnection = std::move (factory);
    return copy;
}

WebBrowserComponent::Options WebBrowserComponent::Options::withParkedPageSides (
    std::shared_ptr<ParkedPageSides> keeper) const
{
    auto copy = *this;
    copy.parking = std::move (keeper);
    return copy;
}

//==============================================================================
WebBrowserComponent::WebBrowserComponent (const Options& optionsToUse) : options (optionsToUse)
{
    if (options.nativeIntegration)
    {
        auto* data = new juce::DynamicObject();
        juce::Array<juce::var> functionNames;
        for (const auto& [name, function] : options.nativeFunctions)
            functionNames.add (name.toString());

        data->setProperty ("__juce__platform", juce::Array<juce::var> { "linux" });
        data->setProperty ("__juce__functions", functionNames);
        // These lists start out as empty arrays so that the page finds each of them even when
        // nothing registered for it; the loop below replaces those that have values.
        for (const auto* list :
             { "__juce__sliders", "__juce__toggles", "__juce__comboBoxes", "__juce__registeredGlobalEventIds" })
            data->setProperty (list, juce::Array<juce::var>());
        for (const auto& [name, values] : options.initialisationData)
            data->setProperty (name, values);

        initialisationScript = makeInitialisationScript (data);

        for (const auto& [name, function] : options.nativeFunctions)
            nativeFunctions.emplace (name.toString(), function);
        for (const auto& [eventId, listener] : options.eventListeners)
            eventListeners.emplace (eventId.toString(), listener);
    }

    startPageSide (options.parking != nullptr ? options.parking->take() : nullptr);

    // From here on relays may emit through this view. What they send before the page is live is
    // dropped in evaluateJavascript, and the page can ask for the current values later.
    for (auto* listener : options.lifetimeListeners)
        listener->webViewConstructed (this);
}

void WebBrowserComponent::startPageSide (std::unique_ptr<PageConnection> parked)
{
    // Has to be read before the move on the next line empties the pointer.
    resuming = parked != nullptr;
    connection = resuming ? std::move (parked) : PageConnection::create (options.pageConnection);
    if (connection == nullptr)
        return;
    // Set before "resume" goes out, so the handler is in place for the reply. It captures this,
    // which is why the keeper installs its own callback when the connection is parked.
    connection->onMessage = [this] (const juce::var& message) { handlePageSideMessage (message); };
    if (resuming)
        connection->send (makeMessage ("resume"), Delivery::guaranteed);
}

WebBrowserComponent::~WebBrowserComponent()
{
    // Relays drop their pointer to this view first, so nothing they emit during the teardown
    // reaches it.
    for (auto* listener : options.lifetimeListeners)
        listener->webViewDestructed (this);

    retireEmbedding (std::move (pageView));
    if (connection == nullptr)
        return;
    // Only a page side that declared itself resumable and whose page is live is worth keeping; any
    // other is told to quit, and its connection goes with this component.
    if (options.parking != nullptr && pageSideResumable && pageLive)
    {
        connection->send (makeMessage ("park"), Delivery::guaranteed);
        options.parking->park (std::move (connection));
    }
    else
        connection->send (makeMessage ("quit"), Delivery::guaranteed);
}

void WebBrowserComponent::paint (juce::Graphics& g)
{
    if (unavailableReason.isEmpty())
        return;
    // The text colour is derived from the background to stay readable on it, with black assumed
    // until a background is set.
    const auto background = pageBackground.value_or (juce::Colours::black);
    g.setColour (background.contrasting (0.8f));
    g.setFont (15.0f);
    g.drawFittedText (unavailableReason, getLocalBounds().reduced (24), juce::Justification::centred, 12);
}

void WebBrowserComponent::resized()
{
    if (pageView != nullptr)
        pageView->setBounds (getLocalBounds());
}

void WebBrowserComponent::setPageBackground (juce::Colour colour)
{
    pageBackground = colour;
    sendBackground();
    repaint();
}

// A resumed page side gets it at once, ahead of its window's return: it covers the previous page
// in this colour.
void WebBrowserComponent::sendBackground()
{
    // Before the page side is ready the colour is only remembered, and the "ready" handler sends
    // it. The alpha is left out: opaque red goes as "#ff0000".
    if (connection != nullptr && (pageSideReady || resuming) && pageBackground.has_value())
        connection->send (withProperty (makeMessage ("background"), "colour",
                                        "#" + pageBackground->toDisplayString (false).toLowerCase()),
                          Delivery::guaranteed);
}

void WebBrowserComponent::showPageWindow (juce::uint64 window)
{
    // The previous embedding is given up first, whatever comes next, so a window of 0 simply
    // removes it.
    retireEmbedding (std::move (pageView));
    pageWindow = window;
    if (window == 0)
        return;
    // The first flag lets the embedded window take keyboard focus; the second stops it from
    // resizing this component, whose bounds decide the size.
    pageView = std::make_unique<juce::XEmbedComponent> ((unsigned long) window, true, false);
    addAndMakeVisible (*pageView);
    // No resize need follow, so the new view gets its bounds here.
    resized();
}

bool WebBrowserComponent::pageAboutToLoad (const juce::String&)
{
    return true;
}

void WebBrowserComponent::goToURL (const juce::String& url)
{
    if (! pageAboutToLoad (url))
        return;
    // Remembered even when it cannot be sent yet: sendLoad does nothing until the page side is
    // ready, and the "ready" handler calls it again.
    pageUrl = url;
    sendLoad();
}

void WebBrowserComponent::sendLoad()
{
    if (connection == nullptr || ! pageSideReady || pageUrl.isEmpty())
        return;
    // Scripts are held back until the new page reports itself. The new generation number makes
    // answers still owed to the previous page recognisable as stale.
    pageLive = false;
    ++pageGeneration;
    auto load = withProperty (makeMessage ("load"), "url", pageUrl);
    connection->send (withProperty (load, "script", initialisationScript), Delivery::guaranteed);
}

void WebBrowserComponent::emitEventIfBrowserIsVisible (const juce::Identifier& eventId, const juce::var& object,
                                                       Delivery delivery)
{
    // This is the component's own visibility flag; it does not tell whether a parent is hidden.
    if (! isVisible())
        return;
    // The object is encoded twice: toJson makes it JSON text, and quoted turns that text into a
    // string literal, so {"value":1} is passed as "{\"value\":1}" and the page receives a string
    // to parse.
    evaluateJavascript ("window.__JUCE__.backend.emitByBackend(" + quoted (eventId.toString()) + ", "
                            + quoted (toJson (object)) + ");",
                        delivery);
}

void WebBrowserComponent::evaluateJavascript (const juce::String& script, Delivery delivery)
{
    // Without a live page the script is dropped, not queued, whatever its delivery.
    if (connection != nullptr && pageLive)
        connection->send (withProperty (makeMessage ("evaluate"), "script", script), delivery);
}

//==============================================================================
void WebBrowserComponent::handlePageSideMessage (const juce::var& message)
{
    const auto type = message["type"].toString();
    if (resuming && type == "closed")
    {
        // The parked page side ended before it could resume: a new one starts, once this call
        // has left the connection it came from.
        juce::MessageManager::callAsync (
            [safeThis = juce::Component::SafePointer<WebBrowserComponent> (this)]
            {
                // startPageSide clears resuming, so if a second such call was queued it finds the
                // flag down and does not start another page side.
                if (safeThis != nullptr && safeThis->resuming)
                    safeThis->startPageSide (nullptr);
            });
        return;
    }
    if (resuming && type != "ready" && type != "failed")
        return; // from the page the previous component showed

    if (type == "ready")
    {
        // The flags come first because sendBackground and sendLoad test them. The colour goes out
        // ahead of the load, and a resumed page side is sent the load as well, since its old page
        // belonged to another component.
        resuming = false;
        pageSideReady = true;
        pageSideResumable = (bool) message["resumable"];
        unavailableReason.clear();
        sendBackground();
        sendLoad();
        showPageWindow (windowId (message["window"]));
    }
    else if (type == "message")
    {
        // A message proves that the page's scripts are running, even if "loaded" has not come yet.
        // The flag is raised before the message is handled, or an answer given at once would be
        // dropped.
        pageLive = true;
        handlePageMessage (message["text"].toString());
    }
    else if (type == "loaded")
    {
        pageLive = true;
    }
    else if (type == "resource-request")
    {
        answerResourceRequest (message);
    }
    else if (type == "closed")
    {
        // Stops further loads and scripts and removes the embedded window; the connection object
        // itself is kept.
        pageSideReady = pageLive = false;
        showPageWindow (0);
    }
    else if (type == "failed")
    {
        unavailableReason = message["text"].toString();
        repaint();
    }
    else if (type == "log" || type == "navigation-refused")
    {
        DBG ("page: " << type << " " << message["text"].toString() << message["url"].toString());
    }
}

void WebBrowserComponent::handlePageMessage (const juce::String& text)
{
    // Text that is not a JSON object yields a void var, whose properties read as void, so it ends
    // at the empty event id below.
    const auto message = readJsonObject ({ text.toRawUTF8(), text.getNumBytesAsUTF8() });
    const auto eventId = message["eventId"].toString();
    if (eventId.isEmpty())
        return;

    if (eventId == "__juce__invoke")
    {
        invokeNativeFunction (message["payload"]);
        return;
    }

    const auto payload = message["payload"];
    // Several listeners may share an event id and all get the same payload; an id nobody
    // registered gives an empty range.
    const auto [first, last] = eventListeners.equal_range (eventId);
    for (auto listener = first; listener != last; ++listener)
        listener->second (payload);
}

void WebBrowserComponent::invokeNativeFunction (const juce::var& call)
{
    const auto resultId = call["resultId"];
    // Captured now and compared when the answer comes: if generation 3 made the call and a load
    // has since raised the count to 4, the answer is discarded.
    const auto generation = pageGeneration;
    auto complete = makeCompletion (*this,
                                    [this, resultId, generation] (juce::var result)
                                    {
                                        if (generation != pageGeneration)
                                            return;
                                        auto* answer = new juce::DynamicObject();
                                        answer->setProperty ("promiseId", resultId);
                                        answer->setProperty ("result", result);
                                        emitEventIfBrowserIsVisible ("__juce__complete", answer);
                                    });

    const auto function = nativeFunctions.find (call["name"].toString());
    // An unknown name is still answered, with a void result that reaches the page as null, so its
    // promise does not stay pending.
    if (function == nativeFunctions.end())
    {
        complete ({});
        return;
    }

    juce::Array<juce::var> arguments;
    // Parameters that are missing or not an array leave the argument list empty.
    if (const auto* params = call["params"].getArray())
        arguments = *params;
    function->second (arguments, std::move (complete));
}

void WebBrowserComponent::answerResourceRequest (const juce::var& request)
{
    auto answer = withProperty (makeMessage ("resource"), "id", request["id"]);
    // The provider sees the path without its query: "/app.js?v=2" is looked up as "/app.js".
    const auto path = request["path"].toString().upToFirstOccurrenceOf ("?", false, false);

    std::optional<Resource> resource;
    // With no provider the resource stays empty, and the request is still answered, with "found"
    // false and the id that matches it to its request.
    if (options.resourceProvider)
        resource = options.resourceProvider (path);

    answer = withProperty (answer, "found", resource.has_value());
    if (resource.has_value())
    {
        answer = withProperty (answer, "mime", resource->mimeType);
        // The bytes travel inside a JSON message, which holds only text, hence Base64.
        answer = withProperty (answer, "data", juce::Base64::toBase64 (resource->data.data(), resource->data.size()));
    }
    if (connection != nullptr)
        connection->send (answer, Delivery::guaranteed);
}
} // namespace kavro::web
