// velbrook-side-by-side: Velbrook's LV2 and a peer plug-in (LSP's stereo multiband compressor, three
// bands) in one plain lilv block host, both through the same code path: 48 kHz stereo, 256-sample
// blocks, the same fixed-seed input. Each round runs every instance in turn over the same stretch of
// audio, so the ratios compare figures taken moments apart on a machine whose load keeps changing.
//
// Velbrook's settings reach it as a user's would: a state saved by the render tool, restored through
// the plug-in's LV2 state interface; the oversampling factor from the per-user settings file in a
// home folder of the benchmark's own. The same settings run through the render tool as well, which
// drives the processor without the LV2 wrapper. The factory bank runs beside them, each preset in an
// instance of its own, and is summed up in one row: the mean and the five dearest presets.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <time.h>

namespace
{
namespace fs = std::filesystem;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr const char* velbrookUri = "https://kavro.audio/plugins/velbrook";
constexpr const char* peerUri = "http://lsp-plug.in/plugins/lv2/mb_compressor_stereo";

struct Configuration
{
    std::string name;
    int oversamplingIndex;
    std::vector<std::string> settings; // the render tool's --set assignments; none for a fresh instance
    bool throughRenderTool;
};

std::vector<Configuration> configurations()
{
    const std::vector<std::string> everythingMoving { "ndEnable=1",     "otEnable=1",      "otMix=1",
                                                      "grEnable=1",     "lfoToCutoff=0.5", "lfo2ToReso=0.3",
                                                      "envToCutoff=0.4" };
    auto biting = everythingMoving;
    biting.insert (biting.end(), { "filterChar=Bite", "filterDrive=0.5" });

    return { { "Start preset (fresh instance), 2x", 1, {}, true },
             { "Decay, Finish, grains, LFO1/2+env, 2x", 1, everythingMoving, false },
             { "The same, Bite, drive 0.5, 4x", 2, biting, false } };
}

// The peer's three bands: the first and two of its split points; every other control at its default.
const std::map<std::string, float> peerControls { { "cbe_1", 0.0f }, { "cbe_2", 1.0f }, { "cbe_3", 0.0f },
                                                  { "cbe_4", 1.0f }, { "cbe_5", 0.0f }, { "cbe_6", 0.0f },
                                                  { "cbe_7", 0.0f } };

[[noreturn]] void fail (const std::string& message)
{
    throw std::runtime_error (message);
}

//==================================================================================================
// A music-like test signal: pink-ish noise under a slowly moving level with short bursts, so that
// compressors, envelope followers and gates all have something to do. Fixed seed: every run and every
// instance hears the same audio.
std::vector<std::vector<float>> makeInput (double seconds)
{
    const auto frames = (size_t) (seconds * sampleRate);
    std::vector<std::vector<float>> channels (2, std::vector<float> (frames));
    std::uint64_t state = 0x9e3779b97f4a7c15ull;
    const auto uniform = [&state]
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return (float) ((double) (state >> 11) * 0x1.0p-53 * 2.0 - 1.0);
    };
    for (auto& channel : channels)
    {
        float low = 0.0f, mid = 0.0f;
        for (size_t i = 0; i < frames; ++i)
        {
            const auto white = uniform();
            low = 0.995f * low + 0.05f * white;
            mid = 0.9f * mid + 0.2f * white;
            const auto t = (double) i / sampleRate;
            const auto swell = 0.5 + 0.4 * std::sin (2.0 * M_PI * 0.25 * t);
            const auto burst = std::fmod (t, 0.5) < 0.05 ? 1.6 : 1.0;
            channel[i] = (float) (0.3 * swell * burst * (0.5 * low + 0.3 * mid + 0.2 * white));
        }
    }
    return channels;
}

