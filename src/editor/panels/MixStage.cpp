#include "editor/panels/MixStage.h"
#include "editor/Painters.h"
#include "editor/Palette.h"
#include "editor/UiHelpers.h"
#include "processor/MorvProcessor.h"
#include "registry/InstanceRegistry.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace
{
    constexpr float sideMargin = 44.0f; // level labels on the right, captions on the left
    constexpr float topMargin = 26.0f;  // footer line above the stage
    constexpr float topLevel = 12.0f;   // dB at the stage's top edge
    constexpr float levelSpan = 42.0f;  // dB from the top edge down to the bottom edge (-30 dB)
    constexpr float bubbleRadius = 15.0f;
    constexpr float focusRingReach = 5.0f; // the focus ring, 4 px out and 1.6 px wide
    constexpr float nameMaxWidth = 160.0f;      // longer names are shortened
    constexpr float highlightMaxWidth = 240.0f; // more than the longest highlight line needs
    constexpr float textHeight = 15.0f;
    constexpr float textPadding = 4.0f; // room around a line of text, so its last glyph never drops

    juce::Font nameFont() { return uiFont (12.0f, juce::Font::bold); }
    juce::Font highlightFont() { return uiFont (11.0f, juce::Font::bold); }

    // A centre for a shape of that radius between low and high, unchanged where it cannot fit.
    float keepInside (float centre, float radius, float low, float high)
    {
        if (high - low < 2.0f * radius)
            return centre;

        return juce::jlimit (low + radius, high - radius, centre);
    }

    // Parameter values are written in the parameters' own steps: whole pan and width values, tenths
    // of a dB for the level. Halves round away from zero.
    float wholeStep (float value) { return std::round (value); }

    bool sameEntries (const std::vector<StageEntry>& a, const std::vector<StageEntry>& b)
    {
        auto fields = [] (const StageEntry& e)
        {
            return std::make_tuple (e.instance, e.name, e.colour.getARGB(), e.pan, e.outGain, e.width, e.loudness,
                                    e.proposedGain, e.stereo, e.own, e.focus, e.showProposal);
        };

        return std::equal (a.begin(), a.end(), b.begin(), b.end(),
                           [&] (const StageEntry& x, const StageEntry& y) { return fields (x) == fields (y); });
    }
    float tenthStep (float value) { return std::round (value * 10.0f) / 10.0f; }
}

MixStage::MixStage (MorvProcessor& ownInstance) : processor (&ownInstance)
{
}

MixStage::~MixStage()
{
    // Gone in the middle of a drag (editor closed): the release will never come, and the dragged
    // instance's host would otherwise keep its pan and level in touch. setParameter skips an
    // instance that has left.
    endDrag();
}

//==============================================================================
void MixStage::refresh()
{
    auto& registry = InstanceRegistry::getInstance();
    const bool showProposals = registry.hasResults() && ! registry.isApplied();

    std::vector<StageEntry> fresh;
    registry.forEachInstance ([&] (MorvProcessor& p)
    {
        StageEntry e;
        e.instance = &p;
        e.name = p.getTrackName();
        e.colour = p.getTrackColour();
        e.pan = p.rawValue ("pan", 0.0f);
        e.outGain = p.rawValue ("out_gain", 0.0f);
        e.width = p.rawValue ("width", 100.0f);
        e.loudness = readPublished (p.shortTermLufs, -120.0f);
        e.stereo = p.getTotalNumOutputChannels() > 1;
        e.own = &p == processor;
        e.focus = isMixFocus (p);

        MixProposalEntry result;
        if (showProposals && registry.resultFor (&p, result) && result.changed)
        {
            e.showProposal = true;
            e.proposedGain = result.gainDb;
        }

        fresh.push_back (std::move (e));
    });

    std::stable_partition (fresh.begin(), fresh.end(), [] (const StageEntry& e) { return ! e.own; });

    const MorvProcessor* dragged = isValidIndex (dragIndex) ? entries[(size_t) dragIndex].instance : nullptr;
    const bool same = sameEntries (entries, fresh);
    entries = std::move (fresh);
    const int previousDrag = dragIndex;
    dragIndex = -1;

    for (size_t i = 0; i < entries.size(); ++i)
        if (dragged != nullptr && entries[i].instance == dragged)
            dragIndex = (int) i;

    // The stage is refreshed many times a second; it is repainted only when what it shows moved.
    if (! same || dragIndex != previousDrag)
        repaint();
}

