/*
 * Builds, refreshes and paints the rows of the mix panel's list and stacks them in RowList. Each
 * Row's controls write to its instance only through InstanceRegistry::withInstance. update reads
 * the instance back into the row's texts and flags and repaints only when something the row paints
 * itself has changed. RowList places its rows at the fixed Row::height, in vector order.
 */
#include "assistants/TrackRoles.h"
#include "editor/Palette.h"
#include "editor/UiHelpers.h"
#include "editor/panels/MixPanel.h"
#include "processor/MorvProcessor.h"
#include "registry/InstanceRegistry.h"

#include <tuple>

namespace
{
    // The raw parameter is truncated and clamped to a valid item index, so a raw 2.9 selects index
    // 2 and a negative value selects 0.
    int roleChoice (const MorvProcessor& p)
    {
        return juce::jlimit (0, kNumTrackRoles - 1, (int) p.rawValue ("role"));
    }

    // What the listening run heard: loudness only after a second of signal, and nothing for a
    // reading at the empty end of the scale.
    juce::String heardFrom (const MixCaptureValues& capture, bool listening)
    {
        // Both checks are needed: a reading of -69.95 passes the first but shows "–", while -23.44
        // after one second of signal shows "-23.4 LUFS".
        if (capture.seconds >= 1.0f && capture.loudness > -70.0f && std::isfinite (capture.loudness))
            return capture.loudness <= -69.9f ? textFromUtf8 ("–") : juce::String (capture.loudness, 1) + " LUFS";

        // With less than a second of signal, the text depends only on whether the shared run is
        // listening.
        return textFromUtf8 (listening ? "hört …" : "–");
    }

    const juce::Colour limitDotColour { 0xffff6b5a };
}

MixPanel::Row::Row (MorvProcessor* instanceToShow, bool own) : instance (instanceToShow), isOwn (own)
{
    // Item index = value of "role".
    roleBox.addItemList (roleNames(), 1);
    roleBox.setTooltip ("Rolle dieser Spur. Automatisch: aus Spurname und Klang erkannt");
    roleBox.onChange = [this]
    {
        const int chosen = roleBox.getSelectedItemIndex();
        // Recorded before the early return, so isPickPending stops reporting this pick even when
        // nothing ends up selected.
        shownRole = chosen;
        if (chosen < 0)
            return;

        InstanceRegistry::getInstance().withInstance (instance, [chosen] (MorvProcessor& p)
        {
            // Skips the write when the instance already holds the chosen role, so an unchanged
            // role is not set again.
            if (roleChoice (p) != chosen)
                p.setParameterValue ("role", (float) chosen);
        });
    };
    addAndMakeVisible (roleBox);

    focusButton.setButtonText ("Fokus");
    focusButton.setTooltip ("Mittelpunkt des Mixes: alle anderen Spuren richten sich nach dieser");
    focusButton.setColour (juce::TextButton::buttonOnColourId, palette::orange);
    // Clicking the focused row clears the focus; clicking any other row moves the focus to its
    // instance.
    focusButton.onClick = [this] { InstanceRegistry::getInstance().setFocus (isFocus ? nullptr : instance); };
    addAndMakeVisible (focusButton);

    includeToggle.setTooltip (textFromUtf8 ("Spur im Mix-Assistenten berücksichtigen"));
    includeToggle.onClick = [this]
    {
        const float value = includeToggle.getToggleState() ? 1.0f : 0.0f;
        InstanceRegistry::getInstance().withInstance (instance, [value] (MorvProcessor& p)
        {
            p.setParameterValue ("mix_include", value);
        });
    };
    addAndMakeVisible (includeToggle);
}

