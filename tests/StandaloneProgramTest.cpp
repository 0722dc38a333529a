#include <gtest/gtest.h>

#include "DisplayTestSupport.h"
#include "processor/MorvProcessor.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

// The built standalone program, started as a user would start it: under the test's X display,
// with a home folder of its own so that it reads and writes a settings file of the test's.
namespace
{
    juce::String runTool (const juce::StringArray& command)
    {
        juce::ChildProcess tool;
        return tool.start (command) ? tool.readAllProcessOutput() : juce::String();
    }

    bool toolExists (const juce::String& name)
    {
        return runTool ({ "sh", "-c", "command -v " + name }).isNotEmpty();
    }

    struct Window
    {
        juce::String id;
        juce::Rectangle<int> bounds;
    };

    // The top-level window of a process, as the window manager lists it (wmctrl -lpG: id,
    // desktop, pid, x, y, width, height, host, title).
    Window windowOf (pid_t pid)
    {
        for (const auto& line : juce::StringArray::fromLines (runTool ({ "wmctrl", "-l", "-p", "-G" })))
        {
            auto fields = juce::StringArray::fromTokens (line, " ", {});
            fields.removeEmptyStrings();

            if (fields.size() >= 7 && fields[2].getIntValue() == (int) pid)
                return { fields[0], { fields[3].getIntValue(), fields[4].getIntValue(), fields[5].getIntValue(),
                                      fields[6].getIntValue() } };
        }

        return {};
    }

    // Pixels of a window's current picture (xwd's dump of a 24-bit TrueColor window) that pass a
    // test; -1 when the dump cannot be read.
    template <typename Test>
    int countPixels (const juce::String& windowId, const juce::File& scratch, Test test)
    {
        runTool ({ "xwd", "-silent", "-id", windowId, "-out", scratch.getFullPathName() });
        juce::MemoryBlock dump;

        if (! scratch.loadFileAsData (dump) || dump.getSize() < 100)
            return -1;

        const auto* bytes = static_cast<const juce::uint8*> (dump.getData());
        const auto word = [&] (size_t index) { return juce::ByteOrder::bigEndianInt (bytes + 4 * index); };
        const auto headerSize = word (0), width = word (4), height = word (5), byteOrder = word (7);
        const auto bitsPerPixel = word (11), bytesPerLine = word (12), colours = word (19);
        const auto masks = std::array<juce::uint32, 3> { word (14), word (15), word (16) };
        const size_t start = headerSize + 12 * (size_t) colours;

        if (bitsPerPixel != 32 || start + (size_t) height * bytesPerLine > dump.getSize())
            return -1;

        const auto channel = [] (juce::uint32 pixel, juce::uint32 mask)
        {
            return mask == 0 ? 0 : (int) ((pixel & mask) / (mask & (~mask + 1)));
        };

        int count = 0;
        for (juce::uint32 y = 0; y < height; ++y)
        {
            for (juce::uint32 x = 0; x < width; ++x)
            {
                const auto* p = bytes + start + (size_t) y * bytesPerLine + 4 * (size_t) x;
                const auto pixel = byteOrder == 0 ? juce::ByteOrder::littleEndianInt (p) : juce::ByteOrder::bigEndianInt (p);

                if (test (channel (pixel, masks[0]), channel (pixel, masks[1]), channel (pixel, masks[2])))
                    ++count;
            }
        }

        return count;
    }

    // Starts the program with HOME set to home, its output going to a log file there.
    pid_t startProgram (const juce::File& home)
    {
        std::vector<std::string> environment;
        for (char** e = environ; *e != nullptr; ++e)
            if (std::string (*e).rfind ("HOME=", 0) != 0)
                environment.emplace_back (*e);
        environment.push_back ("HOME=" + home.getFullPathName().toStdString());

        std::vector<char*> envp;
        for (auto& e : environment)
            envp.push_back (e.data());
        envp.push_back (nullptr);

        std::string binary (MORVANE_STANDALONE_BINARY);
        char* argv[] = { binary.data(), nullptr };
        const auto log = home.getChildFile ("program.log").getFullPathName().toStdString();

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);

        pid_t pid = -1;
        if (posix_spawn (&pid, binary.c_str(), &actions, nullptr, argv, envp.data()) != 0)
            pid = -1;

