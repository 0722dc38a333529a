#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cmath>

// The one font of the editor: "Segoe UI" where it is installed, otherwise Open Sans, at
// height × 1.02. styleFlags are juce::Font's flags (plain, bold, italic). Every text of the
// editor is set through this helper, so a change of font machinery touches only this place.
juce::Font uiFont (float height, int styleFlags = juce::Font::plain);

// The family uiFont picked on this machine.
const juce::String& uiFontFamily();

// "–" at or below -119 dB and for a value that is not a number; otherwise an optional "+" (above
// +0.05 dB), the value with the given number of decimals and " dB". A value that shows as zero is
// printed without a sign ("0.0 dB", never "-0.0 dB").
juce::String formatDecibels (float db, int decimals);

// Whole " Hz" below 1 kHz; " kHz" with two decimals below 10 kHz and one decimal above.
juce::String formatFrequency (float hz);

// Enables or disables a component and shows the disabled one faint (alpha 0.35).
void setEnabledDimmed (juce::Component& component, bool enabled);

// Upper case that also raises ä, ö and ü (juce::String::toUpperCase leaves them); characters
// without a capital form, such as ß, stay as they are.
juce::String toUpperCaseGerman (const juce::String& text);

// UTF-8 text as juce::String; a null pointer gives the empty string.
juce::String textFromUtf8 (const char* utf8);

// "Hört zu … 12 s": a running listening run with its whole seconds so far.
juce::String listeningCaption (double seconds);

// The caption of a button that starts a listening run and, during it, ends it with a proposal.
juce::String listenButtonText (bool listening);

// Sets a button's caption and tooltip from UTF-8 texts.
void setUpButton (juce::Button& button, const char* text, const char* tooltip);

// Paints, in the component's coordinates, what its parents draw themselves (their own paint, not
// their other children) from the outermost in: for an opaque component whose corners show its
// parents' drawing.
void paintParentsBehind (juce::Component& component, juce::Graphics& g);

// Whether the component and all its parents are visible and the outermost one is on the desktop:
// isShowing without asking whether the window is minimised, which on X11 is a round trip to the
// server on every call (too dear for every tick of a timer).
bool isVisibleOnDesktop (const juce::Component& component);

// Whether a visible sibling in front of the component, or in front of one of its parents, covers
// all of it (as the track assistant's page covers the module panel under it).
bool isCoveredBySibling (const juce::Component& component);

// A value as the audio side published it, or fallback when it is not a finite number: one
// infinite or NaN sample must not pin a meter, a curve or a text until the editor is reopened.
inline float finiteOr (float value, float fallback) noexcept { return std::isfinite (value) ? value : fallback; }
inline float readPublished (const std::atomic<float>& published, float fallback) noexcept
{
    return finiteOr (published.load(), fallback);
}
