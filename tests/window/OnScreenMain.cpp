// The real editor on a virtual X display, for people rather than for CTest:
//
//   velbrook-onscreen screenshots <folder>             PNGs of the editor in its modes, themes and overlays
//   velbrook-onscreen measure [<page folder>]          first paint and what the open editor costs,
//                                                      against another page if given
//   velbrook-onscreen open-times [<page folder>]       first paint and reopening only
//   velbrook-onscreen cost [<page folder> [<state>]]   what it costs, in every state, in the state named
//                                                      <state> or in those whose name contains it
//   velbrook-onscreen bullseye <bench page folder>     the bullseye's script time per frame at its worst
//
// Run under xvfb-run (`make screenshots`, `tools/measure-page.sh`, `tools/measure-bullseye.mjs`).
#include "EditorOnScreen.h"
#include "LiveAudio.h"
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
    const char* script;   // run once the page is alive, e.g. to open an overlay
    bool playing = false; // the demo playing, so that what shows the sound moves
};

// The page alive in a fresh editor for these stored settings, served from `pageFolder` if given,
// with the demo playing when asked for.
struct LivePage
{
    LivePage (const char* settings, const juce::File& pageFolder = {},
              std::optional<kavro::demo::SignalKind> sound = {}, bool reducedMotion = false)
    {
        home.writeUiSettings (settings);
        if (reducedMotion) // what the desktop's "reduce animation" writes; the web view reads it as the media query
            home.write (".config/gtk-3.0/settings.ini", "[Settings]\ngtk-enable-animations=false\n");
        if (sound)
        {
            audio = std::make_unique<kavro::demo::LiveAudio> (processor);
            audio->play (*sound);
        }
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
    std::unique_ptr<kavro::demo::LiveAudio> audio;
    std::unique_ptr<OpenEditor> window;
};

int screenshots (const juce::File& folder)
{
    // A press where the resonance knob is, as a pointer would make it (the map takes presses, not clicks).
    static constexpr const char* openResonanceFlower = R"JS(document.getElementById('mapBtn').click();
setTimeout(() => {
  const knob = document.querySelector('#secFilter [data-param=resonance]').getBoundingClientRect();
  const at = { bubbles: true, clientX: knob.left + knob.width / 2, clientY: knob.top + knob.height / 2 };
  document.elementFromPoint(at.clientX, at.clientY).dispatchEvent(new PointerEvent('pointerdown', at));
}, 300);)JS";
    static const Shot shots[] {
        { "editor-easy-dark", R"({"mode": "easy", "theme": "dark", "tourSeen": true})", nullptr },
        { "editor-pro-dark", R"({"mode": "pro", "theme": "dark", "tourSeen": true})", nullptr },
        { "editor-easy-white", R"({"mode": "easy", "theme": "white", "tourSeen": true})", nullptr },
        { "editor-pro-white", R"({"mode": "pro", "theme": "white", "tourSeen": true})", nullptr },
        { "presets-dark", R"({"mode": "pro", "theme": "dark", "tourSeen": true})",
          "document.getElementById('preset-name').click();" },
        { "tour-dark", R"({"mode": "pro", "theme": "dark"})", nullptr }, // a first start: the tour greets
        { "visualiser-dark", R"({"mode": "easy", "theme": "dark", "tourSeen": true})", nullptr, true },
        { "map-flower-dark", R"({"mode": "pro", "theme": "dark", "tourSeen": true})", openResonanceFlower, true },
        { "settings-dark", R"({"mode": "pro", "theme": "dark", "tourSeen": true})",
          "document.getElementById('habitat').click();" },
        { "help-german-white", R"({"mode": "pro", "theme": "white", "lang": "de", "tourSeen": true})",
          R"JS(document.getElementById('titleBlock').click();
document.querySelector('#secFilter [data-param=cutoff]').dispatchEvent(new MouseEvent('mouseover', { bubbles: true }));)JS" },
    };
    folder.createDirectory();
    for (const auto& shot : shots)
    {
        LivePage live (shot.settings, {}, shot.playing ? std::optional (kavro::demo::SignalKind::demo) : std::nullopt);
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

// A page to measure: the editor's own, or another version served in its place.
struct Candidate
{
    juce::String name;
    juce::File folder;
};

std::vector<Candidate> candidatesWith (const juce::File& otherPage)
{
    std::vector<Candidate> candidates { { "this page", {} } };
    if (otherPage != juce::File())
        candidates.push_back ({ "the other page", otherPage });
    return candidates;
}

// Opening to the page's first paint, and opening the same instance's editor again after closing it,
// medians of ten opens taken in turns so that every page sees the same machine.
void measureFirstPaint (const std::vector<Candidate>& candidates)
{
    std::vector<std::vector<double>> readyMs (candidates.size()), askedMs (candidates.size()),
        loadedMs (candidates.size()), paintedMs (candidates.size()), reopenedMs (candidates.size());
    const auto openToPaint = [&] (LivePage& live, size_t candidate, bool firstOpen)
    {
        const auto sinceOpening = [&live] (Clock::time_point t)
        { return std::chrono::duration<double, std::milli> (t - live.window->opened).count(); };
        const auto loaded = sinceOpening (live.page().waitForArrival ("loaded").second);
        if (firstOpen)
        {
            readyMs[candidate].push_back (sinceOpening (live.page().waitForArrival ("ready").second));
            askedMs[candidate].push_back (sinceOpening (live.page().waitForArrival ("resource-request").second));
            loadedMs[candidate].push_back (loaded);
        }
        live.page().run (announcePainted);
        return sinceOpening (live.page().waitForArrival ("message", "test.painted").second);
    };
    for (int round = 0; round < 10; ++round)
        for (size_t i = 0; i < candidates.size(); ++i)
        {
            LivePage live (R"({"tourSeen": true})", candidates[i].folder);
            paintedMs[i].push_back (openToPaint (live, i, true));
            live.window.reset();
            pumpMessages (500);
            live.window = std::make_unique<OpenEditor> (live.processor);
            live.page().pageFolder = candidates[i].folder;
            reopenedMs[i].push_back (openToPaint (live, i, false));
        }

    std::cout << "Editor opened to its helper ready, the page's first file asked for, the page loaded and the"
                 " first paint, and reopened to the first paint, medians of 10:\n";
    for (size_t i = 0; i < candidates.size(); ++i)
        std::cout << "  " << candidates[i].name << ": helper ready " << juce::roundToInt (median (readyMs[i]))
                  << " ms, first file " << juce::roundToInt (median (askedMs[i])) << " ms, loaded "
                  << juce::roundToInt (median (loadedMs[i])) << " ms, painted "
                  << juce::roundToInt (median (paintedMs[i])) << " ms, reopened and painted "
                  << juce::roundToInt (median (reopenedMs[i])) << " ms\n";
    if (candidates.size() > 1)
        std::cout << "  this page / the other: " << juce::String (median (paintedMs[0]) / median (paintedMs[1]), 2)
                  << "\n";
}

// What the open editor costs in each of its states, each in a fresh editor with the demo playing
// (the audio thread's own cost reported apart), the pages in turns.
void measureCost (const std::vector<Candidate>& candidates, const juce::String& onlyStates)
{
    struct State
    {
        const char* name;
        const char* settings;
        const char* script = nullptr;
        kavro::demo::SignalKind sound = kavro::demo::SignalKind::demo;
        bool reducedMotion = false;
    };
    using kavro::demo::SignalKind;
    static const State states[] {
        { "Easy", R"({"tourSeen": true, "mode": "easy"})" },
        { "Pro", R"({"tourSeen": true, "mode": "pro"})" },
        { "Pro, the MAP view", R"({"tourSeen": true, "mode": "pro"})", "document.getElementById('mapBtn').click();" },
        { "the tour open", R"({"mode": "pro"})" },
        { "visualiser off, Easy", R"({"tourSeen": true, "mode": "easy", "bullseye": false})" },
        { "visualiser off, Pro", R"({"tourSeen": true, "mode": "pro", "bullseye": false})" },
        { "reduced motion, Easy", R"({"tourSeen": true, "mode": "easy"})", nullptr, SignalKind::demo, true },
        { "Pro, in silence", R"({"tourSeen": true, "mode": "pro"})", nullptr, SignalKind::silence },
    };
    std::cout << "The open editor with the demo playing, 20 viz events a second, over 5 s:\n";
    const auto named = std::any_of (std::begin (states), std::end (states),
                                    [&] (const State& s) { return onlyStates.equalsIgnoreCase (s.name); });
    for (const auto& state : states)
    {
        if (named ? ! onlyStates.equalsIgnoreCase (state.name)
                  : ! juce::String (state.name).containsIgnoreCase (onlyStates))
            continue;
        std::vector<double> totals;
        for (auto& candidate : candidates)
        {
            LivePage live (state.settings, candidate.folder, state.sound, state.reducedMotion);
            live.waitUntilAlive();
            if (state.script != nullptr)
                live.page().run (state.script);
            pumpMessages (1500);
            const auto shares = cpuSharesWhileIdle (std::chrono::seconds (5), live.audio->kernelThreadId());
            totals.push_back (totalShare (shares));
            std::cout << "  " << state.name << ", " << candidate.name << ": " << describeShares (shares) << std::endl;
        }
        if (totals.size() > 1)
            std::cout << "    this page / the other: " << juce::String (totals[0] / totals[1], 2) << "\n";
    }
}
// The bullseye's script time per frame at its worst case (24 rings, full pools, 18 bolts) in this web
// view, at both page scales, from a page built with --bench (tools/measure-bullseye.mjs builds it).
int measureBullseye (const juce::File& benchPage)
{
    for (const auto* scale : { "1", "1.3" })
    {
        LivePage live ((juce::String (R"({"mode": "pro", "tourSeen": true, "uiScale": )") + scale + "}").toRawUTF8(),
                       benchPage);
        for (const auto& [id, value] : std::initializer_list<std::pair<const char*, float>> { { "resonance", 10.0f },
                                                                                              { "amount", 1.0f },
                                                                                              { "cutoff", 20000.0f },
                                                                                              { "width", 1.0f },
                                                                                              { "grEnable", 1.0f },
                                                                                              { "grMix", 1.0f },
                                                                                              { "grFeedback", 0.95f } })
        {
            auto* parameter = live.processor.apvts.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
        live.waitUntilAlive();
        pumpMessages (500);
        live.page().run (
            R"JS(Promise.resolve(window.__bullseyeBench(600)).then((result) => window.__JUCE__.backend.emitEvent("test.bench", {
  times: result.times, rings: result.rings, particles: result.particles, bolts: result.bolts,
  pixels: document.getElementById("vizCanvas").width })))JS");
        const auto result = live.page().waitFor ("message", "test.bench");
        std::vector<double> times;
        for (int i = 100; i < result["times"].size(); ++i) // the first frames warm the script engine up
            times.push_back ((double) result["times"][i]);
        std::sort (times.begin(), times.end());
        if (times.empty())
            return 1;
        std::cout << "scale " << scale << ": canvas " << result["pixels"].toString() << " px, "
                  << result["rings"].toString() << " rings, " << result["particles"].toString() << " particles, "
                  << result["bolts"].toString() << " bolts: median " << juce::String (times[times.size() / 2], 2)
                  << " ms, p95 " << juce::String (times[times.size() * 95 / 100], 2) << " ms (" << times.size()
                  << " frames)" << std::endl;
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; }); // a bare display has no window manager
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const juce::String command = argc > 1 ? argv[1] : "";
    const auto folder = [&]
    { return argc > 2 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]) : juce::File(); };
    try
    {
        if (command == "screenshots" && argc == 3)
            return screenshots (folder());
        if (command == "bullseye" && argc == 3)
            return measureBullseye (folder());
        if ((command == "measure" || command == "open-times") && argc <= 3)
        {
            const auto candidates = candidatesWith (folder());
            measureFirstPaint (candidates);
            if (command == "measure")
                measureCost (candidates, "");
            return 0;
        }
        if (command == "cost" && argc <= 4)
        {
            measureCost (candidatesWith (folder()), argc > 3 ? argv[3] : "");
            return 0;
        }
    }
    catch (const std::exception& failure)
    {
        std::cerr << failure.what() << "\n";
        return 1;
    }
    std::cerr << "usage: velbrook-onscreen screenshots <folder> | measure [<page folder>] | open-times [<page folder>] "
                 "| cost [<page folder> [<state>]]"
                 " | bullseye <bench page folder>\n";
    return 2;
}
