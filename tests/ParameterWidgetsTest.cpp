/*
 * Drives the Knob, Choice and Segmented widgets with synthetic drags, wheel steps, double-clicks,
 * typed text and clicks, all bound to real processor parameters. GestureLog records what each
 * parameter receives as begin, value and end events. The tests check that each user action makes
 * one gesture with the snapped value, and that host changes move a widget without opening a
 * gesture. They also cover detaching, rebinding, unknown IDs and pixel layout. Combo-box and
 * button changes arrive asynchronously, so dispatchMessages must run after such an action and
 * before the log is read.
 */
#include <gtest/gtest.h>

#include "GestureLog.h"
#include "SyntheticMouse.h"
#include "editor/ui/ParameterWidgets.h"
#include "processor/MorvProcessor.h"

#include <string>
#include <vector>

namespace
{
    using Events = GestureEvents;

    // Press at a point, move up by the given pixel distances one after another, release.
    void dragUp (juce::Slider& slider, std::initializer_list<float> distances)
    {
        // Every drag event carries this point as its mouse-down position, so the slider measures
        // each move from the press.
        const juce::Point<float> start (slider.getWidth() / 2.0f, slider.getHeight() / 2.0f);
        slider.mouseDown (mouseEvent (slider, start, start));
        // last holds the final position so the release happens where the drag ended; with no
        // distances it stays at the press point.
        juce::Point<float> last = start;

        for (float d : distances)
        {
            // Each distance is measured from the start, not from the previous step, so { 10, 25 }
            // means 10 px and then 25 px in total.
            last = start.translated (0.0f, -d);
            slider.mouseDrag (mouseEvent (slider, last, start, juce::ModifierKeys::leftButtonModifier, 1, true));
        }

        slider.mouseUp (mouseEvent (slider, last, start, {}, 1, true));
    }

    void wheelStep (juce::Slider& slider, float deltaY)
    {
        // Value-initialised, so only deltaY is set and every other wheel field stays zero or
        // false.
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = deltaY;
        const juce::Point<float> centre (slider.getWidth() / 2.0f, slider.getHeight() / 2.0f);
        slider.mouseWheelMove (mouseEvent (slider, centre, centre, {}), wheel);
    }

    // Returns the slider's first Label child, which is its value box, or nullptr when the slider
    // has none.
    juce::Label* textBoxOf (juce::Slider& slider)
    {
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;
        return nullptr;
    }

    // Runs the message loop for up to 30 ms so that queued asynchronous updates are delivered.
    void dispatchMessages() { juce::MessageManager::getInstance()->runDispatchLoopUntil (30); }

    struct WidgetFixture : ::testing::Test
    {
        // Dereferences without a check, so it must only be given IDs the processor has.
        juce::RangedAudioParameter& parameter (const char* id) { return *processor.parameters.getParameter (id); }

        MorvProcessor processor;
        // Declared after processor, so it is bound once the processor is constructed.
        juce::AudioProcessorValueTreeState& state = processor.parameters;
    };
}

