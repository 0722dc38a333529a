#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The longest a test waits for the window system. What takes milliseconds on a warm machine
// (a window mapped, a popup shown) can take seconds on a fresh one that builds its font caches
// while other tests load every core. Every wait ends as soon as its event is there, so only a
// failing test ever waits this long.
constexpr int windowSystemTimeoutMs = 20000;

// Runs the message loop until the condition holds or the time is up.
template <typename Condition>
bool dispatchUntil (Condition condition, int timeoutMs = windowSystemTimeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    return condition();
}

inline bool waitForSettledWindow (juce::Component& window, int width, int height, int timeoutMs = windowSystemTimeoutMs);

// A component shown at its current size in a real top-level window of its own, for as long as this
// lives; isSettled says whether the window manager has placed it (see waitForSettledWindow).
struct ComponentWindow
{
    explicit ComponentWindow (juce::Component& content, const juce::String& title = "Morvane")
        : window (title, juce::Colours::black, 0, false)
    {
        window.setUsingNativeTitleBar (true);
        window.setContentNonOwned (&content, true);
        window.centreWithSize (content.getWidth(), content.getHeight());
        window.addToDesktop();
        window.setVisible (true);
        isSettled = waitForSettledWindow (window, content.getWidth(), content.getHeight());
    }

    ~ComponentWindow()
    {
        window.setVisible (false);
        window.clearContentComponent();
    }

    juce::DocumentWindow window;
    bool isSettled = false;
};

// Opens a combo box's list with a real click and waits until it shows in a window of its own. On
// true the list is up, and stays up until the message loop runs again.
inline bool openListWithAClick (juce::ComboBox& box, ComponentWindow& shown);

// The first window and the first popup of a process take the slow road once: fonts are looked up
// and loaded, the window manager meets the process. A small window with a combo box whose list is
// opened and closed takes that road before a test's own window does, so that a test's waits only
// measure its own events.
inline void warmUpWindowSystem()
{
    struct Content : juce::Component
    {
        Content()
        {
            box.addItemList ({ "Eins", "Zwei" }, 1);
            addAndMakeVisible (box);
            setSize (240, 80);
        }
        void resized() override { box.setBounds (20, 20, 200, 28); }
        juce::ComboBox box;
    };

    Content content;
    ComponentWindow shown (content, "Warm-up");

    if (shown.isSettled && openListWithAClick (content.box, shown))
    {
        juce::PopupMenu::dismissAllActiveMenus();
        dispatchUntil ([&] { return ! content.box.isPopupActive(); });
    }
}

// For tests that open real windows. Call before anything touches the X display: JUCE looks up the
// window manager's atoms once per process, and an atom the window manager has not created yet
// stays 0, which later kills the process with BadAtom on the first window. The first call of a
// process also warms the window system up (see warmUpWindowSystem).
inline bool displayWithWindowManager (int timeoutMs = windowSystemTimeoutMs)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        return false;

    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    for (;;)
    {
        juce::ChildProcess xprop;

        if (! xprop.start ("xprop -root _NET_SUPPORTING_WM_CHECK"))
            break; // no xprop: carry on and hope the window manager is up

        if (xprop.readAllProcessOutput().contains ("window id"))
            break;

        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::Thread::sleep (50);
    }

    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return false;

    static const bool warmedUp = [] { warmUpWindowSystem(); return true; }();
    return warmedUp;
}

// Waits until the top-level window's peer has the given size and has stayed in place for 300 ms:
// the window manager maps, sizes and places a new window in several steps, and input sent before
// it is done lands in the wrong place. Put a window on the desktop only once it is fully set up
// (DocumentWindow with addToDesktop false, then addToDesktop): one created at its default size
// and resized afterwards can be managed at the old size by a slow window manager.
inline bool waitForSettledWindow (juce::Component& window, int width, int height, int timeoutMs)
{
    juce::Rectangle<int> last;
    juce::uint32 since = 0;

    return dispatchUntil ([&]
    {
        auto* peer = window.getPeer();

        if (peer == nullptr || ! window.isShowing() || peer->getBounds().getWidth() != width
            || peer->getBounds().getHeight() != height)
            return false;

        const auto now = juce::Time::getMillisecondCounter();

        if (peer->getBounds() != last)
        {
            last = peer->getBounds();
            since = now;
        }

        return now - since > 300;
    }, timeoutMs);
}

