// The real editor in a real window with the real web-view helper, under a virtual X display.
#include "EditorOnScreen.h"
#include "LiveAudio.h"
#include "editor/PluginEditor.h"
#include "editor/web/WebBrowserComponent.h"
#include "support/ChildProcesses.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

// Xlib defines KeyPress as a macro.
using JuceKeyPress = juce::KeyPress;

// After the framework's headers: Xlib's macros would clash with its names.
#include <X11/Xlib.h>

namespace
{
using namespace kavro::onscreen;
using kavro::web::PageConnection;

// Ending takes the page's processes about 0.1 s on a quiet machine; with every core busy elsewhere
// their turns to exit come late, and a second has been seen to pass.
constexpr std::chrono::milliseconds processesEndWithin { 5000 };

double shareOfColours (const juce::Image& image, juce::Rectangle<int> area, std::initializer_list<juce::Colour> colours)
{
    int matching = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            matching +=
                std::find (colours.begin(), colours.end(), image.getPixelAt (x, y).withAlpha (1.0f)) != colours.end()
                ? 1
                : 0;
    return matching / (double) area.getWidth() / area.getHeight();
}

// A program that stands in for the helper, beside the test as the helper is beside the plug-in;
// removed with the object.
class StubHelper
{
public:
    StubHelper (const juce::String& name, const juce::String& script)
        : file (juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile (name))
    {
        file.replaceWithText ("#!/bin/sh\n" + script, false, false, "\n");
        file.setExecutePermission (true);
    }

    ~StubHelper() { file.deleteFile(); }

    const juce::File file;
};

int openDescriptors()
{
    return juce::File ("/proc/self/fd").getNumberOfChildFiles (juce::File::findFilesAndDirectories);
}

// Whether the window system shows a window now, asked on a connection of our own.
bool isViewable (void* window)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    XWindowAttributes attributes {};
    const bool viewable =
        XGetWindowAttributes (display, (::Window) window, &attributes) != 0 && attributes.map_state == IsViewable;
    XCloseDisplay (display);
    return viewable;
}

// The page alive in an editor that has taken the large scale's width and settled.
void waitUntilAliveAtLargeScale (OpenEditor& window, ObservedHelper& page)
{
    page.waitFor ("loaded");
    page.run (announceAlive);
    page.waitFor ("message", "test.alive");
    for (int waited = 0; waited < 3000 && window.editor->getWidth() != 832; waited += 10)
        pumpMessages (10);
    pumpMessages (500);
}

// Keys typed as a user types them: the editor's loop runs meanwhile, as it does in a host.
void xdotool (const juce::String& arguments)
{
    juce::ChildProcess typing;
    ASSERT_TRUE (typing.start ("xdotool " + arguments));
    while (typing.isRunning())
        pumpMessages (5);
    pumpMessages (500);
}

// Asks the page for a field's text once it reads what was typed, or once the text has stood still
// for 3 s. The keys travel through the X server and WebKit's own queue, this question over the
// helper's pipe, so the question can overtake the last keys, and on a loaded machine the page can
// take seconds to take them all in; a key that never arrives shows once the text stands still.
juce::String reportTypedText (const juce::String& fieldId, const juce::String& typed)
{
    return juce::String (R"JS((() => {
  const field = document.getElementById("FIELD");
  let seen = field.value, changed = Date.now();
  const check = () => {
    if (field.value !== seen) {
      seen = field.value;
      changed = Date.now();
    }
    if (field.value === "TYPED" || Date.now() - changed > 3000) window.__JUCE__.backend.emitEvent("test.typed", field.value);
    else setTimeout(check, 20);
  };
  check();
})();)JS")
        .replace ("FIELD", fieldId)
        .replace ("TYPED", typed);
}

// How often a window has lost the X input focus since this was made, however briefly and whoever
// moved it, as the window system reports it on a connection of our own.
class FocusLosses
{
public:
    explicit FocusLosses (juce::int64 window) : display (XOpenDisplay (nullptr))
    {
        if (display == nullptr)
            return;
        XSelectInput (display, (::Window) window, FocusChangeMask);
        XSync (display, False);
    }

    ~FocusLosses()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool isWatching() const { return display != nullptr; }

    int count()
    {
        XSync (display, False); // every event the server made before this has arrived
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
            // Focus moving into a child, and the pointer's part in it, leave it inside the window.
            if (event.type == FocusOut && event.xfocus.mode == NotifyNormal && event.xfocus.detail != NotifyInferior
                && event.xfocus.detail != NotifyPointer)
                ++losses;
        }
        return losses;
    }

private:
    Display* display;
    int losses = 0;
};

// Processes that keep the cores busy for as long as the object lives, as other programs do on a
// user's machine: the editor, the helper and WebKit then wait their turns.
class BusyLoops
{
public:
    explicit BusyLoops (int count)
    {
        for (int i = 0; i < count; ++i)
        {
            const char* arguments[] = { "sh", "-c", "while :; do :; done", nullptr };
            pid_t pid = 0;
            if (posix_spawn (&pid, "/bin/sh", nullptr, nullptr, const_cast<char**> (arguments), environ) == 0)
                pids.push_back (pid);
        }
    }

    ~BusyLoops()
    {
        for (const auto pid : pids)
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
    }

    std::vector<pid_t> pids;
};

// Pumps the editor's loop until the condition holds or the time is up; whether it held.
bool pumpUntil (const std::function<bool()>& condition, int milliseconds)
{
    for (int waited = 0; waited < milliseconds; waited += 10)
    {
        if (condition())
            return true;
        pumpMessages (10);
    }
    return condition();
}

// A program run beside the editor's loop, what it prints read as it comes.
class ProgramBeside
{
public:
    explicit ProgramBeside (const juce::StringArray& command)
    {
        if (! program.start (command, juce::ChildProcess::wantStdOut))
        {
            finished = true;
            return;
        }
        reading = std::thread (
            [this]
            {
                // A byte at a time: the framework's read waits until it has all it was asked for.
                for (char byte; program.readProcessOutput (&byte, 1) == 1;)
                {
                    const std::scoped_lock lock (mutex);
                    output += byte;
                }
                finished = true;
            });
    }

    ~ProgramBeside()
    {
        if (program.isRunning())
            program.kill();
        program.waitForProcessToFinish (5000); // collected, so that no zombie of ours outlives the test
        if (reading.joinable())
            reading.join();
    }

    // The first line it has printed that is a JSON object with this property, waited for while the
    // program runs, for up to the time given; void if none.
    juce::var lineWith (const juce::Identifier& property, int milliseconds)
    {
        juce::var found;
        pumpUntil (
            [&]
            {
                const bool ended = finished;
                found = firstLineWith (property);
                return found.isObject() || ended;
            },
            milliseconds);
        return found;
    }

    juce::String printed() const
    {
        const std::scoped_lock lock (mutex);
        return juce::String::fromUTF8 (output.data(), (int) output.size());
    }

private:
    juce::var firstLineWith (const juce::Identifier& property) const
    {
        for (const auto& line : juce::StringArray::fromLines (printed()))
            if (const auto parsed = juce::JSON::parse (line); parsed.hasProperty (property))
                return parsed;
        return {};
    }

    juce::ChildProcess program;
    mutable std::mutex mutex;
    std::string output;
    std::atomic<bool> finished { false };
    std::thread reading;
};

