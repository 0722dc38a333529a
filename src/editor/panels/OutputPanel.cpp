/*
 * Builds the output stage's panel on top of KnobPanel: three knobs, a role choice bound to the
 * "role" parameter, and a row of three buttons, of which phase and mix-include are attached to
 * parameters while the focus is set through the instance registry. Each editor tick first brings
 * the focus button in line with the registry, then runs KnobPanel's own tick. The graph is a
 * cached layer: layerKey folds pan, width, channel count, track colour, track name and help text
 * into one key, and only a new key makes layerPainter redraw the stereo picture and the caption
 * beside it.
 */
#include "editor/panels/OutputPanel.h"
#include "editor/Painters.h"
#include "editor/Palette.h"
#include "editor/UiHelpers.h"
#include "processor/MorvProcessor.h"
#include "registry/InstanceRegistry.h"

namespace
{
    // Parameter id, caption and tooltip for each knob handed to KnobPanel.
    const std::vector<KnobSpec> outputKnobs {
        { "out_gain", "Pegel", "Ausgangspegel. Den stellt auch der Mix-Assistent ein" },
        { "pan", "Panorama", "Links/rechts (bei Stereospuren als Balance)" },
        { "width", "Breite", "Stereobreite: 0 % mono, 100 % unverändert, 200 % doppelt so breit" },
    };

    // The help text under the track name in the graph; helpText puts the assistant's proposal in
    // front of it when there is one.
    const char* const graphHelp =
        "Der Ausgangspegel ist der Regler, den der Mix-Assistent stellt. Die Cubase-Fader bleiben dabei auf 0 dB, "
        "damit die Balance stimmt.\n\n"
        "Die Rolle der Spur bestimmt, wie laut sie im Verhältnis zu den anderen werden soll. Automatisch: erkannt "
        "aus dem Spurnamen (Kick, Vox, Gtr …), sonst aus dem Klang.";
}

OutputPanel::OutputPanel (MorvProcessor& processorToUse, ui::AnalyzerData& analyzerDataToUse)
    : KnobPanel (processorToUse, analyzerDataToUse, "Ausgang", outputKnobs),
      roleChoice ("Instrument", textFromUtf8 ("Rolle der Spur für den Mix-Assistenten. Automatisch: aus Spurname und "
                                              "Klang erkannt"))
{
    setUpButton (phaseButton, "Phase drehen", "Polarität umkehren, etwa für Snare unten oder Bass DI gegen Amp");
    setUpButton (includeButton, "Im Mix-Assistenten",
                 "Ausschalten, wenn der Assistent den Pegel dieser Spur nicht anfassen soll");
    setUpButton (focusButton, "Fokus-Spur",
                 "Diese Spur ist der Mittelpunkt des Mixes. Der Assistent richtet alle anderen nach ihr aus");

    // Only phase and include toggle themselves on a click, and their attachments tie that state to
    // "phase" and "mix_include" in both directions. The focus button does not toggle itself, so
    // its lit state comes only from timerTick.
    phaseButton.setClickingTogglesState (true);
    includeButton.setClickingTogglesState (true);
    phaseAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (processor.parameters,
                                                                                              "phase", phaseButton);
    includeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        processor.parameters, "mix_include", includeButton);

    // The focus button only shows the focus; the registry moves it, and the next tick shows it.
    focusButton.onClick = [this] { toggleFocus(); };
    // The focus button lights orange while this instance holds the focus.
    focusButton.setColour (juce::TextButton::buttonOnColourId, palette::orange);

    roleChoice.labelWidth = 90;
    roleChoice.attach (processor.parameters, "role");

    for (auto* control : std::initializer_list<juce::Component*> { &phaseButton, &includeButton, &focusButton,
                                                                   &roleChoice })
        addAndMakeVisible (control);

    extraWidth = 470;
    // Everything in the picture follows settings, the track's name and colour and the assistant's
    // result: it is redrawn only when one of them changes.
    graph.layerKey = [this]
    {
        // The numbers and the two texts make up the key. Because helpText carries the assistant's
        // proposal, a new proposal changes the key as well. The channel count matters because
        // stereoPicture draws a mono track at the minimum width.
        return exactKey ({ processor.rawValue ("pan", 0.0f), processor.rawValue ("width", 100.0f),
                           (double) processor.getTotalNumOutputChannels(), (double) processor.getTrackColour().getARGB() })
               + keyText (processor.getTrackName()) + keyText (helpText());
    };
    graph.layerPainter = [this] (juce::Graphics& g, juce::Rectangle<float> area) { paintStereoPicture (g, area); };
}

