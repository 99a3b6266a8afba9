#pragma once
// The real editor on a virtual X display with the real web-view helper: what the window tests and
// the screenshot tool share.
#include "editor/linux/WebViewHelperConnection.h"
#include "plugin/PluginProcessor.h"
#include "support/ChildProcesses.h"
#include "support/JsonObject.h"
#include "support/MessagePump.h"
#include "support/PageOverride.h"

#include <chrono>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

namespace kavro::onscreen
{
using kavro::web::PageConnection;
using Clock = std::chrono::steady_clock;

// The helper the editor starts, with everything it says kept for the test, and a way to run
// scripts in the page.
class ObservedHelper : public PageConnection
{
public:
    ObservedHelper() : helper (kavro::webview::helperProcess ("velbrook-webview")())
    {
        helper->onMessage = [this] (const juce::var& message)
        {
            // A helper a new editor resumes reads as a new one: what its previous page said is gone.
            resuming = resuming && message["type"] != "ready";
            if (! resuming)
                received.push_back ({ Clock::now(), message });
            if (onMessage)
                onMessage (message);
        };
    }

    void send (const juce::var& message, kavro::web::Delivery delivery) override
    {
        if (message["type"] == "resume")
        {
            resuming = true;
            received.clear();
        }
        helper->send (message["type"] == "resource" ? servedInstead (message) : message, delivery);
    }

    void run (const juce::String& script)
    {
        send (jsonObject ({ { "type", "evaluate" }, { "script", script } }), kavro::web::Delivery::guaranteed);
    }

    // The first message of this type (and, for page messages, page event id): its payload, or for
    // other messages the message itself, and when it arrived.
    std::optional<std::pair<juce::var, Clock::time_point>> find (const juce::String& type,
                                                                 const juce::String& eventId = {}) const
    {
        for (const auto& [arrived, message] : received)
        {
            if (message["type"] != type)
                continue;
            if (eventId.isEmpty())
                return std::make_pair (message, arrived);
            const auto posted = juce::JSON::parse (message["text"].toString());
            if (posted["eventId"] == eventId)
                return std::make_pair (posted["payload"], arrived);
        }
        return std::nullopt;
    }

    juce::var waitFor (const juce::String& type, const juce::String& eventId = {})
    {
        return waitForArrival (type, eventId).first;
    }

    std::pair<juce::var, Clock::time_point> waitForArrival (const juce::String& type, const juce::String& eventId = {})
    {
        for (int waited = 0; waited < 20000; waited += 10)
        {
            if (auto found = find (type, eventId))
                return *found;
            pumpMessages (10);
        }
        throw std::runtime_error (("nothing of type " + type + " " + eventId).toStdString());
    }

    std::vector<std::pair<Clock::time_point, juce::var>> received;

    // When set (before the first message is pumped), the page's files found in this folder are
    // served instead of the editor's own: another version of the page in the same editor.
    juce::File pageFolder;

private:
    juce::var servedInstead (const juce::var& answer) const
    {
        if (pageFolder == juce::File())
            return answer;
        for (const auto& [arrived, request] : received)
        {
            if (request["type"] != "resource-request" || request["id"] != answer["id"])
                continue;
            auto path =
                request["path"].toString().upToFirstOccurrenceOf ("?", false, false).trimCharactersAtStart ("/");
            const auto file = pageFolder.getChildFile (path.isEmpty() ? juce::String ("index.html") : path);
            juce::MemoryBlock data;
            if (! file.loadFileAsData (data))
                return answer;
            const auto substituted = answer.getDynamicObject()->clone();
            substituted->setProperty ("found", true);
            substituted->setProperty ("data", juce::Base64::toBase64 (data.getData(), data.getSize()));
            return juce::var (substituted.get());
        }
        return answer;
    }

    std::unique_ptr<PageConnection> helper;
    bool resuming = false;
};

using ObservedHelpers = PageOverride<ObservedHelper>;

// The editor on the desktop, as a host shows it.
struct OpenEditor
{
    explicit OpenEditor (KavroLabAudioProcessor& processor) : opened (Clock::now())
    {
        editor.reset (processor.createEditorIfNeeded());
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setTopLeftPosition (40, 40);
        editor->setVisible (true);
    }

    ~OpenEditor()
    {
        editor->getAudioProcessor()->editorBeingDeleted (editor.get());
        editor.reset();
    }

