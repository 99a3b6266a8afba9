// Replays inputs through a fuzz target without libFuzzer: every file of the folders (or the files)
// named on the command line, in name order. A folder that does not exist is skipped, so a target
// without kept crashes needs no empty folder.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

int main (int argc, char** argv)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i)
    {
        const fs::path path (argv[i]);
        if (fs::is_directory (path))
        {
            for (const auto& entry : fs::directory_iterator (path))
                if (entry.is_regular_file())
                    inputs.push_back (entry.path());
        }
        else if (fs::is_regular_file (path))
            inputs.push_back (path);
    }
    std::sort (inputs.begin(), inputs.end());
    if (inputs.empty())
    {
        std::fprintf (stderr, "no inputs to replay\n");
        return 1;
    }

    for (const auto& input : inputs)
    {
        std::ifstream file (input, std::ios::binary);
        const std::vector<std::uint8_t> bytes { std::istreambuf_iterator<char> (file), {} };
        std::printf ("%s (%zu bytes)\n", input.filename().c_str(), bytes.size());
        std::fflush (stdout); // the last name printed is the input that crashed
        LLVMFuzzerTestOneInput (bytes.data(), bytes.size());
    }
    std::printf ("replayed %zu inputs\n", inputs.size());
    return 0;
}