void MixPanel::Row::update (const MorvProcessor& p)
{
    auto& r = InstanceRegistry::getInstance();

    // What the row paints itself; its controls repaint on their own when they change.
    auto painted = [this]
    {
        return std::make_tuple (trackNameText, heardText, levelText, proposalText, proposalLabel, stripeColour,
                                isFocus, isChanged, hasResult);
    };
    // Snapshot taken before any field changes, so it can be compared with the state after
    // refreshing.
    const auto before = painted();

    trackNameText = p.getTrackName();
    stripeColour = p.getTrackColour().getARGB();

    // The first item names the role that "Automatisch" resolves to.
    roleBox.changeItemText (1, "Auto: " + roleName (p.getEffectiveRole()));
    // Leaves a pick the user has made but whose onChange has not yet arrived.
    showSelection (roleBox, shownRole, roleChoice (p));

    isFocus = isMixFocus (p);
    focusButton.setToggleState (isFocus, juce::dontSendNotification);
    includeToggle.setToggleState (isMixIncluded (p), juce::dontSendNotification);

    heardText = heardFrom (p.readMixCapture(), r.listening.load());
    levelText = formatDecibels (p.rawValue ("out_gain"), 1);

    MixProposalEntry entry;
    hasResult = r.resultFor (&p, entry);
    // Tracks the engine left out carry no target and show no proposal.
    proposalText = hasResult && entry.targetLufs > -119.0f ? formatDecibels (entry.gainDb, 1) : textFromUtf8 ("–");
    isChanged = hasResult && entry.changed;
    proposalLabel = hasResult ? entry.label : juce::String();

    // The tooltip is set only when it differs, so the unchanged label is not set again on every
    // refresh.
    if (getTooltip() != proposalLabel)
        setTooltip (proposalLabel);

    if (painted() != before)
        repaint();
}

juce::String MixPanel::Row::nameText() const
{
    return isOwn ? trackNameText + "  (diese)" : trackNameText;
}

void MixPanel::Row::resized()
{
    const int h = getHeight();
    // Fixed x positions that leave the columns paint draws to free: name 18–220, heard 430–516,
    // level 520–600, proposal 604–696.
    roleBox.setBounds (230, 5, 190, h - 10);
    focusButton.setBounds (704, 6, 64, h - 12);
    includeToggle.setBounds (784, 7, 22, h - 14);
}

void MixPanel::Row::paint (juce::Graphics& g)
{
    const float w = (float) juce::jmax (0, getWidth());
    // ih leaves 2 px above and below the rounded background, and jmax keeps a tiny row from
    // getting a negative height.
    const float ih = (float) juce::jmax (0, getHeight() - 4);

    g.setColour (isOwn ? palette::accent.withAlpha (0.16f) : palette::white.withAlpha (0.04f));
    g.fillRoundedRectangle (0.0f, 2.0f, w, ih, 6.0f);

    g.setColour (juce::Colour (stripeColour));
    g.fillRoundedRectangle (4.0f, 7.0f, 5.0f, ih - 10.0f, 2.5f);

    g.setColour (palette::white);
    g.setFont (uiFont (13.5f, juce::Font::bold));
    g.drawText (nameText(), juce::Rectangle<float> (18.0f, 2.0f, 202.0f, ih), juce::Justification::centredLeft, true);

    g.setFont (uiFont (12.5f));
    g.setColour (palette::pale);
    g.drawText (heardText, juce::Rectangle<float> (430.0f, 2.0f, 86.0f, ih), juce::Justification::centredRight);
    g.drawText (levelText, juce::Rectangle<float> (520.0f, 2.0f, 80.0f, ih), juce::Justification::centredRight);

    g.setColour (isChanged ? palette::gold : palette::muted);
    g.setFont (uiFont (12.5f, isChanged ? juce::Font::bold : juce::Font::plain));
    g.drawText (proposalText, juce::Rectangle<float> (604.0f, 2.0f, 92.0f, ih), juce::Justification::centredRight);

    // The engine's note that the gain hit its limit.
    if (proposalLabel.contains ("Grenze"))
    {
        g.setColour (limitDotColour);
        // The dot's centre lies at ih / 2 + 2, which is the vertical middle of the text band from
        // 2 to 2 + ih.
        g.fillEllipse (608.0f, ih / 2.0f - 1.0f, 6.0f, 6.0f);
    }
}

//==============================================================================
void MixPanel::RowList::resized()
{
    const int width = juce::jmax (0, getWidth());
    // Row i starts at 34 * i, so the fourth row starts at 102. The list's own height is not set
    // here.
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i]->setBounds (0, Row::height * (int) i, width, Row::height);
}
