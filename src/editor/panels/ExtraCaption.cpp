/*
 * Two layout helpers for the label shown above a knob panel's extra control, one for its text and
 * font and one for its placement.
 */
#include "editor/panels/ExtraCaption.h"
#include "editor/UiHelpers.h"

void setUpExtraCaption (juce::Label& caption, const juce::String& text)
{
    caption.setText (text, juce::dontSendNotification);
    caption.setFont (uiFont (11.5f, juce::Font::bold).withExtraKerningFactor (0.3f));
}

void placeCaptionAndControl (juce::Label& caption, juce::Component& control, juce::Rectangle<int> area)
{
    // In a 40 px area the caption gets 20 px and the control 20. In a 70 px area the control is
    // capped at 30, leaving 20 px below it empty.
    const int captionHeight = juce::jmin (area.getHeight(), 20);
    caption.setBounds (area.getX(), area.getY(), area.getWidth(), captionHeight);
    control.setBounds (area.getX(), area.getY() + captionHeight, area.getWidth(),
                       juce::jmin (area.getHeight() - captionHeight, 30));
}