void writeFloatWav (const fs::path& path, const std::vector<std::vector<float>>& channels)
{
    const auto frames = (std::uint32_t) channels[0].size();
    const std::uint16_t numChannels = 2, formatFloat = 3, bits = 32;
    const std::uint32_t rate = (std::uint32_t) sampleRate, dataBytes = frames * numChannels * 4;
    const std::uint32_t byteRate = rate * numChannels * 4, riffBytes = 36 + dataBytes, fmtBytes = 16;
    const std::uint16_t frameBytes = numChannels * 4;

    std::ofstream out (path, std::ios::binary);
    const auto put = [&out] (const auto& value) { out.write (reinterpret_cast<const char*> (&value), sizeof value); };
    out.write ("RIFF", 4), put (riffBytes), out.write ("WAVEfmt ", 8), put (fmtBytes), put (formatFloat);
    put (numChannels), put (rate), put (byteRate), put (frameBytes), put (bits), out.write ("data", 4), put (dataBytes);
    for (std::uint32_t i = 0; i < frames; ++i)
        put (channels[0][i]), put (channels[1][i]);
    if (! out)
        fail ("cannot write " + path.string());
}

// The framework's own text form of a binary block, as its LV2 wrapper stores and restores state: the
// byte count, a dot, then six bits per character, least significant bits first.
std::string frameworkBase64 (const std::string& bytes)
{
    static const char table[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    std::string text = std::to_string (bytes.size()) + ".";
    std::uint32_t pending = 0;
    int pendingBits = 0;
    for (const auto byte : bytes)
    {
        pending |= (std::uint32_t) (unsigned char) byte << pendingBits;
        for (pendingBits += 8; pendingBits >= 6; pendingBits -= 6, pending >>= 6)
            text += table[pending & 63];
    }
    if (pendingBits > 0)
        text += table[pending & 63];
    return text;
}

std::string readFile (const fs::path& path)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        fail ("cannot read " + path.string());
    return { std::istreambuf_iterator<char> (in), {} };
}

std::string quoted (const std::string& text)
{
    std::string result = "'";
    for (const auto c : text)
        result += c == '\'' ? std::string ("'\\''") : std::string (1, c);
    return result + "'";
}

//==================================================================================================
// Each configuration lives in a home folder of its own, holding its settings file: the plug-in reads
// its oversampling factor from there when an instance is created, and so does the render tool.
fs::path makeHome (const fs::path& folder, int oversamplingIndex)
{
    const auto settingsFolder = folder / ".config" / "KAVRO" / "Velbrook";
    fs::create_directories (settingsFolder);
    std::ofstream (settingsFolder / "ui-settings.json") << "{ \"oversampling\": " << oversamplingIndex << " }\n";
    return folder;
}

