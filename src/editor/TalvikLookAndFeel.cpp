/*
 * The constructor fills the colour table from the palette. The draw overrides paint tick boxes,
 * combo boxes and linear and rotary sliders, and the font overrides return `uiFont` sizes.
 * `getSliderLayout` splits each slider between its track and its text box. The slider painters
 * share one gold-to-orange value gradient, and `sliderPos` drives both the fill and the thumb or
 * pointer.
 */
#include "editor/TalvikLookAndFeel.h"
#include "editor/Palette.h"
#include "editor/UiHelpers.h"

TalvikLookAndFeel::TalvikLookAndFeel()
{
    setColour (juce::Slider::textBoxTextColourId, palette::pale);
    // A transparent outline and background let the text box show the panel behind it.
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0x00000000));
    setColour (juce::Slider::textBoxHighlightColourId, palette::accent.withAlpha ((juce::uint8) 0x66));
    setColour (juce::Label::textColourId, palette::sky);
    setColour (juce::Label::textWhenEditingColourId, palette::white);
    setColour (juce::TextEditor::focusedOutlineColourId, palette::accent);
    setColour (juce::TextEditor::backgroundColourId, palette::dark);
    setColour (juce::CaretComponent::caretColourId, palette::white);
    setColour (juce::TextButton::buttonColourId, juce::Colour (0x14ffffff));
    setColour (juce::TextButton::buttonOnColourId, palette::accent);
    setColour (juce::TextButton::textColourOffId, palette::pale);
    setColour (juce::TextButton::textColourOnId, palette::white);
    setColour (juce::ComboBox::outlineColourId, palette::outline);
    setColour (juce::ComboBox::textColourId, palette::white);
    setColour (juce::ComboBox::arrowColourId, palette::sky);
    setColour (juce::PopupMenu::backgroundColourId, palette::dark);
    setColour (juce::PopupMenu::textColourId, palette::pale);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, palette::accent);
    setColour (juce::PopupMenu::highlightedTextColourId, palette::white);
    setColour (juce::PopupMenu::headerTextColourId, palette::sky);
    setColour (juce::TooltipWindow::backgroundColourId, palette::dark);
    setColour (juce::TooltipWindow::textColourId, palette::pale);
    setColour (juce::TooltipWindow::outlineColourId, palette::outline);
}

juce::Font TalvikLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return uiFont (13.0f, juce::Font::bold);
}

void TalvikLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float w, float h,
                                     bool ticked, bool isEnabled, bool isHighlighted, bool)
{
    // The box is inset 1 pixel on each side, with its size clamped at zero.
    const juce::Rectangle<float> r (x + 1.0f, y + 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f));

    g.setColour (ticked ? palette::accent : palette::dark);
    g.fillRoundedRectangle (r, 4.0f);

    // The sky outline shows only when the box is both highlighted and enabled.
    g.setColour (isHighlighted && isEnabled ? palette::sky : palette::outline);
    g.drawRoundedRectangle (r, 4.0f, 1.0f);

    if (ticked)
    {
        juce::Path tick;
        // The tick's points are fractions of the box, so it scales with it; for a 16 × 16 box at
        // (1, 1) it starts at (4.52, 9).
        tick.startNewSubPath (r.getX() + 0.22f * r.getWidth(), r.getY() + 0.5f * r.getHeight());
        tick.lineTo (r.getX() + 0.43f * r.getWidth(), r.getY() + 0.75f * r.getHeight());
        tick.lineTo (r.getX() + 0.8f * r.getWidth(), r.getY() + 0.25f * r.getHeight());

        g.setColour (palette::white);
        g.strokePath (tick, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

void TalvikLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                      juce::ComboBox& box)
{
    // The half-pixel inset keeps the 1-pixel outline inside the component.
    const juce::Rectangle<float> r (0.5f, 0.5f, (float) juce::jmax (0, width - 1), (float) juce::jmax (0, height - 1));

    // The fill needs a height for its gradient to span; the outline and arrow are drawn
    // regardless.
    if (height > 0)
    {
        g.setGradientFill (juce::ColourGradient::vertical (palette::navy, 0.0f, palette::deep, (float) height));
        g.fillRoundedRectangle (r, 6.0f);
    }

    // `isMouseOver (true)` also counts the box's children, so hovering its text highlights the
    // outline too.
    g.setColour (box.isMouseOver (true) && box.isEnabled() ? palette::accent : palette::outline);
    g.drawRoundedRectangle (r, 6.0f, 1.0f);

    // A downward triangle, 9 wide and 5 tall, centred 14 in from the right edge.
    const float cx = (float) width - 14.0f;
    const float cy = (float) height / 2.0f;
    juce::Path arrow;
    arrow.addTriangle (cx - 4.5f, cy - 2.0f, cx + 4.5f, cy - 2.0f, cx, cy + 3.0f);
    g.setColour (palette::sky);
    g.fillPath (arrow);
}

juce::Font TalvikLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return uiFont (13.0f, juce::Font::bold);
}

juce::Font TalvikLookAndFeel::getLabelFont (juce::Label&)
{
    // Labels keep one font across the window, whatever a caller set on them.
    return uiFont (12.5f);
}

juce::Font TalvikLookAndFeel::getPopupMenuFont()
{
    return uiFont (14.0f);
}

void TalvikLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                          float sliderPos, float, float, juce::Slider::SliderStyle,
                                          juce::Slider& slider)
{
    // The 6-high track is centred vertically in the slider's area.
    const juce::Rectangle<float> track ((float) x, (float) y + (float) (height - 6) / 2.0f, (float) width, 6.0f);
    g.setColour (palette::grid);
    g.fillRoundedRectangle (track, 3.0f);

    // The value part runs from the track's start to the thumb, and is zero when the thumb is left
    // of it.
    const float valueWidth = juce::jmax (0.0f, sliderPos - track.getX());

    if (valueWidth > 0.0f && width > 0)
    {
        // The gradient spans the whole track, so the value part shows its left share.
        g.setGradientFill (juce::ColourGradient::horizontal (palette::gold, track.getX(),
                                                             palette::orange, track.getX() + (float) width));
        g.fillRoundedRectangle ({ juce::jmin (sliderPos, track.getX()), track.getY(), valueWidth, 6.0f }, 3.0f);
    }

    g.setColour (slider.isMouseOverOrDragging() ? palette::accent : palette::white);
    // The 16-pixel thumb is centred on `sliderPos` and on the vertical middle.
    g.fillEllipse (sliderPos - 8.0f, (float) y + (float) height / 2.0f - 8.0f, 16.0f, 16.0f);
}

void TalvikLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                          float sliderPos, float startAngle, float endAngle, juce::Slider& slider)
{
    const juce::Rectangle<float> bounds ((float) x + 3.0f, (float) y + 3.0f,
                                         (float) juce::jmax (0, width - 6), (float) juce::jmax (0, height - 6));
    // The radius is half the smaller side, so a non-square knob stays round.
    const float radius = juce::jmin (bounds.getWidth(), bounds.getHeight()) / 2.0f;
    const float cx = bounds.getCentreX();
    const float cy = bounds.getCentreY();

    // Knobs with a radius above 30 get a 5-pixel arc instead of 4.
    const float lineWidth = radius > 30.0f ? 5.0f : 4.0f;
    // The stroke is centred on the arc, so its outer edge meets the radius.
    const float arcRadius = radius - lineWidth / 2.0f;
    // `sliderPos` is the proportion of travel: with angles -2.4 to 2.4, 0.25 gives -1.2.
    const float toAngle = startAngle + sliderPos * (endAngle - startAngle);
    const juce::PathStrokeType arcStroke (lineWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    if (arcRadius > 0.0f)
    {
        juce::Path background;
        background.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, startAngle, endAngle, true);
        g.setColour (palette::grid);
        g.strokePath (background, arcStroke);

        // Bipolar knobs fill from the middle of their travel.
        const auto range = slider.getRange();
        // A range counts as symmetric when it starts below zero and its ends cancel, such as -12 …
        // 12.
        const bool symmetric = range.getStart() < 0.0 && std::abs (range.getStart() + range.getEnd()) < 1.0e-6;
        const float fromAngle = symmetric ? (startAngle + endAngle) / 2.0f : startAngle;

        // A disabled knob, or one whose arc would span under 0.01 rad, shows no value arc.
        if (slider.isEnabled() && std::abs (toAngle - fromAngle) > 0.01f)
        {
            juce::Path value;
            // Ordering the angles lets the value arc run either way from the middle.
            value.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f,
                                 juce::jmin (fromAngle, toAngle), juce::jmax (fromAngle, toAngle), true);
            // The diagonal gradient runs from gold at the bottom left to orange at the top right
            // of the knob.
            g.setGradientFill (juce::ColourGradient (palette::gold, cx - radius, cy + radius,
                                                     palette::orange, cx + radius, cy - radius, false));
            g.strokePath (value, arcStroke);
        }
    }

    // The body fits inside the arc with a 3.5-pixel gap; radius 40 gives a body of 31.5.
    const float body = radius - lineWidth - 3.5f;

    // Knobs too small for a body return without the body and the pointer.
    if (body <= 0.0f)
        return;

    const juce::Rectangle<float> bodyCircle (cx - body, cy - body, 2.0f * body, 2.0f * body);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff415f8b), cy - body, palette::dark, cy + body));
    g.fillEllipse (bodyCircle);
    g.setColour (slider.isMouseOverOrDragging() ? palette::accent : palette::outline);
    g.drawEllipse (bodyCircle, 1.0f);

    juce::Path pointer;
    // The pointer is built pointing up from the origin, starting 3 inside the rim and 0.55 × body
    // long; the transform rotates it to `toAngle` and then moves it to the centre.
    pointer.addRoundedRectangle (-1.5f, 3.0f - body, 3.0f, 0.55f * body, 1.5f);
    g.setColour (slider.isEnabled() ? palette::white : palette::muted);
    g.fillPath (pointer, juce::AffineTransform::rotation (toAngle).translated (cx, cy));
}

juce::Slider::SliderLayout TalvikLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    const int w = slider.getWidth();
    const int h = slider.getHeight();
    juce::Slider::SliderLayout layout;

    if (slider.getSliderStyle() == juce::Slider::LinearHorizontal)
    {
        // Horizontal sliders keep up to 64 on the right for the text; a narrower slider gives all
        // its width to the text.
        const int textWidth = juce::jmin (w, 64);
        layout.sliderBounds = { 0, 0, w - textWidth, h };
        layout.textBoxBounds = { w - textWidth, 0, textWidth, h };
    }
    else
    {
        // All other styles put a text row of up to 18 below the slider.
        const int textHeight = juce::jmin (h, 18);
        layout.sliderBounds = { 0, 0, w, h - textHeight };
        layout.textBoxBounds = { 0, h - textHeight, w, textHeight };
    }

    return layout;
}
