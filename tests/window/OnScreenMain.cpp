// The real editor on a virtual X display, for people rather than for CTest:
//
//   velbrook-onscreen screenshots <folder>        PNGs of the editor in each mode and theme
//   velbrook-onscreen measure [<page folder>]     first paint and CPU, against another page if given
//
// Run under xvfb-run (`make screenshots`, `tools/measure-page.sh`).
#include "EditorOnScreen.h"
#include "support/TempHome.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <iostream>

using namespace kavro::onscreen;

namespace
{
struct Shot
{
    const char* name;
    const char* settings;
    const char* script; // run once the page is alive, e.g. to open an overlay
};

// The page alive in a fresh editor for these stored settings, served from `pageFolder` if given.
struct LivePage
{
    LivePage (const char* settings, const juce::File& pageFolder = {})
    {
        home.writeUiSettings (settings);
        window = std::make_unique<OpenEditor> (processor);
        helpers.latest->pageFolder = pageFolder;
    }

    ObservedHelper& page() { return *helpers.latest; }

    void waitUntilAlive()
    {
        page().waitFor ("loaded");
        page().run (announceAlive);
        page().waitFor ("message", "test.alive");
    }

    TempHome home;
    ObservedHelpers helpers;
    KavroLabAudioProcessor processor;
    std::unique_ptr<OpenEditor> window;
};

int screenshots (const juce::File& folder)
{
    static const Shot shots[] {
        { "editor-easy-dark", R"({"mode": "easy", "theme": "dark", "tourSeen": true})", nullptr },
        { "editor-pro-dark", R"({"mode": "pro", "theme": "dark", "tourSeen": true})", nullptr },
        { "editor-easy-white", R"({"mode": "easy", "theme": "white", "tourSeen": true})", nullptr },
        { "editor-pro-white", R"({"mode": "pro", "theme": "white", "tourSeen": true})", nullptr },
        { "presets-dark", R"({"mode": "pro", "theme": "dark", "tourSeen": true})", "document.getElementById('preset-name').click();" },
        { "tour-dark", R"({"mode": "pro", "theme": "dark"})", nullptr }, // a first start: the tour greets
    };
    folder.createDirectory();
    for (const auto& shot : shots)
    {
        LivePage live (shot.settings);
        live.waitUntilAlive();
        if (shot.script != nullptr)
            live.page().run (shot.script);
        pumpMessages (1000); // the size the page asked for, and its first frames at it
        const auto file = folder.getChildFile (juce::String (shot.name) + ".png");
        if (! captureWindow (*live.window->editor, file))
        {
            std::cerr << "could not capture " << shot.name << "\n";
            return 1;
        }
        std::cout << file.getFullPathName() << "\n";
    }
    return 0;
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

// Opening to the page's first paint, median of ten opens taken in turns with the other page so
// that both see the same machine; then the open editor's CPU in Easy and Pro.
int measure (const juce::File& otherPage)
{
    struct Candidate
    {
        juce::String name;
        juce::File folder;
        std::vector<double> loadedMs, paintedMs;
    };
    std::vector<Candidate> candidates { { "this page", {}, {}, {} } };
    if (otherPage != juce::File())
        candidates.push_back ({ "the other page", otherPage, {}, {} });

    for (int round = 0; round < 10; ++round)
        for (auto& candidate : candidates)
        {
            LivePage live (R"({"tourSeen": true})", candidate.folder);
            const auto sinceOpening = [&live] (Clock::time_point t) {
                return std::chrono::duration<double, std::milli> (t - live.window->opened).count();
            };
            candidate.loadedMs.push_back (sinceOpening (live.page().waitForArrival ("loaded").second));
            live.page().run (announcePainted);
            candidate.paintedMs.push_back (sinceOpening (live.page().waitForArrival ("message", "test.painted").second));
        }

    std::cout << "Editor opened to page loaded and to first paint, medians of 10 opens:\n";
    for (const auto& candidate : candidates)
        std::cout << "  " << candidate.name << ": loaded " << juce::roundToInt (median (candidate.loadedMs)) << " ms, painted "
                  << juce::roundToInt (median (candidate.paintedMs)) << " ms\n";
    if (candidates.size() > 1)
        std::cout << "  this page / the other: " << juce::String (median (candidates[0].paintedMs) / median (candidates[1].paintedMs), 2) << "\n";

    std::cout << "Open editor, 30 viz events a second, over 5 s:\n";
    for (auto& candidate : candidates)
        for (const auto* mode : { "easy", "pro" })
        {
            LivePage live ((juce::String (R"({"tourSeen": true, "mode": ")") + mode + "\"}").toRawUTF8(), candidate.folder);
            live.page().waitFor ("loaded");
            pumpMessages (2000);
            std::cout << "  " << candidate.name << ", " << mode << ": " << describeShares (cpuSharesWhileIdle (std::chrono::seconds (5))) << "\n";
        }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; }); // a bare display has no window manager
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const juce::String command = argc > 1 ? argv[1] : "";
    const auto folder = [&] { return argc > 2 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]) : juce::File(); };
    try
    {
        if (command == "screenshots" && argc == 3)
            return screenshots (folder());
        if (command == "measure" && argc <= 3)
            return measure (folder());
    }
    catch (const std::exception& failure)
    {
        std::cerr << failure.what() << "\n";
        return 1;
    }
    std::cerr << "usage: velbrook-onscreen screenshots <folder> | measure [<page folder>]\n";
    return 2;
}