// Questions put to the page, and real pointer actions on its elements at their centres in window
// pixels: the zoom over whatever the engine applies to its rectangles.
class PageProbe
{
public:
    PageProbe (OpenEditor& window, ObservedHelper& asked)
        : windowId (juce::String ((juce::pointer_sized_int) window.editor->getPeer()->getNativeHandle())), page (asked)
    {
        page.run (R"JS(window.__test = {
  toWindow: () => parseFloat(getComputedStyle(document.documentElement).getPropertyValue("--uiscale"))
      / (document.querySelector(".plugin").getBoundingClientRect().width / 640),
  point(selector) {
    const rect = document.querySelector(selector).getBoundingClientRect();
    const k = this.toWindow();
    return { x: Math.round((rect.left + rect.width / 2) * k), y: Math.round((rect.top + rect.height / 2) * k) };
  },
};)JS");
    }

    juce::var ask (const juce::String& expression)
    {
        const auto answer = "test.answer" + juce::String (++answers);
        page.run ("window.__JUCE__.backend.emitEvent('" + answer + "', " + expression + ");");
        return page.waitFor ("message", answer);
    }

    // xdotool's actions (such as "click 1") with the pointer on the element.
    void pointAt (const juce::String& selector, const juce::String& actions)
    {
        const auto point = ask ("window.__test.point('" + selector + "')");
        xdotool ("mousemove --window " + windowId + " " + point["x"].toString() + " " + point["y"].toString() + " "
                 + actions);
    }

    const juce::String windowId;

private:
    ObservedHelper& page;
    int answers = 0;
};

// The gestures a host is told of on one parameter.
struct HostGestures : juce::AudioProcessorListener
{
    HostGestures (juce::AudioProcessor& observed, int parameterIndex) : processor (observed), index (parameterIndex)
    {
        processor.addListener (this);
    }

    ~HostGestures() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override { begun += i == index; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override { ended += i == index; }

    juce::AudioProcessor& processor;
    const int index;
    std::atomic<int> begun { 0 }, ended { 0 };
};

// A session bus of the test's own with the accessibility bus on it, as a desktop starts them for a
// screen reader. While it lives the processes started from here, the web view's among them, speak
// to it and to nothing of the machine's.
class AccessibilityBus
{
public:
    static constexpr const char* python = "/usr/bin/python3"; // the one Debian's pyatspi is for

    // What this machine lacks for it (the packages to install), or nothing.
    static juce::String missing()
    {
        juce::ChildProcess importing;
        const bool pyatspi = importing.start (juce::StringArray { python, "-c", "import pyatspi" })
            && importing.waitForProcessToFinish (20000) && importing.getExitCode() == 0;
        juce::StringArray packages;
        if (! juce::File ("/usr/bin/dbus-daemon").existsAsFile() || ! juce::File ("/usr/bin/dbus-send").existsAsFile())
            packages.add ("dbus-daemon");
        if (! juce::File (launcher).existsAsFile())
            packages.add ("at-spi2-core");
        if (! pyatspi)
            packages.add ("python3-pyatspi");
        return packages.joinIntoString (" ");
    }

    AccessibilityBus()
    {
        for (const auto* name : { "DBUS_SESSION_BUS_ADDRESS", "WEBKIT_A11Y_BUS_ADDRESS" })
            if (const auto* value = getenv (name))
                saved.emplace_back (name, value);
        folder.createDirectory();
        const auto address = "unix:path=" + folder.getChildFile ("bus").getFullPathName();
        daemon = spawn ({ "/usr/bin/dbus-daemon", "--session", "--nofork", "--address=" + address });
        pumpUntil ([this] { return folder.getChildFile ("bus").exists(); }, 5000);
        setenv ("DBUS_SESSION_BUS_ADDRESS", address.toRawUTF8(), 1);
        // The web view would take this bus instead of asking the session for one (empty: none at all).
        unsetenv ("WEBKIT_A11Y_BUS_ADDRESS");
        busLauncher = spawn ({ launcher, "--launch-immediately" });
        // The web view asks the session for the accessibility bus as it starts: it must answer by then.
        pumpUntil (
            []
            {
                juce::ChildProcess asking;
                return asking.start ("dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus "
                                     "org.a11y.Bus.GetAddress")
                    && asking.waitForProcessToFinish (5000) && asking.getExitCode() == 0;
            },
            10000);
    }

    ~AccessibilityBus()
    {
        // The launcher ends the accessibility bus it started when it is asked to end.
        for (const auto pid : { busLauncher, daemon })
            if (pid > 0)
            {
                kill (pid, SIGTERM);
                waitpid (pid, nullptr, 0);
            }
        unsetenv ("DBUS_SESSION_BUS_ADDRESS");
        for (const auto& [name, value] : saved)
            setenv (name.c_str(), value.c_str(), 1);
        folder.deleteRecursively();
    }

    static constexpr const char* launcher = "/usr/libexec/at-spi-bus-launcher";

private:
    static pid_t spawn (const juce::StringArray& command)
    {
        std::vector<char*> arguments;
        for (const auto& argument : command)
            arguments.push_back (const_cast<char*> (argument.toRawUTF8()));
        arguments.push_back (nullptr);
        pid_t pid = 0;
        return posix_spawn (&pid, arguments[0], nullptr, nullptr, arguments.data(), environ) == 0 ? pid : 0;
    }

    const juce::File folder = juce::File::createTempFile (".session-bus");
    std::vector<std::pair<std::string, std::string>> saved;
    pid_t daemon = 0, busLauncher = 0;
};

const juce::String roundTrip = R"JS((() => {
  const backend = window.__JUCE__.backend;
  const token = backend.addEventListener("__juce__complete", (answer) => {
    if (answer.promiseId !== 424242) return;
    backend.removeEventListener(token);
    backend.emitEvent("test.version", answer.result);
  });
  backend.emitEvent("__juce__invoke", { name: "getPluginVersion", params: [], resultId: 424242 });
  const vizToken = backend.addEventListener("viz", (viz) => {
    backend.removeEventListener(vizToken);
    backend.emitEvent("test.viz", Object.keys(viz).length);
  });
})();)JS";
} // namespace

class EditorWindow : public testing::Test
{
protected:
    // A user who has closed the tour once; the tour's own tests are the browser tests.
    EditorWindow() { home.writeUiSettings (R"({"tourSeen": true})"); }

    TempHome home;
    ObservedHelpers helpers;
    KavroLabAudioProcessor processor;
};

TEST_F (EditorWindow, ThePageLoadsTalksBothWaysAndShowsInTheThemesColours)
{
    for (const bool white : { false, true })
    {
        SCOPED_TRACE (white ? "white" : "dark");
        home.writeUiSettings (white ? R"({"theme": "white", "tourSeen": true})" : R"({"tourSeen": true})");
        OpenEditor window (processor);
        auto& page = *helpers.latest;
        page.waitFor ("loaded");

        page.run (roundTrip);
        EXPECT_EQ (page.waitFor ("message", "test.version").toString(), "1.1.0");
        EXPECT_EQ ((int) page.waitFor ("message", "test.viz"), 13);

        page.run (announceAlive);
        EXPECT_FALSE ((bool) page.waitFor ("message", "test.alive")["banner"]);
        pumpMessages (500); // the page's first frames at the size it asked for
        const auto shot = screenshot (*window.editor);
        ASSERT_TRUE (shot.isValid());
        // The theme's panel and scene colours (high contrast, the default).
        const auto panel = juce::Colour (white ? 0xfff4f5f7 : 0xff0d0f11);
        const auto scene = juce::Colour (white ? 0xffe7eaee : 0xff070809);
        const auto body = shot.getBounds().withTrimmedTop (shot.getHeight() / 2);
        const auto header = shot.getBounds().withHeight (shot.getHeight() / 6);
        EXPECT_GT (shareOfColours (shot, body, { panel, scene }), 0.7) << "the body shows in the theme's colours";
        EXPECT_LT (shareOfColours (shot, header, { panel, scene }), 0.97) << "the header shows";
    }
}

