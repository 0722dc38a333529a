#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <string>
#include <vector>

// Every gesture begin and end and every value a parameter reports, in order; values in plain
// units with two decimals ("value 4.80").
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    explicit GestureLog (juce::RangedAudioParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureLog() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float normalised) override
    {
        events.push_back ("value " + juce::String (parameter.convertFrom0to1 (normalised), 2).toStdString());
    }

    void parameterGestureChanged (int, bool starting) override { events.push_back (starting ? "begin" : "end"); }

    // Every value lies inside a begin … end pair, and pairs neither nest nor stay open.
    bool followsGestureRule() const
    {
        bool open = false;

        for (const auto& e : events)
        {
            if (e == "begin")
            {
                if (open)
                    return false;
                open = true;
            }
            else if (e == "end")
            {
                if (! open)
                    return false;
                open = false;
            }
            else if (! open)
            {
                return false;
            }
        }

        return ! open;
    }

    juce::RangedAudioParameter& parameter;
    std::vector<std::string> events;
};

using GestureEvents = std::vector<std::string>;
