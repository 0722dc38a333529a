/*
 * Polls the role choice, the track name and the mix capture, and compares each with the copy kept
 * from the previous call.
 */
#include "editor/RoleInputsWatch.h"
#include "processor/MorvProcessor.h"

#include <cstring>

RoleInputsWatch::RoleInputsWatch (const MorvProcessor& processorToWatch)
    : processor (processorToWatch),
      choiceRaw (processorToWatch.parameters.getRawParameterValue ("role"))
{
}

bool RoleInputsWatch::moved()
{
    const float choiceNow = choiceRaw != nullptr ? choiceRaw->load() : 0.0f;
    auto nameNow = processor.getTrackName();
    const auto mixNow = processor.readMixCapture();

    // The bitwise compare also treats a repeated NaN as unchanged. A missing parameter reads as 0.
    if (known && std::memcmp (&choiceNow, &choice, sizeof (float)) == 0 && nameNow == trackName
        && std::memcmp (&mixNow, &mix, sizeof (MixCaptureValues)) == 0)
        return false;

    known = true;
    choice = choiceNow;
    trackName = std::move (nameNow);
    mix = mixNow;
    return true;
}