// The environment is process-wide: entered only around creating an instance or starting the tool.
void enterHome (const fs::path& home)
{
    setenv ("HOME", home.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
}

std::vector<std::string> renderToolSettings (const Configuration& configuration)
{
    std::vector<std::string> arguments;
    for (const auto& setting : configuration.settings)
        arguments.insert (arguments.end(), { "--set", setting });
    return arguments;
}

// Runs the render tool with these arguments in a home folder; returns what it printed.
std::string runTool (const fs::path& tool, const fs::path& home, const std::vector<std::string>& arguments)
{
    std::string command = quoted (tool.string());
    for (const auto& argument : arguments)
        command += " " + quoted (argument);

    enterHome (home);
    std::unique_ptr<FILE, int (*) (FILE*)> pipe (popen ((command + " 2>&1").c_str(), "r"), pclose);
    if (pipe == nullptr)
        fail ("cannot start " + tool.string());
    std::string printed;
    char chunk[512];
    while (std::fgets (chunk, sizeof chunk, pipe.get()) != nullptr)
        printed += chunk;
    if (pclose (pipe.release()) != 0)
        fail ("the render tool failed: " + command + "\n" + printed);
    return printed;
}

// Runs the render tool over the input; returns the share of one core its processing calls took.
double runRenderTool (const fs::path& tool, const fs::path& home, const fs::path& input, const fs::path& output,
                      const std::vector<std::string>& extraArguments)
{
    std::vector<std::string> arguments { input.string(), output.string(), "--block", std::to_string (blockSize) };
    arguments.insert (arguments.end(), extraArguments.begin(), extraArguments.end());
    const auto printed = runTool (tool, home, arguments);

    // "... | 123.4x real time"
    const auto end = printed.rfind ("x real time");
    const auto start = printed.rfind (' ', end);
    if (end == std::string::npos || start == std::string::npos)
        fail ("unexpected output from the render tool: " + printed);
    std::istringstream number (printed.substr (start + 1, end - start - 1));
    number.imbue (std::locale::classic());
    double realTimeFactor = 0.0;
    number >> realTimeFactor;
    if (! (realTimeFactor > 0.0))
        fail ("unexpected output from the render tool: " + printed);
    return 100.0 / realTimeFactor;
}

struct FactoryPreset
{
    std::string key, name;
};

// The factory bank as the render tool lists it: key, name, category, tags, source; one per line.
std::vector<FactoryPreset> factoryPresets (const fs::path& tool, const fs::path& home)
{
    std::vector<FactoryPreset> presets;
    std::istringstream lines (runTool (tool, home, { "--list-presets" }));
    for (std::string line; std::getline (lines, line);)
    {
        std::vector<std::string> fields;
        std::istringstream cells (line);
        for (std::string field; std::getline (cells, field, '\t');)
            fields.push_back (field);
        if (fields.size() == 5 && fields[4] == "factory")
            presets.push_back ({ fields[0], fields[1] });
    }
    if (presets.empty())
        fail ("the render tool listed no factory presets");
    return presets;
}

//==================================================================================================
class UridMap
{
public:
    UridMap()
    {
        map.handle = this;
        map.map = [] (LV2_URID_Map_Handle handle, const char* uri)
        { return static_cast<UridMap*> (handle)->idOf (uri); };
        unmap.handle = this;
        unmap.unmap = [] (LV2_URID_Unmap_Handle handle, LV2_URID urid)
        {
            auto& uris = static_cast<UridMap*> (handle)->uris;
            return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : (const char*) nullptr;
        };
    }

    LV2_URID idOf (const char* uri)
    {
        const auto found = std::find (uris.begin(), uris.end(), uri);
        if (found != uris.end())
            return (LV2_URID) (found - uris.begin() + 1);
        uris.emplace_back (uri);
        return (LV2_URID) uris.size();
    }

    LV2_URID_Map map {};
    LV2_URID_Unmap unmap {};

private:
    std::vector<std::string> uris;
};

// What a plain host offers: URIDs, the block length bounds and the sample rate.
class HostFeatures
{
public:
    explicit HostFeatures (UridMap& urids)
    {
        const auto intType = urids.idOf (LV2_ATOM__Int), floatType = urids.idOf (LV2_ATOM__Float);
        options = {
            { LV2_OPTIONS_INSTANCE, 0, urids.idOf (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType,
              &minBlock },
            { LV2_OPTIONS_INSTANCE, 0, urids.idOf (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType,
              &maxBlock },
            { LV2_OPTIONS_INSTANCE, 0, urids.idOf (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), intType,
              &maxBlock },
            { LV2_OPTIONS_INSTANCE, 0, urids.idOf ("http://lv2plug.in/ns/ext/parameters#sampleRate"), sizeof (float),
              floatType, &rate },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        features = { { LV2_URID__map, &urids.map },
                     { LV2_URID__unmap, &urids.unmap },
                     { LV2_OPTIONS__options, options.data() },
                     { LV2_BUF_SIZE__boundedBlockLength, nullptr } };
        for (auto& feature : features)
            list.push_back (&feature);
        list.push_back (nullptr);
    }

    const LV2_Feature* const* get() const { return list.data(); }

private:
    int32_t minBlock = 1, maxBlock = blockSize;
    float rate = (float) sampleRate;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> features;
    std::vector<const LV2_Feature*> list;
};

// One plug-in instance with every port connected: stereo audio in and out, control inputs at their
// defaults unless named, an empty event sequence in, room for the plug-in's events out.
class Instance
{
public:
    Instance (LilvWorld* world, const LilvPlugin* plugin, UridMap& urids, const HostFeatures& features,
              const std::map<std::string, float>& controlValues)
        : instance (lilv_plugin_instantiate (plugin, sampleRate, features.get()), lilv_instance_free),
          sequenceType (urids.idOf (LV2_ATOM__Sequence)), chunkType (urids.idOf (LV2_ATOM__Chunk))
    {
        if (instance == nullptr)
            fail (std::string ("cannot instantiate ") + lilv_node_as_uri (lilv_plugin_get_uri (plugin)));

        const auto node = [world] (const char* uri)
        { return std::unique_ptr<LilvNode, void (*) (LilvNode*)> (lilv_new_uri (world, uri), lilv_node_free); };
        const auto audio = node (LV2_CORE__AudioPort), control = node (LV2_CORE__ControlPort),
                   atom = node (LV2_ATOM__AtomPort), input = node (LV2_CORE__InputPort);

        const auto numPorts = lilv_plugin_get_num_ports (plugin);
        std::vector<float> defaults (numPorts);
        lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());
        controls.resize (numPorts);
        for (uint32_t index = 0; index < numPorts; ++index)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, index);
            const bool isInput = lilv_port_is_a (plugin, port, input.get());
            if (lilv_port_is_a (plugin, port, audio.get()))
            {
                auto& buffers = isInput ? inputs : outputs;
                if (buffers.size() == 2)
                    fail ("more than two audio ports each way");
                buffers.emplace_back (blockSize);
                lilv_instance_connect_port (instance.get(), index, buffers.back().data());
            }
            else if (lilv_port_is_a (plugin, port, control.get()))
            {
                const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
                const auto named = controlValues.find (symbol);
                controls[index] = named != controlValues.end() ? named->second
                    : std::isnan (defaults[index])             ? 0.0f
                                                               : defaults[index];
                lilv_instance_connect_port (instance.get(), index, &controls[index]);
            }
            else if (lilv_port_is_a (plugin, port, atom.get()))
            {
                auto& buffer = atomBuffers.emplace_back (atomCapacity / sizeof (std::uint64_t));
                (isInput ? atomInputs : atomOutputs).push_back (reinterpret_cast<LV2_Atom_Sequence*> (buffer.data()));
                lilv_instance_connect_port (instance.get(), index, buffer.data());
            }
            else if (! lilv_port_has_property (plugin, port, node (LV2_CORE__connectionOptional).get()))
                fail ("a port of a kind this host does not offer: "
                      + std::string (lilv_node_as_string (lilv_port_get_symbol (plugin, port))));
        }
        if (inputs.size() != 2 || outputs.size() != 2)
            fail ("not a stereo plug-in");
    }

    const LV2_State_Interface* stateInterface() const
    {
        return static_cast<const LV2_State_Interface*> (
            lilv_instance_get_extension_data (instance.get(), LV2_STATE__interface));
    }

    LV2_Handle handle() const { return lilv_instance_get_handle (instance.get()); }

    void activate() { lilv_instance_activate (instance.get()); }

    // Processes one block of the input from frame `start`.
    void process (const std::vector<std::vector<float>>& input, size_t start)
    {
        for (size_t ch = 0; ch < 2; ++ch)
            std::copy_n (input[ch].begin() + (std::ptrdiff_t) start, blockSize, inputs[ch].begin());
        for (auto* sequence : atomInputs)
            *sequence = { { sizeof (LV2_Atom_Sequence_Body), sequenceType }, { 0, 0 } };
        for (auto* sequence : atomOutputs)
            sequence->atom = { atomCapacity - (uint32_t) sizeof (LV2_Atom), chunkType };

        lilv_instance_run (instance.get(), blockSize);
    }

private:
    static constexpr uint32_t atomCapacity = 1 << 16; // the wrapper may report every parameter at once

    std::unique_ptr<LilvInstance, void (*) (LilvInstance*)> instance;
    LV2_URID sequenceType, chunkType;
    std::vector<std::vector<float>> inputs, outputs;
    std::vector<float> controls;
    std::vector<std::vector<std::uint64_t>> atomBuffers;
    std::vector<LV2_Atom_Sequence*> atomInputs, atomOutputs;
};

void restoreFrameworkState (Instance& instance, UridMap& urids, const std::string& blob)
{
    struct Stored
    {
        LV2_URID key, type;
        std::string text;
    } stored { urids.idOf ((std::string (velbrookUri) + ":StateString").c_str()), urids.idOf (LV2_ATOM__String),
               frameworkBase64 (blob) };

    const auto* state = instance.stateInterface();
    if (state == nullptr)
        fail ("Velbrook's LV2 has no state interface");

    const auto retrieve = [] (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                              uint32_t* flags) -> const void*
    {
        const auto& s = *static_cast<const Stored*> (handle);
        if (key != s.key)
            return nullptr;
        *size = s.text.size() + 1;
        *type = s.type;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return s.text.c_str();
    };
    if (state->restore (instance.handle(), retrieve, &stored, 0, nullptr) != LV2_STATE_SUCCESS)
        fail ("Velbrook refused the state");
}

double threadSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

//==================================================================================================
struct Figures
{
    std::vector<double> percent, ratio;
};

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

struct Arguments
{
    fs::path velbrookBundle, renderTool;
    double seconds = 10.0;
    int rounds = 5;
};

Arguments parseArguments (int argc, char** argv)
{
    Arguments arguments;
    for (int i = 1; i < argc; ++i)
    {
        const std::string flag = argv[i];
        if (i + 1 >= argc)
            fail ("missing value after " + flag);
        const std::string value = argv[++i];
        if (flag == "--velbrook")
            arguments.velbrookBundle = fs::absolute (value);
        else if (flag == "--render-tool")
            arguments.renderTool = fs::absolute (value);
        else if (flag == "--seconds")
            arguments.seconds = std::stod (value);
        else if (flag == "--rounds")
            arguments.rounds = std::stoi (value);
        else
            fail ("unknown option " + flag);
    }
    if (arguments.velbrookBundle.empty() || arguments.renderTool.empty() || arguments.seconds < 1.0
        || arguments.rounds < 1)
        fail ("usage: velbrook-side-by-side --velbrook BUNDLE --render-tool PATH [--seconds S] [--rounds N]");
    return arguments;
}

int run (const Arguments& arguments)
{
    char folderTemplate[] = "/tmp/velbrook-side-by-side-XXXXXX";
    if (mkdtemp (folderTemplate) == nullptr)
        fail ("cannot make a temporary folder");
    const fs::path scratch = folderTemplate;
    struct RemoveAtEnd
    {
        fs::path path;
        ~RemoveAtEnd() { fs::remove_all (path); }
    } removeAtEnd { scratch };

    const auto input = makeInput (arguments.seconds);
    const auto inputWav = scratch / "input.wav", outputWav = scratch / "output.wav";
    writeFloatWav (inputWav, input);

    // Only the system's plug-ins and the built bundle: a copy of Velbrook installed for the user stays out.
    setenv ("LV2_PATH", "/usr/lib/lv2:/usr/local/lib/lv2", 1);
    std::unique_ptr<LilvWorld, void (*) (LilvWorld*)> world (lilv_world_new(), lilv_world_free);
    lilv_world_load_all (world.get());
    auto bundleUri = std::unique_ptr<LilvNode, void (*) (LilvNode*)> (
        lilv_new_file_uri (world.get(), nullptr, (arguments.velbrookBundle.string() + "/").c_str()), lilv_node_free);
    lilv_world_load_bundle (world.get(), bundleUri.get());

    const auto findPlugin = [&] (const char* uri)
    {
        std::unique_ptr<LilvNode, void (*) (LilvNode*)> node (lilv_new_uri (world.get(), uri), lilv_node_free);
        const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world.get()), node.get());
        if (plugin == nullptr)
            fail (std::string ("no LV2 plug-in ") + uri + " (tools/install-deps.sh --bench installs the peer)");
        return plugin;
    };
    const auto* velbrook = findPlugin (velbrookUri);
    const auto* peer = findPlugin (peerUri);

    UridMap urids;
    const HostFeatures features (urids);

    struct Measured
    {
        std::string label;
        std::unique_ptr<Instance> instance; // none: through the render tool, with these:
        std::vector<std::string> renderToolArguments {};
        fs::path home {};
        Figures figures {};
        bool inBank = false; // summed up in the bank's row, not listed
    };
    std::vector<Measured> measured;
    measured.push_back ({ "LSP multiband compressor, stereo, 3 bands",
                          std::make_unique<Instance> (world.get(), peer, urids, features, peerControls) });

    // An instance made in a home, holding the state the render tool saves with these settings (none:
    // a fresh instance).
    const auto velbrookInstance = [&] (const fs::path& home, std::vector<std::string> settings)
    {
        enterHome (home);
        auto instance =
            std::make_unique<Instance> (world.get(), velbrook, urids, features, std::map<std::string, float> {});
        if (! settings.empty())
        {
            const auto stateFile = scratch / "state";
            settings.insert (settings.end(), { "--save-state", stateFile.string() });
            runRenderTool (arguments.renderTool, home, inputWav, outputWav, settings);
            restoreFrameworkState (*instance, urids, readFile (stateFile));
        }
        return instance;
    };

    for (const auto& configuration : configurations())
    {
        const auto home =
            makeHome (scratch / ("home-" + std::to_string (measured.size())), configuration.oversamplingIndex);
        const auto settings = renderToolSettings (configuration);
        measured.push_back ({ "Velbrook LV2: " + configuration.name, velbrookInstance (home, settings) });
        if (configuration.throughRenderTool)
            measured.push_back ({ "Velbrook render tool: " + configuration.name, nullptr, settings, home });
    }

    // Every factory preset as a user loads it, at the default oversampling (2x).
    const auto bankHome = makeHome (scratch / "home-bank", 1);
    for (const auto& preset : factoryPresets (arguments.renderTool, bankHome))
    {
        measured.push_back ({ preset.name, velbrookInstance (bankHome, { "--preset", preset.key }) });
        measured.back().inBank = true;
    }

    for (auto& m : measured)
        if (m.instance != nullptr)
            m.instance->activate();

    const auto frames = input[0].size() / blockSize * blockSize;
    // The thread's processor time, not the clock's: the other programs on a busy machine then cost the
    // plug-ins nothing but the caches they share. Read around the whole run, as reading it is slow
    // here (microseconds); the host's part of each block is two small copies.
    const auto runInstance = [&] (Instance& instance)
    {
        const auto before = threadSeconds();
        for (size_t start = 0; start < frames; start += blockSize)
            instance.process (input, start);
        return 100.0 * (threadSeconds() - before) / ((double) frames / sampleRate);
    };

    // One untimed pass each: caches, page faults, the first blocks after a state change.
    for (auto& m : measured)
        if (m.instance != nullptr)
            runInstance (*m.instance);

    for (int round = 0; round < arguments.rounds; ++round)
    {
        double peerPercent = 0.0;
        for (auto& m : measured)
        {
            const auto percent = m.instance != nullptr
                ? runInstance (*m.instance)
                : runRenderTool (arguments.renderTool, m.home, inputWav, outputWav, m.renderToolArguments);
            if (&m == &measured.front())
                peerPercent = percent;
            m.figures.percent.push_back (percent);
            m.figures.ratio.push_back (percent / peerPercent);
        }
    }

    std::printf ("Side by side in one lilv host: 48 kHz stereo, %d-sample blocks, %.0f s of audio per run,\n"
                 "median of %d interleaved rounds (%% of one core in processor time; range over the rounds):\n",
                 blockSize, (double) frames / sampleRate, arguments.rounds);
    std::printf ("  %-56s %8s %17s %8s\n", "", "% core", "range", "x peer");
    std::vector<const Measured*> bank;
    for (const auto& m : measured)
    {
        if (m.inBank)
        {
            bank.push_back (&m);
            continue;
        }
        const auto [low, high] = std::minmax_element (m.figures.percent.begin(), m.figures.percent.end());
        std::printf ("  %-56s %8.2f %8.2f-%-8.2f %8.2f\n", m.label.c_str(), median (m.figures.percent), *low, *high,
                     median (m.figures.ratio));
    }

    std::sort (bank.begin(), bank.end(),
               [] (auto* a, auto* b) { return median (a->figures.ratio) > median (b->figures.ratio); });
    double meanPercent = 0.0, meanRatio = 0.0;
    for (const auto* m : bank)
    {
        meanPercent += median (m->figures.percent) / (double) bank.size();
        meanRatio += median (m->figures.ratio) / (double) bank.size();
    }
    std::printf ("  %-56s %8.2f %17s %8.2f\n",
                 ("Velbrook LV2: the " + std::to_string (bank.size()) + " factory presets, 2x, mean").c_str(),
                 meanPercent, "", meanRatio);
    for (size_t i = 0; i < std::min<size_t> (5, bank.size()); ++i)
        std::printf ("    %-54s %8.2f %17s %8.2f\n",
                     ("dearest " + std::to_string (i + 1) + ": " + bank[i]->label).c_str(),
                     median (bank[i]->figures.percent), "", median (bank[i]->figures.ratio));
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    try
    {
        return run (parseArguments (argc, argv));
    }
    catch (const std::exception& error)
    {
        std::cerr << "velbrook-side-by-side: " << error.what() << '\n';
        return 1;
    }
}
