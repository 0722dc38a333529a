#include "assistants/RoleTables.h"

juce::StringArray intensityNames()
{
    return { "Dezent", "Normal", juce::String::fromUTF8 ("Kr\xc3\xa4" "ftig") };
}