TEST_F (EditorWindow, WhileOpeningTheWindowNeverShowsTheOtherTheme)
{
    // Each theme's own backgrounds, as the other theme must never show them: the dark page colour
    // is black, and a web view that is not yet tinted is white.
    const std::initializer_list<juce::Colour> darkColours { juce::Colour (0xff000000), juce::Colour (0xff0a0b0c),
                                                            juce::Colour (0xff0c0e10), juce::Colour (0xff0d0f11),
                                                            juce::Colour (0xff070809) };
    const std::initializer_list<juce::Colour> whiteColours { juce::Colour (0xffffffff), juce::Colour (0xffe3e5e8),
                                                             juce::Colour (0xfff4f5f7), juce::Colour (0xffeef0f2),
                                                             juce::Colour (0xffe7eaee) };
    for (const bool white : { false, true })
    {
        SCOPED_TRACE (white ? "white" : "dark");
        home.writeUiSettings (white ? R"({"theme": "white", "tourSeen": true})" : R"({"tourSeen": true})");
        OpenEditor window (processor);
        auto& page = *helpers.latest;

        // Frames taken from the moment the window shows, while the page loads and boots, and just
        // after. The first is taken before the editor can paint (the window system shows the
        // window's own background then); the editor's messages keep flowing while the others are.
        for (int waited = 0; waited < 5000 && ! isViewable (window.editor->getPeer()->getNativeHandle()); waited += 5)
            pumpMessages (5);
        std::vector<juce::File> frames;
        bool announced = false;
        std::optional<Clock::time_point> alive;
        while (! (alive && Clock::now() - *alive > std::chrono::milliseconds (300))
               && Clock::now() - window.opened < std::chrono::seconds (10))
        {
            if (auto found = page.find ("message", "test.alive"); found && ! alive)
                alive = Clock::now();
            if (! announced && page.find ("loaded"))
            {
                page.run (announceAlive);
                announced = true;
            }
            frames.push_back (juce::File::createTempFile (".png"));
            juce::ChildProcess import;
            const auto windowId = "0x"
                + juce::String::toHexString ((juce::pointer_sized_int) window.editor->getPeer()->getNativeHandle());
            ASSERT_TRUE (import.start (
                juce::StringArray { "import", "-screen", "-window", windowId, frames.back().getFullPathName() }));
            if (frames.size() == 1)
                import.waitForProcessToFinish (20000);
            while (import.isRunning())
                pumpMessages (5);
        }
        EXPECT_TRUE (alive.has_value()) << "the page came alive within the frames taken";

        int seen = 0;
        for (const auto& frame : frames)
        {
            const auto image = juce::ImageFileFormat::loadFrom (frame);
            frame.deleteFile();
            if (! image.isValid())
                continue; // not mapped yet
            ++seen;
            EXPECT_LT (shareOfColours (image, image.getBounds(), white ? darkColours : whiteColours), 0.02)
                << "frame " << seen << " shows the other theme";
        }
        EXPECT_GE (seen, 4);
    }
}

TEST_F (EditorWindow, ANavigationFromThePageIsRefusedAndThePageStays)
{
    OpenEditor window (processor);
    auto& page = *helpers.latest;
    page.waitFor ("loaded");

    page.run ("window.stillHere = true; location.href = 'https://example.com/';");
    EXPECT_EQ (page.waitFor ("navigation-refused")["url"].toString(), "https://example.com/");
    pumpMessages (300);
    page.run (
        R"(window.__JUCE__.backend.emitEvent("test.stayed", { marker: window.stillHere === true, url: location.href });)");
    const auto stayed = page.waitFor ("message", "test.stayed");
    EXPECT_TRUE ((bool) stayed["marker"]);
    EXPECT_EQ (stayed["url"].toString(), "juce://juce.backend/");
}

TEST_F (EditorWindow, TheEmbeddedPageFollowsTheEditorsSize)
{
    OpenEditor window (processor);
    auto& page = *helpers.latest;
    const auto pageWindow = (juce::int64) (double) page.waitFor ("ready")["window"];
    page.waitFor ("loaded");
    page.run (announceAlive); // after the page's own size request
    page.waitFor ("message", "test.alive");

    page.run ("window.__JUCE__.backend.emitEvent('__juce__invoke', { name: 'setEditorSize', params: [820, 610], "
              "resultId: 9 });");
    for (int waited = 0; waited < 3000 && window.editor->getWidth() != 820; waited += 10)
        pumpMessages (10);
    pumpMessages (300);
    EXPECT_EQ (window.editor->getBounds().getWidth(), 820);

    juce::ChildProcess xwininfo;
    ASSERT_TRUE (xwininfo.start ("xwininfo -id " + juce::String (pageWindow)));
    const auto geometry = xwininfo.readAllProcessOutput();
    xwininfo.waitForProcessToFinish (5000); // reaped, so no zombie outlives the test
    EXPECT_TRUE (geometry.contains ("Width: 820")) << geometry;
    EXPECT_TRUE (geometry.contains ("Height: 610")) << geometry;
}

TEST_F (EditorWindow, TheLargeScaleGivesAWiderEditor)
{
    home.writeUiSettings (R"({"uiScale": 1.3, "tourSeen": true})");
    OpenEditor window (processor);
    auto& page = *helpers.latest;
    page.waitFor ("loaded");
    page.run (announceAlive);
    page.waitFor ("message", "test.alive");
    for (int waited = 0; waited < 3000 && window.editor->getWidth() != 832; waited += 10)
        pumpMessages (10);
    EXPECT_EQ (window.editor->getWidth(), 832);
}

TEST_F (EditorWindow, AFirstStartIsGreetedByTheTourAndSettingsSwitchTheThemeAndTheSize)
{
    home.writeUiSettings ("{}");
    OpenEditor window (processor);
    auto& page = *helpers.latest;
    page.waitFor ("loaded");
    page.run (announceAlive);
    page.waitFor ("message", "test.alive");
    const auto ask = [&page] (const juce::String& expression, const juce::String& answer)
    {
        page.run ("setTimeout(() => window.__JUCE__.backend.emitEvent('" + answer + "', { value: " + expression
                  + " }), 300);");
        return page.waitFor ("message", answer)["value"];
    };
    EXPECT_FALSE ((bool) ask ("document.getElementById('tour').hidden", "test.tour"));

    page.run (R"JS(document.querySelector('.tour-close').click();
document.getElementById('habitat').click();
document.querySelector('[data-setting=theme][data-value=white]').click();
document.querySelector('[data-setting=uiScale][data-value="1.3"]').click();
document.getElementById('cfgClose').click();)JS");
    for (int waited = 0; waited < 3000 && window.editor->getWidth() != 832; waited += 10)
        pumpMessages (10);
    EXPECT_EQ (window.editor->getWidth(), 832);
    EXPECT_TRUE ((bool) ask ("document.getElementById('tour').hidden", "test.closed"));
    pumpMessages (500);
    const auto shot = screenshot (*window.editor);
    ASSERT_TRUE (shot.isValid());
    const auto body = shot.getBounds().withTrimmedTop (shot.getHeight() / 2);
    EXPECT_GT (shareOfColours (shot, body, { juce::Colour (0xfff4f5f7), juce::Colour (0xffe7eaee) }), 0.5)
        << "the body shows in the white theme's colours";
    const auto stored = juce::JSON::parse (home.productFolder().getChildFile ("ui-settings.json"));
    EXPECT_EQ (stored["theme"].toString(), "white");
    EXPECT_TRUE ((bool) stored["tourSeen"]);
}

