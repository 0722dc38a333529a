#include <gtest/gtest.h>

#include "DisplayTestSupport.h"
#include "processor/MorvProcessor.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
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

    // A window's current picture (xwd's dump of a 24-bit TrueColor window), or a null image when
    // the dump cannot be read.
    juce::Image windowPicture (const juce::String& windowId, const juce::File& scratch)
    {
        runTool ({ "xwd", "-silent", "-id", windowId, "-out", scratch.getFullPathName() });
        juce::MemoryBlock dump;

        if (! scratch.loadFileAsData (dump) || dump.getSize() < 100)
            return {};

        const auto* bytes = static_cast<const juce::uint8*> (dump.getData());
        const auto word = [&] (size_t index) { return juce::ByteOrder::bigEndianInt (bytes + 4 * index); };
        const auto headerSize = word (0), width = word (4), height = word (5), byteOrder = word (7);
        const auto bitsPerPixel = word (11), bytesPerLine = word (12), colours = word (19);
        const auto masks = std::array<juce::uint32, 3> { word (14), word (15), word (16) };
        const size_t start = headerSize + 12 * (size_t) colours;

        if (bitsPerPixel != 32 || width == 0 || height == 0 || start + (size_t) height * bytesPerLine > dump.getSize())
            return {};

        const auto channel = [] (juce::uint32 pixel, juce::uint32 mask)
        {
            return (juce::uint8) (mask == 0 ? 0 : (pixel & mask) / (mask & (~mask + 1)));
        };

        juce::Image picture (juce::Image::RGB, (int) width, (int) height, false);
        juce::Image::BitmapData out (picture, juce::Image::BitmapData::writeOnly);

        for (juce::uint32 y = 0; y < height; ++y)
        {
            for (juce::uint32 x = 0; x < width; ++x)
            {
                const auto* p = bytes + start + (size_t) y * bytesPerLine + 4 * (size_t) x;
                const auto pixel = byteOrder == 0 ? juce::ByteOrder::littleEndianInt (p) : juce::ByteOrder::bigEndianInt (p);
                out.setPixelColour ((int) x, (int) y, juce::Colour (channel (pixel, masks[0]), channel (pixel, masks[1]),
                                                                  channel (pixel, masks[2])));
            }
        }

        return picture;
    }

    // How many pixels of a picture pass a test; -1 without a picture.
    template <typename Test>
    int countPixels (const juce::Image& picture, Test test)
    {
        if (! picture.isValid())
            return -1;

        const juce::Image::BitmapData in (picture, juce::Image::BitmapData::readOnly);
        int count = 0;

        for (int y = 0; y < picture.getHeight(); ++y)
        {
            for (int x = 0; x < picture.getWidth(); ++x)
            {
                const auto c = in.getPixelColour (x, y);

                if (test (c.getRed(), c.getGreen(), c.getBlue()))
                    ++count;
            }
        }

        return count;
    }

    // The orange of the editor's "Mix-Assistent" button.
    bool isMixButtonOrange (int r, int g, int b)
    {
        return r >= 240 && g >= 100 && g <= 170 && b <= 90;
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
        juce::String programOutput() const { return folder.getChildFile ("program.log").loadFileAsString(); }

        // Settings from an earlier session: a window position and, when given, a plug-in state.
        // Without a position the window opens in the middle of the screen; the top-left corner
        // keeps it clear of the windows that other tests centre on the shared display.
        bool writeEarlierSession (const juce::MemoryBlock& pluginState) const
        {
            juce::PropertiesFile settings (settingsFile(), settingsOptions());
            if (! pluginState.isEmpty())
                settings.setValue ("filterState", pluginState.toBase64Encoding());
            settings.setValue ("windowX", 0);
            settings.setValue ("windowY", 0);
            return settings.save();
        }

        // What the program saved: its settings file and the plug-in state in it, restored into a
        // processor of the test's own.
        struct Saved
        {
            std::unique_ptr<juce::PropertiesFile> settings;
            MorvProcessor processor;
            bool hasPluginState = false;

            float value (const char* parameterId) const { return processor.parameters.getRawParameterValue (parameterId)->load(); }
        };

        std::unique_ptr<Saved> saved() const
        {
            auto result = std::make_unique<Saved>();
            result->settings = std::make_unique<juce::PropertiesFile> (settingsFile(), settingsOptions());
            juce::MemoryBlock state;

            if (state.fromBase64Encoding (result->settings->getValue ("filterState")) && state.getSize() > 0)
            {
                result->processor.setStateInformation (state.getData(), (int) state.getSize());
                result->hasPluginState = true;
            }

            return result;
        }
    };

    // The program, started with a home folder of its own, and its window once the window manager
    // lists it. A program the test leaves running is killed.
    struct Program
    {
        pid_t pid = -1;
        Window window;

        explicit Program (const TemporaryHome& home)
        {
            pid = startProgram (home.folder);

            if (pid > 0)
                dispatchUntil ([&] { window = windowOf (pid); return window.id.isNotEmpty(); }, 20000);
        }

        ~Program()
        {
            if (pid > 0)
            {
                kill (pid, SIGKILL);
                waitForExit (pid, 5000);
            }
        }

        bool hasWindow() const { return window.id.isNotEmpty(); }

        // The editor's picture once it has drawn: the orange "Mix-Assistent" button (196 × 36 at
        // full size, 3969 pixels at the smallest) shows in the window.
        juce::Image renderedPicture (const juce::File& scratch) const
        {
            juce::Image picture;
            int best = 0;
            dispatchUntil ([&]
            {
                // A dump taken while the window manager is busy with the window can fail; keep the best.
                auto latest = windowPicture (window.id, scratch);
                const auto orange = countPixels (latest, isMixButtonOrange);

                if (orange > best)
                {
                    best = orange;
                    picture = latest;
                }

                return best > 3000;
            }, 10000);
            return picture;
        }

        // Ends the program (a signal, or closing its window as a window manager asks with
        // WM_DELETE_WINDOW) and returns its exit status; -1 when it is still running afterwards.
        int end (int signal)
        {
            int status = -1;
            if (signal != 0)
            {
                kill (pid, signal);
                status = waitForExit (pid, 15000);
            }

            // A window manager's close request that a busy machine loses is asked again; one that
            // arrives while the program already ends changes nothing.
            for (int attempt = 0; attempt < 5 && signal == 0 && status < 0; ++attempt)
            {
                runTool ({ "wmctrl", "-i", "-c", window.id });
                status = waitForExit (pid, 4000);
            }

            if (status >= 0)
                pid = -1;
            return status;
        }
    };

    // Where a point of the editor's design space lies in the window's picture, found from the
    // "Mix-Assistent" button (design bounds 600, 58, 196 × 36, centre 698, 76): the editor scales
    // as a whole.
    struct EditorPlacement
    {
        juce::Point<float> origin;
        float scale = 0.0f;

        explicit EditorPlacement (const juce::Image& picture)
        {
            // Other things are orange too (a tab's frame, a knob's arc, the EQ curve), but only
            // the button is a solid block: its pixels are orange 10 pixels away in every direction.
            const juce::Image::BitmapData in (picture, juce::Image::BitmapData::readOnly);
            const auto orangeAt = [&] (int x, int y)
            {
                if (! picture.getBounds().contains (x, y))
                    return false;
                const auto c = in.getPixelColour (x, y);
                return isMixButtonOrange (c.getRed(), c.getGreen(), c.getBlue());
            };

            juce::Rectangle<int> inner;
            for (int y = 0; y < picture.getHeight(); ++y)
                for (int x = 0; x < picture.getWidth(); ++x)
                    if (orangeAt (x, y) && orangeAt (x - 10, y) && orangeAt (x + 10, y) && orangeAt (x, y - 10) && orangeAt (x, y + 10))
                        inner = inner.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : inner.getUnion ({ x, y, 1, 1 });

            // Its edges are soft, so the width is a little short: placing from its centre keeps
            // the error small near it, where the points the test needs are.
            const auto button = inner.expanded (10).toFloat();
            scale = button.getWidth() / 196.0f;
            origin = button.getCentre() - juce::Point<float> (698.0f, 76.0f) * scale;
        }

        juce::Point<int> point (juce::Point<int> design) const { return (origin + design.toFloat() * scale).roundToInt(); }
        juce::Rectangle<int> area (juce::Rectangle<int> design) const
        {
            return { point (design.getPosition()), point (design.getBottomRight()) };
        }
    };

    bool samePixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }

    bool displayToolsExist()
    {
        return toolExists ("wmctrl") && toolExists ("xwd") && toolExists ("xdotool");
    }
}