//==============================================================================
TEST_F (WidgetFixture, KnobGesturesForDragWheelDoubleClickAndTypedValue)
{
    ui::Knob knob ("Eingang", "Eingangspegel");
    knob.setBounds (0, 0, 110, 130);
    knob.attach (state, "in_gain");
    ASSERT_TRUE (knob.isAttached());

    // Created after attach, so only the gestures below are recorded.
    GestureLog log (parameter ("in_gain"));
    auto& slider = knob.slider;

    // Absolute vertical drag: 250 px span the whole range of 48 dB, snapped to 0.1 dB.
    dragUp (slider, { 10.0f, 25.0f });
    // 10 px × 48 / 250 = 1.92 dB, snapped to 1.90; 25 px gives exactly 4.80. Both are offsets from
    // the 0 dB held at the press.
    EXPECT_EQ (log.events, (Events { "begin", "value 1.90", "value 4.80", "end" }));

    log.events.clear();
    wheelStep (slider, 0.2f); // 0.15 × 0.2 of the travel
    // From 4.80 the wheel adds 0.03 × 48 = 1.44 dB, giving 6.24, which snaps to 6.20.
    EXPECT_EQ (log.events, (Events { "begin", "value 6.20", "end" }));

    log.events.clear();
    slider.mouseDoubleClick (mouseEvent (slider, { 50, 40 }, { 50, 40 }, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_EQ (log.events, (Events { "begin", "value 0.00", "end" })) << "double-click returns to the default";

    log.events.clear();
    auto* textBox = textBoxOf (slider);
    ASSERT_NE (textBox, nullptr);
    // The synchronous notification passes the typed text to the slider and the parameter before
    // the log is checked.
    textBox->setText ("-6", juce::sendNotificationSync);
    EXPECT_EQ (log.events, (Events { "begin", "value -6.00", "end" }));
    // After accepting the input, the box shows the parameter's own formatted text, not the raw
    // "-6".
    EXPECT_EQ (textBox->getText(), parameter ("in_gain").getCurrentValueAsText());

    // A press without movement opens and closes a gesture without sending anything.
    log.events.clear();
    dragUp (slider, {});
    EXPECT_TRUE (log.followsGestureRule());
}

TEST_F (WidgetFixture, KnobTakesRangeSkewAndTextOfItsParameter)
{
    ui::Knob knob ("Attack", "");
    knob.setBounds (0, 0, 110, 130);
    knob.attach (state, "gate_attack");

    EXPECT_NEAR (knob.slider.getMinimum(), 0.05, 1.0e-6);
    EXPECT_NEAR (knob.slider.getMaximum(), 50.0, 1.0e-6);
    // The slider copies the parameter's skew: proportion 0.5 lands on the 2 ms centre checked in
    // the layout tests.
    EXPECT_NEAR (knob.slider.proportionOfLengthToValue (0.5), 2.0, 1.0e-3) << "skewed around its centre value";
    EXPECT_EQ (textBoxOf (knob.slider)->getText(), parameter ("gate_attack").getCurrentValueAsText());

    // Values set elsewhere (host, assistant) move the knob.
    parameter ("gate_attack").setValueNotifyingHost (parameter ("gate_attack").convertTo0to1 (10.0f));
    EXPECT_NEAR (knob.slider.getValue(), 10.0, 1.0e-3);
}

// A knob's value box reads back the notation it shows, also where a skewed range holds the typed
// value a hair off (10 ms, 1.00 kHz).
TEST_F (WidgetFixture, KnobValueBoxTakesBackWhatItShows)
{
    const std::pair<const char*, const char*> typed[] = {
        { "pan", "L 30" }, { "pan", "R 30" }, { "pan", "Mitte" }, { "eq_b5_freq", "2.50 kHz" },
        { "eq_b4_freq", "1.00 kHz" }, { "eq_b1_freq", "1000 Hz" }, { "unmask_high", "4.00 kHz" },
        { "eq_b1_attack", "10 ms" }, { "gate_attack", "10.0 ms" }, { "comp_ratio", "10:1" },
        { "comp_sc", "aus" }, { "trans_sustain", "-40 %" }, { "unmask_low", "354 Hz" }, { "unmask_high", "1.41 kHz" },
    };

    for (const auto& [id, text] : typed)
    {
        // A fresh knob per case, destroyed at the end of the iteration, so no binding carries
        // over.
        ui::Knob knob ("", "");
        knob.setBounds (0, 0, 110, 130);
        knob.attach (state, id);
        auto* textBox = textBoxOf (knob.slider);
        ASSERT_NE (textBox, nullptr);

        textBox->setText (text, juce::sendNotificationSync);
        // The box must keep the exact notation typed, and the parameter must format its stored
        // value the same way.
        EXPECT_EQ (textBox->getText(), text) << id;
        EXPECT_EQ (parameter (id).getCurrentValueAsText(), text) << id;
    }
}

TEST_F (WidgetFixture, KnobDetachAndRebind)
{
    ui::Knob knob ("Gain", "");
    knob.setBounds (0, 0, 110, 130);
    knob.attach (state, "in_gain");

    GestureLog inLog (parameter ("in_gain")), outLog (parameter ("out_gain"));
    auto* textBox = textBoxOf (knob.slider);

    knob.detach();
    EXPECT_FALSE (knob.isAttached());
    // While unbound, the box shows a dash instead of a value.
    EXPECT_EQ (textBox->getText(), juce::String::fromUTF8 ("–"));

    dragUp (knob.slider, { 40.0f });
    EXPECT_NE (knob.slider.getValue(), 0.0) << "the slider still moves";
    EXPECT_TRUE (inLog.events.empty()) << "but no parameter changes";
    EXPECT_EQ (textBox->getText(), juce::String::fromUTF8 ("–"));

    // Rebinding to another parameter takes its range and value and sends only to it.
    knob.attach (state, "out_gain");
    // Rebinding copies the new parameter's range start of −48 and its current value of 0 dB.
    EXPECT_EQ (knob.slider.getMinimum(), -48.0);
    EXPECT_EQ (knob.slider.getValue(), 0.0);
    EXPECT_EQ (textBox->getText(), parameter ("out_gain").getCurrentValueAsText());

    dragUp (knob.slider, { 25.0f }); // a tenth of 72 dB
    EXPECT_TRUE (inLog.events.empty());
    // Only outLog records anything. The drag span of 250 px now covers 72 dB, so 25 px gives 7.20.
    EXPECT_EQ (outLog.events, (Events { "begin", "value 7.20", "end" }));

    // An unknown ID leaves it unbound, showing the slider's plain number.
    knob.attach (state, "no_such_parameter");
    EXPECT_FALSE (knob.isAttached());
    // Unbound again, the box falls back to the slider's plain number, with no unit.
    EXPECT_EQ (textBox->getText(), knob.slider.getTextFromValue (knob.slider.getValue()));
    EXPECT_FALSE (textBox->getText().endsWith ("dB"));
}

TEST (WidgetLayout, KnobAndChoice)
{
    ui::Knob knob ("Caption", "");
    knob.setBounds (0, 0, 110, 130);
    // The caption takes the top 16 px and the slider the rest: 130 − 16 = 114.
    EXPECT_EQ (knob.label.getBounds(), juce::Rectangle<int> (0, 0, 110, 16));
    EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (0, 16, 110, 114));
    knob.setBounds (0, 0, 50, 12);
    // When the height is under 16, the caption takes all of it and the slider gets zero height.
    EXPECT_EQ (knob.label.getBounds(), juce::Rectangle<int> (0, 0, 50, 12));
    EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (0, 12, 50, 0));

    ui::Choice choice ("Art", "");
    choice.setBounds (0, 0, 200, 24);
    // With the default caption width of 70, the combo gets the remaining 200 − 70 = 130.
    EXPECT_EQ (choice.label.getBounds(), juce::Rectangle<int> (0, 0, 70, 24));
    EXPECT_EQ (choice.combo.getBounds(), juce::Rectangle<int> (70, 0, 130, 24));

    choice.labelWidth = 90;
    choice.setBounds (0, 0, 60, 24);
    // A caption wider than the component is clipped to 60, leaving the combo zero width.
    EXPECT_EQ (choice.label.getBounds(), juce::Rectangle<int> (0, 0, 60, 24));
    EXPECT_EQ (choice.combo.getBounds(), juce::Rectangle<int> (60, 0, 0, 24));

    choice.labelWidth = 0;
    choice.setBounds (0, 0, 100, 24);
    // With no caption width, the combo fills the whole row.
    EXPECT_EQ (choice.combo.getBounds(), juce::Rectangle<int> (0, 0, 100, 24));
}