void MixStage::setParameter (const MorvProcessor* instance, const char* parameterId, float value, bool beginGesture,
                             bool endGesture)
{
    // The registry hands out the instance only while it is registered and keeps its lock for the
    // whole write, so an instance removed meanwhile is never touched.
    InstanceRegistry::getInstance().withInstance (const_cast<MorvProcessor*> (instance), [&] (MorvProcessor& p)
    {
        auto* parameter = p.parameters.getParameter (parameterId);
        if (parameter == nullptr)
            return;

        if (beginGesture)
            parameter->beginChangeGesture();

        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));

        if (endGesture)
            parameter->endChangeGesture();
    });
}

//==============================================================================
float MixStage::stageWidth() const
{
    return std::max (0.0f, (float) getWidth() - 2.0f * sideMargin);
}

float MixStage::stageHeight() const
{
    return std::max (0.0f, std::max (0.0f, (float) getHeight() - 2.0f * topMargin) - 14.0f);
}

bool MixStage::hasStageArea() const
{
    return stageWidth() > 0.0f && stageHeight() > 0.0f;
}

juce::Rectangle<float> MixStage::stageArea() const
{
    return { sideMargin, topMargin, stageWidth(), stageHeight() };
}

float MixStage::panToX (float pan) const
{
    const float half = stageWidth() * 0.5f;
    return sideMargin + half + pan * 0.01f * half;
}

float MixStage::xToPan (float x) const
{
    const float half = stageWidth() * 0.5f;
    if (half <= 0.0f)
        return 0.0f;

    return juce::jlimit (-100.0f, 100.0f, (x - (sideMargin + half)) / half * 100.0f);
}

float MixStage::levelToY (float gainDb) const
{
    return topMargin + (topLevel - juce::jlimit (topLevel - levelSpan, topLevel, gainDb)) / levelSpan * stageHeight();
}

float MixStage::yToLevel (float y) const
{
    const float height = stageHeight();
    if (height <= 0.0f)
        return topLevel;

    return topLevel - (y - topMargin) / height * levelSpan;
}

juce::Rectangle<float> MixStage::entryBounds (const StageEntry& entry) const
{
    float half = bubbleRadius;
    if (entry.stereo)
        half += entry.width * 0.01f * stageWidth() * 0.05f;

    // At pan ±100 the centre lies on the stage's side edge, and half the bubble would cover the
    // captions on the left or the level labels on the right; it rests against the edge instead.
    const float x = keepInside (panToX (entry.pan), half + focusRingReach, sideMargin, sideMargin + stageWidth());

    return { x - half, insideStage (levelToY (entry.outGain), bubbleRadius) - bubbleRadius, 2.0f * half,
             2.0f * bubbleRadius };
}

float MixStage::insideStage (float y, float radius) const
{
    // Drawn from its level alone, a shape at the edge of the range would cover the footer line
    // above the stage or the captions below it; it rests against the stage's edge instead.
    return keepInside (y, radius, topMargin, topMargin + stageHeight());
}

juce::Rectangle<float> MixStage::textBoxOverStage (float centreX, float y, float width, float maxWidth,
                                                   float height) const
{
    const float half = std::min (width, maxWidth) * 0.5f;
    return { keepInside (centreX, half, sideMargin, sideMargin + stageWidth()) - half, y, 2.0f * half, height };
}

std::pair<float, float> MixStage::textRows (juce::Rectangle<float> bubble) const
{
    // Under the bubble, or above it where the lines would run into the captions below the stage
    // or out of the component.
    const bool above = bubble.getBottom() + 31.0f > topMargin + stageHeight();
    return above ? std::make_pair (bubble.getY() - 17.0f, bubble.getY() - 31.0f)
                 : std::make_pair (bubble.getBottom() + 2.0f, bubble.getBottom() + 16.0f);
}

juce::Rectangle<float> MixStage::nameBox (const StageEntry& entry) const
{
    const auto r = entryBounds (entry);
    return textBoxOverStage (r.getCentreX(), textRows (r).first, nameFont().getStringWidthFloat (entry.name) + textPadding,
                             nameMaxWidth, textHeight);
}

