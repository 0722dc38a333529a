/*
 * Captioned controls that bind to audio parameters only through JUCE attachments. Knob records
 * whether a slider drag is running, so that dropping its attachment can first close the
 * parameter's open change gesture; detach then swaps the value text for a dash. Choice fills its
 * combo box from the parameter's value texts the first time it is attached and then binds it.
 * Segmented creates one joined button per value, sends each click as a complete gesture, and
 * relights the matching button from the attachment's callback whenever the parameter changes.
 */
#include "editor/ui/ParameterWidgets.h"
#include "editor/UiHelpers.h"

namespace ui
{
    namespace
    {
        void setUpCaption (juce::Label& label, const juce::String& caption, juce::Justification justification)
        {
            label.setText (caption, juce::dontSendNotification);
            label.setJustificationType (justification);
            label.setFont (uiFont (12.5f, juce::Font::bold));
        }
    }

    //==============================================================================
    Knob::Knob (const juce::String& caption, const juce::String& tooltip)
    {
        slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 88, 18);
        // The arc runs from 1.25π to 2.75π, a 270° sweep with the gap at the bottom. The final
        // true stops the knob at each end instead of wrapping.
        slider.setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
        slider.setTooltip (tooltip);
        // These flags tell releaseAttachment whether a drag gesture is still open.
        slider.onDragStart = [this] { dragging = true; };
        slider.onDragEnd = [this] { dragging = false; };

        setUpCaption (label, caption, juce::Justification::centred);
        // Clicks on the caption pass through to the knob component rather than stopping at the
        // label.
        label.setInterceptsMouseClicks (false, false);

        addAndMakeVisible (slider);
        addAndMakeVisible (label);
    }

    Knob::~Knob()
    {
        releaseAttachment();
    }

    void Knob::releaseAttachment()
    {
        // A gesture is ended only when a drag is running and a parameter is bound. This must
        // happen before the attachment is reset so the host sees the gesture close.
        if (dragging && attachedParameter != nullptr)
            attachedParameter->endChangeGesture();

        attachment.reset();
        attachedParameter = nullptr;
        dragging = false;
    }

    void Knob::attach (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId)
    {
        releaseAttachment();
        // Removes the dash formatter that detach installs, so the bound parameter's value text
        // shows again.
        slider.textFromValueFunction = nullptr;

        // An unknown ID leaves the knob unbound but still clears the dash. The slider then keeps
        // whatever value it last had.
        if (auto* parameter = state.getParameter (parameterId))
        {
            attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, parameterId, slider);
            attachedParameter = parameter;
        }

        // Redraws the text box with whichever formatter is now in place.
        slider.updateText();
    }

    void Knob::detach()
    {
        releaseAttachment();
        slider.textFromValueFunction = [] (double) { return textFromUtf8 ("–"); };
        slider.updateText();
    }

    void Knob::resized()
    {
        // The caption takes up to 16 px, or the whole height on a shorter knob, and the slider
        // fills the rest.
        const int captionHeight = juce::jmin (getHeight(), 16);
        label.setBounds (0, 0, getWidth(), captionHeight);
        slider.setBounds (0, captionHeight, getWidth(), getHeight() - captionHeight);
    }

    //==============================================================================
    Choice::Choice (const juce::String& caption, const juce::String& tooltip)
    {
        setUpCaption (label, caption, juce::Justification::centredLeft);
        combo.setTooltip (tooltip);

        addAndMakeVisible (label);
        addAndMakeVisible (combo);
    }

    void Choice::attach (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId)
    {
        // Any earlier binding is dropped first, so an unknown ID leaves the box unbound.
        attachment.reset();
        auto* parameter = state.getParameter (parameterId);

        if (parameter == nullptr)
            return;

        // The box is filled only while empty, so a later attach keeps the first parameter's items.
        // Item IDs start at 1 because ComboBox does not accept 0 as an item ID.
        if (combo.getNumItems() == 0)
            combo.addItemList (parameter->getAllValueStrings(), 1);

        attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (state, parameterId, combo);
    }

    void Choice::resized()
    {
        if (labelWidth > 0)
        {
            // Capping the label at the component width keeps the combo box's width from going
            // negative.
            const int width = juce::jmin (getWidth(), labelWidth);
            label.setBounds (0, 0, width, getHeight());
            combo.setBounds (width, 0, getWidth() - width, getHeight());
        }
        else
        {
            combo.setBounds (getLocalBounds());
        }
    }

    //==============================================================================
    Segmented::Segmented (juce::RangedAudioParameter& parameter, const juce::StringArray& labels)
    {
        // Non-empty labels replace the parameter's texts, and the number of names sets the number
        // of buttons.
        const auto names = labels.isEmpty() ? parameter.getAllValueStrings() : labels;

        int base = 0;
        // For an int parameter, button i stands for value base + i. A range of 1..4 gives base 1,
        // so the second button sends 2.
        if (auto* intParameter = dynamic_cast<juce::AudioParameterInt*> (&parameter))
            base = juce::roundToInt (intParameter->getRange().getStart());

        // The callback loops over the buttons. It only finds them because sendInitialUpdate is
        // called after they are all built. The button whose value equals the rounded parameter
        // value is lit.
        attachment = std::make_unique<juce::ParameterAttachment> (parameter, [this, base] (float value)
        {
            const int lit = juce::roundToInt (value);

            for (size_t i = 0; i < buttons.size(); ++i)
                buttons[i]->setToggleState (base + (int) i == lit, juce::dontSendNotification);
        });

        for (int i = 0; i < names.size(); ++i)
        {
            auto button = std::make_unique<juce::TextButton> (names[i]);
            int edges = 0;

            if (i > 0)
                edges |= juce::Button::ConnectedOnLeft;
            if (i < names.size() - 1)
                edges |= juce::Button::ConnectedOnRight;

            button->setConnectedEdges (edges);
            // Each button carries its own value and sends it as one complete gesture.
            button->onClick = [this, value = base + i] { attachment->setValueAsCompleteGesture ((float) value); };
            addAndMakeVisible (*button);
            buttons.push_back (std::move (button));
        }

        attachment->sendInitialUpdate();
    }

    void Segmented::resized()
    {
        const int n = (int) buttons.size();

        for (int i = 0; i < n; ++i)
        {
            // Integer edges split the width with no gaps or overlaps. With 100 px and 3 buttons,
            // the widths are 33, 33 and 34.
            const int x0 = i * getWidth() / n;
            const int x1 = (i + 1) * getWidth() / n;
            buttons[(size_t) i]->setBounds (x0, 0, x1 - x0, getHeight());
        }
    }

    std::unique_ptr<Segmented> makeSegmented (juce::RangedAudioParameter& parameter)
    {
        // An empty label list makes the buttons use the parameter's own value texts.
        return std::make_unique<Segmented> (parameter, juce::StringArray());
    }
}
