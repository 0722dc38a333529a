#include "editor/UiHelpers.h"
#include "processor/DecimalText.h"

namespace
{
    juce::String pickFontFamily()
    {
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
    static const juce::String family = pickFontFamily();
    return family;
}

juce::Font uiFont (float height, int styleFlags)
{
    return juce::Font (uiFontFamily(), height * 1.02f, styleFlags);
}

juce::String formatDecibels (float db, int decimals)
{
    if (db <= -119.0f || ! std::isfinite (db))
        return textFromUtf8 ("–");

    // juce::String prints a float given 0 decimals at full precision; a whole number is meant.
    const auto number = decimals > 0 ? decimalText (db, decimals) : juce::String (juce::roundToInt (db));
    return juce::String (db > 0.05f ? "+" : "") + number + " dB";
}

juce::String formatFrequency (float hz)
{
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
    return text.toUpperCase()
        .replace (textFromUtf8 ("ä"), textFromUtf8 ("Ä"))
        .replace (textFromUtf8 ("ö"), textFromUtf8 ("Ö"))
        .replace (textFromUtf8 ("ü"), textFromUtf8 ("Ü"));
}
