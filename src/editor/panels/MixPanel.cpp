/*
 * Drives the mix assistant page, which works on the shared InstanceRegistry rather than on this
 * instance alone. It holds the genre and sum choices, the listen, recalculate, apply, undo and
 * channel-strip buttons, and either a scrollable list with one row per registered instance or the
 * stage view. Button handlers call into the registry. timerTick polls the registry's revision and
 * listening flag to rebuild rows, update the buttons and compose the status line. Changing genre
 * or sum stores it in the registry and re-runs the analysis once results exist and no run is
 * active. The view choice is stored in the processor's mixView, and timerTick follows that value.
 */
#include "editor/panels/MixPanel.h"
#include "assistants/MixAssistant.h"
#include "editor/Painters.h"
#include "editor/Palette.h"
#include "editor/UiHelpers.h"
#include "processor/MorvProcessor.h"
#include "registry/InstanceRegistry.h"

#include <algorithm>

namespace
{
    // Shorthand for InstanceRegistry::getInstance(), used by every method here.
    InstanceRegistry& registry() { return InstanceRegistry::getInstance(); }

    // Column captions of the list, at the row coordinates the rows draw their columns at.
    struct ColumnCaption
    {
        const char* text;
        // Offsets are relative to the body box plus 10 px, as applied in paint.
        int x, width;
        juce::Justification justification;
    };

    const ColumnCaption columnCaptions[] {
        { "SPUR", 14, 210, juce::Justification::centredLeft },
        { "ROLLE", 230, 190, juce::Justification::centredLeft },
        { "GEHÖRT", 430, 86, juce::Justification::centredRight },
        { "PEGEL", 520, 80, juce::Justification::centredRight },
        { "VORSCHLAG", 604, 92, juce::Justification::centredRight },
        { "FOKUS", 704, 64, juce::Justification::centred },
        { "MIT", 776, 40, juce::Justification::centred },
    };
}

MixPanel::MixPanel (MorvProcessor& processorToUse, ui::AnalyzerData& analyzerDataToUse)
    : ModulePanel (processorToUse, analyzerDataToUse),
      genreChoice ("Genre", textFromUtf8 ("Musikstil: verschiebt die Gewichte (z. B. Kick und Bass bei Elektronisch lauter)")),
      sumChoice ("Summe", textFromUtf8 ("Fokus-Spur bleibt: alles richtet sich nach ihrem jetzigen Pegel. Sonst wird "
                                        "die Summe auf diese Lautheit gebracht (Headroom für den Master)")),
      stage (processorToUse),
      rowList (std::make_unique<RowList>())
{
    auto& r = registry();

    // Item index = genre and sum option number.
    genreChoice.combo.addItemList (genreNames(), 1);
    genreChoice.labelWidth = 60;
    // The callback is set after the list is filled. Because showSelection below uses
    // dontSendNotification, the initial selection does not call chooseGenre or start an analysis.
    genreChoice.combo.onChange = [this] { chooseGenre(); };
    addAndMakeVisible (genreChoice);

    sumChoice.combo.addItemList (makeSumTargetNames (textFromUtf8 ("Fokus-Spur bleibt")), 1);
    sumChoice.labelWidth = 60;
    sumChoice.combo.onChange = [this] { chooseSum(); };
    addAndMakeVisible (sumChoice);

    showSelection (genreChoice.combo, shownGenre, r.mixGenre.load());
    showSelection (sumChoice.combo, shownSum, r.mixSum.load());

    listenButton.setColour (juce::TextButton::buttonColourId, palette::orange);
    listenButton.setColour (juce::TextButton::textColourOffId, palette::white);
    listenButton.onClick = [this] { listenClicked(); };
    addAndMakeVisible (listenButton);

    setUpButton (recalcButton, "Neu berechnen",
                 "Vorschlag mit den aktuellen Rollen, Fokus und Genre neu berechnen (ohne neu zuzuhören)");
    setUpButton (applyButton, "Übernehmen", "Ausgangspegel aller Spuren auf den Vorschlag setzen");
    setUpButton (undoButton, "Rückgängig", "Pegel von vor dem Übernehmen wiederherstellen");
    setUpButton (stripsButton, "Kanalzüge einstellen",
                 "Spur-Assistent für alle Spuren auf einmal: Gate, EQ, Kompressor, Transienten und Sättigung aus "
                 "dem letzten Zuhören. Danach noch einmal zuhören, damit die Pegel stimmen");
    // The apply button is tinted so it stands out from the other actions.
    applyButton.setColour (juce::TextButton::buttonColourId, palette::accent.withAlpha (0.6f));
    recalcButton.onClick = [this] { recalculate(); };
    applyButton.onClick = [this] { applyClicked(); };
    undoButton.onClick = [this] { undoClicked(); };
    stripsButton.onClick = [this] { stripsClicked(); };

    for (auto* button : { &recalcButton, &applyButton, &undoButton, &stripsButton })
        addAndMakeVisible (button);

    setUpButton (listButton, "Liste", "Alle Spuren als Liste mit Rolle, Messung und Vorschlag");
    setUpButton (stageButton, "Bühne", "Grafischer Mixer: Panorama, Pegel und Breite aller Spuren auf einer Bühne");
    // The two view buttons join into one switch.
    listButton.setConnectedEdges (juce::Button::ConnectedOnRight);
    stageButton.setConnectedEdges (juce::Button::ConnectedOnLeft);
    listButton.onClick = [this] { setView (false); };
    stageButton.onClick = [this] { setView (true); };
    addAndMakeVisible (listButton);
    addAndMakeVisible (stageButton);

    // Added hidden; setView at the end decides between stage and list.
    addChildComponent (stage);

    // false: the viewport does not own the list; rowList does, and the destructor detaches it
    // first.
    rowViewport.setViewedComponent (rowList.get(), false);
    // Vertical scroll bar only.
    rowViewport.setScrollBarsShown (true, false);
    addAndMakeVisible (rowViewport);

    rebuildRows();
    updateButtons();
    // mixView 1 means the stage view, any other value the list.
    setView (processor.mixView.load() == 1);
}

