// What the editor writes to the web-view helper: any bytes at all, read as the helper reads them.
#include "editor/linux/HelperRequests.h"
#include "editor/web/LineReader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static JSCContext* const json = jsc_context_new();

    kavro::web::LineReader lines (kavro::webview::maximumRequestLength);
    lines.append (reinterpret_cast<const char*> (data), size,
                  [] (std::string_view line)
                  {
                      const auto request = kavro::webview::readRequest (json, line);
                      if (request.kind == kavro::webview::HelperRequest::Kind::resource && request.found)
                      {
                          // As the helper serves it.
                          gsize bytes = 0;
                          g_free (g_base64_decode (request.data.c_str(), &bytes));
                          if (bytes > request.data.size())
                              std::abort();
                      }
                  });
    return 0;
}