TEST_F (EditorWindow, DragsMoveTheirParametersByWindowPixels)
{
    // At the large scale, where the web view's element rectangles are not zoomed but the pointer's are.
    home.writeUiSettings (R"({"uiScale": 1.3, "mode": "pro", "tourSeen": true})");
    OpenEditor window (processor);
    auto& page = *helpers.latest;
    waitUntilAliveAtLargeScale (window, page);
    const auto windowId = juce::String ((juce::pointer_sized_int) window.editor->getPeer()->getNativeHandle());
    const float faderTravel = (84.0f - 12.0f) * 1.3f; // the well less its handle, in window pixels

    struct Drag
    {
        const char* press;
        const char* param;
        float start, other; // normalised; `other` is the band's low edge
        int travel;         // window pixels, upward
        float expected;
    };
    const Drag drags[] {
        // 60 of the 200 window pixels a knob's whole range takes, whatever the scale.
        { "#secFilter [data-param=cutoff]", "cutoff", 0.3f, 0.0f, 60, 0.3f + 60.0f / 200.0f },
        { "[data-param=filterDrive] .fader-well", "filterDrive", 0.2f, 0.0f, 30, 0.2f + 30.0f / faderTravel },
        // The band fader finds the handle under the pointer from the rectangles.
        { "[data-param=noiseLoHz] .band-high", "noiseHiHz", 1.0f, 0.0f, -30, 1.0f - 30.0f / faderTravel },
    };
    for (size_t i = 0; i < std::size (drags); ++i)
    {
        const auto& drag = drags[i];
        SCOPED_TRACE (drag.press);
        processor.apvts.getParameter ("noiseLoHz")->setValueNotifyingHost (drag.other);
        auto& parameter = *processor.apvts.getParameter (drag.param);
        parameter.setValueNotifyingHost (drag.start);
        pumpMessages (300);
        const auto answer = "test.where" + juce::String (i);
        page.run (
            "(() => { const element = document.querySelector('" + juce::String (drag.press) + R"JS(');
  const rect = element.getBoundingClientRect();
  const toWindow = 1.3 / (rect.width / element.offsetWidth);
  window.__JUCE__.backend.emitEvent(")JS"
            + answer
            + R"JS(", { x: Math.round((rect.left + rect.width / 2) * toWindow), y: Math.round((rect.top + rect.height / 2) * toWindow) });
})();)JS");
        const auto where = page.waitFor ("message", answer);

        juce::StringArray command {
            "xdotool", "mousemove", "--window", windowId, where["x"].toString(), where["y"].toString(), "mousedown", "1"
        };
        for (int step = 0; step < 6; ++step)
            command.addArray ({ "sleep", "0.03", "mousemove_relative", "--", "0", juce::String (-drag.travel / 6) });
        command.addArray ({ "sleep", "0.05", "mouseup", "1" });
        juce::ChildProcess dragging;
        ASSERT_TRUE (dragging.start (command));
        dragging.waitForProcessToFinish (5000);
        pumpMessages (500);
        EXPECT_NEAR (parameter.getValue(), drag.expected, 0.01f);
    }
}

// In the real web view, whose rectangles under zoom are not Chromium's: at the large scale every tab
// fills the window, and each list opened by a real click shows every entry inside the window, topmost
// at its centre.
TEST_F (EditorWindow, EveryTabFillsTheWindowAndItsListsOpenInsideIt)
{
    home.writeUiSettings (R"({"uiScale": 1.3, "mode": "pro", "tourSeen": true})");
    OpenEditor window (processor);
    auto& page = *helpers.latest;
    waitUntilAliveAtLargeScale (window, page);
    pumpMessages (1000); // the routing slots learn their depths
    PageProbe probe (window, page);
    page.run (R"JS(Object.assign(window.__test, {
  fill() {
    const rect = document.querySelector(".plugin").getBoundingClientRect();
    const k = this.toWindow();
    return { width: rect.width * k - innerWidth, height: rect.height * k - innerHeight };
  },
  list(selector, entries) {
    const list = document.querySelector(selector);
    const k = this.toWindow();
    const misplaced = [...list.querySelectorAll(entries)].filter((entry) => {
      const rect = entry.getBoundingClientRect();
      const x = (rect.left + rect.width / 2) * k;
      const y = (rect.top + rect.height / 2) * k;
      const hit = document.elementFromPoint(x, y);
      return x < 0 || y < 0 || x >= innerWidth || y >= innerHeight || !(hit === entry || entry.contains(hit));
    }).map((entry) => entry.textContent);
    return { shown: !list.hidden, entries: list.querySelectorAll(entries).length, misplaced };
  },
});)JS");

    struct Case
    {
        const char* tab;
        const char* opener;
        const char* list;
        const char* entries;
    };
    const Case cases[] {
        { "fx", "[data-param=grDelay] .dropdown-button", "[data-param=grDelay] .dropdown-list", ".dropdown-item" },
        { "mod1", "[data-param=lfo2Wave] .dropdown-button", "[data-param=lfo2Wave] .dropdown-list", ".dropdown-item" },
        { "mod1", "[data-slots=lfo2] .slot:nth-of-type(4) .slot-target",
          "[data-slots=lfo2] .slot:nth-of-type(4) .slot-chooser", ".chooser-item, .chooser-clear" },
        { "mod2", "[data-slots=env] .slot:nth-of-type(4) .slot-target",
          "[data-slots=env] .slot:nth-of-type(4) .slot-chooser", ".chooser-item, .chooser-clear" },
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE (juce::String (each.tab) + ": " + each.opener);
        probe.pointAt (juce::String (".sec-tab[data-tab=") + each.tab + "]", "click 1");
        const auto fill = probe.ask ("window.__test.fill()");
        EXPECT_LT (std::abs ((double) fill["width"]), 1.5) << juce::JSON::toString (fill);
        EXPECT_LT (std::abs ((double) fill["height"]), 1.5) << juce::JSON::toString (fill);

        probe.pointAt (each.opener, "click 1");
        const auto list = probe.ask (juce::String ("window.__test.list('") + each.list + "', '" + each.entries + "')");
        EXPECT_TRUE ((bool) list["shown"]);
        EXPECT_GT ((int) list["entries"], 5);
        EXPECT_EQ (list["misplaced"].size(), 0) << juce::JSON::toString (list["misplaced"]);
        probe.pointAt (each.opener, "click 1");
    }
}

