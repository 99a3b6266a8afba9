// velbrook-demo-player: a JACK client that plays the built-in demo (drums, bass and pad) in a loop,
// or silence, into another client's first two audio inputs, for the editor benchmark. It waits for
// that client's ports, connects, and plays until it is told to stop (SIGTERM or SIGINT).
//
//     velbrook-demo-player <client> [--silence]

#include "DemoSignal.h"

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace
{
// Main fills the whole signal and the options first, then opens the client, registers two output
// ports, installs process as the callback and activates, so JACK's thread meets a finished Player.
// After that only the callback moves the play position, while main polls for the target's ports
// and then sleeps. This flag joins the signal handlers to main: they set it, and both of main's
// loops read it.
std::atomic<bool> stopRequested { false };

struct Player
{
    juce::AudioBuffer<float> signal;
    bool silent = false;
    // Next frame to play, kept between callbacks so that the loop runs on unbroken across block
    // boundaries.
    int position = 0;
    jack_port_t* outputs[2] {};
};

// Runs on JACK's real-time thread, so it must not allocate, lock, print or wait. Returning 0 tells
// JACK that the cycle succeeded.
int process (jack_nframes_t frames, void* userData)
{
    auto& player = *static_cast<Player*> (userData);
    float* out[2];
    // Buffers are fetched again in every cycle, because JACK does not promise the same address
    // next time.
    for (int channel = 0; channel < 2; ++channel)
        out[channel] = static_cast<float*> (jack_port_get_buffer (player.outputs[channel], frames));
    if (player.silent)
    {
        // Silence has to be written out, as JACK does not clear an output buffer for its client.
        for (auto* channel : out)
            std::memset (channel, 0, frames * sizeof (float));
        return 0;
    }
    const int length = player.signal.getNumSamples();
    for (jack_nframes_t i = 0; i < frames; ++i)
    {
        for (int channel = 0; channel < 2; ++channel)
            out[channel][i] = player.signal.getSample (channel, player.position);
        // Advances once per frame, after both channels have read it; with a length of 5, position
        // 4 is followed by 0.
        player.position = (player.position + 1) % length;
    }
    return 0;
}

// The target's audio inputs in the order it registered them; empty until it has two.
bool connectTo (jack_client_t* client, const Player& player, const std::string& target)
{
    // JACK reads this as a regular expression. The anchor and the colon pin the whole client name:
    // "synth" must not match "my-synth:in" or "synth2:in".
    const auto pattern = "^" + target + ":";
    const char** inputs = jack_get_ports (client, pattern.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
    if (inputs == nullptr)
        return false;
    // The list ends in a null pointer, so the second entry may be read only if the first is not
    // null.
    bool connected = inputs[0] != nullptr && inputs[1] != nullptr;
    for (int channel = 0; connected && channel < 2; ++channel)
        connected = jack_connect (client, jack_port_name (player.outputs[channel]), inputs[channel]) == 0;
    jack_free (inputs);
    return connected;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2 || (argc == 3 && std::strcmp (argv[2], "--silence") != 0) || argc > 3)
    {
        std::fprintf (stderr, "usage: velbrook-demo-player <client> [--silence]\n");
        return 2;
    }
    const std::string target = argv[1];

    Player player;
    // The usage check lets a third argument through only if it is --silence, so the count is
    // enough.
    player.silent = argc == 3;
    player.signal = kavro::demo::makeDemoSignal();

    jack_client_t* client = jack_client_open ("velbrook-demo-player", JackNoStartServer, nullptr);
    if (client == nullptr)
    {
        std::fprintf (stderr, "velbrook-demo-player: no JACK server\n");
        return 1;
    }
    // A warning only: frames are played one for one without resampling, so a 96 kHz server plays
    // the demo twice as fast and an octave higher.
    if (jack_get_sample_rate (client) != static_cast<jack_nframes_t> (kavro::demo::sampleRate))
        std::fprintf (stderr, "velbrook-demo-player: the server runs at %u Hz, the demo is made at 48 kHz\n",
                      jack_get_sample_rate (client));
    player.outputs[0] = jack_port_register (client, "out_l", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    player.outputs[1] = jack_port_register (client, "out_r", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback (client, process, &player);
    std::signal (SIGTERM, [] (int) { stopRequested = true; });
    std::signal (SIGINT, [] (int) { stopRequested = true; });
    // Ports can be connected only once the client is active, so this comes before the first
    // connectTo.
    if (jack_activate (client) != 0)
    {
        std::fprintf (stderr, "velbrook-demo-player: could not activate\n");
        return 1;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (! connectTo (client, player, target))
    {
        if (stopRequested || std::chrono::steady_clock::now() > deadline)
        {
            std::fprintf (stderr, "velbrook-demo-player: %s has no two audio inputs\n", target.c_str());
            jack_client_close (client);
            return 1;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    while (! stopRequested)
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    // Closing ends the callbacks while player, which they use through a raw pointer, still exists.
    jack_client_close (client);
    return 0;
}
