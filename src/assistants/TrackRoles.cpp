#include "assistants/TrackRoles.h"

juce::StringArray roleNames()
{
    static const char* const names[] = {
        "Automatisch", "Kick", "Snare", "Hi-Hat", "Toms", "Overheads", "Raum", "Percussion",
        "Drums (Summe/Loop)", "Bass", "E-Gitarre", "Akustikgitarre", "Klavier/Keys",
        "Pad/Fl\xc3\xa4" "che", "Synth-Lead", "Streicher/Bl\xc3\xa4" "ser", "Lead-Gesang",
        "Backing-Gesang", "Effekte", "Sonstiges"
    };

    juce::StringArray result;
    for (auto* n : names)
        result.add (juce::String::fromUTF8 (n));
    return result;
}
