#pragma once

#include <juce_core/juce_core.h>

// The maker's details that the editor shows. The website address lives only here.
namespace maker
{
    inline constexpr const char* websiteUrl = "https://talviksoft.example/morvane";
    inline constexpr const char* websiteTitle = "Talvik Soft Website";

    // An address as people read it: without "https://" or another scheme.
    inline juce::String addressWithoutScheme (const juce::String& url)
    {
        return url.contains ("://") ? url.fromFirstOccurrenceOf ("://", false, false) : url;
    }
}
