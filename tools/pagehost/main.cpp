// velbrook-pagehost: the real processor and editor without a window, for browser tests. It stands
// where the web-view helper stands: the editor's side of the line protocol on stdin/stdout. A test
// driver on file descriptor 3 (JSON lines {"id", "cmd", ...} answered by {"id", "result"|"error"})
// plays the host: parameters, gestures, the test signal, the editor's state. See tests/web/README.md.
#include "LiveAudio.h"
#include "editor/PluginEditor.h"

#include <csignal>
#include <iostream>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace
{
using kavro::demo::LiveAudio;
using kavro::demo::SignalKind;
using kavro::web::PageConnection;
using kavro::web::StreamPageConnection;

// Parameter gestures as the host sees them, in order.
class GestureLog : private juce::AudioProcessorListener
{
public:
    // Registration lasts as long as the log does, so the processor must outlive it; main() resets
    // the driver, and this log with it, while the processor still exists.
    explicit GestureLog (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~GestureLog() override { processor.removeListener (this); }

    // Hands over what has gathered since the last call and leaves an empty array behind, so each
    // gesture is reported once. The swap is made under the lock because a listener callback may
    // come from another thread.
    juce::var take()
    {
        const std::scoped_lock lock (mutex);
        return std::exchange (entries, juce::Array<juce::var>());
    }

private:
    // Value changes are not recorded; these two overrides are here because the listener interface
    // declares them pure virtual.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { add (index, "begin"); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { add (index, "end"); }

    void add (int index, const char* kind)
    {
        auto* entry = new juce::DynamicObject();
        // An index out of range gives a null pointer from the array, and a parameter without an ID
        // fails the cast; either way the entry carries only its kind.
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]))
            entry->setProperty ("param", withId->paramID);
        entry->setProperty ("kind", kind);
        // The entry is built before locking, since no other thread can see it until it is
        // appended.
        const std::scoped_lock lock (mutex);
        entries.append (entry);
    }

    juce::AudioProcessor& processor;
    std::mutex mutex;
    // Starts as an array rather than an empty var, so that take() answers with an empty list when
    // there were no gestures.
    juce::var entries { juce::Array<juce::var>() };
};

// The editor's connection to the test driver's page side; its end ends the program.
class StdioPageConnection : public PageConnection
{
public:
    StdioPageConnection (int readFd, int writeFd) : stream (readFd, writeFd)
    {
        // Messages are relayed here so that the closing one can be noticed: the editor hears of it
        // first, then the dispatch loop in main() is told to stop. onMessage is looked up for each
        // message, so a handler assigned after construction is used too.
        stream.onMessage = [this] (const juce::var& message)
        {
            if (onMessage)
                onMessage (message);
            if (message["type"] == "closed")
                juce::MessageManager::getInstance()->stopDispatchLoop();
        };
        // The browser tests look for this line: a message of theirs that the editor never saw.
        stream.onUnreadableLine = [] (const juce::String& line)
        { std::cerr << "velbrook-pagehost: unreadable line: " << line << std::endl; };
    }

    void send (const juce::var& message, kavro::web::Delivery delivery) override { stream.send (message, delivery); }

private:
    StreamPageConnection stream;
};

class TestDriver
{
public:
    // Descriptor 3 is both read and written, so the test driver has to pass something
    // bidirectional, such as one end of a socket pair.
    TestDriver (KavroLabAudioProcessor& p, LiveAudio& a, KavroLabAudioProcessorEditor& e)
        : processor (p), audio (a), editor (e), gestures (p), channel (3, 3)
    {
        channel.onMessage = [this] (const juce::var& request) { answer (request); };
    }

private:
    void answer (const juce::var& request)
    {
        // The end of the driver's channel gets no reply and leaves the program running; the end of
        // the page connection is what stops it.
        if (request["type"] == "closed")
            return;
        auto* reply = new juce::DynamicObject();
        reply->setProperty ("id", request["id"]);
        // run() reports a failure by throwing, which becomes the error reply here, so a bad
        // request fails alone and the driver still gets an answer under its id.
        try
        {
            reply->setProperty ("result", run (request["cmd"].toString(), request));
        }
        catch (const std::exception& failure)
        {
            reply->setProperty ("error", juce::String (failure.what()));
        }
        channel.send (reply, kavro::web::Delivery::guaranteed);
    }

