#pragma once

#include "DisplayTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>

// A hosted plug-in's editor in a real top-level window, operated with real pointer input: the
// editor belongs to the plug-in's own copy of JUCE, so the only way in is the X server, the way a
// user's clicks arrive. Positions are in the editor's own coordinates.
class HostedEditorWindow
{
public:
    explicit HostedEditorWindow (juce::AudioPluginInstance& instance)
        : editor (instance.createEditorIfNeeded()),
          window ("Host", juce::Colours::black, 0, false)
    {
        if (editor == nullptr)
            return;

        window.setUsingNativeTitleBar (true);
        window.setContentNonOwned (editor.get(), true);
        window.setResizable (false, false);
        window.setTopLeftPosition (40, 40);
        window.addToDesktop();
        window.setVisible (true);
    }

    ~HostedEditorWindow()
    {
        window.setVisible (false);
        window.clearContentComponent();
        editor.reset();
        dispatchUntil ([] { return false; }, 100);
    }

    bool hasEditor() const noexcept { return editor != nullptr; }
    juce::AudioProcessorEditor& getEditor() noexcept { return *editor; }

    // Waits until the window manager has placed the window at the editor's size and it has stayed
    // put, and until the plug-in has mapped its own window inside the host's embedding window.
    bool waitUntilShown()
    {
        if (editor == nullptr || ! waitForSettledWindow (window, editor->getWidth(), editor->getHeight()))
            return false;

        return dispatchUntil ([this] { return pluginWindowIsViewable(); });
    }

    // A left click at a point of the editor: the pointer is moved there and pressed and released
    // through the X server (xdotool), then the message loop runs so that both sides handle it.
    bool click (juce::Point<int> position, int settleMs = 250)
    {
        auto* peer = window.getPeer();
        if (peer == nullptr)
            return false;

        // Relative to the window's own X window: JUCE's idea of where a managed top-level window
        // sits on the screen can be off by the window manager's frame. No --sync: it can wait for
        // ever on a pointer that has already arrived; a short pause before the press does the job.
        const auto local = window.getLocalPoint (editor.get(), position);
        const auto windowId = juce::String ((juce::uint64) (juce::pointer_sized_uint) peer->getNativeHandle());

        juce::ChildProcess xdotool;
        if (! xdotool.start (juce::StringArray { "xdotool", "mousemove", "--window", windowId,
                                                 juce::String (local.x), juce::String (local.y), "sleep", "0.05",
                                                 "click", "1" }))
            return false;

        // The pointer's travel and the click are queued by the X server; keep both sides served
        // while the tool runs.
        dispatchUntil ([&] { return ! xdotool.isRunning(); }, 5000);
        const bool ok = ! xdotool.isRunning() && xdotool.getExitCode() == 0;
        dispatchUntil ([] { return false; }, settleMs);
        return ok;
    }

    // Clicks until the condition holds: for clicks whose effect the host sees and that do nothing
    // once they have worked (a click that comes before the plug-in's editor has enabled its
    // target, or while the machine is busy, is simply lost). Gives each click a few seconds.
    template <typename Condition>
    bool clickUntil (juce::Point<int> position, Condition condition, int attempts = 4)
    {
        for (int i = 0; i < attempts; ++i)
            if (click (position) && dispatchUntil (condition, 5000))
                return true;

        return false;
    }

    // Writes the whole screen next to the test binary (X window dump, for example for ImageMagick's
    // convert) and returns a note that says where, for a failure message.
    juce::String saveScreen (const juce::String& name) const
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile ("screen-" + name + ".xwd");
        juce::ChildProcess xwd;
        if (! xwd.start (juce::StringArray { "xwd", "-root", "-silent", "-out", file.getFullPathName() })
            || ! xwd.waitForProcessToFinish (10000))
            return {};
        return " (screen saved as " + file.getFullPathName() + ")";
    }

private:
    static juce::String runTool (const juce::StringArray& arguments)
    {
        juce::ChildProcess tool;
        return tool.start (arguments) ? tool.readAllProcessOutput() : juce::String();
    }

    // The ids of an X window's children, as xwininfo lists them.
    static juce::StringArray childWindows (const juce::String& windowId)
    {
        juce::StringArray children;
        bool inList = false;

        for (const auto& line : juce::StringArray::fromLines (runTool ({ "xwininfo", "-children", "-id", windowId })))
        {
            const auto text = line.trim();
            if (text.endsWith ("children:") || text.endsWith ("child:"))
                inList = true;
            else if (inList && text.startsWith ("0x"))
                children.add (text.upToFirstOccurrenceOf (" ", false, false));
        }

        return children;
    }

    // The plug-in draws into a window of its own, a child of the host's embedding window (itself
    // a child of the top-level window); clicks reach the plug-in once that window is viewable.
    bool pluginWindowIsViewable() const
    {
        auto* peer = window.getPeer();
        if (peer == nullptr)
            return false;

        const auto topLevel = juce::String ((juce::uint64) (juce::pointer_sized_uint) peer->getNativeHandle());
        for (const auto& embedding : childWindows (topLevel))
            for (const auto& plugin : childWindows (embedding))
                if (runTool ({ "xwininfo", "-id", plugin }).contains ("IsViewable"))
                    return true;

        return false;
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::DocumentWindow window;
};