void OutputPanel::layoutExtra (juce::Rectangle<int> area)
{
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    // The role choice takes the top 30 px, or the whole height when the area is lower. The gap and
    // button row shrink to what is left, down to 0, so nothing gets a negative height. Example: h
    // = 70 gives a 30 px choice, a 10 px gap and a 28 px row starting 40 px down.
    const int choiceHeight = juce::jmin (h, 30);
    roleChoice.setBounds (x, y, w, choiceHeight);

    const int gap = juce::jmin (h - choiceHeight, 10);
    const int rowY = y + choiceHeight + gap;
    const int rowHeight = juce::jmin (h - choiceHeight - gap, 28);

    // Three buttons with 8 px between them; the last one takes what the division leaves over.
    const int buttonWidth = juce::jmax (0, (w - 16) / 3);
    // Example: w = 300 gives buttonWidth 94, so phase and include take 94 each, the gaps 8 each
    // and focus the remaining 96. The jmin calls keep each piece within what remains: with w = 10
    // all three buttons get 0 px and left stops at the area's right edge.
    int left = x, remaining = w;

    auto place = [&] (juce::Component& c, int width)
    {
        c.setBounds (left, rowY, width, rowHeight);
        left += width;
        remaining -= width;
    };
    auto skip = [&] (int width)
    {
        left += width;
        remaining -= width;
    };

    place (phaseButton, juce::jmin (remaining, buttonWidth));
    skip (juce::jmin (remaining, 8));
    place (includeButton, juce::jmin (remaining, buttonWidth));
    skip (juce::jmin (remaining, 8));
    place (focusButton, remaining);
}

void OutputPanel::timerTick()
{
    // Read on every tick because the registry can move the focus to another instance at any time.
    // dontSendNotification keeps this update from firing the button's click and so from toggling
    // the focus back.
    focusButton.setToggleState (isMixFocus (processor), juce::dontSendNotification);
    KnobPanel::timerTick();
}

void OutputPanel::toggleFocus()
{
    // Taking the focus here takes it from every other instance; giving it up leaves none.
    auto& registry = InstanceRegistry::getInstance();
    // Passing nullptr clears the focus when this instance holds it; otherwise this instance
    // becomes the focus. The button shows the change only on the next tick.
    registry.setFocus (isMixFocus (processor) ? nullptr : &processor);
}

//==============================================================================
OutputPanel::StereoPicture OutputPanel::stereoPicture (juce::Rectangle<float> area) const
{
    // The left 55 % of the area holds the framed box, inset 10 px at the sides and 30 px at top
    // and bottom. The text column follows after a gap of up to 30 px and keeps 20 px free at the
    // right. Example: a 400 × 200 area gives a 200 × 140 box at (10, 30) and a 130 px text column
    // starting 250 px in.
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    StereoPicture picture;
    const float leftWidth = juce::jmin (w, 0.55f * w);
    picture.box = { x + 10.0f, y + 30.0f, juce::jmax (leftWidth - 20.0f, 0.0f), juce::jmax (h - 60.0f, 0.0f) };

    // A mono track has no width to show: it is drawn as narrow as the narrowest stereo picture.
    const float widthFactor = processor.getTotalNumOutputChannels() <= 1
                                  ? 0.04f
                                  : juce::jlimit (0.04f, 1.0f, processor.rawValue ("width", 100.0f) * 0.01f * 0.45f);
    // A width of 100 % gives a factor of 0.45, an ellipse 0.9 of the box wide; the factor reaches
    // 0.5, the box's full width, at about 111 %. A width of 0 is clamped to 0.04, the same as a
    // mono track.
    const float boxWidth = picture.box.getWidth();
    const auto centre = picture.box.getCentre();
    // Pan ±100 moves the dot up to 0.45 of the box width from the centre. For example, pan 100 on
    // a 200 px box puts it 90 px right of the centre, 10 px inside the frame.
    picture.dot = { centre.x + processor.rawValue ("pan", 0.0f) * 0.01f * boxWidth * 0.45f, centre.y };

    const float ellipseWidth = 2.0f * widthFactor * boxWidth;
    // The ellipse is half the box's height and centred on the dot, so at wide settings or with
    // strong pan it overhangs the box; paintStereoPicture clips it.
    picture.ellipse = juce::Rectangle<float> (ellipseWidth, picture.box.getHeight() * 0.5f).withCentre (picture.dot);

    const float gap = juce::jmin (w - leftWidth, 30.0f);
    picture.text = { x + leftWidth + gap, y, juce::jmax (w - leftWidth - gap - 20.0f, 0.0f), h };
    return picture;
}