//==============================================================================
TEST_F (WidgetFixture, ChoiceFillsOnceAndSendsOneGesturePerPick)
{
    ui::Choice choice (juce::String::fromUTF8 ("Sättigungsart"), "");
    choice.attach (state, "sat_mode");

    // The items come from the parameter's choices. Item IDs are index + 1, so the default index 0
    // selects ID 1.
    ASSERT_EQ (choice.combo.getNumItems(), 4);
    EXPECT_EQ (choice.combo.getItemText (0), juce::String::fromUTF8 ("Röhre"));
    EXPECT_EQ (choice.combo.getItemId (3), 4);
    EXPECT_EQ (choice.combo.getSelectedId(), 1);

    GestureLog log (parameter ("sat_mode"));

    // A pick from the popup arrives as an asynchronous change of the selection.
    choice.combo.setSelectedId (3);
    dispatchMessages();
    EXPECT_EQ (log.events, (Events { "begin", "value 2.00", "end" }));

    // The host changes the value: the box follows without sending anything back.
    log.events.clear();
    parameter ("sat_mode").setValueNotifyingHost (parameter ("sat_mode").convertTo0to1 (3.0f));
    dispatchMessages();
    // Value 3 selects ID 4. The log shows only the host's value, with no begin or end from the
    // box.
    EXPECT_EQ (choice.combo.getSelectedId(), 4);
    EXPECT_EQ (log.events, (Events { "value 3.00" }));

    // Items filled by the owner stay; a second attach reuses them.
    ui::Choice custom ("Analyzer", "");
    custom.combo.addItemList ({ "A", "B", "C", "D" }, 1);
    custom.attach (state, "analyzer");
    custom.attach (state, "analyzer");
    // Items added by the owner are not replaced, and attaching twice does not add them again.
    EXPECT_EQ (custom.combo.getNumItems(), 4);
    EXPECT_EQ (custom.combo.getItemText (0), "A");
    // ID 4 is analyzer's default index 3.
    EXPECT_EQ (custom.combo.getSelectedId(), 4);

    ui::Choice unbound ("X", "");
    // An unknown ID leaves the box unbound and does not fill it.
    unbound.attach (state, "no_such_parameter");
    EXPECT_FALSE (unbound.isAttached());
    EXPECT_EQ (unbound.combo.getNumItems(), 0);
}

