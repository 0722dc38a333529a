// The channel strip as a host sees it: the built bundle loaded through JUCE's VST3 hosting,
// parameters written as normalised values by the names the host shows, state edited the way a
// project file carries it.
#include <gtest/gtest.h>

#include <set>

#include "ChainTestSupport.h"
#include "Vst3Host.h"

#include <cmath>
#include <functional>
#include <vector>

using namespace chain_test;
using juce::String;

namespace
{
// A host only knows normalised values; these map plain values the way the parameter ranges do
// (a linear range, or a range skewed so that `centre` sits at 0.5).
float linear (float start, float end, float v) { return (v - start) / (end - start); }

float skewed (float start, float end, float centre, float v)
{
    const double skew = std::log (0.5) / std::log ((centre - start) / (double) (end - start));
    return (float) std::pow ((v - start) / (double) (end - start), skew);
}

// One parameter write: the name the host shows, the normalised value, and the text the host then
// shows for it (null: not checked).
struct Write
{
    const char* name;
    float normalised;
    const char* text = nullptr;
};

void apply (juce::AudioPluginInstance& instance, const std::vector<Write>& writes)
{
    for (const auto& w : writes)
    {
        auto* p = Vst3Host::findParameter (instance, w.name);
        ASSERT_NE (p, nullptr) << w.name;
        p->setValueNotifyingHost (w.normalised);
        if (w.text != nullptr)
            EXPECT_EQ (p->getCurrentValueAsText(), String::fromUTF8 (w.text)) << w.name;
    }
}

// Every module on, the equaliser with steep cuts (the high cut above Nyquist at the lower rates)
// and a dynamic bell at work.
const std::vector<Write>& everyModuleOn()
{
    static const std::vector<Write> writes {
        { "Gate aktiv", 1.0f }, { "Gate Schwelle", linear (-80.0f, 0.0f, -60.0f) },
        { "Kompressor aktiv", 1.0f },
        { "Transienten aktiv", 1.0f }, { "Anschlag", linear (-100.0f, 100.0f, 50.0f) },
        { "Ausklang", linear (-100.0f, 100.0f, -30.0f) },
        { "S\xc3\xa4ttigung aktiv", 1.0f },
        { "Unmask aktiv", 1.0f },
        { "EQ 1 vorhanden", 1.0f }, { "EQ 1 Typ", 0.5f, "Low Cut" }, { "EQ 1 Steilheit", 1.0f, "48 dB/Okt" },
        { "EQ 1 Frequenz", skewed (10.0f, 30000.0f, 1000.0f, 40.0f) },
        { "EQ 2 vorhanden", 1.0f }, { "EQ 2 Frequenz", skewed (10.0f, 30000.0f, 1000.0f, 3000.0f) },
        { "EQ 2 Gain", linear (-30.0f, 30.0f, 3.0f) }, { "EQ 2 Dynamik", linear (-30.0f, 30.0f, -6.0f) },
        { "EQ 8 vorhanden", 1.0f }, { "EQ 8 Typ", 4.0f / 6.0f, "High Cut" }, { "EQ 8 Steilheit", 1.0f },
        { "EQ 8 Frequenz", 1.0f, "30.0 kHz" },
    };
    return writes;
}
} // namespace

class Vst3ChainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (host.foundPlugin()) << Vst3Host::bundle().getFullPathName();
    }

    std::unique_ptr<juce::AudioPluginInstance> prepared (double rate = 48000.0, int block = 512)
    {
        auto instance = host.create (rate, block);
        if (instance != nullptr)
            instance->prepareToPlay (rate, block);
        return instance;
    }

    // Links `from`'s Unmask to `to` the way a project file does: `to`'s id, read from its state,
    // goes into the "unmask_target" of `from`'s state, which is loaded back.
    static void linkUnmask (juce::AudioPluginInstance& from, juce::AudioPluginInstance& to)
    {
        const auto stateTo = Vst3Host::pluginStateXml (to);
        ASSERT_NE (stateTo, nullptr);
        const auto id = stateTo->getStringAttribute ("instance_id");
        ASSERT_GT (id.getLargeIntValue(), 0);

        ASSERT_TRUE (Vst3Host::editPluginState (from, [&] (juce::XmlElement& x) { x.setAttribute ("unmask_target", id); }));
        EXPECT_EQ (Vst3Host::pluginStateXml (from)->getStringAttribute ("unmask_target"), id);
    }

    Vst3Host host;
};

