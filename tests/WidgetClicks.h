#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// User actions on widgets as they arrive in a running editor, for tests without a window.
namespace widget_clicks
{
inline void dispatchMessages() { juce::MessageManager::getInstance()->runDispatchLoopUntil (10); }

// A click as the user makes it: delivered as a message, ignored while the button is disabled, and
// toggling a toggle button before its onClick.
inline void click (juce::Button& button)
{
    button.triggerClick();
    dispatchMessages();
}

// A pick in a combo box's popup: the selection changes at once and onChange follows as a message.
inline void pick (juce::ComboBox& box, int itemIndex)
{
    box.setSelectedItemIndex (itemIndex, juce::sendNotificationAsync);
    dispatchMessages();
}
} // namespace widget_clicks
