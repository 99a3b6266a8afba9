#include "editor/linux/SystemBrowser.h"

#include "editor/linux/ChildReaper.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace kavro
{
namespace
{
    // RFC 3986's unreserved, reserved and percent characters, less the single quote, which no real
    // address needs and which a script further down the line could mistake for its own.
    bool isAddressCharacter (juce::juce_wchar c)
    {
        return (c < 0x80 && juce::CharacterFunctions::isLetterOrDigit (c))
            || juce::String ("-._~:/?#[]@!$&()*+,;=%").containsChar (c);
    }
} // namespace

bool isWellFormedHttpsAddress (const juce::String& address)
{
    static const juce::String scheme = "https://";
    if (! address.startsWithIgnoreCase (scheme))
        return false;

    const auto rest = address.substring (scheme.length());
    const auto host = rest.upToFirstOccurrenceOf ("/", false, false)
                          .upToFirstOccurrenceOf ("?", false, false)
                          .upToFirstOccurrenceOf ("#", false, false);
    if (host.isEmpty())
        return false;

    for (int i = 0; i < rest.length(); ++i)
    {
        const auto c = rest[i];
        if (! isAddressCharacter (c))
            return false;
        if (c == '%'
            && ! (juce::CharacterFunctions::getHexDigitValue (rest[i + 1]) >= 0
                  && juce::CharacterFunctions::getHexDigitValue (rest[i + 2]) >= 0))
            return false;
    }
    return true;
}

bool openInSystemBrowser (const juce::String& address)
{
    if (! isWellFormedHttpsAddress (address))
        return false;

    // The opener gets nothing of the host's but its environment: no descriptors, no terminal, no
    // session whose signals would reach it.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addclosefrom_np (&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSID);

    const char* opener = "xdg-open";
    char* arguments[] = { const_cast<char*> (opener), const_cast<char*> (address.toRawUTF8()), nullptr };
    pid_t child = 0;
    const auto spawned = posix_spawnp (&child, opener, &actions, &attributes, arguments, environ);
    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);
    if (spawned != 0)
        return false;

    reapInBackground (child);
    return true;
}
} // namespace kavro