TEST_F (EditorWindow, TheMapPulsesCheaplyAndItsFlowerFollowsTheRealPointerAtTheLargeScale)
{
    home.writeUiSettings (R"({"uiScale": 1.3, "mode": "pro", "tourSeen": true})");
    processor.apvts.getParameter ("macro1")->setValueNotifyingHost (0.0f); // the ring's glow still
    OpenEditor window (processor);
    auto& page = *helpers.latest;
    waitUntilAliveAtLargeScale (window, page);
    const auto before = cpuSharesWhileIdle (std::chrono::seconds (5));
    page.run ("document.getElementById('mapBtn').click();");
    pumpMessages (1000);

    // The targets' pulse repaints them all over the window, so it steps slowly: measured at 5 to 7 %
    // more on an idle machine; twice that leaves room for a busy one, not for a smooth animation.
    const auto shares = cpuSharesWhileIdle (std::chrono::seconds (5));
    std::cout << "[ measured ] open editor in Pro at 1.3, 20 viz events a second, map off: " << describeShares (before)
              << "\n[ measured ] the same in map mode: " << describeShares (shares) << "\n";
    EXPECT_LT (totalShare (shares) - totalShare (before), 0.12);

    const auto windowId = juce::String ((juce::pointer_sized_int) window.editor->getPeer()->getNativeHandle());
    const auto windowPoint = [&] (const juce::String& selector, const juce::String& answer)
    {
        page.run (
            "(() => { const element = document.querySelector('" + selector + R"JS(');
  const rect = element.getBoundingClientRect();
  const toWindow = 1.3 / (document.querySelector('.plugin').getBoundingClientRect().width / 640);
  window.__JUCE__.backend.emitEvent(")JS"
            + answer
            + R"JS(", { x: Math.round((rect.left + rect.width / 2) * toWindow), y: Math.round((rect.top + rect.height / 2) * toWindow) });
})();)JS");
        return page.waitFor ("message", answer);
    };
    const auto knob = windowPoint ("#secFilter [data-param=resonance]", "test.knob");
    juce::ChildProcess clicking;
    ASSERT_TRUE (clicking.start (juce::StringArray { "xdotool", "mousemove", "--window", windowId, knob["x"].toString(),
                                                     knob["y"].toString(), "click", "1" }));
    clicking.waitForProcessToFinish (5000);
    pumpMessages (1000);
    const auto hub = windowPoint ("#flower .flower-hub", "test.hub");
    EXPECT_NEAR ((double) hub["x"], (double) knob["x"], 2.0);
    EXPECT_NEAR ((double) hub["y"], (double) knob["y"], 2.0);

    // 65 window pixels are a quarter of the petal's span at this scale: the depth moves by half.
    const auto petal = windowPoint ("#flower .petal[data-param=envToReso] .petal-body", "test.petal");
    juce::StringArray command {
        "xdotool", "mousemove", "--window", windowId, petal["x"].toString(), petal["y"].toString(), "mousedown", "1"
    };
    for (int step = 0; step < 5; ++step)
        command.addArray ({ "sleep", "0.03", "mousemove_relative", "--", "0", "-13" });
    command.addArray ({ "sleep", "0.05", "mouseup", "1" });
    juce::ChildProcess dragging;
    ASSERT_TRUE (dragging.start (command));
    dragging.waitForProcessToFinish (5000);
    pumpMessages (500);
    EXPECT_NEAR (processor.apvts.getParameter ("envToReso")->getValue(), 0.75f, 0.01f);
}

TEST_F (EditorWindow, TheKeyboardGoesWhereThePageAsks)
{
    OpenEditor window (processor);
    auto& page = *helpers.latest;
    page.waitFor ("loaded");
    window.editor->toFront (true);
    pumpMessages (300);

    auto setOwner = [&page] (bool toPage)
    {
        page.run ("window.__JUCE__.backend.emitEvent('__juce__invoke', { name: 'setKeyboardOwner', params: ["
                  + juce::String (toPage ? "true" : "false") + "], resultId: 7 });");
        pumpMessages (300);
    };

    setOwner (true);
    EXPECT_NE (dynamic_cast<juce::XEmbedComponent*> (juce::Component::getCurrentlyFocusedComponent()), nullptr);

    page.run ("const field = document.createElement('input'); field.id = 'typed'; document.body.prepend(field); "
              "field.focus();");
    pumpMessages (300);
    xdotool ("type --delay 20 velbrook");
    page.run (reportTypedText ("typed", "velbrook"));
    EXPECT_EQ (page.waitFor ("message", "test.typed").toString(), "velbrook");

    setOwner (false);
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), window.editor.get());
}

TEST_F (EditorWindow, ThePresetSearchHasTheKeyboardUntilEscapeClosesTheBrowser)
{
    OpenEditor window (processor);
    auto& page = *helpers.latest;
    page.waitFor ("loaded");
    page.run (announceAlive);
    page.waitFor ("message", "test.alive");
    window.editor->toFront (true);
    pumpMessages (300);
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), window.editor.get());

    page.run ("document.getElementById('preset-name').click(); document.getElementById('preset-search').focus();");
    pumpMessages (500);
    EXPECT_NE (dynamic_cast<juce::XEmbedComponent*> (juce::Component::getCurrentlyFocusedComponent()), nullptr);

    xdotool ("type --delay 20 comb");
    page.run (reportTypedText ("preset-search", "comb"));
    EXPECT_EQ (page.waitFor ("message", "test.typed").toString(), "comb");

    xdotool ("key Escape");
    page.run ("window.__JUCE__.backend.emitEvent('test.closed', document.getElementById('presetBrowser').hidden);");
    EXPECT_TRUE ((bool) page.waitFor ("message", "test.closed"));
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), window.editor.get())
        << "the host has the keyboard again";
}

// A user clicks the chosen filter type, walks on with Tab to the cutoff knob, steps it with the
// arrow keys and gives the keyboard back with Escape: a hundredth of the range per key, the run of
// keys one gesture for the host.
TEST_F (EditorWindow, TheArrowKeysAndTheWheelStepAKnobReachedByTabInOneGestureEach)
{
    home.writeUiSettings (R"({"uiScale": 1.3, "mode": "pro", "tourSeen": true})");
    auto& cutoff = *processor.apvts.getParameter ("cutoff");
    cutoff.setValueNotifyingHost (0.5f);
    OpenEditor window (processor);
    auto& page = *helpers.latest;
    waitUntilAliveAtLargeScale (window, page);
    window.editor->toFront (true);
    pumpMessages (300);
    auto& editor = dynamic_cast<KavroLabAudioProcessorEditor&> (*window.editor);
    PageProbe probe (window, page);

    probe.pointAt ("[data-param=filterType] .seg-cell.on", "click 1");
    EXPECT_TRUE (pumpUntil ([&editor] { return editor.isKeyboardWithPage(); }, 2000))
        << "the control clicked has the keyboard";
    juce::StringArray stops;
    while (stops.size() < 6 && ! stops.contains ("Cutoff, Filter"))
    {
        xdotool ("key Tab");
        stops.add (probe.ask ("document.activeElement.getAttribute('aria-label')").toString());
    }
    EXPECT_EQ (stops.joinIntoString (" | "), "Slope, Filter | Model, Filter | Cutoff, Filter")
        << "the filter's controls in reading order";

    HostGestures gestures (processor, cutoff.getParameterIndex());
    xdotool ("key --delay 50 Up Up Up");
    EXPECT_TRUE (pumpUntil ([&gestures] { return gestures.ended > 0; }, 5000)) << "the run of keys has ended";
    EXPECT_NEAR (cutoff.getValue(), 0.53f, 1.0e-4f);
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (gestures.ended, 1);
    EXPECT_TRUE (editor.isKeyboardWithPage());

    xdotool ("key Escape");
    EXPECT_TRUE (pumpUntil ([&editor] { return ! editor.isKeyboardWithPage(); }, 2000));
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), window.editor.get())
        << "the host has the keyboard again";

    // A wheel notch over the knob moves it a hundredth too, as one gesture, although the pixels
    // WebKitGTK scrolls per notch follow the window's size.
    HostGestures notch (processor, cutoff.getParameterIndex());
    const auto beforeNotch = cutoff.getValue();
    probe.pointAt ("#secFilter [data-param=cutoff]", "click 4");
    EXPECT_TRUE (pumpUntil ([&notch] { return notch.ended > 0; }, 5000)) << "the notch's gesture has ended";
    EXPECT_NEAR (cutoff.getValue(), beforeNotch + 0.01f, 1.0e-4f);
    EXPECT_EQ (notch.begun, 1);
    EXPECT_EQ (notch.ended, 1);
}