// Mouse input as the window system delivers it: through the window's peer.
struct PeerMouse
{
    juce::ComponentPeer& peer;
    juce::int64 time = juce::Time::currentTimeMillis();

    juce::Point<float> at (juce::Component& target, juce::Point<int> local) const
    {
        return peer.getComponent().getLocalPoint (&target, local).toFloat();
    }

    void event (juce::Point<float> position, juce::ModifierKeys mods)
    {
        // Hover checks ask the X server where the pointer really is, so it goes there first.
        juce::Desktop::setMousePosition (peer.localToGlobal (position).roundToInt());
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               time += 20);
    }

    void click (juce::Point<float> position)
    {
        event (position, {});
        event (position, juce::ModifierKeys::leftButtonModifier);
        event (position, {});
    }

    void drag (juce::Point<float> from, juce::Point<float> to)
    {
        event (from, {});
        event (from, juce::ModifierKeys::leftButtonModifier);
        event (to, juce::ModifierKeys::leftButtonModifier);
        event (to, {});
    }

    void wheel (juce::Point<float> position, float deltaY)
    {
        event (position, {});
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        peer.handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, position, time += 20, details);
    }
};

inline bool openListWithAClick (juce::ComboBox& box, ComponentWindow& shown)
{
    auto* peer = shown.window.getPeer();
    if (peer == nullptr)
        return false;

    auto& modals = *juce::ModalComponentManager::getInstance();
    const int peersBefore = juce::ComponentPeer::getNumPeers();
    const int selectedBefore = box.getSelectedId();
    PeerMouse mouse { *peer };

    // The list is up while it is the modal component, shown in a window of its own. A list that
    // closes stops being modal at once; the box hears of it a message later.
    const auto listIsUp = [&]
    {
        auto* list = juce::Component::getCurrentlyModalComponent();
        return box.isPopupActive() && list != nullptr && list->isOnDesktop() && list->isVisible()
               && juce::ComponentPeer::getNumPeers() > peersBefore;
    };

    // On a busy machine a click can come to nothing. The window may not take it yet, and the box
    // stays idle. Or the list it opens is closed again straight away: JUCE closes an open popup
    // whenever the window it blocks gets a configure notice from the window manager (a busy window
    // manager's notices about a new window can come after the click, and some repeat the geometry
    // the window already has, so no wait for a settled window sees them), and at once in a process
    // it does not see in the foreground. A list closed like that picked nothing: once the box is
    // idle again with its selection unchanged, another click is safe. While a list is on its way
    // or closing, a click would close it or be taken by it: none then.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) windowSystemTimeoutMs;
    const auto timeLeft = [end] { return (int) (end - juce::jmin (end, juce::Time::getMillisecondCounter())); };

    while (timeLeft() > 0)
    {
        if (! dispatchUntil ([&] { return ! box.isPopupActive() && modals.getNumModalComponents() == 0; }, timeLeft())
            || box.getSelectedId() != selectedBefore)
            return false;

        mouse.click (mouse.at (box, box.getLocalBounds().getCentre()));

        if (! box.isPopupActive())
        {
            dispatchUntil ([] { return false; }, 50); // not taken: the window gets a moment first
            continue;
        }

        // Looked at after every round of messages, not every 10 ms: a list that is closed again
        // soon after it showed is seen while it is up.
        while (box.isPopupActive() && ! listIsUp() && timeLeft() > 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (0);

        if (listIsUp())
            return true;
    }

    return false;
}