juce::Rectangle<float> MixStage::highlightBox (const StageEntry& entry) const
{
    const auto r = entryBounds (entry);
    return textBoxOverStage (r.getCentreX(), textRows (r).second,
                             highlightFont().getStringWidthFloat (highlightText (entry)) + textPadding,
                             highlightMaxWidth, textHeight);
}

juce::Rectangle<float> MixStage::levelLabelBox (float level) const
{
    return { sideMargin + stageWidth() + 4.0f, levelToY (level) - 6.0f, 36.0f, 12.0f };
}

std::array<MixStage::Caption, 5> MixStage::captions() const
{
    const float w = stageWidth();
    const float cx = sideMargin + w * 0.5f;
    const float bottom = topMargin + stageHeight();
    const auto centred = juce::Justification::centred, left = juce::Justification::centredLeft;

    return { { { "L", { 14.0f, bottom + 4.0f, 60.0f, 14.0f }, centred },
               { "MITTE", { cx - 40.0f, bottom + 4.0f, 80.0f, 14.0f }, centred },
               { "R", { sideMargin + w - 30.0f, bottom + 4.0f, 60.0f, 14.0f }, centred },
               { "LAUTER", { 4.0f, 24.0f, 40.0f, 14.0f }, left },
               { "LEISER", { 4.0f, bottom - 12.0f, 40.0f, 14.0f }, left } } };
}

std::vector<juce::Rectangle<float>> MixStage::labelBoxes() const
{
    std::vector<juce::Rectangle<float>> boxes;
    for (float v = topLevel; v >= -30.01f; v -= 6.0f)
        boxes.push_back (levelLabelBox (v));

    for (const auto& c : captions())
        boxes.push_back (c.box);

    return boxes;
}

int MixStage::entryAt (juce::Point<float> position) const
{
    // Nothing on an empty stage can be aimed at, and the drag maths would divide by its size.
    if (! hasStageArea())
        return -1;

    int best = -1;
    float bestScore = 0.0f;

    for (int i = (int) entries.size() - 1; i >= 0; --i)
    {
        const auto& e = entries[(size_t) i];
        const auto r = entryBounds (e);
        if (! r.expanded (4.0f).contains (position))
            continue;

        // The own bubble wins wherever it is under the pointer: the user's own track is the one
        // they most likely mean.
        const float score = position.getDistanceFrom (r.getCentre()) - (e.own ? 1000.0f : 0.0f);
        if (best < 0 || score < bestScore)
        {
            best = i;
            bestScore = score;
        }
    }

    return best;
}

juce::String MixStage::highlightText (const StageEntry& entry)
{
    const auto dot = textFromUtf8 (" · ");
    const int pan = juce::roundToInt (entry.pan);
    const auto panText = pan == 0 ? juce::String ("Mitte") : (pan < 0 ? "L " : "R ") + juce::String (std::abs (pan));
    const auto widthText = entry.stereo ? dot + "Breite " + juce::String (juce::roundToInt (entry.width)) + " %"
                                        : juce::String();

    return formatDecibels (entry.outGain, 1) + dot + panText + widthText;
}

