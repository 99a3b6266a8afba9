#pragma once

#include <clocale>
#include <csignal>
#include <string>
#include <sys/resource.h>

// The process runs in a locale whose decimal separator is a comma, as many hosts do, for the life
// of the object. The set-up script generates de_DE.UTF-8.
class ScopedCommaDecimalLocale
{
public:
    ScopedCommaDecimalLocale()
    {
        previous = std::setlocale (LC_ALL, nullptr);
        active = std::setlocale (LC_ALL, "de_DE.UTF-8") != nullptr;
    }

    ~ScopedCommaDecimalLocale() { std::setlocale (LC_ALL, previous.c_str()); }

    // True when the locale exists and really writes a comma.
    bool isActive() const { return active && std::localeconv()->decimal_point[0] == ','; }

private:
    std::string previous;
    bool active = false;
};

// Every file write of this process fails beyond the given size, as on a full disk, for the life of
// the object.
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &previous);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN); // a failed write, not a killed process
        rlimit limited = previous;
        limited.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limited);
    }

    ~ScopedFileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};
