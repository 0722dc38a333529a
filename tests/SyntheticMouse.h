#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A mouse event for calling a component's mouse handlers directly, without a window. Each event
// gets a later time than the one before (some widgets ignore repeated events at the same time).
inline juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> position, juce::Point<float> downPosition,
                                    juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1,
                                    bool dragged = false)
{
    static juce::int64 clock = 1000000;
    const juce::Time time (clock += 100);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, time, downPosition, time, clicks, dragged);
}

// A press at one point, as a click's first half.
inline juce::MouseEvent mouseEventAt (juce::Component& c, juce::Point<float> position)
{
    return mouseEvent (c, position, position);
}
