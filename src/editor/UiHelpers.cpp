/*
 * Picks the UI font family once and builds every font from it, and formats decibel and frequency
 * texts. Other helpers turn UTF-8 literals into strings, set up buttons and upper-case German
 * text. The component helpers walk the parent chain to find covering siblings, to paint ancestors
 * behind a component and to decide whether it shows on the desktop.
 */
#include "editor/UiHelpers.h"
#include "processor/DecimalText.h"

#include <vector>

namespace
{
    juce::String pickFontFamily()
    {
        // The typeface scan runs only once, because `uiFontFamily` caches its result.
        const auto installed = juce::Font::findAllTypefaceNames();

        // Without the preferred family JUCE would draw from an anonymous fallback face that has
        // no bold or italic styles and other metrics; an open humanist sans keeps both.
        for (auto* family : { "Segoe UI", "Open Sans" })
            if (installed.contains (family))
                return family;

        return juce::Font::getDefaultSansSerifFontName();
    }
}

const juce::String& uiFontFamily()
{
    // A function-local static is computed on the first call, and its initialisation is
    // thread-safe.
    static const juce::String family = pickFontFamily();
    return family;
}

juce::Font uiFont (float height, int styleFlags)
{
    // Every height is scaled by 1.02: 10 becomes 10.2.
    return juce::Font (uiFontFamily(), height * 1.02f, styleFlags);
}

juce::String formatDecibels (float db, int decimals)
{
    // Levels at or below -119 dB, and NaN or infinity, show a dash.
    if (db <= -119.0f || ! std::isfinite (db))
        return textFromUtf8 ("–");

    // juce::String prints a float given 0 decimals at full precision; a whole number is meant.
    const auto number = decimals > 0 ? decimalText (db, decimals) : juce::String (juce::roundToInt (db));
    // Only levels above 0.05 get a plus, so 0.03 dB shows no sign while 0.5 dB does.
    return juce::String (db > 0.05f ? "+" : "") + number + " dB";
}

juce::String formatFrequency (float hz)
{
    // Frequencies from 1 to 10 kHz get two decimals and those from 10 kHz up get one; below 1 kHz
    // they round to whole hertz.
    if (hz >= 1000.0f)
        return juce::String (hz / 1000.0f, hz >= 10000.0f ? 1 : 2) + " kHz";

    return juce::String (juce::roundToInt (hz)) + " Hz";
}

void setEnabledDimmed (juce::Component& component, bool enabled)
{
    component.setEnabled (enabled);
    component.setAlpha (enabled ? 1.0f : 0.35f);
}

juce::String textFromUtf8 (const char* utf8)
{
    return utf8 != nullptr ? juce::String::fromUTF8 (utf8) : juce::String();
}

juce::String listeningCaption (double seconds)
{
    // The seconds are truncated: 4.9 shows as 4.
    return textFromUtf8 ("Hört zu … ") + juce::String ((int) seconds) + " s";
}

juce::String listenButtonText (bool listening)
{
    return textFromUtf8 (listening ? "Fertig – Vorschlag" : "Zuhören");
}

void setUpButton (juce::Button& button, const char* text, const char* tooltip)
{
    button.setButtonText (textFromUtf8 (text));
    button.setTooltip (textFromUtf8 (tooltip));
}

juce::String toUpperCaseGerman (const juce::String& text)
{
    // The three lower-case umlauts are mapped explicitly after `toUpperCase`.
    return text.toUpperCase()
        .replace (textFromUtf8 ("ä"), textFromUtf8 ("Ä"))
        .replace (textFromUtf8 ("ö"), textFromUtf8 ("Ö"))
        .replace (textFromUtf8 ("ü"), textFromUtf8 ("Ü"));
}

bool isCoveredBySibling (const juce::Component& component)
{
    const juce::Component* child = &component;

    // Climbs each ancestor in turn; `child` is the ancestor's child on the path down to the
    // component.
    for (auto* parent = component.getParentComponent(); parent != nullptr; child = parent, parent = parent->getParentComponent())
    {
        // The component's own bounds, in this ancestor's coordinates.
        const auto area = parent->getLocalArea (&component, component.getLocalBounds());

        // Only later siblings count, since they are painted above `child`.
        for (int i = parent->getIndexOfChildComponent (child) + 1; i < parent->getNumChildComponents(); ++i)
        {
            const auto* sibling = parent->getChildComponent (i);
            // A sibling covers the component only when it is visible and fully contains its area.
            if (sibling->isVisible() && sibling->getBoundsInParent().contains (area))
                return true;
        }
    }

    return false;
}

void paintParentsBehind (juce::Component& component, juce::Graphics& g)
{
    std::vector<juce::Component*> parents;
    for (auto* parent = component.getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
        parents.push_back (parent);

    // Paints outermost first, so inner ancestors draw over outer ones.
    for (auto it = parents.rbegin(); it != parents.rend(); ++it)
    {
        auto* parent = *it;

        // The parent's coordinates in the component's, from where three of its points land.
        const auto origin = component.getLocalPoint (parent, juce::Point<float>());
        const auto right = component.getLocalPoint (parent, juce::Point<float> (1.0f, 0.0f));
        const auto down = component.getLocalPoint (parent, juce::Point<float> (0.0f, 1.0f));

        // Saving the state undoes each ancestor's transform before the next one.
        const juce::Graphics::ScopedSaveState state (g);
        g.addTransform (juce::AffineTransform::fromTargetPoints (origin.x, origin.y, right.x, right.y, down.x, down.y));
        // Calls only the ancestor's own `paint`, not its other children.
        parent->paint (g);
    }
}

bool isVisibleOnDesktop (const juce::Component& component)
{
    const juce::Component* c = &component;

    // Every component up to the top must be visible, and the top must be on the desktop.
    for (; c->getParentComponent() != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;

    return c->isVisible() && c->isOnDesktop();
}