juce::String OutputPanel::helpText() const
{
    const auto help = textFromUtf8 (graphHelp);

    MixProposalEntry entry;
    // The plain help is returned when the registry has no result for this instance or its result
    // leaves the level unchanged. Otherwise the proposed level, to one decimal, leads the text.
    if (! InstanceRegistry::getInstance().resultFor (&processor, entry) || ! entry.changed)
        return help;

    return textFromUtf8 ("Vorschlag des Assistenten: ") + formatDecibels (entry.gainDb, 1) + "\n\n" + help;
}

void OutputPanel::paintStereoPicture (juce::Graphics& g, juce::Rectangle<float> area) const
{
    const auto picture = stereoPicture (area);
    const auto box = picture.box;

    // Frame and centre line in the grid colour; the centre line stops 8 px short of the frame's
    // top and bottom, and jmax keeps its height from going negative on a low box.
    g.setColour (palette::grid.withAlpha ((juce::uint8) 0xcc));
    g.drawRoundedRectangle (box, 10.0f, 1.0f);
    g.fillRect (juce::Rectangle<float> (box.getCentreX(), box.getY() + 8.0f, 1.0f,
                                        juce::jmax (box.getHeight() - 16.0f, 0.0f)));

    g.setColour (palette::muted);
    g.setFont (uiFont (11.0f, juce::Font::bold));
    // L and R sit 10 px inside the frame, at its vertical middle.
    const juce::Rectangle<float> marks (box.getX() + 10.0f, box.getY() + 10.0f, juce::jmax (box.getWidth() - 20.0f, 0.0f),
                                        juce::jmax (box.getHeight() - 20.0f, 0.0f));
    g.drawText ("L", marks, juce::Justification::centredLeft, false);
    g.drawText ("R", marks, juce::Justification::centredRight, false);

    const auto colour = processor.getTrackColour();
    const auto& ellipse = picture.ellipse;

    if (! ellipse.isEmpty())
    {
        // A wide picture (beyond about 111 %) is wider than its box: it is cut at the box's edge.
        const juce::Graphics::ScopedSaveState insideBox (g);
        // The saved state restores the clip at the end of this block, so the white dot and the
        // caption below the box are drawn unclipped.
        juce::Path boxShape;
        boxShape.addRoundedRectangle (box, 10.0f);
        g.reduceClipRegion (boxShape);

        // Radial gradient from the track colour at the dot to full transparency at half the
        // ellipse's width, so the ellipse fades out toward its ends.
        g.setGradientFill (juce::ColourGradient (colour.withAlpha ((juce::uint8) 0xa6), picture.dot,
                                                 colour.withAlpha ((juce::uint8) 0), picture.dot.translated (ellipse.getWidth() * 0.5f, 0.0f),
                                                 true));
        g.fillEllipse (ellipse);
    }

    g.setColour (palette::white);
    // An 8 px white dot marks the pan whatever the width, also for a mono track.
    g.fillEllipse (juce::Rectangle<float> (8.0f, 8.0f).withCentre (picture.dot));

    g.setColour (palette::sky);
    g.setFont (uiFont (10.5f, juce::Font::bold));
    // The caption sits 6 px below the frame, 14 px high and as wide as the box.
    g.drawText ("STEREOBILD", juce::Rectangle<float> (box.getX(), box.getBottom() + 6.0f, box.getWidth(), 14.0f),
                juce::Justification::centred, false);

    drawCaptionAndHelp (g, picture.text, processor.getTrackName(), helpText());
}