TEST (StandaloneProgram, OpensRendersClosesAndKeepsItsSettings)
{
    if (! displayWithWindowManager())
        GTEST_SKIP() << "no X display with a window manager (the test command runs under scripts/with-display.sh)";

    ASSERT_TRUE (displayToolsExist()) << "wmctrl, xwd or xdotool is missing (scripts/setup.sh installs them)";

    TemporaryHome home;
    {
        MorvProcessor earlier;
        auto* outGain = earlier.parameters.getParameter ("out_gain");
        outGain->setValueNotifyingHost (outGain->convertTo0to1 (-7.5f));
        juce::MemoryBlock state;
        earlier.getStateInformation (state);
        ASSERT_TRUE (home.writeEarlierSession (state));
    }

    Program program (home);
    ASSERT_GT (program.pid, 0) << "could not start " << MORVANE_STANDALONE_BINARY;
    ASSERT_TRUE (program.hasWindow()) << "the program opened no window; its output:\n" << home.programOutput();

    // (Under heavy load JUCE's window can come up in the corner at its smallest size, whatever it
    // asked for: the test allows the size, and the corner is the place asked for.)
    EXPECT_EQ (program.window.bounds.getPosition(), juce::Point<int> (0, 0)) << "the window returns to its saved place";
    EXPECT_GE (program.window.bounds.getWidth(), 825) << "the editor's smallest size";
    EXPECT_GE (program.window.bounds.getHeight(), 570);

    EXPECT_TRUE (program.renderedPicture (home.folder.getChildFile ("window.xwd")).isValid())
        << "the editor did not render into the window";

    EXPECT_EQ (program.end (0), 0) << home.programOutput();

    // It saved device setup, input muting, window position and the plug-in state it restored.
    const auto saved = home.saved();
    EXPECT_TRUE (saved->settings->containsKey ("audioSetup"));
    EXPECT_TRUE (saved->settings->containsKey ("shouldMuteInput"));
    EXPECT_EQ (saved->settings->getIntValue ("windowX"), 0);
    EXPECT_EQ (saved->settings->getIntValue ("windowY"), 0);
    ASSERT_TRUE (saved->hasPluginState);
    EXPECT_FLOAT_EQ (saved->value ("out_gain"), -7.5f);
}