        posix_spawn_file_actions_destroy (&actions);
        return pid;
    }

    // The exit status once the process has ended, or -1 when it is still running after the time.
    int waitForExit (pid_t pid, int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        for (;;)
        {
            int status = 0;
            if (waitpid (pid, &status, WNOHANG) == pid)
                return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);

            if (juce::Time::getMillisecondCounter() > end)
                return -1;

            juce::Thread::sleep (20);
        }
    }

    juce::PropertiesFile::Options settingsOptions()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Morvane";
        options.filenameSuffix = ".settings";
        return options;
    }

    struct TemporaryHome
    {
        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("morvane-home", {}, false);

        TemporaryHome() { folder.getChildFile (".config").createDirectory(); }
        ~TemporaryHome() { folder.deleteRecursively(); }

        juce::File settingsFile() const { return folder.getChildFile (".config/Morvane.settings"); }
    };
}

TEST (StandaloneProgram, OpensRendersClosesAndKeepsItsSettings)
{
    if (! displayWithWindowManager())
        GTEST_SKIP() << "no X display with a window manager (the test command runs under scripts/with-display.sh)";

    ASSERT_TRUE (toolExists ("wmctrl") && toolExists ("xwd")) << "wmctrl and xwd are missing (scripts/setup.sh installs them)";

    TemporaryHome home;

    // Settings from an earlier session: a plug-in state and a window position. Without one the
    // window opens in the middle of the screen; the top-left corner also keeps it clear of the
    // windows that other tests centre on the shared display. (Under heavy load JUCE's window can
    // come up in that corner, at its smallest size, whatever it asked for: the test allows the
    // size, and the corner is the place asked for.)
    {
        MorvProcessor earlier;
        auto* outGain = earlier.parameters.getParameter ("out_gain");
        outGain->setValueNotifyingHost (outGain->convertTo0to1 (-7.5f));
        juce::MemoryBlock state;
        earlier.getStateInformation (state);

        juce::PropertiesFile settings (home.settingsFile(), settingsOptions());
        settings.setValue ("filterState", state.toBase64Encoding());
        settings.setValue ("windowX", 0);
        settings.setValue ("windowY", 0);
        ASSERT_TRUE (settings.save());
    }

    const pid_t pid = startProgram (home.folder);
    ASSERT_GT (pid, 0) << "could not start " << MORVANE_STANDALONE_BINARY;

    Window window;
    dispatchUntil ([&] { window = windowOf (pid); return window.id.isNotEmpty(); }, 20000);

    if (window.id.isEmpty())
    {
        kill (pid, SIGKILL);
        waitForExit (pid, 5000);
        FAIL() << "the program opened no window; its output:\n" << home.folder.getChildFile ("program.log").loadFileAsString();
    }

    EXPECT_EQ (window.bounds.getPosition(), juce::Point<int> (0, 0)) << "the window returns to its saved place";
    EXPECT_GE (window.bounds.getWidth(), 825) << "the editor's smallest size";
    EXPECT_GE (window.bounds.getHeight(), 570);

    // The editor draws: the orange "Mix-Assistent" button (196 × 36 at full size, 3969 pixels at
    // the smallest) shows in the window.
    const auto scratch = home.folder.getChildFile ("window.xwd");
    int orange = 0;
    dispatchUntil ([&]
    {
        // A dump taken while the window manager is busy with the window can fail; keep the best.
        orange = std::max (orange, countPixels (window.id, scratch, [] (int r, int g, int b)
        {
            return r >= 240 && g >= 100 && g <= 170 && b <= 90;
        }));
        return orange > 3000;
    }, 10000);
    EXPECT_GT (orange, 3000) << "the editor did not render into the window";

    // Closing the window the way a window manager asks (WM_DELETE_WINDOW) quits the program.
    runTool ({ "wmctrl", "-i", "-c", window.id });
    const int status = waitForExit (pid, 15000);

    if (status < 0)
    {
        kill (pid, SIGKILL);
        waitForExit (pid, 5000);
    }

    EXPECT_EQ (status, 0) << home.folder.getChildFile ("program.log").loadFileAsString();

    // It saved device setup, input muting, window position and the plug-in state it restored.
    juce::PropertiesFile settings (home.settingsFile(), settingsOptions());
    EXPECT_TRUE (settings.containsKey ("audioSetup"));
    EXPECT_TRUE (settings.containsKey ("shouldMuteInput"));
    EXPECT_EQ (settings.getIntValue ("windowX"), 0);
    EXPECT_EQ (settings.getIntValue ("windowY"), 0);

    juce::MemoryBlock state;
    ASSERT_TRUE (state.fromBase64Encoding (settings.getValue ("filterState")));
    MorvProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FLOAT_EQ (restored.parameters.getRawParameterValue ("out_gain")->load(), -7.5f);
}
