#pragma once

#include "editor/panels/MixStage.h"
#include "editor/panels/ModulePanel.h"
#include "editor/ui/ParameterWidgets.h"

#include <memory>
#include <vector>

// The mix assistant's panel: the project-wide genre and sum target, the shared listening run,
// computing, applying and undoing the level proposal, the track assistant for all included tracks
// at once, and every registered instance as a list of rows or on the stage. It polls the registry
// from timerTick instead of subscribing to it. Message thread only.
class MixPanel : public ModulePanel
{
public:
    // One registered instance in the list: name and colour, role, what the run heard, the current
    // and the proposed output level, and the focus and include switches. Its controls edit that
    // instance through the registry, and only while it is registered.
    class Row : public juce::Component,
                public juce::SettableTooltipClient
    {
    public:
        static constexpr int height = 34;

        Row (MorvProcessor* instanceToShow, bool own);

        // Refreshes every text, flag and control from the instance. The caller holds the registry
        // lock and has checked that the instance is still registered.
        void update (const MorvProcessor& instance);

        // The name as the row shows it: the own instance is marked.
        juce::String nameText() const;

        // The role list is open, or a role picked in it still waits for its onChange (a combo box
        // delivers it asynchronously).
        bool isPickPending() const { return roleBox.isPopupActive() || roleBox.getSelectedItemIndex() != shownRole; }

        void paint (juce::Graphics& g) override;
        void resized() override;

        MorvProcessor* const instance; // never owned
        const bool isOwn;

        juce::ComboBox roleBox;
        juce::TextButton focusButton;
        juce::ToggleButton includeToggle;

        juce::String trackNameText, heardText, levelText, proposalText, proposalLabel;
        juce::uint32 stripeColour = 0;
        bool isFocus = false;
        bool isChanged = false;
        bool hasResult = false;

    private:
        int shownRole = -1;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Row)
    };

    // The rows stacked top to bottom in the registry's order; the panel's viewport scrolls it.
    class RowList : public juce::Component
    {
    public:
        void resized() override;

        std::vector<std::unique_ptr<Row>> rows;
    };

    MixPanel (MorvProcessor& processor, ui::AnalyzerData& analyzerData);
    ~MixPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerTick() override;

    // Recreates the rows when the registry's instance list is no longer the one they show.
    void rebuildRows();
    // Refreshes every row whose instance is still registered.
    void updateRows();
    // Some row's role pick is under way; rebuilding the rows now would lose it.
    bool isRowPickPending() const;
    // Button texts, tooltips and enabled states; the genre and sum choices follow the registry.
    void updateButtons();
    void setView (bool showStage);

    ui::Choice genreChoice, sumChoice;
    juce::TextButton listenButton, recalcButton, applyButton, undoButton, stripsButton;
    juce::String batchMessage;
    juce::TextButton listButton, stageButton;
    MixStage stage;
    juce::Viewport rowViewport;
    std::unique_ptr<RowList> rowList;
    std::vector<const MorvProcessor*> shownInstances;
    juce::Rectangle<int> headerArea, bodyArea;
    int tickCount = 0;
    int lastRevision = -1;
    juce::String statusLine;

private:
    // Selects an item without notification, unless the user's own pick is still waiting for its
    // onChange (a combo box delivers it asynchronously): shownIndex is the item last selected here
    // or last handled in onChange, so a selection that differs from it is such a pick.
    static void showSelection (juce::ComboBox& box, int& shownIndex, int index);

    void chooseGenre();
    void chooseSum();
    void listenClicked();
    void recalculate();
    void applyClicked();
    void undoClicked();
    void stripsClicked();
    void reanalyseIfSettled();
    void analyse();
    juce::String composeStatus() const;

    int shownGenre = -1, shownSum = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixPanel)
};