// What a screen reader reads of the page over the desktop's accessibility bus once the user clicks
// the cutoff knob: every slider named, the knob with its value and its text, and a value the host
// sets shown within two seconds.
TEST_F (EditorWindow, AScreenReaderReadsTheKnobsAndFollowsTheHost)
{
    if (const auto missing = AccessibilityBus::missing(); missing.isNotEmpty())
        GTEST_SKIP() << "no accessibility bus to read the page from; install " << missing;
    const AccessibilityBus bus;
    home.writeUiSettings (R"({"mode": "pro", "tourSeen": true})");
    auto& cutoff = *processor.apvts.getParameter ("cutoff");
    cutoff.setValueNotifyingHost (cutoff.convertTo0to1 (1000.0f));
    OpenEditor window (processor);
    auto& page = *helpers.latest;
    page.waitFor ("loaded");
    page.run (announceAlive);
    page.waitFor ("message", "test.alive");
    PageProbe probe (window, page);

    ProgramBeside reader (
        { AccessibilityBus::python, VELBROOK_ATSPI_READER, "--until", "Cutoff, Filter", "5000", "10" });
    ASSERT_TRUE (reader.lineWith ("listening", 20000).isObject()) << reader.printed();
    // The bus tells the page's process of a new listener on its own time; nothing says when it has.
    pumpMessages (300);
    probe.pointAt ("#secFilter [data-param=cutoff]", "click 1");
    const auto focused = reader.lineWith ("focused", 10000);
    ASSERT_TRUE (focused.isObject()) << reader.printed();
    EXPECT_EQ (focused["focused"].toString(), "Cutoff, Filter");

    const auto named = [] (const juce::var& listing, const juce::String& name)
    {
        for (const auto& slider : *listing["sliders"].getArray())
            if (slider["name"] == name)
                return slider;
        return juce::var();
    };
    // The frequency a value text says ("1.00 kHz", "500 Hz"), whichever way it rounds; 0 for any other.
    const auto hertzSaid = [] (const juce::var& slider)
    {
        const auto text = slider["valuetext"].toString();
        return text.endsWith (" kHz") ? text.getDoubleValue() * 1000.0
                                      : (text.endsWith (" Hz") ? text.getDoubleValue() : 0.0);
    };
    const auto& sliders = *focused["sliders"].getArray();
    const auto unnamed = std::count_if (sliders.begin(), sliders.end(),
                                        [] (const juce::var& slider) { return slider["name"].toString().isEmpty(); });
    std::cout << "[ measured ] the screen reader finds " << sliders.size() << " sliders in Pro, " << unnamed
              << " of them without a name\n";
    EXPECT_EQ (unnamed, 0);
    const auto knob = named (focused, "Cutoff, Filter");
    EXPECT_NEAR ((double) knob["value"], 1000.0, 5.0);
    EXPECT_NEAR (hertzSaid (knob), 1000.0, 5.0) << knob["valuetext"].toString();

    cutoff.setValueNotifyingHost (cutoff.convertTo0to1 (5000.0f));
    const auto set = Clock::now();
    const auto followed = named (reader.lineWith ("reached", 15000), "Cutoff, Filter");
    const auto seconds = std::chrono::duration<double> (Clock::now() - set).count();
    std::cout << "[ measured ] the host's new value read by the screen reader after " << seconds << " s\n";
    EXPECT_NEAR ((double) followed["value"], 5000.0, 25.0) << reader.printed();
    EXPECT_NEAR (hertzSaid (followed), 5000.0, 25.0) << followed["valuetext"].toString();
    EXPECT_LT (seconds, 2.0);
}

TEST_F (EditorWindow, EveryKeyTypedIntoThePageArrivesOnABusyMachine)
{
    // Letters and digits, which no page shortcut claims.
    const juce::String alphabet ("abcdefghijklmnopqrstuvwxyz0123456789");
    juce::String typed;
    for (int i = 0; i < 200; ++i)
        typed += alphabet[(i * 7) % alphabet.length()];

    // Every key that reaches the framework in the editor's window, which none may while the page
    // owns the keyboard.
    struct KeysToTheEditor : juce::KeyListener
    {
        bool keyPressed (const JuceKeyPress&, juce::Component*) override
        {
            ++count;
            return false;
        }
        int count = 0;
    };

    std::vector<double> seconds;
    // Each run in a newly opened editor, as a user opens it to type a name: the keys went astray
    // around the first one typed after the window came to the front. The machine is busy while the
    // keys are typed and taken in.
    for (int run = 0; run < 10; ++run)
    {
        SCOPED_TRACE ("run " + std::to_string (run));
        OpenEditor window (processor);
        auto& page = *helpers.latest;
        const auto pageWindow = (juce::int64) (double) page.waitFor ("ready")["window"];
        page.waitFor ("loaded");
        page.run (announceAlive);
        page.waitFor ("message", "test.alive");
        window.editor->toFront (true);
        pumpMessages (300);
        // A plain field: the preset search redraws its list on every key, which under this load
        // keeps the page busy for many seconds after the last key; the keys take the same way to both.
        page.run ("const field = document.createElement('input'); field.id = 'typed'; document.body.prepend(field); "
                  "field.focus();");
        pumpMessages (500);
        ASSERT_NE (dynamic_cast<juce::XEmbedComponent*> (juce::Component::getCurrentlyFocusedComponent()), nullptr);

        const BusyLoops busy (2);
        ASSERT_EQ (busy.pids.size(), 2u);
        // While the page owns the keyboard its window keeps the input focus: a moment without it
        // loses whatever key comes then, so it shows even when no key happened to fall into it.
        FocusLosses pageFocusLosses (pageWindow);
        ASSERT_TRUE (pageFocusLosses.isWatching());
        KeysToTheEditor keysToTheEditor;
        window.editor->addKeyListener (&keysToTheEditor);

        const auto start = Clock::now();
        xdotool ("type --delay 10 " + typed);
        page.run (reportTypedText ("typed", typed));
        const auto [arrived, when] = page.waitForArrival ("message", "test.typed");
        seconds.push_back (std::chrono::duration<double> (when - start).count());
        EXPECT_EQ (arrived.toString(), typed);
        EXPECT_EQ (pageFocusLosses.count(), 0);
        EXPECT_EQ (keysToTheEditor.count, 0);
        window.editor->removeKeyListener (&keysToTheEditor);
    }

    std::sort (seconds.begin(), seconds.end());
    std::cout << "[ measured ] 200 keys typed at 10 ms beside two busy loops, from the first key to the page "
              << "holding them all: " << seconds.front() << ".." << seconds.back() << " s\n";
}