MixPanel::~MixPanel()
{
    // The viewport would otherwise still point at the list while the list is destroyed first.
    rowViewport.setViewedComponent (nullptr, false);
}

// The box follows the registry only while it still shows what was last shown. With shownIndex 2,
// the box at 2 and the registry at 4, the box moves to 4 and shownIndex becomes 4; with the box at
// 3, nothing changes.
void MixPanel::showSelection (juce::ComboBox& box, int& shownIndex, int index)
{
    if (box.getSelectedItemIndex() != shownIndex)
        return;

    box.setSelectedItemIndex (index, juce::dontSendNotification);
    shownIndex = index;
}

//==============================================================================
void MixPanel::chooseGenre()
{
    shownGenre = genreChoice.combo.getSelectedItemIndex();
    // An empty box gives index -1, which jlimit stores as 0 while shownGenre keeps -1.
    registry().mixGenre.exchange (juce::jlimit (0, kNumMixGenres - 1, shownGenre));
    reanalyseIfSettled();
}

void MixPanel::chooseSum()
{
    shownSum = sumChoice.combo.getSelectedItemIndex();
    registry().mixSum.exchange (juce::jlimit (0, kNumSumTargets - 1, shownSum));
    reanalyseIfSettled();
}

void MixPanel::reanalyseIfSettled()
{
    // While a run goes on, or before the first analysis, the choice only takes effect with the
    // next analysis.
    auto& r = registry();
    if (r.hasResults() && ! r.listening.load())
        analyse();
}

void MixPanel::analyse()
{
    auto& r = registry();
    MixProposal proposal; // the registry keeps the results it needs
    // Uses the stored genre and sum, not the box contents.
    r.analyseMix (proposal, r.mixGenre.load(), r.mixSum.load());
}

void MixPanel::recalculate()
{
    // Clearing the batch message lets the status line go back to the analysis notes.
    batchMessage.clear();
    analyse();
}

void MixPanel::listenClicked()
{
    batchMessage.clear();
    auto& r = registry();

    // The same button starts a run, or ends a running one.
    if (! r.listening.load())
    {
        r.startListening();
        return;
    }

    // Whoever started the run, any panel ends it.
    r.stopListening();
    // Analysing right after stopping makes a proposal from the run that just ended.
    analyse();
}

void MixPanel::applyClicked()
{
    batchMessage.clear();
    registry().applyMixProposal();
}

void MixPanel::undoClicked()
{
    batchMessage.clear();
    registry().undoMix();
}

void MixPanel::stripsClicked()
{
    // The message reports how many strips changed and stays until the next action button clears
    // it; composeStatus shows it whenever no run is active.
    const int changed = registry().applyTrackAssistantToIncluded();
    batchMessage = juce::String (changed)
                   + textFromUtf8 (" Kanalzüge eingestellt. Jetzt noch einmal »Zuhören«, damit die Pegel zur neuen "
                                   "Bearbeitung passen.");
}