//==============================================================================
void MixStage::mouseMove (const juce::MouseEvent& event)
{
    const int index = entryAt (event.position);
    if (index == hoverIndex)
        return;

    hoverIndex = index;
    const bool overBubble = isValidIndex (index);
    setMouseCursor (overBubble ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
    setTooltip (overBubble ? entries[(size_t) index].name + textFromUtf8 (" – ziehen: Panorama und Pegel")
                           : juce::String());
    repaint();
}

void MixStage::mouseExit (const juce::MouseEvent&)
{
    hoverIndex = -1;
    repaint();
}

void MixStage::mouseDown (const juce::MouseEvent& event)
{
    dragIndex = entryAt (event.position);
    if (! isValidIndex (dragIndex))
        return;

    const auto& e = entries[(size_t) dragIndex];
    widthDrag = (event.mods.isCtrlDown() || event.mods.isAltDown()) && e.stereo;
    pressPosition = event.position;
    pressPan = e.pan;
    pressGain = e.outGain;
    pressWidth = e.width;

    // The unchanged values only open the gestures that the drag's writes and the release close.
    if (widthDrag)
    {
        setParameter (e.instance, "width", e.width, true, false);
    }
    else
    {
        setParameter (e.instance, "pan", e.pan, true, false);
        setParameter (e.instance, "out_gain", e.outGain, true, false);
    }

    repaint();
}

void MixStage::mouseDrag (const juce::MouseEvent& event)
{
    if (! isValidIndex (dragIndex) || ! hasStageArea())
        return;

    auto& e = entries[(size_t) dragIndex];
    const float fine = event.mods.isShiftDown() ? 0.25f : 1.0f;
    const auto position = event.position;

    // Always measured from the press point, so the written steps never accumulate rounding.
    if (widthDrag)
    {
        e.width = juce::jlimit (0.0f, 200.0f, (position.x - pressPosition.x) * 0.6f * fine + pressWidth);
        setParameter (e.instance, "width", wholeStep (e.width), false, false);
    }
    else
    {
        e.pan = juce::jlimit (-100.0f, 100.0f, (xToPan (position.x) - xToPan (pressPosition.x)) * fine + pressPan);
        e.outGain = juce::jlimit (-48.0f, 24.0f, (yToLevel (position.y) - yToLevel (pressPosition.y)) * fine + pressGain);
        setParameter (e.instance, "pan", wholeStep (e.pan), false, false);
        setParameter (e.instance, "out_gain", tenthStep (e.outGain), false, false);
    }

    repaint();
}

void MixStage::mouseUp (const juce::MouseEvent&)
{
    endDrag();
    repaint();
}

void MixStage::endDrag()
{
    if (isValidIndex (dragIndex))
    {
        const auto& e = entries[(size_t) dragIndex];

        if (widthDrag)
        {
            setParameter (e.instance, "width", wholeStep (e.width), false, true);
        }
        else
        {
            setParameter (e.instance, "pan", wholeStep (e.pan), false, true);
            setParameter (e.instance, "out_gain", tenthStep (e.outGain), false, true);
        }
    }

    dragIndex = -1;
}

void MixStage::mouseDoubleClick (const juce::MouseEvent& event)
{
    const int index = entryAt (event.position);
    if (! isValidIndex (index))
        return;

    const auto* instance = entries[(size_t) index].instance;
    setParameter (instance, "pan", 0.0f, true, true);
    setParameter (instance, "width", 100.0f, true, true);
    refresh();
}

void MixStage::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    const int index = entryAt (event.position);
    if (! isValidIndex (index))
        return;

    const auto& e = entries[(size_t) index];
    if (! e.stereo)
        return;

    const float step = wheel.deltaY > 0.0f ? 5.0f : -5.0f;
    setParameter (e.instance, "width", juce::jlimit (0.0f, 200.0f, wholeStep (e.width + step)), true, true);
    refresh();
}

//==============================================================================
void MixStage::paintStage (juce::Graphics& g) const
{
    const float w = stageWidth();
    const float h = stageHeight();
    const float cx = sideMargin + w * 0.5f;
    const float bottom = topMargin + h;

    // An empty area has no gradient to speak of (and a zero-length gradient divides by zero).
    if (hasStageArea())
    {
        g.setGradientFill (juce::ColourGradient (palette::accent.withAlpha (0.08f), cx, topMargin,
                                                 juce::Colours::transparentBlack, cx, bottom, false));
        g.fillRoundedRectangle (stageArea(), 10.0f);
    }

    g.setFont (uiFont (10.0f));
    for (float v = topLevel; v >= -30.01f; v -= 6.0f)
    {
        const float y = levelToY (v);
        const bool zero = v == 0.0f;

        g.setColour (zero ? palette::outline : palette::grid.withAlpha (0.5f));
        g.fillRect (sideMargin, y, w, zero ? 1.5f : 1.0f);

        const int level = (int) v;
        g.setColour (zero ? palette::sky : palette::muted.withAlpha (0.7f));
        g.drawText ((level > 0 ? "+" : "") + juce::String (level), levelLabelBox (v), juce::Justification::centredLeft,
                    false);
    }

    for (float p : { -100.0f, -50.0f, 0.0f, 50.0f, 100.0f })
    {
        g.setColour (p == 0.0f ? palette::outline : palette::grid.withAlpha (0.45f));
        g.fillRect (panToX (p), topMargin, 1.0f, h);
    }

    g.setColour (palette::sky);
    g.setFont (uiFont (11.0f, juce::Font::bold));
    for (const auto& c : captions())
        g.drawText (c.text, c.box, c.justification, false);

    if (entries.size() < 2)
    {
        g.setColour (palette::muted);
        g.setFont (uiFont (12.0f, juce::Font::italic));
        g.drawText (textFromUtf8 ("Auf der Bühne erscheinen alle Spuren mit Morvane. Ziehen setzt Panorama und Pegel."),
                    juce::Rectangle<float> (sideMargin, topMargin + 0.7f * h, w, 0.3f * h), juce::Justification::centred, false);
    }
}