TEST_F (EditorWindow, AClosedEditorLeavesItsHelperToTheNextAndTheInstanceEndsIt)
{
    // A descriptor of the host's, open without close-on-exec, must not reach the helper.
    const auto marker = juce::File::createTempFile (".host-file");
    marker.create();
    const int hostDescriptor = ::open (marker.getFullPathName().toRawUTF8(), O_RDONLY);

    std::optional<KavroLabAudioProcessor> instance (std::in_place);
    std::set<int> pageProcesses;
    std::vector<double> firstPaintSeconds, reopenedSeconds, closingSeconds;
    int descriptorsWhileParked = 0;
    for (int round = 0; round < 6; ++round)
    {
        std::optional<Clock::time_point> closing;
        {
            OpenEditor window (*instance);
            auto& page = *helpers.latest;
            page.waitFor ("loaded");
            page.run (announcePainted);
            const auto painted = page.waitForArrival ("message", "test.painted").second;
            (round == 0 ? firstPaintSeconds : reopenedSeconds)
                .push_back (std::chrono::duration<double> (painted - window.opened).count());

            // Known by pid while the helper runs: once it has gone, its web and network processes
            // belong to init and no parent link leads to them any more.
            if (round == 0)
            {
                pageProcesses = descendantsOf (getpid());
                EXPECT_GE (pageProcesses.size(), 3u) << "helper, web and network process";
                for (auto pid : pageProcesses)
                {
                    // A short-lived process may be gone by now: its folder reads as empty.
                    std::error_code gone;
                    for (std::filesystem::directory_iterator fd ("/proc/" + std::to_string (pid) + "/fd", gone), end;
                         ! gone && fd != end; fd.increment (gone))
                        EXPECT_NE (std::filesystem::read_symlink (fd->path(), gone).string(),
                                   marker.getFullPathName().toStdString());
                }
            }
            else
            {
                EXPECT_EQ (descendantsOf (getpid()), pageProcesses) << "round " << round << ": the same processes";
            }
            closing = Clock::now();
        }
        closingSeconds.push_back (std::chrono::duration<double> (Clock::now() - *closing).count());
        if (round == 1)
            descriptorsWhileParked = openDescriptors();
    }
    EXPECT_EQ (openDescriptors(), descriptorsWhileParked);
    // Parked, nobody sees the page: it draws nothing (0.09 % of a core measured, a still open page
    // 2.5 %), which the clock ticks read here cannot tell apart from a tick or two.
    pumpMessages (1000);
    auto parkedShares = cpuSharesWhileIdle (std::chrono::seconds (5));
    std::cout << "[ measured ] parked: " << describeShares (parkedShares) << "\n";
    parkedShares.erase ("editor");
    EXPECT_LT (totalShare (parkedShares), 0.005);

    const auto going = Clock::now();
    instance.reset();
    const auto left = stillRunningAfter (pageProcesses, processesEndWithin);
    EXPECT_TRUE (left.empty()) << left.size() << " of the page's processes still run after their instance went";
    ::close (hostDescriptor);
    marker.deleteFile();

    for (auto* times : { &reopenedSeconds, &closingSeconds })
        std::sort (times->begin(), times->end());
    std::cout << "[ measured ] editor opened to its first paint: " << firstPaintSeconds[0] * 1000.0
              << " ms; reopened: median " << reopenedSeconds[2] * 1000.0 << " ms (" << reopenedSeconds.front() * 1000.0
              << ".." << reopenedSeconds.back() * 1000.0 << "); closing: longest " << closingSeconds.back() * 1000.0
              << " ms; the instance gone to its page's processes ended: "
              << std::chrono::duration<double, std::milli> (Clock::now() - going).count() << " ms\n";
    EXPECT_LT (closingSeconds.back(), 0.1) << "closing never waits for the helper";
}

TEST_F (EditorWindow, AnOpenEditorCostsLittleCpu)
{
    // As a user meets it: a fresh instance (the Macro 1 ring lit) with the demo playing.
    kavro::demo::LiveAudio audio (processor);
    for (const juce::String mode : { "easy", "pro" })
        for (const bool visualiser : { true, false })
        {
            home.writeUiSettings (R"({"tourSeen": true, "bullseye": )" + juce::String (visualiser ? "true" : "false")
                                  + R"(, "mode": ")" + mode + "\"}");
            OpenEditor window (processor);
            auto& page = *helpers.latest;
            page.waitFor ("loaded");
            page.run (announceAlive);
            page.waitFor ("message", "test.alive");
            pumpMessages (1500);
            const auto shares = cpuSharesWhileIdle (std::chrono::seconds (5), audio.kernelThreadId());
            std::cout << "[ measured ] open editor in " << mode << ", the demo playing, visualiser "
                      << (visualiser ? "on" : "off") << ": " << describeShares (shares) << "\n";
            // Measured on an idle machine: on, 24 to 30 % (Pro, Easy); off, 9 % in Pro (the pace of the
            // sound's values slowed, the ring's glow still) and 17 % in Easy (its meters follow the
            // sound). The bounds leave room for a busy machine, not for an animation nobody asked for.
            EXPECT_LT (totalShare (shares), visualiser ? 0.5 : (mode == "pro" ? 0.2 : 0.32));
        }
}

TEST_F (EditorWindow, AnEditorNobodyCanSeeDrawsNothing)
{
    kavro::demo::LiveAudio audio (processor);
    home.writeUiSettings (R"({"tourSeen": true, "mode": "pro"})");
    OpenEditor window (processor);
    auto& page = *helpers.latest;
    page.waitFor ("loaded");
    page.run (announceAlive);
    page.waitFor ("message", "test.alive");
    const auto costWhile = [&] (const char* what)
    {
        pumpMessages (1000);
        const auto shares = cpuSharesWhileIdle (std::chrono::seconds (3), audio.kernelThreadId());
        std::cout << "[ measured ] the demo playing in Pro, " << what << ": " << describeShares (shares) << std::endl;
        return totalShare (shares);
    };
    int asked = 0;
    const auto pageSees = [&]
    {
        const auto answer = "test.visibility" + juce::String (++asked);
        page.run ("window.__JUCE__.backend.emitEvent('" + answer + "', { value: document.visibilityState });");
        return page.waitFor ("message", answer)["value"].toString();
    };

    const auto shown = costWhile ("shown");
    EXPECT_EQ (pageSees(), "visible");

    // Another window over the whole editor, as a host's main window over a plug-in window.
    juce::Component cover;
    cover.setOpaque (true);
    cover.addToDesktop (0);
    cover.setBounds (window.editor->getScreenBounds().expanded (20));
    cover.setVisible (true);
    cover.toFront (false);
    const auto covered = costWhile ("covered");
    EXPECT_EQ (pageSees(), "hidden");
    cover.setVisible (false);
    pumpMessages (500);
    EXPECT_EQ (pageSees(), "visible");

    // The host hides the editor's window without closing it (or it is minimised).
    window.editor->setVisible (false);
    const auto unmapped = costWhile ("its window hidden");
    EXPECT_EQ (pageSees(), "hidden");
    window.editor->setVisible (true);
    const auto again = costWhile ("shown again");
    EXPECT_EQ (pageSees(), "visible");

    // What stays is the plug-in's side and the sound's values at their slow pace.
    for (const auto hidden : { covered, unmapped })
        EXPECT_LT (hidden, std::min (0.05, shown / 4));
    EXPECT_GT (again, shown / 2) << "it draws again once it can be seen";
}

