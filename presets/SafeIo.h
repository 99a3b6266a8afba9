#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Reading and writing the files users can touch: presets, favourites, settings and host blobs.
// They may be huge, deeply nested, badly encoded or half written, and the host may run in any
// locale; everything here holds up to that.
//
//     if (auto xml = safeio::parseXmlFile (file))        // nullptr: too big, too deep or malformed
//         use (*xml);
//     if (! safeio::replaceWithText (file, text))         // the old file is still whole
//         report();
namespace kavro::safeio
{
// Far above anything the plug-in writes (a preset is four elements deep and a few kilobytes), far
// below what would overflow the stack in the framework's recursive parsers on a host's thread.
inline constexpr int maxNestingDepth = 64;
inline constexpr juce::int64 maxDocumentBytes = 4 * 1024 * 1024;

// A finite number spelled out as the whole text (surrounding spaces allowed), read the same way in
// every locale: "2.5" is two and a half also where the decimal separator is a comma.
std::optional<double> parseNumber (const juce::String& text);

// True when the text's elements or JSON containers nest no deeper than maxNestingDepth. An XML text
// with a document type declaration is refused too: its entities can expand without bound; a JSON
// text with a number of more digits than a 64-bit integer holds, too: the framework's reader
// overflows on it.
bool xmlWithinLimits (const juce::String& text);
bool jsonWithinLimits (const juce::String& text);

// Parsed documents, or nothing (nullptr / a void var) when the input is too large, too deep or malformed.
std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text);
std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File&);
juce::var parseJson (const juce::String& text);

// The file's text, or nothing when it is missing, unreadable or larger than maxDocumentBytes.
std::optional<juce::String> loadText (const juce::File&);

// Bytes from outside as text: UTF-16 behind its byte-order mark, otherwise UTF-8 (a mark skipped),
// which must be well-formed. The framework's own conversion decodes a broken sequence into other
// characters, and its readers then step past the text's end. Empty when the bytes are not text.
std::optional<juce::String> textFromBytes (const void* data, size_t numBytes);

// Writes the text as UTF-8 to a temporary file beside the target, checks that every byte reached
// the disk, and only then renames it over the target. Either the new content is complete or the
// old file is untouched.
bool replaceWithText (const juce::File& target, const juce::String& text);
} // namespace kavro::safeio