//==============================================================================
void MixPanel::rebuildRows()
{
    std::vector<MorvProcessor*> instances;
    registry().forEachInstance ([&instances] (MorvProcessor& p) { instances.push_back (&p); });

    // The four-iterator std::equal also compares lengths, so only the same instances in the same
    // order keep the rows.
    if (std::equal (instances.begin(), instances.end(), shownInstances.begin(), shownInstances.end()))
        return;

    shownInstances.assign (instances.begin(), instances.end());
    rowList->rows.clear();

    for (auto* instance : instances)
    {
        // The second argument marks the row of this panel's own instance.
        auto row = std::make_unique<Row> (instance, instance == &processor);
        rowList->addAndMakeVisible (*row);
        rowList->rows.push_back (std::move (row));
    }

    // Before the viewport has a size, the width falls back to the body width less 20, the
    // viewport's width in resized.
    int width = rowViewport.getMaximumVisibleWidth();
    if (width < 1)
        width = bodyArea.getWidth() - 20;

    rowList->setSize (juce::jmax (0, width), Row::height * (int) rowList->rows.size());
    // A list of the same length keeps its size, and resized would not place the new rows.
    rowList->resized();
    updateRows();
}

void MixPanel::updateRows()
{
    auto& r = registry();
    // Each row is updated through withInstance with its stored pointer, instead of the pointer
    // being used directly here.
    for (auto& row : rowList->rows)
        r.withInstance (row->instance, [&row] (MorvProcessor& p) { row->update (p); });
}

bool MixPanel::isRowPickPending() const
{
    // True when any row is still waiting for a role pick.
    return std::any_of (rowList->rows.begin(), rowList->rows.end(), [] (const auto& row) { return row->isPickPending(); });
}

void MixPanel::updateButtons()
{
    auto& r = registry();
    const bool listening = r.listening.load();

    listenButton.setButtonText (listenButtonText (listening));
    listenButton.setTooltip (listening ? textFromUtf8 ("Zuhören beenden und Pegel berechnen")
                                       : textFromUtf8 ("Alle Morvane messen gleichzeitig, während der Song läuft"));

    const bool hasResults = r.hasResults();
    // Recalculate and apply need results and no active run; undo follows only canUndo.
    setEnabledDimmed (recalcButton, ! listening && hasResults);
    setEnabledDimmed (applyButton, ! listening && hasResults);
    setEnabledDimmed (undoButton, r.canUndo());

    // The track assistant needs at least 3 s of signal on some track.
    bool anyHeard = false;
    // forEachInstance cannot stop early, so the flag skips copying further snapshots once one
    // track qualifies; a non-finite value counts as 0 s.
    if (! listening)
        r.forEachInstance ([&anyHeard] (MorvProcessor& p)
        {
            if (! anyHeard)
                anyHeard = finiteOr (p.copyTrackSnapshot().secondsWithSignal, 0.0f) >= 3.0f;
        });
    setEnabledDimmed (stripsButton, anyHeard);

    // Brings the choices in line with the registry when another panel changed them.
    showSelection (genreChoice.combo, shownGenre, r.mixGenre.load());
    showSelection (sumChoice.combo, shownSum, r.mixSum.load());
}

void MixPanel::setView (bool showStage)
{
    // Stored in the processor, so timerTick and the next construction of this panel show the same
    // view.
    processor.mixView.exchange (showStage ? 1 : 0);
    stage.setVisible (showStage);
    rowViewport.setVisible (! showStage);
    listButton.setToggleState (! showStage, juce::dontSendNotification);
    stageButton.setToggleState (showStage, juce::dontSendNotification);

    // Refreshes at once rather than waiting for the next even tick.
    if (showStage)
        stage.refresh();

    repaint();
}

//==============================================================================
void MixPanel::timerTick()
{
    // While hidden nothing is polled; a revision change is caught on the next visible tick.
    if (! isVisible())
        return;

    auto& r = registry();
    const bool wantStage = processor.mixView.load() == 1;
    // Keeps the shown view in line with mixView.
    if (stage.isVisible() != wantStage)
        setView (wantStage);

    // A changed instance list rebuilds the rows, which would drop a role the user is picking in
    // one of them: the change is taken up once the pick has arrived.
    const int revision = r.revision.load();
    if (revision != lastRevision && ! isRowPickPending())
    {
        // The revision is taken only together with the rebuild, so a change skipped for a pending
        // pick is retried on later ticks.
        lastRevision = revision;
        rebuildRows();
        updateButtons();
    }

    // The stage is refreshed on every other tick.
    if (stage.isVisible() && tickCount % 2 == 0)
        stage.refresh();

    ++tickCount;
    // Rows and status are refreshed on every sixth tick, or on every tick while a run is active.
    if (tickCount % 6 != 0 && ! r.listening.load())
        return;

    if (rowViewport.isVisible())
        updateRows();

    const auto text = composeStatus();
    // Only the header is repainted, and only when the text changed.
    if (text != statusLine)
    {
        statusLine = text;
        repaint (headerArea);
    }
}

