#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>
#include <unistd.h>

// The fields after the command name of /proc/<pid>/stat (state, parent, ...), or of another stat
// file of that form (a thread's: /proc/<pid>/task/<tid>/stat); empty when it is gone.
inline juce::StringArray procStat (const std::string& statFile)
{
    std::string stat;
    try
    {
        std::ifstream file (statFile);
        stat.assign ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    }
    catch (const std::ios_base::failure&)
    {
        return {}; // the process ended between opening and reading: the library throws then
    }
    return juce::StringArray::fromTokens (juce::String (stat).fromLastOccurrenceOf (")", false, false).trim(), true);
}

inline juce::StringArray procStat (int pid)
{
    return procStat ("/proc/" + std::to_string (pid) + "/stat");
}

// Every process below `parent`, zombies included, as the parent links stand now.
inline std::set<int> descendantsOf (int parent)
{
    std::map<int, int> parents;
    std::error_code failed; // processes come and go while the folder is read
    for (std::filesystem::directory_iterator entry ("/proc", failed), end; ! failed && entry != end;
         entry.increment (failed))
    {
        const auto pid = std::atoi (entry->path().filename().c_str());
        if (pid <= 0)
            continue;
        const auto fields = procStat (pid);
        if (fields.size() > 2)
            parents[pid] = fields[1].getIntValue();
    }
    std::set<int> found;
    for (bool grew = true; grew;)
    {
        grew = false;
        for (const auto& [pid, ppid] : parents)
            if ((ppid == parent || found.count (ppid) != 0) && found.insert (pid).second)
                grew = true;
    }
    return found;
}

// A process has ended once it no longer runs: gone, or a zombie its parent (init, for processes
// orphaned by their own parent's exit) has yet to collect. Our own children must be collected too.
inline bool hasEnded (int pid)
{
    const auto fields = procStat (pid);
    if (fields.isEmpty())
        return true;
    return fields[0] == "Z" && fields[1].getIntValue() != getpid();
}

// Waits until every one of the processes has ended, or the deadline passes; the ones still
// running (or our own zombies) then.
inline std::set<int> stillRunningAfter (const std::set<int>& pids, std::chrono::milliseconds deadline)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;)
    {
        std::set<int> running;
        for (auto pid : pids)
            if (! hasEnded (pid))
                running.insert (pid);
        if (running.empty() || std::chrono::steady_clock::now() >= end)
            return running;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
}
