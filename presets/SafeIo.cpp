/*
 * Guards the way from outside text to the framework's XML and JSON parsers, and writes text back
 * to disk. A file goes through loadText, which bounds its size and leaves decoding to
 * textFromBytes; parseXmlFile then passes the result to parseXml. Both parse functions test size,
 * encoding and nesting themselves, since they also accept strings that did not come through
 * loadText. Refusals come back as an empty optional, a null pointer, a void var or false, and no
 * state is kept between calls.
 */
#include "presets/SafeIo.h"

#include "limits/JsonLimits.h"
#include "limits/Utf8.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace kavro::safeio
{
std::optional<double> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    const char* begin = trimmed.toRawUTF8();
    const char* const end = begin + trimmed.getNumBytesAsUTF8();
    // std::from_chars takes no leading plus, so one is stepped over. "+-5" keeps its plus and is
    // refused instead of reading as -5; a lone "+" is refused as well.
    if (end - begin > 1 && begin[0] == '+' && begin[1] != '-')
        ++begin;

    double value = 0.0;
    const auto [stop, error] = std::from_chars (begin, end, value, std::chars_format::general);
    // Stopping short of the end refuses "2.5x". The finite test is needed because from_chars also
    // reads "inf" and "nan".
    if (begin == end || error != std::errc() || stop != end || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

namespace
{
    const char* findText (const char* from, const char* end, const char* marker)
    {
        const auto length = std::strlen (marker);
        for (auto* p = from; p + length <= end; ++p)
            if (std::memcmp (p, marker, length) == 0)
                return p;
        return nullptr;
    }

    bool startsWith (const char* p, const char* end, const char* marker)
    {
        const auto length = std::strlen (marker);
        return p + length <= end && std::memcmp (p, marker, length) == 0;
    }
} // namespace

// Jumps from one '<' to the next without recursion, counting open elements: "<a><b/></a>" takes
// the depth to 1, leaves it there for b and returns it to 0.
bool xmlWithinLimits (const juce::String& text)
{
    const char* p = text.toRawUTF8();
    const char* const end = p + text.getNumBytesAsUTF8();
    int depth = 0;

    // A marker that is not found moves p to the end, which finishes the scan.
    auto skipPast = [&] (const char* from, const char* marker)
    {
        const auto* found = findText (from, end, marker);
        p = found != nullptr ? found + std::strlen (marker) : end;
    };

    while ((p = static_cast<const char*> (std::memchr (p, '<', (size_t) (end - p)))) != nullptr)
    {
        // Comments and CDATA must be tested before the plain "<!", which refuses the text. Their
        // content is skipped, so a '<' inside them opens nothing.
        if (startsWith (p, end, "<!--"))
            skipPast (p + 4, "-->");
        else if (startsWith (p, end, "<![CDATA["))
            skipPast (p + 9, "]]>");
        else if (startsWith (p, end, "<!"))
            return false;
        else if (startsWith (p, end, "<?"))
            skipPast (p + 2, "?>");
        else if (startsWith (p, end, "</"))
        {
            // The framework's parser closes the open element at any closing tag, whatever its name.
            depth = std::max (0, depth - 1);
            p += 2;
        }
        else
        {
            // An opening tag: find its end outside quoted attribute values.
            const char* q = p + 1;
            // In <a b="x>y"> the first '>' lies inside quotes and does not end the tag.
            for (char quote = 0; q < end; ++q)
            {
                if (quote != 0)
                    quote = (*q == quote) ? 0 : quote;
                else if (*q == '"' || *q == '\'')
                    quote = *q;
                else if (*q == '>')
                    break;
            }
            if (q >= end)
                return false;
            // A self-closing tag adds no level. The 64th open element passes, the 65th is refused.
            if (q[-1] != '/' && ++depth > maxNestingDepth)
                return false;
            p = q + 1;
        }
    }
    return true;
}

bool jsonWithinLimits (const juce::String& text)
{
    return jsonSafeToRead ({ text.toRawUTF8(), text.getNumBytesAsUTF8() }, maxNestingDepth);
}

namespace
{
    // Text read from outside may hold byte sequences that are not UTF-8 (a host's blob, a file of
    // another encoding).
    bool isUtf8 (const juce::String& text)
    {
        return isWellFormedUtf8 ({ text.toRawUTF8(), text.getNumBytesAsUTF8() });
    }
} // namespace

std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text)
{
    // The size is tested again because decoding can enlarge a text: 4 MiB of UTF-16 made of
    // three-byte UTF-8 characters becomes about 6 MiB. The nesting scan runs last, on bounded,
    // well-formed text.
    if ((juce::int64) text.getNumBytesAsUTF8() > maxDocumentBytes || ! isUtf8 (text) || ! xmlWithinLimits (text))
        return nullptr;
    return juce::parseXML (text);
}

std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file)
{
    const auto text = loadText (file);
    return text ? parseXml (*text) : nullptr;
}

juce::var parseJson (const juce::String& text)
{
    if ((juce::int64) text.getNumBytesAsUTF8() > maxDocumentBytes || ! isUtf8 (text) || ! jsonWithinLimits (text))
        return {};
    juce::var parsed;
    return juce::JSON::parse (text, parsed).wasOk() ? parsed : juce::var();
}

std::optional<juce::String> loadText (const juce::File& file)
{
    // The size is checked before loading, so an oversized file is not read into memory.
    if (! file.existsAsFile() || file.getSize() > maxDocumentBytes)
        return std::nullopt;
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return std::nullopt;
    return textFromBytes (bytes.getData(), bytes.getSize());
}

std::optional<juce::String> textFromBytes (const void* data, size_t numBytes)
{
    std::string_view bytes (static_cast<const char*> (data), numBytes);
    const bool utf16 = bytes.size() >= 2 && (bytes.substr (0, 2) == "\xff\xfe" || bytes.substr (0, 2) == "\xfe\xff");
    if (! utf16)
    {
        // The mark is removed only from the view being checked; the conversion below gets the
        // original bytes and recognises either kind of mark itself.
        if (bytes.substr (0, 3) == "\xef\xbb\xbf")
            bytes.remove_prefix (3);
        if (! isWellFormedUtf8 (bytes))
            return std::nullopt;
    }
    return juce::String::createStringFromData (data, (int) numBytes);
}

bool replaceWithText (const juce::File& target, const juce::String& text)
{
    const auto bytes = text.getNumBytesAsUTF8();
    // Its destructor deletes the temporary file, so the early returns leave none behind.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        // The inner scope closes the stream before the size is read and the file renamed; Windows
        // does not let an open file be replaced freely.
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk())
            return false;
        const bool written = out.write (text.toRawUTF8(), bytes);
        out.flush(); // also syncs the file to the disk
        if (! written || out.getStatus().failed())
            return false;
    }
    // A short write (a full disk, a file size limit) leaves no error status behind: count the bytes.
    if (temporary.getFile().getSize() != (juce::int64) bytes)
        return false;
    return temporary.getFile().replaceFileIn (target);
}
} // namespace kavro::safeio