//==============================================================================
TEST_F (WidgetFixture, SegmentedClickSendsOneGestureAndLightsFromTheParameter)
{
    auto segmented = ui::makeSegmented (parameter ("analyzer"));
    segmented->setBounds (0, 0, 270, 28);

    ASSERT_EQ (segmented->buttons.size(), 4u);
    // 270 px over four segments gives edges at multiples of 67.5 rounded down (0, 67, 135, 202),
    // so the widths alternate 67, 68, 67, 68.
    const int xs[] = { 0, 67, 135, 202 }, widths[] = { 67, 68, 67, 68 };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (segmented->buttons[i]->getX(), xs[i]);
        EXPECT_EQ (segmented->buttons[i]->getWidth(), widths[i]);
    }

    EXPECT_EQ (segmented->buttons[0]->getButtonText(), "Aus");
    // Only inner edges are connected, so the outer corners of the row stay free.
    EXPECT_EQ (segmented->buttons[0]->getConnectedEdgeFlags(), juce::Button::ConnectedOnRight);
    EXPECT_EQ (segmented->buttons[1]->getConnectedEdgeFlags(), juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    EXPECT_EQ (segmented->buttons[3]->getConnectedEdgeFlags(), juce::Button::ConnectedOnLeft);

    auto lit = [&] { std::vector<bool> v; for (auto& b : segmented->buttons) v.push_back (b->getToggleState()); return v; };
    // analyzer defaults to index 3, the last segment.
    EXPECT_EQ (lit(), (std::vector<bool> { false, false, false, true })) << "default Beide";

    GestureLog log (parameter ("analyzer"));
    segmented->buttons[1]->triggerClick();
    dispatchMessages();
    EXPECT_EQ (log.events, (Events { "begin", "value 1.00", "end" }));
    EXPECT_EQ (lit(), (std::vector<bool> { false, true, false, false }));

    // The lit segment again: no change is sent, it stays lit.
    log.events.clear();
    // Clicking the segment that is already lit neither sends a value nor turns it off.
    segmented->buttons[1]->triggerClick();
    dispatchMessages();
    EXPECT_TRUE (log.events.empty());
    EXPECT_EQ (lit(), (std::vector<bool> { false, true, false, false }));

    // Automation moves the light.
    parameter ("analyzer").setValueNotifyingHost (parameter ("analyzer").convertTo0to1 (2.0f));
    EXPECT_EQ (lit(), (std::vector<bool> { false, false, true, false }));
}

namespace
{
    // A processor with one int parameter whose range starts at 1, which the channel strip lacks.
    struct IntParameterProcessor : juce::AudioProcessor
    {
        IntParameterProcessor() : juce::AudioProcessor (BusesProperties())
        {
            // addParameter takes ownership; the raw pointer stays valid for the processor's
            // lifetime. The range is 1..4 with default 1.
            addParameter (parameter = new juce::AudioParameterInt (juce::ParameterID { "count", 1 }, "Count", 1, 4, 1));
        }

        const juce::String getName() const override { return "IntParameterProcessor"; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return "Standard"; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}

        juce::AudioParameterInt* parameter = nullptr;
    };
}

TEST (WidgetSegmented, IntParameterCountsFromTheStartOfItsRange)
{
    IntParameterProcessor processor;
    // Captions are given explicitly because an int parameter has no choice list.
    ui::Segmented segmented (*processor.parameter, { "eins", "zwei", "drei", "vier" });
    GestureLog log (*processor.parameter);

    // The default value 1 is the range start, so the first segment is lit.
    EXPECT_TRUE (segmented.buttons[0]->getToggleState());

    // Segment index 2 sends 1 + 2 = 3, counted from the range start rather than from 0.
    segmented.buttons[2]->triggerClick();
    dispatchMessages();
    EXPECT_EQ (log.events, (Events { "begin", "value 3.00", "end" }));
    EXPECT_TRUE (segmented.buttons[2]->getToggleState());

    log.events.clear();
    segmented.buttons[0]->triggerClick();
    dispatchMessages();
    EXPECT_EQ (log.events, (Events { "begin", "value 1.00", "end" }));
    EXPECT_EQ (segmented.buttons[0]->getButtonText(), "eins");
}

TEST_F (WidgetFixture, SegmentedOnASwitch)
{
    // phase is a 0..1 switch, so two segments cover it.
    ui::Segmented segmented (parameter ("phase"), { "Normal", "Gedreht" });
    GestureLog log (parameter ("phase"));

    segmented.buttons[1]->triggerClick();
    dispatchMessages();
    EXPECT_EQ (log.events, (Events { "begin", "value 1.00", "end" }));
    EXPECT_TRUE (segmented.buttons[1]->getToggleState());
    EXPECT_FALSE (segmented.buttons[0]->getToggleState());
}
