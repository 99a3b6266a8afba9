// The page's calls of the editor's native functions: the first byte picks the function, the rest
// is the text of its argument list, sent as the page sends a call.
#include "FuzzHost.h"

#include "editor/PluginEditor.h"
#include "editor/linux/SystemBrowser.h"
#include "presets/SafeIo.h"
#include "support/FakePage.h"

namespace
{
struct OpenEditor
{
    OpenEditor()
    {
        page->open();
        const auto data = page->initialisationData();
        for (const auto& name : *data["__juce__functions"].getArray())
            functions.add (name.toString());
    }

    FakePageFactory pages;
    KavroLabAudioProcessor processor;
    KavroLabAudioProcessorEditor editor { processor };
    FakePage* page = pages.latest;
    juce::StringArray functions;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    enterFuzzEnvironment();
    static OpenEditor open;
    if (size == 0)
        return 0;

    const auto function = open.functions[data[0] % open.functions.size()];
    const auto arguments = textOf (data + 1, size - 1);
    if (function == "openURL")
    {
        // The real one hands a well-formed address to another program; its check is what matters.
        const auto parsed = kavro::safeio::parseJson (arguments);
        if (const auto* list = parsed.getArray(); list != nullptr && ! list->isEmpty())
            kavro::isWellFormedHttpsAddress (list->getFirst().toString().trim());
        return 0;
    }

    const auto call = R"({"eventId":"__juce__invoke","payload":{"name":")" + function + R"(","params":)" + arguments
        + R"(,"resultId":7}})";
    open.page->sent.clear();
    open.page->deliveries.clear();
    auto* message = new juce::DynamicObject();
    message->setProperty ("type", "message");
    message->setProperty ("text", call);
    open.page->fromPageSide (message);
    deliverPostedMessages();

    // Every call the page can read is answered exactly once.
    int answers = 0;
    for (const auto& complete : open.page->events ("__juce__complete"))
        answers += complete["promiseId"] == juce::var (7) ? 1 : 0;
    FUZZ_REQUIRE (answers <= 1);
    if (kavro::safeio::parseJson (call).getDynamicObject() != nullptr)
        FUZZ_REQUIRE (answers == 1);

    // The next call starts from an empty user folder and no settings.
    const auto presets = kavro::PresetManager::getUserPresetDir ("KAVRO", "Velbrook");
    presets.getParentDirectory().deleteRecursively();
    open.processor.presetManager->rescan();
    return 0;
}
