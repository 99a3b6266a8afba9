// The settings file beside the user's presets: any bytes at all, read by the processor and the
// editor as they start and rewritten when a setting changes.
#include "FuzzHost.h"

#include "editor/PluginEditor.h"
#include "plugin/UiSettings.h"
#include "support/FakePage.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    enterFuzzEnvironment();
    static FakePageFactory pages;
    static KavroLabAudioProcessor processor;

    const auto file = writeProductFile ("ui-settings.json", data, size);
    const auto before = kavro::uisettings::read();
    FUZZ_REQUIRE (before.getDynamicObject() != nullptr);
    FUZZ_REQUIRE (juce::isPositiveAndNotGreaterThan (kavro::uisettings::initialOversamplingIndex(), 2));

    {
        KavroLabAudioProcessorEditor editor (processor);
        for (const auto side : { editor.getWidth(), editor.getHeight() })
            FUZZ_REQUIRE (side >= KavroLabAudioProcessorEditor::minimumSize
                          && side <= KavroLabAudioProcessorEditor::maximumSize);
        deliverPostedMessages();
    }

    // A change keeps every other key the file held, and the file stays readable.
    kavro::uisettings::update ({ { "theme", "white" } });
    const auto after = kavro::uisettings::read();
    FUZZ_REQUIRE (after["theme"] == juce::var ("white"));
    for (const auto& property : before.getDynamicObject()->getProperties())
        FUZZ_REQUIRE (property.name == juce::Identifier ("theme") || after.hasProperty (property.name));

    deliverPostedMessages();
    return 0;
}
