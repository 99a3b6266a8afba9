/*
 * Collects ended child processes on one background thread, so that the caller never waits for
 * them. reapInBackground turns a timeout into a point on the steady clock and passes the child to
 * a single Reaper, whose thread starts with the first child. Callers and thread share the child
 * list and the stop flag under one mutex, and the condition variable wakes the thread for a new
 * child or for shutdown.
 */
#include "editor/linux/ChildReaper.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>
#include <vector>
#include <sys/wait.h>

namespace kavro
{
namespace
{
    using Clock = std::chrono::steady_clock;

    class Reaper
    {
    public:
        void add (pid_t child, std::optional<Clock::time_point> deadline)
        {
            const std::scoped_lock guard (lock);
            children.push_back ({ child, deadline });
            // run() takes the same lock, so a thread started here first looks at the list once
            // this call has let go, with the child already in it.
            if (! thread.joinable())
                thread = std::thread ([this] { run(); });
            wake.notify_one();
        }

        // The library is being unloaded: the thread must not outlive its code. Children with a deadline
        // are ended now; the others (a browser the user is still reading in) are let go unwaited.
        ~Reaper()
        {
            {
                // Set under the lock, so the thread cannot miss the change between testing the
                // flag and going to sleep. The lock is released before the join, since the thread
                // needs it back to leave its wait.
                const std::scoped_lock guard (lock);
                stopping = true;
            }
            wake.notify_one();
            if (thread.joinable())
                thread.join();
            for (const auto& child : children)
                if (child.deadline.has_value())
                {
                    kill (child.pid, SIGKILL);
                    waitpid (child.pid, nullptr, 0);
                }
        }

    private:
        struct Child
        {
            pid_t pid;
            std::optional<Clock::time_point> deadline;
        };

        // waitpid has no timeout, so children are polled; with none left the thread sleeps until told.
        void run()
        {
            std::unique_lock guard (lock);
            while (! stopping)
            {
                const auto now = Clock::now();
                children.erase (std::remove_if (children.begin(), children.end(),
                                                [now] (const Child& child)
                                                {
                                                    const auto ended = waitpid (child.pid, nullptr, WNOHANG);
                                                    // waitpid gives 0 while the child runs and its pid
                                                    // once it is collected. ECHILD means there is no
                                                    // such child left to wait for, so keeping the entry
                                                    // would poll for ever.
                                                    if (ended == child.pid || (ended < 0 && errno == ECHILD))
                                                        return true;
                                                    // With a limit of 500 ms, a child added at 1000 ms
                                                    // is killed in the first round at or after 1500 ms
                                                    // and dropped in a later one. Until it is collected
                                                    // its pid cannot pass to another process.
                                                    if (child.deadline.has_value() && now >= *child.deadline)
                                                        kill (child.pid, SIGKILL); // reaped on a later round
                                                    return false;
                                                }),
                                children.end());

                // Both waits release the lock, which lets add() in. A wake-up without cause only
                // costs one more round.
                if (children.empty())
                    wake.wait (guard);
                else
                    wake.wait_for (guard, std::chrono::milliseconds (10));
            }
        }

        std::mutex lock;
        std::condition_variable wake;
        std::vector<Child> children;
        bool stopping = false;
        std::thread thread;
    };

    Reaper& reaper()
    {
        static Reaper instance;
        return instance;
    }
} // namespace

void reapInBackground (pid_t child, std::optional<std::chrono::milliseconds> killAfter)
{
    // kill and waitpid read zero and negative numbers as groups of processes, so such a value must
    // not reach the list.
    if (child <= 0)
        return;
    std::optional<Clock::time_point> deadline;
    if (killAfter.has_value())
        deadline = Clock::now() + *killAfter;
    reaper().add (child, deadline);
}
} // namespace kavro
