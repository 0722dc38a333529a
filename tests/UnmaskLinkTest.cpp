#include <gtest/gtest.h>

#include "ChainTestSupport.h"
#include "dsp/AnalysisBands.h"
#include "editor/UiHelpers.h"
#include "registry/InstanceRegistry.h"

using namespace chain_test;

namespace
{
constexpr double fs = 48000.0;
constexpr int block = 480;

// Two instances of one process, processed block by block in turn as a host would.
struct Pair
{
    std::unique_ptr<MorvProcessor> masker = std::make_unique<MorvProcessor>();
    std::unique_ptr<MorvProcessor> target = std::make_unique<MorvProcessor>();

    Pair()
    {
        masker->prepareToPlay (fs, block);
        target->prepareToPlay (fs, block);
        set (*masker, "unmask_on", 1.0f);
    }

    // Runs both for the given time on a 1 kHz tone; returns the masker's output.
    Stereo play (double seconds, bool targetPlays = true)
    {
        auto a = sine (1000.0, -12.0, seconds, fs);
        auto b = sine (1000.0, -12.0, seconds, fs);
        feed (a, targetPlays ? &b : nullptr);
        return a;
    }

    // Runs the masker on its signal and the target (when given and alive) on its own, in place,
    // one block of each in turn.
    void feed (Stereo& maskerSignal, Stereo* targetSignal)
    {
        juce::MidiBuffer midi;
        for (int offset = 0; offset < maskerSignal.size(); offset += block)
        {
            if (target != nullptr && targetSignal != nullptr)
            {
                float* tb[] = { targetSignal->left.data() + offset, targetSignal->right.data() + offset };
                juce::AudioBuffer<float> tbuf (tb, 2, block);
                target->processBlock (tbuf, midi);
            }
            float* mb[] = { maskerSignal.left.data() + offset, maskerSignal.right.data() + offset };
            juce::AudioBuffer<float> mbuf (mb, 2, block);
            masker->processBlock (mbuf, midi);
        }
    }
};

double tailLevel (const Stereo& s) { return ampToDb (rms (s.left, s.size() - (int) (0.1 * fs))); }
} // namespace

TEST (UnmaskLink, UntouchedWhileNoTargetIsLinked)
{
    Pair pair;
    const auto out = pair.play (1.0);
    EXPECT_NEAR (tailLevel (out), -15.01, 0.02);
    EXPECT_FALSE (pair.masker->unmaskTargetValid.load());
    for (auto& r : pair.masker->unmaskReductionDb)
        EXPECT_EQ (r.load(), 0.0f);
}

TEST (UnmaskLink, CutsTheMaskedBandAndReleasesWhenTheTargetGoes)
{
    Pair pair;
    pair.masker->setUnmaskTarget (pair.target->instanceId.load());
    ASSERT_EQ (pair.masker->targetSlotIndex.load(), pair.target->shareSlotIndex);

    const auto linked = pair.play (2.0);
    EXPECT_TRUE (pair.masker->unmaskTargetValid.load());
    EXPECT_LT (pair.masker->unmaskReductionDb[8].load(), -1.0f);
    EXPECT_LT (tailLevel (linked), -16.0);
    EXPECT_NEAR (pair.masker->unmaskTargetDb[8].load(), pair.masker->unmaskOwnDb[8].load(), 6.0f);

    // The target stops processing: after a quarter second its levels are stale and the cut releases.
    const auto stale = pair.play (4.0, false);
    EXPECT_FALSE (pair.masker->unmaskTargetValid.load());
    EXPECT_GT (pair.masker->unmaskReductionDb[8].load(), -0.1f);
    EXPECT_NEAR (tailLevel (stale), -15.01, 0.1);

    // It plays again: linked again. Then it is removed: the link is gone and the signal untouched.
    pair.play (2.0);
    EXPECT_TRUE (pair.masker->unmaskTargetValid.load());
    pair.target.reset();
    EXPECT_EQ (pair.masker->targetSlotIndex.load(), -1);
    const auto gone = pair.play (0.5);
    EXPECT_NEAR (tailLevel (gone), -15.01, 0.02);
    for (auto& r : pair.masker->unmaskReductionDb)
        EXPECT_EQ (r.load(), 0.0f);
}