void MixStage::paintProposal (juce::Graphics& g, const StageEntry& e) const
{
    // From the bubble's centre, where the bubble is drawn, to the proposed level.
    const auto from = entryBounds (e).getCentre();
    const float x = from.x;
    const float target = insideStage (levelToY (e.proposedGain), 12.0f);

    g.setColour (palette::gold.withAlpha (0.7f));

    juce::Path line;
    line.startNewSubPath (from);
    line.lineTo (x, target);
    drawDashedPath (g, line, 1.2f, 3.0f, 3.0f);

    juce::Path circle;
    circle.addEllipse (x - 12.0f, target - 12.0f, 24.0f, 24.0f);
    drawDashedPath (g, circle, 1.4f, 3.0f, 3.0f);
}

void MixStage::paintBubble (juce::Graphics& g, const StageEntry& e, bool highlighted) const
{
    const auto r = entryBounds (e);
    const auto centre = r.getCentre();

    // The glow shows how loud the track plays: none below about -50 LUFS, full size from -10.
    const float energy = juce::jlimit (0.0f, 1.0f, (e.loudness + 50.0f) / 40.0f);
    if (energy > 0.01f)
    {
        g.setGradientFill (juce::ColourGradient (e.colour.withAlpha (energy * 0.45f), centre,
                                                 e.colour.withAlpha (0.0f), { r.getRight() + 14.0f, centre.y }, true));
        g.fillEllipse (r.expanded (energy * 14.0f + 4.0f));
    }

    const auto bodyAlpha = (juce::uint8) 0x9e;
    g.setGradientFill (juce::ColourGradient::vertical (e.colour.brighter (0.3f).withAlpha (bodyAlpha), r.getY(),
                                                       e.colour.darker (0.5f).withAlpha (bodyAlpha), r.getBottom()));
    g.fillEllipse (r);

    g.setColour (highlighted ? palette::white : e.own ? palette::gold : e.colour.brighter (0.6f));
    g.drawEllipse (r, highlighted || e.own ? 2.0f : 1.0f);

    if (e.focus)
    {
        g.setColour (palette::orange);
        g.drawEllipse (r.expanded (4.0f), 1.6f);
    }

    g.setColour (palette::white);
    g.setFont (nameFont());
    g.drawText (e.name, nameBox (e), juce::Justification::centred, true);

    if (highlighted)
    {
        g.setColour (palette::gold);
        g.setFont (highlightFont());
        g.drawText (highlightText (e), highlightBox (e), juce::Justification::centred, true);
    }
}

void MixStage::paint (juce::Graphics& g)
{
    drawPanelBackground (g, getLocalBounds().toFloat());
    paintStage (g);

    for (const auto& e : entries)
        if (e.showProposal)
            paintProposal (g, e);

    for (size_t i = 0; i < entries.size(); ++i)
        paintBubble (g, entries[i], (int) i == dragIndex || (int) i == hoverIndex);

    g.setColour (palette::muted);
    g.setFont (uiFont (11.0f, juce::Font::italic));
    g.drawText (textFromUtf8 ("Ziehen: Panorama und Pegel · Umschalt: fein · Mausrad oder ") + "Alt"
                    + textFromUtf8 ("-Ziehen: Breite · Doppelklick: Mitte"),
                juce::Rectangle<float> (14.0f, 4.0f, std::max (0.0f, (float) getWidth() - 28.0f), 16.0f),
                juce::Justification::centredRight, false);
}
