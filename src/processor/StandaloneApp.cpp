// The standalone program's application object: JUCE's own standalone application (its window,
// audio set-up and settings file unchanged) that also ends cleanly when the system asks it to.
//
// The standalone target is built with JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP, so JUCE's wrapper
// leaves the application object to this file; the VST3 never references it.

#if JucePlugin_Build_Standalone && ! JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterApp.cpp>

#if JUCE_LINUX || JUCE_BSD
 #include <array>
 #include <atomic>
 #include <cerrno>
 #include <csignal>
 #include <fcntl.h>
 #include <unistd.h>
#endif

namespace
{
#if JUCE_LINUX || JUCE_BSD
// A desktop ends programs with SIGTERM (logout, shut-down, kill, a service manager) and a terminal
// with SIGINT (Ctrl+C) or, when it is closed, SIGHUP. Without a handler SIGTERM ends the process on the spot, and JUCE's own
// SIGINT handler quits without saving the plug-in state. Here the handler only writes a byte into
// a pipe; the message loop watches the pipe and asks the application to quit on its own thread,
// just as a window manager's quit request would.
class QuitSignals
{
public:
    explicit QuitSignals (std::function<void()> onQuitRequest) : quit (std::move (onQuitRequest))
    {
        int ends[2];

        if (::pipe2 (ends, O_CLOEXEC | O_NONBLOCK) != 0)
            return;

        readEnd = ends[0];
        writeEnd.store (ends[1]);

        juce::LinuxEventLoop::registerFdCallback (readEnd, [this] (int fd)
        {
            char bytes[64];
            while (::read (fd, bytes, sizeof (bytes)) > 0) {}
            quit();
        });

        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset (&action.sa_mask);
        action.sa_flags = SA_RESTART;

        for (size_t i = 0; i < signals.size(); ++i)
            sigaction (signals[i], &action, &previous[i]);
    }

    ~QuitSignals()
    {
        if (readEnd < 0)
            return;

        for (size_t i = 0; i < signals.size(); ++i)
            sigaction (signals[i], &previous[i], nullptr);

        juce::LinuxEventLoop::unregisterFdCallback (readEnd);
        ::close (readEnd);
        ::close (writeEnd.exchange (-1));
    }

private:
    // Async-signal-safe only: one write() into a non-blocking pipe (a full pipe already holds a
    // request), errno left as the interrupted code had it.
    static void onSignal (int)
    {
        const int savedErrno = errno;
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write (writeEnd.load(), &byte, 1);
        errno = savedErrno;
    }

    static constexpr std::array<int, 3> signals { SIGTERM, SIGINT, SIGHUP };
    static inline std::atomic<int> writeEnd { -1 };
    static_assert (std::atomic<int>::is_always_lock_free);

    std::function<void()> quit;
    int readEnd = -1;
    std::array<struct sigaction, signals.size()> previous {};

    JUCE_DECLARE_NON_COPYABLE (QuitSignals)
};
#endif

class MorvStandaloneApp final : public juce::StandaloneFilterApp
{
public:
    MorvStandaloneApp()
    {
       #if JUCE_LINUX || JUCE_BSD
        // Set up before the window exists: a request that arrives while the program starts is
        // served as soon as its message loop runs.
        quitSignals = std::make_unique<QuitSignals> ([this] { systemRequestedQuit(); });
       #endif
    }

private:
   #if JUCE_LINUX || JUCE_BSD
    std::unique_ptr<QuitSignals> quitSignals;
   #endif
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new MorvStandaloneApp();
}

#endif