TEST_F (EditorWindow, WithoutItsHelperTheEditorSaysWhatIsMissing)
{
    PageConnection::setFactory ({});
    const StubHelper exitsAtOnce ("velbrook-helper-without-webkit", "exit 127\n");

    const std::pair<const char*, const char*> cases[] {
        { "velbrook-no-such-helper", "missing" },
        { "velbrook-helper-without-webkit", "sudo apt install libwebkit2gtk-4.1-0 libgtk-3-0" },
    };
    for (const auto& [helperName, expected] : cases)
    {
        kavro::web::WebBrowserComponent browser (kavro::web::WebBrowserComponent::Options {}.withPageConnection (
            kavro::webview::helperProcess (helperName)));
        for (int waited = 0; waited < 5000 && browser.getUnavailableReason().isEmpty(); waited += 10)
            pumpMessages (10);
        EXPECT_TRUE (browser.getUnavailableReason().contains (expected)) << browser.getUnavailableReason();
    }
    EXPECT_TRUE (stillRunningAfter (descendantsOf (getpid()), processesEndWithin).empty());
}

TEST_F (EditorWindow, AHelperThatStopsReadingAndNeverEndsHoldsNothingUp)
{
    // Up and showing a page, asking for the preset list, then never reading or leaving again.
    const StubHelper stalled ("velbrook-stalled-helper", R"(trap '' TERM HUP INT
printf '%s\n' '{"type":"ready","window":0}' '{"type":"loaded","url":"juce://juce.backend/"}' \
  '{"type":"message","text":"{\"eventId\":\"__juce__invoke\",\"payload\":{\"name\":\"getPresetList\",\"params\":[],\"resultId\":0}}"}'
exec sleep 600
)");
    PageConnection::setFactory ([] { return kavro::webview::helperProcess ("velbrook-stalled-helper")(); });

    // Should the message thread block on the helper after all, the helper is killed after a while,
    // which frees it, so that the test ends and fails rather than hangs.
    std::atomic<bool> finished { false };
    std::thread rescue (
        [&finished]
        {
            for (int waited = 0; ! finished && waited < 10000; waited += 10)
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            if (! finished)
                for (auto pid : descendantsOf (getpid()))
                    kill (pid, SIGKILL);
        });

    auto window = std::make_unique<OpenEditor> (processor);
    const auto helperProcesses = descendantsOf (getpid());
    EXPECT_EQ (helperProcesses.size(), 1u);

    // Every relay's value, the preset list, three preset loads with their parameter changes and
    // state events, and 30 readings a second: far more than the pipe holds.
    const auto& presets = processor.presetManager->list();
    double longestStep = 0.0;
    const auto start = Clock::now();
    for (int step = 0; Clock::now() - start < std::chrono::seconds (2); ++step)
    {
        const auto stepStart = Clock::now();
        if (step % 200 == 0)
            processor.presetManager->loadPreset (presets[(size_t) step / 200 % presets.size()].key);
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        longestStep =
            std::max (longestStep, std::chrono::duration<double, std::milli> (Clock::now() - stepStart).count());
    }

    const auto closing = Clock::now();
    window.reset();
    const auto closingMs = std::chrono::duration<double, std::milli> (Clock::now() - closing).count();
    finished = true;
    rescue.join();
    std::cout << "[ measured ] with a helper that stopped reading: longest message-thread step " << longestStep
              << " ms; closing the editor " << closingMs << " ms\n";
    // A blocked write holds the thread for seconds and the old close waited a second for the
    // helper; a preset load with its 208 parameter events alone can take ~100 ms on a busy machine.
    EXPECT_LT (longestStep, 500.0);
    EXPECT_LT (closingMs, 500.0);

    // It ignores the end of its input and every polite signal: it is killed and collected later.
    EXPECT_TRUE (stillRunningAfter (helperProcesses, std::chrono::seconds (5)).empty());
}

TEST_F (EditorWindow, APresetNameThatIsNotUnicodeStillReachesThePage)
{
    const auto folder = home.productFolder().getChildFile ("Presets");
    folder.createDirectory();
    folder.getChildFile ("Broken.preset").replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?>
<KavroPreset format="1" uuid="user-broken-name" name="Broken &#xD800; Name" category="Texture">
  <PARAMS schemaVersion="2"><PARAM id="cutoff" value="1000"/></PARAMS>
</KavroPreset>
)");
    processor.presetManager->rescan();

    OpenEditor window (processor);
    auto& page = *helpers.latest;
    page.waitFor ("loaded");
    page.run (R"JS((() => {
  const backend = window.__JUCE__.backend;
  backend.addEventListener("__juce__complete", ({ promiseId, result }) => {
    if (promiseId === 31337)
      backend.emitEvent("test.names", result.presets.map((preset) => preset.name));
  });
  backend.addEventListener("presetState", (state) => backend.emitEvent("test.current", state.current.name));
  backend.emitEvent("__juce__invoke", { name: "getPresetList", params: [], resultId: 31337 });
})();)JS");

    const auto expected = "Broken " + juce::String::charToString (0xfffd) + " Name";
    EXPECT_TRUE (page.waitFor ("message", "test.names").getArray()->contains (expected));
    processor.presetManager->loadPreset ("user-broken-name");
    EXPECT_EQ (page.waitFor ("message", "test.current").toString(), expected);
}

TEST_F (EditorWindow, TheHelperReportsALineItCannotRead)
{
    int toHelper[2], fromHelper[2], helperErrors[2];
    ASSERT_EQ (pipe2 (toHelper, O_CLOEXEC), 0);
    ASSERT_EQ (pipe2 (fromHelper, O_CLOEXEC), 0);
    ASSERT_EQ (pipe2 (helperErrors, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, toHelper[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, fromHelper[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, helperErrors[1], STDERR_FILENO);
    const auto path = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                          .getSiblingFile ("velbrook-webview")
                          .getFullPathName();
    char* arguments[] = { const_cast<char*> (path.toRawUTF8()), nullptr };
    pid_t helper = 0;
    ASSERT_EQ (posix_spawn (&helper, path.toRawUTF8(), &actions, nullptr, arguments, environ), 0);
    posix_spawn_file_actions_destroy (&actions);
    for (const auto fd : { toHelper[0], fromHelper[1], helperErrors[1] })
        close (fd);

    // Everything until the end of a stream (the helper closes both when it exits).
    const auto readAll = [] (int fd)
    {
        std::string text;
        char buffer[4096];
        for (ssize_t got; (got = read (fd, buffer, sizeof (buffer))) > 0;)
            text.append (buffer, (size_t) got);
        return text;
    };

    char first[2] {};
    ASSERT_EQ (read (fromHelper[0], first, 1), 1); // it is up once it speaks
    const std::string broken = "{\"type\":\"evaluate\",\"script\":\"\xed\xa0\x80\"}\n";
    ASSERT_EQ (write (toHelper[1], broken.data(), broken.size()), (ssize_t) broken.size());
    close (toHelper[1]);
    readAll (fromHelper[0]);
    const auto errors = readAll (helperErrors[0]);
    waitpid (helper, nullptr, 0);
    close (fromHelper[0]);
    close (helperErrors[0]);

    EXPECT_NE (errors.find ("unreadable line from the plug-in (" + std::to_string (broken.size() - 1) + " bytes)"),
               std::string::npos)
        << errors;
}
