// The state a host hands back from its project: any bytes at all.
#include "FuzzHost.h"

#include "plugin/PluginProcessor.h"

#include <cmath>

namespace
{
struct Instance
{
    Instance()
    {
        processor.setRateAndBufferSizeDetails (48000.0, blockSize);
        processor.prepareToPlay (48000.0, blockSize);
    }

    static constexpr int blockSize = 64;
    KavroLabAudioProcessor processor;
};

// The bytes as the XML text of a blob, so the fuzzer reaches the reader behind the blob's header
// without having to find the header and the length first.
juce::MemoryBlock asBlobText (const std::uint8_t* data, std::size_t size)
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    out.writeInt (0x21324356); // "VC2!"
    out.writeInt ((int) size + 1);
    out.write (data, size);
    out.writeByte (0);
    return blob;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    enterFuzzEnvironment();
    static Instance instance;
    auto& processor = instance.processor;

    processor.setStateInformation (data, (int) size);
    const auto blob = asBlobText (data, size);
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    deliverPostedMessages();

    // Whatever came in, the state that goes out reads back as itself.
    juce::MemoryBlock saved, savedAgain;
    processor.getStateInformation (saved);
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    processor.getStateInformation (savedAgain);
    FUZZ_REQUIRE (saved == savedAgain);

    // And the engine makes finite sound from it (prepared once: a preparation costs more than the rest).
    juce::AudioBuffer<float> buffer (2, Instance::blockSize);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < Instance::blockSize; ++i)
            buffer.setSample (ch, i, 0.5f * std::sin (0.1f * (float) (i + ch)));
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < Instance::blockSize; ++i)
            FUZZ_REQUIRE (std::isfinite (buffer.getSample (ch, i)));

    deliverPostedMessages();
    return 0;
}
