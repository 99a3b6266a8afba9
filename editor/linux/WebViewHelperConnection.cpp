/*
 * Runs the page side as a separate process with a pipe in each direction. Outgoing messages go
 * straight to a stream connection over the pipes; incoming ones pass through a filter that turns
 * an early end or a reported failure into text for the user. A start that fails leaves no stream,
 * so sending does nothing and the failure arrives later as a message. Teardown stops the stream,
 * closes the pipes, then hands the process over to be waited for.
 */
#include "editor/linux/WebViewHelperConnection.h"

#include "editor/linux/ChildReaper.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace kavro::webview
{
namespace
{
    const juce::String installHint = "The Velbrook editor needs WebKitGTK 4.1 and GTK 3.\nInstall them with:\nsudo apt "
                                     "install libwebkit2gtk-4.1-0 libgtk-3-0";

    // The returned var holds a counted reference to the new object, so no caller has to delete it.
    juce::var failure (const juce::String& text)
    {
        auto* message = new juce::DynamicObject();
        message->setProperty ("type", "failed");
        message->setProperty ("text", text);
        return message;
    }

    class HelperProcessConnection : public web::PageConnection
    {
    public:
        explicit HelperProcessConnection (const juce::File& helper)
        {
            if (! helper.existsAsFile())
            {
                reportLater ("The editor's helper program is missing:\n" + helper.getFullPathName()
                             + "\nReinstall Velbrook.");
                return;
            }

            // Index 0 of each pair is the read end and index 1 the write end: down carries
            // messages to the helper, up brings them back. Close-on-exec keeps the ends out of
            // other programs the host may start meanwhile.
            int down[2], up[2];
            if (pipe2 (down, O_CLOEXEC) != 0)
            {
                reportLater ("Could not start the editor: no pipes left.");
                return;
            }
            if (pipe2 (up, O_CLOEXEC) != 0)
            {
                close (down[0]);
                close (down[1]);
                reportLater ("Could not start the editor: no pipes left.");
                return;
            }

            // The helper gets the two pipe ends as stdin and stdout, stderr for its diagnostics, and
            // none of the host's other descriptors.
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init (&actions);
            posix_spawn_file_actions_adddup2 (&actions, down[0], STDIN_FILENO);
            posix_spawn_file_actions_adddup2 (&actions, up[1], STDOUT_FILENO);
            posix_spawn_file_actions_addclosefrom_np (&actions, STDERR_FILENO + 1);

            const auto path = helper.getFullPathName();
            char* arguments[] = { const_cast<char*> (path.toRawUTF8()), nullptr };
            const auto spawned = posix_spawn (&child, path.toRawUTF8(), &actions, nullptr, arguments, environ);
            posix_spawn_file_actions_destroy (&actions);
            // The helper has its own copies now. If up[1] stayed open here, fromHelper would not
            // reach end of file when the helper ends, and no "closed" would be reported.
            close (down[0]);
            close (up[1]);

            // posix_spawn returns the error number itself, so errno is not consulted.
            if (spawned != 0)
            {
                close (down[1]);
                close (up[0]);
                // A failed spawn leaves this value unspecified, and the destructor passes it on.
                child = 0;
                reportLater ("Could not start the editor's helper program:\n" + path + "\n"
                             + juce::String (strerror (spawned)));
                return;
            }

            toHelper = down[1];
            fromHelper = up[0];
            stream = std::make_unique<web::StreamPageConnection> (fromHelper, toHelper);
            stream->onMessage = [this] (const juce::var& message) { receive (message); };
        }

        // Returns at once: the helper ends when its input closes, and is waited for (or, if it is
        // stuck, killed) on another thread.
        ~HelperProcessConnection() override
        {
            // Joins the threads that use both descriptors, so it comes before the closes: a closed
            // number could be given to another file while a thread still reads or writes it.
            stream.reset();
            if (toHelper >= 0)
                close (toHelper);
            if (fromHelper >= 0)
                close (fromHelper);
            reapInBackground (child, exitGrace);
        }

        void send (const juce::var& message, web::Delivery delivery) override
        {
            if (stream != nullptr)
                stream->send (message, delivery);
        }

        static constexpr std::chrono::milliseconds exitGrace { 1000 };

    private:
        // A helper that ends before "ready" produces the install hint. One that sends "failed" and
        // then ends produces its own text followed by a plain "closed", because failed is already
        // set by then.
        void receive (const juce::var& message)
        {
            const auto type = message["type"].toString();
            if (type == "ready")
                ready = true;
            if (type == "closed" && ! ready && ! failed)
                deliver (failure (installHint));
            else if (type == "failed")
                deliver (failure ("The editor cannot be shown: " + message["text"].toString() + "."));
            else
                deliver (message);
        }

        void deliver (const juce::var& message)
        {
            failed = failed || message["type"] == "failed";
            if (onMessage)
                onMessage (message);
        }

        // Reported from the message loop, once the component has connected its handler.
        void reportLater (const juce::String& text)
        {
            // The handler is not set while the constructor runs, so a direct call would be lost.
            // The token dies with this object, which turns a call still waiting into nothing; this
            // relies on deletion on the message thread.
            juce::MessageManager::callAsync (
                [alive = std::weak_ptr<bool> (token), this, text]
                {
                    if (alive.lock())
                        deliver (failure (text));
                });
        }

        pid_t child = 0;
        int toHelper = -1, fromHelper = -1;
        bool ready = false, failed = false;
        std::unique_ptr<web::StreamPageConnection> stream;
        std::shared_ptr<bool> token = std::make_shared<bool> (true);
    };
} // namespace

web::PageConnection::Factory helperProcess (const juce::String& helperName)
{
    return [helperName]
    {
        // The framework resolves the binary this code was loaded from: the plug-in, not the host.
        const auto ownBinary = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
        return std::make_unique<HelperProcessConnection> (ownBinary.getSiblingFile (helperName));
    };
}
} // namespace kavro::webview