    juce::var run (const juce::String& command, const juce::var& request)
    {
        // The parameter holds a value from 0 to 1, while the driver speaks in plain units: on a
        // linear range of 0 to 10, a stored 0.25 is answered as 2.5.
        if (command == "getParameter")
            return parameter (request).convertFrom0to1 (parameter (request).getValue());
        if (command == "setParameter")
        {
            auto& target = parameter (request);
            // The way back from plain units to 0 to 1. The call opens no gesture of its own, so it
            // does not add a begin or end to the log itself.
            target.setValueNotifyingHost (target.convertTo0to1 ((float) request["value"]));
            return {};
        }
        if (command == "takeGestures")
            return gestures.take();
        if (command == "restoreState")
        {
            // A host saving its project and opening it again.
            juce::MemoryBlock blob;
            processor.getStateInformation (blob);
            processor.setStateInformation (blob.getData(), (int) blob.getSize());
            return {};
        }
        if (command == "signal")
        {
            static const std::map<juce::String, SignalKind> kinds { { "demo", SignalKind::demo },
                                                                    { "silence", SignalKind::silence },
                                                                    { "click", SignalKind::click } };
            const auto kind = kinds.find (request["kind"].toString());
            // Thrown before play() is reached, so an unknown kind leaves the current signal
            // playing.
            if (kind == kinds.end())
                throw std::invalid_argument ("unknown signal \"" + request["kind"].toString().toStdString() + "\"");
            audio.play (kind->second);
            return {};
        }
        if (command == "editor")
        {
            auto* state = new juce::DynamicObject();
            state->setProperty ("width", editor.getWidth());
            state->setProperty ("height", editor.getHeight());
            // Hosts ask this about the component under the mouse; here the editor itself is handed
            // in.
            state->setProperty ("controlParameterIndex", editor.getControlParameterIndex (editor));
            state->setProperty ("keyboardOwner", editor.isKeyboardWithPage() ? "page" : "host");
            state->setProperty ("oversampling", processor.getOversamplingIndex());
            state->setProperty ("theme", editor.isWhiteTheme() ? "white" : "dark");
            return state;
        }
        throw std::invalid_argument ("unknown command \"" + command.toStdString() + "\"");
    }

    // Returns a reference that is always valid: an unknown ID throws, so callers need no null
    // check.
    juce::RangedAudioParameter& parameter (const juce::var& request)
    {
        const auto id = request["param"].toString();
        if (auto* found = processor.apvts.getParameter (id))
            return *found;
        throw std::invalid_argument ("unknown parameter \"" + id.toStdString() + "\"");
    }

    KavroLabAudioProcessor& processor;
    LiveAudio& audio;
    KavroLabAudioProcessorEditor& editor;
    GestureLog gestures;
    // Declared last and so destroyed first, while the members that answer() uses still exist.
    StreamPageConnection channel;
};

// Reading the descriptor's flags changes nothing and fails when the descriptor is not open.
bool isOpen (int fd)
{
    return fcntl (fd, F_GETFD) != -1;
}
} // namespace

int main()
{
    // Writing to a pipe whose reader has gone would otherwise kill the process; ignored, it comes
    // back as an ordinary write error.
    std::signal (SIGPIPE, SIG_IGN);

    // The protocol owns stdout; anything else that prints goes to stderr.
    const int protocolOut = dup (STDOUT_FILENO);
    // dup() does not carry this flag over, so it is set by hand. Without it a program started from
    // here would inherit the descriptor and could keep the pipe open after this process ends.
    fcntl (protocolOut, F_SETFD, FD_CLOEXEC);
    dup2 (STDERR_FILENO, STDOUT_FILENO);

    juce::ScopedJuceInitialiser_GUI juce;
    // Set before the editor is created, so that an editor asking for its connection while being
    // built gets this one.
    PageConnection::setFactory ([protocolOut]
                                { return std::make_unique<StdioPageConnection> (STDIN_FILENO, protocolOut); });

    KavroLabAudioProcessor processor;
    // Prepares the processor and starts the audio thread at once. Being declared after the
    // processor it is destroyed first, so the thread is stopped before the processor goes.
    LiveAudio audio (processor);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto& velbrookEditor = dynamic_cast<KavroLabAudioProcessorEditor&> (*editor);

    std::unique_ptr<TestDriver> driver;
    // Without a test driver on descriptor 3 the program serves the page alone.
    if (isOpen (3))
        driver = std::make_unique<TestDriver> (processor, audio, velbrookEditor);

    juce::MessageManager::getInstance()->runDispatchLoop();

    // The driver goes first, as it holds references to the editor and the audio. The processor
    // must then be told that its active editor is going before the editor is deleted.
    driver.reset();
    processor.editorBeingDeleted (editor.get());
    editor.reset();
    PageConnection::setFactory ({});
    return 0;
}
