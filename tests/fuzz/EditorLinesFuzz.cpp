// What the web-view helper writes to the editor: any bytes at all, read as the editor's connection
// reads them and handed to an open editor, from the helper's start to its end.
#include "FuzzHost.h"

#include "editor/PluginEditor.h"
#include "editor/web/LineReader.h"
#include "support/FakePage.h"

namespace
{
struct OpenEditor
{
    FakePageFactory pages;
    KavroLabAudioProcessor processor;
    KavroLabAudioProcessorEditor editor { processor };
    FakePage* page = pages.latest;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    enterFuzzEnvironment();
    static OpenEditor open;

    kavro::web::LineReader lines (kavro::web::StreamPageConnection::maximumLineLength);
    lines.append (reinterpret_cast<const char*> (data), size,
                  [] (std::string_view line)
                  {
                      if (const auto message = kavro::web::readJsonObject (line); message.isObject())
                          open.page->fromPageSide (message);
                  });
    deliverPostedMessages();

    auto* closed = new juce::DynamicObject();
    closed->setProperty ("type", "closed");
    open.page->fromPageSide (closed);
    deliverPostedMessages();
    open.page->sent.clear();
    open.page->deliveries.clear();
    return 0;
}
