#include "editor/panels/EqDisplay.h"
#include "editor/Painters.h"
#include "editor/Palette.h"

void EqDisplay::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    drawPanelBackground (g, bounds);

    g.setColour (palette::grid);
    g.drawRoundedRectangle ({ 0.5f, 0.5f, juce::jmax (0.0f, bounds.getWidth() - 1.0f), juce::jmax (0.0f, bounds.getHeight() - 1.0f) },
                            12.0f, 1.0f);
}