TEST (UnmaskLink, AReusedSlotIsNotMistakenForTheOldTarget)
{
    Pair pair;
    pair.masker->setUnmaskTarget (pair.target->instanceId.load());
    const int oldSlot = pair.target->shareSlotIndex;
    const int oldGeneration = pair.masker->targetGeneration.load();

    // Simulate a reader that still holds the old link while the slot changes hands.
    pair.target.reset();
    auto newcomer = std::make_unique<MorvProcessor>();
    ASSERT_EQ (newcomer->shareSlotIndex, oldSlot);
    pair.masker->targetGeneration = oldGeneration;
    pair.masker->targetSlotIndex = oldSlot;

    newcomer->prepareToPlay (fs, block);
    auto s = sine (1000.0, -12.0, 0.5, fs);
    run (*newcomer, s, block);
    pair.play (0.5);
    EXPECT_FALSE (pair.masker->unmaskTargetValid.load());
}

namespace
{
// Sets the limits as typed texts, plays the same noise on both, ours 5 dB louder, and expects every
// band from first to last to be cut in full and no other.
void expectCutBands (const juce::String& low, const juce::String& high, int first, int last)
{
    Pair pair;
    set (*pair.masker, "unmask_sens", 100.0f);
    for (const auto& [id, text] : { std::pair { "unmask_low", low }, std::pair { "unmask_high", high } })
    {
        auto* p = pair.masker->parameters.getParameter (id);
        p->setValueNotifyingHost (p->getValueForText (text));
    }
    pair.masker->setUnmaskTarget (pair.target->instanceId.load());

    auto ours = noise (-20.0, 1.0, fs, 7);
    auto theirs = noise (-25.0, 1.0, fs, 7);
    pair.feed (ours, &theirs);

    for (int i = 0; i < kNumMaskingBands; ++i)
    {
        const float cut = pair.masker->unmaskReductionDb[(size_t) i].load();
        if (i >= first && i <= last)
            EXPECT_LT (cut, -5.0f) << low << " .. " << high << ", band " << i;
        else
            EXPECT_EQ (cut, 0.0f) << low << " .. " << high << ", band " << i;
    }
}
} // namespace

// Limits chosen in a host or in the panel arrive through the parameters' normalised form, which
// holds 4000 Hz as 3999.99976 Hz and 250 Hz as 250.000046 Hz: the bands at the limits still count.
TEST (UnmaskLink, LimitsSetThroughTheParametersIncludeTheBandsAtTheLimits)
{
    struct Case { const char* low; const char* high; int first, last; };
    for (const auto& c : { Case { "1.00 kHz", "4.00 kHz", 8, 12 }, Case { "250 Hz", "2.00 kHz", 4, 10 },
                           Case { "500 Hz", "1.00 kHz", 6, 8 }, Case { "2.00 kHz", "2.00 kHz", 10, 10 },
                           Case { "354 Hz", "1.41 kHz", 5, 9 } })
        expectCutBands (c.low, c.high, c.first, c.last);
}

// The panel names bands by their centre as shown ("354 Hz" for 353.55 Hz); that text typed as a
// limit keeps the band in, as the lower and as the upper limit.
TEST (UnmaskLink, ABandsCentreTypedAsShownIsWithinTheLimit)
{
    const auto lowRange = juce::NormalisableRange<float> (40.0f, 2000.0f);
    const auto highRange = juce::NormalisableRange<float> (1000.0f, 16000.0f);

    for (int band = 0; band < kNumMaskingBands; ++band)
    {
        const auto centre = (float) maskingBandCentreHz (band);
        const auto shown = formatFrequency (centre);
        ASSERT_EQ (shown, frequencyText (centre)) << band;

        if (centre >= lowRange.start && centre <= lowRange.end)
            expectCutBands (shown, "16.0 kHz", band, kNumMaskingBands - 1);
        if (centre >= highRange.start && centre <= highRange.end)
            expectCutBands ("40 Hz", shown, 0, band);
    }
}