TEST_F (Vst3ChainTest, DefaultsPassAToneUnchanged)
{
    auto instance = prepared();
    ASSERT_NE (instance, nullptr) << host.lastError;

    const auto in = sine (1000.0, -6.0, 0.5, 48000.0, 0.7);
    auto out = in;
    run (*instance, out, 333);

    for (int i = 0; i < in.size(); ++i)
    {
        ASSERT_NEAR (out.left[(size_t) i], in.left[(size_t) i], 1e-6f) << i;
        ASSERT_NEAR (out.right[(size_t) i], in.right[(size_t) i], 1e-6f) << i;
    }
}

TEST_F (Vst3ChainTest, EachModuleSwitchedOnByTheHostActsOnTheSignal)
{
    constexpr double fs = 48000.0;

    struct Case
    {
        const char* name;
        std::vector<Write> writes;
        double toneDb;
        // Input and output of the whole run; `from` starts the settled last quarter second.
        std::function<void (const Stereo& in, const Stereo& out, int from)> check;
    };

    const Case cases[] = {
        { "input gain +6 dB", { { "Eingang", linear (-24.0f, 24.0f, 6.0f), "+6.0 dB" } }, -12.0,
          [] (const Stereo& in, const Stereo& out, int from)
          { EXPECT_NEAR (rms (out.left, from) / rms (in.left, from), 1.99526, 1e-3); } },

        { "polarity", { { "Phase drehen", 1.0f } }, -12.0,
          [] (const Stereo& in, const Stereo& out, int)
          {
              for (int i = 0; i < in.size(); ++i)
                  ASSERT_NEAR (out.right[(size_t) i], -in.right[(size_t) i], 1e-6f) << i;
          } },

        { "gate on a quiet tone",
          { { "Gate aktiv", 1.0f },
            { "Gate Schwelle", linear (-80.0f, 0.0f, -20.0f), "-20.0 dB" },
            { "Gate Bereich", linear (0.0f, 80.0f, 40.0f), "+40.0 dB" } }, -40.0,
          [] (const Stereo& in, const Stereo& out, int from)
          { EXPECT_NEAR (ampToDb (rms (out.left, from) / rms (in.left, from)), -40.0, 0.1); } },

        { "compressor 20 dB above its threshold",
          { { "Kompressor aktiv", 1.0f },
            { "Komp Schwelle", linear (-60.0f, 0.0f, -30.0f), "-30.0 dB" },
            { "Komp Ratio", 0.5f, "4.0:1" },
            { "Komp Knie", 0.0f, "0.0 dB" },
            { "Komp Attack", skewed (0.1f, 200.0f, 10.0f, 50.0f), "50 ms" },
            { "Komp Release", skewed (5.0f, 2000.0f, 150.0f, 50.0f), "50 ms" } }, -10.0,
          [] (const Stereo& in, const Stereo& out, int from)
          {
              // The detector reads a sine's peak (mean square + 3 dB): 20 dB over at 4:1 gives -15 dB.
              EXPECT_NEAR (ampToDb (rms (out.left, from) / rms (in.left, from)), -15.0, 0.3);
          } },

        { "equaliser bell on the tone",
          { { "EQ 4 vorhanden", 1.0f },
            { "EQ 4 Frequenz", 0.5f },
            { "EQ 4 Gain", linear (-30.0f, 30.0f, 6.0f), "+6.0 dB" },
            { "EQ 4 Q", 0.5f, "1.00" } }, -12.0,
          [] (const Stereo& in, const Stereo& out, int from)
          { EXPECT_NEAR (ampToDb (rms (out.left, from) / rms (in.left, from)), 6.0, 0.05); } },

        { "saturation adds harmonics",
          { { "S\xc3\xa4ttigung aktiv", 1.0f },
            { "S\xc3\xa4ttigung Drive", linear (0.0f, 30.0f, 24.0f), "+24.0 dB" } }, -6.0,
          [fs] (const Stereo& in, const Stereo& out, int from)
          {
              const int to = in.size();
              const double fundamental = amplitudeAt (out.left, 1000.0, fs, from, to);
              // The tube curve is asymmetric: even and odd harmonics both appear.
              EXPECT_GT (amplitudeAt (out.left, 2000.0, fs, from, to), 0.003 * fundamental);
              EXPECT_GT (amplitudeAt (out.left, 3000.0, fs, from, to), 0.01 * fundamental);
              EXPECT_LT (amplitudeAt (in.left, 3000.0, fs, from, to), 1e-5);
          } },

        { "pan hard right", { { "Panorama", 1.0f, "R 100" } }, -12.0,
          [] (const Stereo& in, const Stereo& out, int from)
          {
              EXPECT_LT (rms (out.left, from), 1e-6);
              EXPECT_NEAR (rms (out.right, from), rms (in.right, from), 1e-5);
          } },

        { "width 200 % doubles the side signal", { { "Stereobreite", 1.0f, "200 %" } }, -12.0,
          [] (const Stereo& in, const Stereo& out, int from)
          {
              for (int i = from; i < in.size(); ++i)
              {
                  const float l = in.left[(size_t) i], r = in.right[(size_t) i];
                  ASSERT_NEAR (out.left[(size_t) i], 1.5f * l - 0.5f * r, 1e-5f) << i;
                  ASSERT_NEAR (out.right[(size_t) i], 1.5f * r - 0.5f * l, 1e-5f) << i;
              }
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto instance = prepared (fs, 480);
        ASSERT_NE (instance, nullptr) << host.lastError;
        apply (*instance, c.writes);

        // The compressor follows the louder channel sample by sample: keep its channels in phase.
        const double rightPhase = String (c.name).startsWith ("compressor") ? 0.0 : 0.4;
        const auto in = sine (1000.0, c.toneDb, 1.5, fs, rightPhase);
        auto out = in;
        run (*instance, out, 480);
        c.check (in, out, in.size() - (int) (0.25 * fs));
    }
}

TEST_F (Vst3ChainTest, EveryRateAndBlockSizeGivesFiniteSteadyOutput)
{
    const int sizes[] = { 1, 31, 64, 512, 513, 1000, 4096 };

    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        const auto source = mix (sine (100.0, -12.0, 0.4, rate), sine (3000.0, -12.0, 0.4, rate, 0.5));
        const int window = (int) (0.01 * rate); // whole periods of both tones
        const int settled = (int) (0.15 * rate);

        auto render = [&] (int block, Stereo& out)
        {
            auto instance = prepared (rate, block);
            ASSERT_NE (instance, nullptr) << host.lastError;
            apply (*instance, everyModuleOn());
            out = source;
            run (*instance, out, block);
        };

        auto levels = [&] (const Stereo& s)
        {
            std::vector<double> db;
            for (int from = settled; from + window <= s.size(); from += window)
                db.push_back (ampToDb (rms (s.left, from, from + window)));
            return db;
        };

        // The largest sample-to-sample step relative to the peak: a jump at a block edge shows
        // here even while the level is still gliding.
        auto relativeStep = [&] (const Stereo& s)
        {
            double step = 0.0, peak = 0.0;
            for (int i = settled + 1; i < s.size(); ++i)
                for (const auto* x : { &s.left, &s.right })
                {
                    step = std::max (step, (double) std::abs ((*x)[(size_t) i] - (*x)[(size_t) i - 1]));
                    peak = std::max (peak, (double) std::abs ((*x)[(size_t) i]));
                }
            return step / peak;
        };

        // One chunk per block: the reference for the other sizes.
        Stereo reference;
        render (512, reference);
        const double referenceStep = relativeStep (reference);

        for (int block : sizes)
        {
            SCOPED_TRACE (String (rate) + " Hz, block " + String (block));
            Stereo out;
            render (block, out);
            ASSERT_TRUE (allFinite (out));

            // The level may still swing while the saturator's automatic gain settles after the
            // onset, but smoothly: a step would bend the level curve within two windows.
            const auto outLevels = levels (out);
            for (size_t w = 2; w < outLevels.size(); ++w)
                ASSERT_LT (std::abs (outLevels[w] - 2.0 * outLevels[w - 1] + outLevels[w - 2]), 0.4) << "window " << w;
            EXPECT_LT (relativeStep (out), 1.1 * referenceStep);

            // Multiples of 512 run as the reference's chunks: the same samples.
            if (block % 512 == 0)
            {
                EXPECT_EQ (out.left, reference.left);
                EXPECT_EQ (out.right, reference.right);
            }
        }
    }
}

// Two instances of one process: A's Unmask targets B, linked through the state as a project file
// carries it, and both processed block by block on one thread as a host's audio thread would.
TEST_F (Vst3ChainTest, UnmaskCutsWhereItsTargetIsLoudAndReleasesWhenTheTargetGoes)
{
    constexpr double fs = 48000.0;
    constexpr int block = 512;

    auto a = prepared (fs, block);
    auto b = prepared (fs, block);
    auto unlinked = prepared (fs, block); // A's settings without a target
    ASSERT_TRUE (a != nullptr && b != nullptr && unlinked != nullptr) << host.lastError;

    linkUnmask (*a, *b);
    for (auto* instance : { a.get(), unlinked.get() })
        apply (*instance, { { "Unmask aktiv", 1.0f } });

    // A is as loud as B at 4 kHz, where B is loud; A's 125 Hz is far below B's level window there.
    const double seconds = 4.0;
    const auto ownTrack = mix (sine (4000.0, -6.0, seconds, fs), sine (125.0, -12.0, seconds, fs));
    const auto targetTrack = sine (4000.0, -6.0, seconds, fs);
    auto outA = ownTrack, outUnlinked = ownTrack, outB = targetTrack;

    // Runs the blocks of [fromSeconds, toSeconds); B only while bProcesses and it still exists.
    auto runUntil = [&] (double fromSeconds, double toSeconds, bool bProcesses)
    {
        for (int offset = (int) (fromSeconds * fs); offset + block <= (int) (toSeconds * fs); offset += block)
        {
            runBlock (*a, outA, offset, block);
            runBlock (*unlinked, outUnlinked, offset, block);
            if (bProcesses && b != nullptr)
                runBlock (*b, outB, offset, block);
        }
    };

    // A's level relative to the unlinked run, in dB, over whole periods of both tones before `atSeconds`.
    auto cutDb = [&] (double freq, double atSeconds)
    {
        const int to = (int) (atSeconds * fs) / block * block, from = to - (int) (0.24 * fs);
        return ampToDb (amplitudeAt (outA.left, freq, fs, from, to) / amplitudeAt (outUnlinked.left, freq, fs, from, to));
    };

    // Linked and both running: at 4 kHz A exceeds B less the 10 dB sensitivity allowance by 10 dB,
    // which asks for half of that as a cut.
    runUntil (0.0, 1.0, true);
    EXPECT_NEAR (cutDb (4000.0, 1.0), -5.0, 0.5);
    EXPECT_NEAR (cutDb (125.0, 1.0), 0.0, 0.5);

    // B stops being processed (a host bypassing its track): after a quarter second its levels go
    // stale and A's cut releases.
    runUntil (1.0, 2.5, false);
    EXPECT_NEAR (cutDb (4000.0, 2.5), 0.0, 0.1);

    runUntil (2.5, 3.25, true);
    EXPECT_NEAR (cutDb (4000.0, 3.25), -5.0, 0.5);

    // B removed: A is unlinked and sounds exactly as the instance that never had a target.
    b.reset();
    runUntil (3.25, seconds, true);
    EXPECT_NEAR (cutDb (4000.0, seconds), 0.0, 0.01);
    EXPECT_NEAR (cutDb (125.0, seconds), 0.0, 0.01);
    EXPECT_TRUE (allFinite (outA));
}

// Instances of one module share its 256 share slots: the 257th runs without one and so cannot be
// an Unmask target; closing any instance frees its slot for the next one.
TEST_F (Vst3ChainTest, ShareSlotsRunOutAndClosingAnInstanceFreesOne)
{
    constexpr double fs = 48000.0;
    constexpr int block = 512;

    auto a = prepared (fs, block);
    ASSERT_NE (a, nullptr) << host.lastError;
    apply (*a, { { "Unmask aktiv", 1.0f } });

    std::vector<std::unique_ptr<juce::AudioPluginInstance>> others;
    std::set<juce::int64> ids { Vst3Host::pluginStateXml (*a)->getStringAttribute ("instance_id").getLargeIntValue() };
    while (others.size() < 255)
    {
        others.push_back (host.create (fs, block));
        ASSERT_NE (others.back(), nullptr) << host.lastError;
        ids.insert (Vst3Host::pluginStateXml (*others.back())->getStringAttribute ("instance_id").getLargeIntValue());
    }
    EXPECT_EQ (ids.size(), 256u); // every id distinct

    // A's cut at 4 kHz when it plays along with `target`, both as loud there.
    auto cutAgainst = [&] (juce::AudioPluginInstance& target)
    {
        linkUnmask (*a, target);
        target.prepareToPlay (fs, block);
        auto own = sine (4000.0, -6.0, 1.0, fs), other = own;
        const auto dry = own;
        for (int offset = 0; offset + block <= own.size(); offset += block)
        {
            runBlock (target, other, offset, block);
            runBlock (*a, own, offset, block);
        }
        const int to = own.size() / block * block, from = to - (int) (0.2 * fs);
        return ampToDb (amplitudeAt (own.left, 4000.0, fs, from, to) / amplitudeAt (dry.left, 4000.0, fs, from, to));
    };

    auto slotless = host.create (fs, block);
    ASSERT_NE (slotless, nullptr);
    EXPECT_NEAR (cutAgainst (*slotless), 0.0, 0.05);

    others[100].reset();
    auto next = host.create (fs, block);
    ASSERT_NE (next, nullptr);
    EXPECT_LT (cutAgainst (*next), -3.0);
}

// The saturator's automatic gain follows the ratio of 300 ms power averages of its input and of the
// shaped signal. After an onset, here lifted by the transient shaper, those averages still remember the
// louder, harder squeezed first moments, so the level starts a little above where it settles and comes
// down to it without swinging, alike at every sample rate. The gain compares the powers sample by
// sample, so the host's block size changes nothing of it.
TEST_F (Vst3ChainTest, SaturationAfterAnOnsetDoesNotDependOnTheHostBlockSizeAndDiesAway)
{
    for (double rate : { 48000.0, 192000.0 })
    {
        const auto in = mix (sine (100.0, -12.0, 3.0, rate), sine (3000.0, -12.0, 3.0, rate, 0.5));
        const int window = (int) (0.01 * rate);

        // The gain of every 10 ms window, in dB.
        auto render = [&] (int block)
        {
            std::vector<double> gains;
            auto instance = prepared (rate, block);
            if (instance == nullptr)
                return gains;
            apply (*instance, { { "Transienten aktiv", 1.0f }, { "Anschlag", linear (-100.0f, 100.0f, 50.0f) },
                                { "S\xc3\xa4ttigung aktiv", 1.0f } });
            auto out = in;
            run (*instance, out, block);
            for (int from = 0; from + window <= in.size(); from += window)
                gains.push_back (ampToDb (rms (out.left, from, from + window) / rms (in.left, from, from + window)));
            return gains;
        };

        const auto reference = render (512);
        ASSERT_FALSE (reference.empty()) << host.lastError;
        const double settled = reference.back();

        for (size_t w = 10; w < reference.size(); ++w)
        {
            const double seconds = (double) w * 0.01;
            ASSERT_LT (reference[w], settled + 2.0) << rate << " Hz at " << seconds << " s";
            ASSERT_LT (reference[w], reference[w - 1] + 0.02) << rate << " Hz at " << seconds << " s";
            if (seconds >= 0.6)
                ASSERT_NEAR (reference[w], settled, 0.3) << rate << " Hz at " << seconds << " s";
        }

        for (int block : { 1, 64 })
        {
            const auto gains = render (block);
            ASSERT_EQ (gains.size(), reference.size());
            for (size_t w = 0; w < gains.size(); ++w)
                ASSERT_NEAR (gains[w], reference[w], 0.01) << rate << " Hz, block " << block << ", window " << w;
        }
    }
}

// Unmask smooths its cuts per 32-sample step of audio: a host with small blocks must not make the
// cuts follow faster than its "Unmask Tempo".
TEST_F (Vst3ChainTest, UnmaskSpeedDoesNotDependOnTheHostBlockSize)
{
    constexpr double fs = 48000.0;
    double cutAfter50ms[2] = {};

    for (int run = 0; run < 2; ++run)
    {
        const int block = run == 0 ? 8 : 512;
        auto a = prepared (fs, block);
        auto b = prepared (fs, block);
        ASSERT_TRUE (a != nullptr && b != nullptr) << host.lastError;
        linkUnmask (*a, *b);
        apply (*a, { { "Unmask aktiv", 1.0f }, { "Unmask Tempo", skewed (5.0f, 500.0f, 60.0f, 200.0f), "200 ms" } });

        const auto in = sine (4000.0, -6.0, 0.1, fs);
        auto outA = in, outB = in;
        for (int offset = 0; offset + block <= in.size(); offset += block)
        {
            runBlock (*a, outA, offset, block);
            runBlock (*b, outB, offset, block);
        }

        const int from = (int) (0.045 * fs), to = (int) (0.055 * fs);
        cutAfter50ms[run] = ampToDb (amplitudeAt (outA.left, 4000.0, fs, from, to) / amplitudeAt (in.left, 4000.0, fs, from, to));
    }

    EXPECT_NEAR (cutAfter50ms[0], cutAfter50ms[1], 0.5);
}

// A host that hands over NaN, ±Inf or absurd levels: the bundle with every module on renders the
// file exactly as the same file with silence in their place, and so does a second instance whose
// Unmask listens to it, which keeps cutting.
TEST_F (Vst3ChainTest, BadInputSamplesCountAsSilence)
{
    const std::pair<double, int> runs[] = { { 44100.0, 17 }, { 96000.0, 4096 }, { 192000.0, 1 } };

    for (const auto& [fs, block] : runs)
    {
        const auto tones = mix (sine (100.0, -12.0, 0.26, fs), sine (3000.0, -12.0, 0.26, fs, 0.5));
        const auto followerTones = sine (3000.0, -12.0, 0.26, fs);

        for (const auto& bad : badSampleCases (fs))
        {
            SCOPED_TRACE (String (bad.name) + ", " + String (fs) + " Hz, block " + String (block));

            // The instance and its follower fed one file: both outputs, in place.
            auto render = [&] (Stereo& out, Stereo& followerOut)
            {
                auto instance = prepared (fs, block);
                auto follower = prepared (fs, block);
                ASSERT_TRUE (instance != nullptr && follower != nullptr) << host.lastError;
                apply (*instance, everyModuleOn());
                linkUnmask (*follower, *instance);
                apply (*follower, { { "Unmask aktiv", 1.0f } });

                for (int offset = 0; offset < out.size(); offset += block)
                {
                    const int n = std::min (block, out.size() - offset);
                    runBlock (*instance, out, offset, n);
                    runBlock (*follower, followerOut, offset, n);
                }
            };

            auto spoilt = bad.applyTo (tones), clean = bad.applyTo (tones, true);
            auto spoiltFollower = followerTones, cleanFollower = followerTones;
            render (spoilt, spoiltFollower);
            render (clean, cleanFollower);

            EXPECT_TRUE (allFinite (spoilt));
            EXPECT_EQ (spoilt.left, clean.left);
            EXPECT_EQ (spoilt.right, clean.right);
            EXPECT_EQ (spoiltFollower.left, cleanFollower.left);

            const int to = followerTones.size(), from = to - (int) (0.05 * fs);
            EXPECT_LT (ampToDb (amplitudeAt (spoiltFollower.left, 3000.0, fs, from, to)
                                / amplitudeAt (followerTones.left, 3000.0, fs, from, to)), -1.0);
        }
    }
}