// A logout or shut-down (SIGTERM), Ctrl+C (SIGINT) and a closed terminal (SIGHUP) end the program as closing
// its window does: a setting the user just made is there at the next start, and so is the audio
// set-up.
TEST (StandaloneProgram, EndedBySignalKeepsWhatTheUserSet)
{
    if (! displayWithWindowManager())
        GTEST_SKIP() << "no X display with a window manager (the test command runs under scripts/with-display.sh)";

    ASSERT_TRUE (displayToolsExist()) << "wmctrl, xwd or xdotool is missing (scripts/setup.sh installs them)";

    // The analyser selector (design bounds 816, 50, 268 × 28): four segments "Aus", "Eingang",
    // "Ausgang", "Beide"; "Beide" is the default.
    const juce::Rectangle<int> selector (816, 50, 268, 28);
    const auto off = selector.withWidth (67).getCentre();
    const auto both = selector.withLeft (816 + 3 * 67 + 4).reduced (0, 4);

    for (const int signal : { SIGTERM, SIGINT, SIGHUP })
    {
        SCOPED_TRACE (strsignal (signal));

        TemporaryHome home;
        ASSERT_TRUE (home.writeEarlierSession ({}));
        const auto scratch = home.folder.getChildFile ("window.xwd");

        {
            Program program (home);
            ASSERT_TRUE (program.hasWindow()) << "the program opened no window; its output:\n" << home.programOutput();

            const auto before = program.renderedPicture (scratch);
            ASSERT_TRUE (before.isValid()) << "the editor did not render into the window";
            const EditorPlacement editor (before);

            // The user switches the analyser off with a click on "Aus"; the "Beide" segment gives
            // up its highlight once the parameter has changed. A click that a busy machine lets
            // slip before the window takes it is given again (a second "Aus" changes nothing).
            const auto click = editor.point (off);
            const auto switchedOff = [&]
            {
                const auto now = windowPicture (program.window.id, scratch);
                return now.isValid() && ! samePixels (before, now, editor.area (both));
            };
            bool changed = false;
            for (int attempt = 0; attempt < 5 && ! changed; ++attempt)
            {
                runTool ({ "xdotool", "mousemove", "--window", program.window.id, juce::String (click.x), juce::String (click.y),
                           "sleep", "0.05", "click", "1" });
                changed = dispatchUntil (switchedOff, 4000);
            }
            ASSERT_TRUE (changed) << "the click on \"Aus\" changed nothing";

            EXPECT_EQ (program.end (signal), 0) << home.programOutput();
        }

        {
            const auto saved = home.saved();
            EXPECT_TRUE (saved->settings->containsKey ("audioSetup"));
            EXPECT_TRUE (saved->settings->containsKey ("shouldMuteInput"));
            EXPECT_TRUE (saved->hasPluginState);
            EXPECT_EQ (saved->value ("analyzer"), 0.0f);
        }

        // The next start finds the setting: it is still there when that session is closed.
        {
            Program program (home);
            ASSERT_TRUE (program.hasWindow()) << "the program opened no window; its output:\n" << home.programOutput();
            EXPECT_TRUE (program.renderedPicture (scratch).isValid()) << "the editor did not render into the window";
            EXPECT_EQ (program.end (0), 0) << home.programOutput();
        }

        const auto saved = home.saved();
        EXPECT_TRUE (saved->hasPluginState);
        EXPECT_EQ (saved->value ("analyzer"), 0.0f);
    }
}
