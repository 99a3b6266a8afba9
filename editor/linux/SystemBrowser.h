#pragma once

#include <juce_core/juce_core.h>

namespace kavro
{
// An https address ("https" in any case) with a host, made only of the characters an address may
// hold: printable ASCII without spaces, quotes, backslashes or angle brackets, and "%" only before
// two hexadecimal digits.
bool isWellFormedHttpsAddress (const juce::String& address);

// Hands a well-formed https address to the desktop's opener (xdg-open) as its one argument, with no
// shell in between, and returns at once; false when the address is refused or the opener cannot start.
bool openInSystemBrowser (const juce::String& address);
} // namespace kavro