juce::String MixPanel::composeStatus() const
{
    auto& r = registry();

    // Priority: an active run, then the batch message, then the analysis notes, then the how-to
    // text.
    if (r.listening.load())
    {
        const double seconds = r.listeningSeconds();
        // Below 10 s of listening the text asks for more time; after that it says how to finish.
        return listeningCaption (seconds) + ". Spiel den Song ab, am besten den vollsten Teil (Refrain). "
               + (seconds < 10.0 ? juce::String ("Mindestens 10 Sekunden.")
                               : textFromUtf8 ("Zum Beenden auf »Fertig – Vorschlag« klicken."));
    }

    if (batchMessage.isNotEmpty())
        return batchMessage;

    if (r.hasResults())
        return r.getNotes().joinIntoString (textFromUtf8 (" · "))
               + (r.isApplied() ? textFromUtf8 (" · übernommen")
                                : textFromUtf8 (" · gelb = Änderung, mit »Übernehmen« setzen"));

    return textFromUtf8 ("So geht's: 1. Auf jede Spur einen Morvane legen (Cubase-Fader auf 0 dB). 2. »Zuhören« klicken "
                         "und den Song abspielen. 3. Nach 15–30 Sekunden »Fertig« klicken. 4. Vorschlag prüfen und "
                         "übernehmen.");
}

//==============================================================================
void MixPanel::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    headerArea = { 0, 0, w, 144 };
    bodyArea = { 0, 152, w, h - 152 };

    juce::Rectangle<int> choices (14, 32, w - 28, 28);
    // Genre gets up to 250 px, then a 16 px gap and 280 px for the sum choice.
    genreChoice.setBounds (choices.removeFromLeft (juce::jmin (w - 28, 250)));
    choices.removeFromLeft (16);
    sumChoice.setBounds (choices.removeFromLeft (280));
    listButton.setBounds (w - 194, 32, 90, 28);
    stageButton.setBounds (w - 104, 32, 90, 28);

    juce::Rectangle<int> actions (14, 68, w - 28, 28);
    const std::pair<juce::Button*, int> actionWidths[] {
        { &listenButton, 190 }, { &recalcButton, 140 }, { &applyButton, 140 }, { &undoButton, 120 }, { &stripsButton, 190 }
    };
    // Buttons run left to right with 10 px gaps: 830 px in all for these widths.
    for (const auto& [button, width] : actionWidths)
    {
        button->setBounds (actions.removeFromLeft (width));
        actions.removeFromLeft (10);
    }

    stage.setBounds (6, 158, juce::jmax (0, w - 12), juce::jmax (0, h - 164));
    // The list starts 26 px below the body's top, leaving room for the column captions drawn at
    // body y + 10.
    rowViewport.setBounds (10, 184, w - 20, h - 192);
    // The height stays at least 1 px even with no rows.
    rowList->setSize (rowViewport.getMaximumVisibleWidth(), juce::jmax (1, Row::height * (int) rowList->rows.size()));
}

void MixPanel::paint (juce::Graphics& g)
{
    auto& r = registry();
    const auto header = headerArea.toFloat();
    const auto body = bodyArea.toFloat();

    drawTitledBox (g, header, "MIX-ASSISTENT");
    drawPanelBox (g, body, 12.0f);

    g.setColour (palette::muted);
    g.setFont (uiFont (11.0f));
    // The count comes from shownInstances, which changes only in rebuildRows.
    g.drawText (juce::String ((int) shownInstances.size()) + " Morvane im Projekt",
                juce::Rectangle<float> (header.getRight() - 254.0f, header.getY() + 8.0f, 240.0f, 16.0f),
                juce::Justification::centredRight, true);

    const bool listening = r.listening.load();
    g.setColour (listening ? palette::gold : palette::pale);
    g.setFont (uiFont (12.5f, listening ? juce::Font::bold : juce::Font::italic));
    // At most two lines, with no horizontal squashing.
    g.drawFittedText (statusLine, headerArea.getX() + 14, headerArea.getY() + 104, headerArea.getWidth() - 28, 34,
                      juce::Justification::topLeft, 2, 1.0f);

    // In stage view the captions and help text are not drawn.
    if (stage.isVisible())
        return;

    for (const auto& caption : columnCaptions)
        drawHeader (g, textFromUtf8 (caption.text),
                    { body.getX() + 10.0f + (float) caption.x, body.getY() + 10.0f, (float) caption.width, 16.0f },
                    caption.justification);

    // With fewer than two instances there is nothing to balance, so a hint is drawn under the
    // captions.
    if (shownInstances.size() < 2)
        drawHelpText (g,
                      textFromUtf8 ("Erst wenn auf mehreren Spuren ein Morvane liegt, kann der Assistent sie gegeneinander "
                                    "ausbalancieren. Tipp: in Cubase einen Morvane auf alle markierten Spuren gleichzeitig "
                                    "einfügen (Insert mit gedrückter Umschalt-+Alt-Taste)."),
                      { body.getX() + 24.0f, body.getY() + 80.0f, body.getWidth() - 48.0f, 60.0f });
}