    Clock::time_point opened;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

// Writes the window as it shows on screen, helper's window included, to a PNG file.
inline bool captureWindow (juce::Component& window, const juce::File& png)
{
    juce::ChildProcess import;
    const auto windowId =
        "0x" + juce::String::toHexString ((juce::pointer_sized_int) window.getPeer()->getNativeHandle());
    return import.start (juce::StringArray { "import", "-screen", "-window", windowId, png.getFullPathName() })
        && import.waitForProcessToFinish (20000) && import.getExitCode() == 0 && png.existsAsFile();
}

inline juce::Image screenshot (juce::Component& window)
{
    const auto file = juce::File::createTempFile (".png");
    const auto image = captureWindow (window, file) ? juce::ImageFileFormat::loadFrom (file) : juce::Image();
    file.deleteFile();
    return image;
}

// CPU seconds used so far, from the stat fields of a process or of one thread.
inline double cpuSeconds (const juce::StringArray& fields)
{
    if (fields.size() < 14)
        return 0.0;
    return (fields[11].getLargeIntValue() + fields[12].getLargeIntValue()) / (double) sysconf (_SC_CLK_TCK);
}

// Each process's share of one core while the message loop idles as a host's does, by name: this
// one ("editor") and each of its descendants; the audio thread, when given, apart from the editor
// ("audio"), since a host's audio costs the same with the editor closed. The framework's loop step
// sleeps until something happens (a polling pump would be measured too); the editor's timer wakes
// it 30 times a second.
inline std::map<juce::String, double> cpuSharesWhileIdle (std::chrono::milliseconds duration, int audioThread = 0)
{
    auto usage = [audioThread]
    {
        std::map<juce::String, double> seconds { { "editor", cpuSeconds (procStat (getpid())) } };
        if (audioThread != 0)
        {
            seconds["audio"] = cpuSeconds (procStat ("/proc/self/task/" + std::to_string (audioThread) + "/stat"));
            seconds["editor"] -= seconds["audio"];
        }
        for (auto pid : descendantsOf (getpid()))
            seconds[juce::File ("/proc/" + juce::String (pid) + "/exe").getLinkedTarget().getFileName()] +=
                cpuSeconds (procStat (pid));
        return seconds;
    };
    const auto before = usage();
    const auto start = Clock::now();
    while (Clock::now() - start < duration)
        juce::dispatchNextMessageOnSystemQueue (false);
    const auto after = usage();
    const auto elapsed = std::chrono::duration<double> (Clock::now() - start).count();

    std::map<juce::String, double> shares;
    for (const auto& [name, seconds] : after)
        shares[name] = (seconds - (before.count (name) != 0 ? before.at (name) : 0.0)) / elapsed;
    return shares;
}

// What the editor costs: every share but the audio thread's.
inline double totalShare (const std::map<juce::String, double>& shares)
{
    double total = 0.0;
    for (const auto& [name, share] : shares)
        if (name != "audio")
            total += share;
    return total;
}

// "5.2 % of one core: editor 2.1 % ... (audio 1.3 %)"
inline juce::String describeShares (const std::map<juce::String, double>& shares)
{
    juce::String text (totalShare (shares) * 100.0, 1);
    text << " % of one core:";
    for (const auto& [name, share] : shares)
        if (name != "audio")
            text << " " << name << " " << juce::String (share * 100.0, 1) << " %";
    if (shares.count ("audio") != 0)
        text << " (and the audio thread " << juce::String (shares.at ("audio") * 100.0, 1) << " %)";
    return text;
}

// Says "test.painted" two animation frames after the boot gate has lifted: the page has certainly
// been shown once by then.
inline const juce::String announcePainted = R"JS((function waitForGate() {
  if (document.documentElement.classList.contains("boot")) return requestAnimationFrame(waitForGate);
  requestAnimationFrame(() => requestAnimationFrame(() => window.__JUCE__.backend.emitEvent("test.painted", 0)));
})();)JS";

// Says "test.alive" once the page has booted (it has asked for its size and shows itself), with
// whether its diagnostics banner is up.
inline const juce::String announceAlive = R"JS((function waitUntilAlive() {
  if (window.__kavroUiAlive)
    window.__JUCE__.backend.emitEvent("test.alive", { banner: document.getElementById("diagnostics") !== null });
  else setTimeout(waitUntilAlive, 20);
})();)JS";

} // namespace kavro::onscreen
