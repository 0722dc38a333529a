/*
 * Tests EqBand, a stereo EQ band, by comparing its output with a stand-alone FilterCascade from
 * designBandFilter run over the same samples. The tests cover each filter shape and stereo
 * placement, the 16-sample settings glide, the level-driven dynamic gain, the 64-sample on/off
 * fade, block-size independence, reset, placement changes and non-finite settings. Helpers in the
 * anonymous namespace build noise-plus-tone or pure-tone stereo signals, feed a band in fixed
 * chunks and measure a tone's peak with a one-bin DFT. A band is prepared at 48 kHz and given its
 * target parameters and starting fade before any process call. Tests then read its public state
 * (smoothed, dynGainDb, levelDb, envelope, fade, filterStates) alongside the audio.
 */
#include <gtest/gtest.h>

#include "dsp/EqBand.h"

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;
// The single sample rate for bands, references and tone phases. At 48 kHz a 4800-sample window is
// 0.1 s, so 500, 1000, 2000 and 6000 Hz fill it with 50, 100, 200 and 600 whole periods, which
// toneAmplitude relies on.
constexpr double fs = 48000.0;

// Returns an active bell; fields not set here keep EqBandParams' defaults, and callers overwrite
// type, range or place afterwards to reuse it for other shapes.
EqBandParams bell (float freq, float gainDb, float q = 1.0f)
{
    EqBandParams p;
    p.active = true;
    p.type = eqBell;
    p.freq = freq;
    p.gain = gainDb;
    p.q = q;
    return p;
}

// Two equal-length channel buffers, value-initialised to silence, so Stereo(16) is one 16-sample
// step of zeros.
struct Stereo
{
    std::vector<float> l, r;

    explicit Stereo (int n = 0) : l ((size_t) n), r ((size_t) n) {}
    int size() const { return (int) l.size(); }
    // Rebuilds the pointer array on each call, because a copied Stereo would otherwise carry
    // pointers into the source's vectors.
    float* const* channels() { ptrs[0] = l.data(); ptrs[1] = r.data(); return ptrs; }

private:
    float* ptrs[2] {};
};

// Uncorrelated noise with a tone in each channel.
Stereo testSignal (int n, unsigned seed = 1)
{
    // The fixed seed makes every call with the same n and seed bit-identical, which the equality
    // checks against a fresh band depend on.
    Stereo s (n);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> noise (-0.3f, 0.3f);
    for (int i = 0; i < n; ++i)
    {
        // Left and right get independent noise and different tones (1000 Hz and 3100 Hz with a
        // phase offset), so mid and side are distinct signals and a wrong placement shows up.
        s.l[(size_t) i] = noise (rng) + 0.5f * (float) std::sin (2.0 * pi * 1000.0 * i / fs);
        s.r[(size_t) i] = noise (rng) + 0.4f * (float) std::sin (2.0 * pi * 3100.0 * i / fs + 1.0);
    }
    return s;
}

// A tone of the given peak level in dB; each channel gets its own factor (1, 0 or -1).
Stereo tone (int n, double freq, double levelDb, float leftSign, float rightSign)
{
    Stereo s (n);
    // Converts the peak level to a linear factor: -6 dB gives 0.501, -10 dB gives 0.316.
    const double a = std::pow (10.0, levelDb / 20.0);
    for (int i = 0; i < n; ++i)
    {
        const float x = (float) (a * std::sin (2.0 * pi * freq * i / fs));
        s.l[(size_t) i] = leftSign * x;
        s.r[(size_t) i] = rightSign * x;
    }
    return s;
}

// Feeds the band in chunks of `chunk` samples with a shorter final chunk: 4096 samples in chunks
// of 498 are eight full chunks and one of 112. With numChannels 1 only the left buffer is passed
// on.
void run (EqBand& band, Stereo& s, int numChannels = 2, int chunk = 512)
{
    for (int o = 0; o < s.size(); o += chunk)
    {
        float* ch[2] = { s.l.data() + o, s.r.data() + o };
        band.process (ch, numChannels, std::min (chunk, s.size() - o));
    }
}

// Peak amplitude of a tone (a whole number of periods in the last `window` samples).
double toneAmplitude (const std::vector<float>& y, double freq, int window)
{
    // Correlates the last `window` samples with a complex exponential at freq. A sine of peak A
    // over whole periods sums to magnitude A·window/2, hence the factor 2/window. Tones at other
    // whole-period frequencies cancel out of the sum.
    std::complex<double> sum;
    const int start = (int) y.size() - window;
    for (int i = start; i < (int) y.size(); ++i)
        sum += (double) y[(size_t) i] * std::polar (1.0, -2.0 * pi * freq * i / fs);
    return 2.0 * std::abs (sum) / window;
}

double dB (double gain) { return 20.0 * std::log10 (gain); }

// The band's filter run on its own, as a reference: y = x + (F(x) - x) * mix.
struct Reference
{
    FilterCascade filter;
    FilterState st[kMaxFilterSections];

    Reference (const EqBandParams& p, float gainDb) : filter (designBandFilter (p, gainDb, fs)) {}
    double operator() (double x) { return filter.processSample (st, x); }
};

// fade 1 starts the band at full wet mix, while fade 0 starts it dry so that it fades in over the
// first 64 samples.
EqBand preparedBand (const EqBandParams& p, float fade = 1.0f)
{
    EqBand band;
    band.prepare (fs);
    band.target = p;
    band.fade = fade;
    return band;
}
} // namespace

//==============================================================================
// A bell (one section), an 18 dB high cut (one-pole and one pair) and a resonant 48 dB low cut
// (four pairs).
std::vector<EqBandParams> someShapes()
{
    // Cuts take no gain, so the bell helper's 0 dB gain is irrelevant for them; the 2.0 Q gives
    // the low cut its resonance.
    auto highCut = bell (2500.0f, 0.0f, 0.707f);
    highCut.type = eqHighCut;
    highCut.slope = 2;
    auto lowCut = bell (300.0f, 0.0f, 2.0f);
    lowCut.type = eqLowCut;
    lowCut.slope = 5;
    return { bell (1000.0f, 9.0f, 1.0f), highCut, lowCut };
}

// Runs check (shape, place, output) for every shape and placement on `in`, each band at full mix
// from the start.
template <typename Check>
void forEveryShapeAndPlace (const Stereo& in, int numChannels, Check&& check)
{
    // Each shape is combined with each placement index below eqNumPlaces. The check gets the
    // shape's own params, with place left unset, because the reference design does not depend on
    // placement.
    for (const auto& p : someShapes())
    {
        for (int place = 0; place < eqNumPlaces; ++place)
        {
            SCOPED_TRACE (testing::Message() << "type " << p.type << " place " << place);
            auto params = p;
            params.place = place;
            EqBand band = preparedBand (params);
            // A fresh copy of the input per combination, so earlier runs cannot leak into later
            // ones.
            Stereo out = in;
            run (band, out, numChannels, 498); // chunks that end in the middle of a step
            check (p, place, out);
        }
    }
}

TEST (EqBand, PlacementsFilterTheirPartOfTheStereoPair)
{
    const Stereo in = testSignal (4096);

    forEveryShapeAndPlace (in, 2, [&] (const EqBandParams& p, int place, const Stereo& out)
    {
        Reference f (p, p.gain);
        for (int i = 0; i < in.size(); ++i)
        {
            const double l = in.l[(size_t) i], r = in.r[(size_t) i];
            // Mid and side are the half-sum and half-difference, e.g. l = 0.6 and r = 0.2 give m =
            // 0.4 and s = 0.2. Decoding the output the same way shows which component was
            // filtered.
            const double m = 0.5 * (l + r), s = 0.5 * (l - r);
            const double lo = out.l[(size_t) i], ro = out.r[(size_t) i];

            switch (place)
            {
                case eqPlaceStereo:
                    // one filter state per channel: the right channel's reference runs separately below
                    ASSERT_NEAR (lo, f (l), 1e-6);
                    break;
                case eqPlaceLeft:
                    ASSERT_NEAR (lo, f (l), 1e-6);
                    // The untouched channel must be bit-exact, hence ASSERT_EQ instead of a
                    // tolerance.
                    ASSERT_EQ (out.r[(size_t) i], in.r[(size_t) i]);
                    break;
                case eqPlaceRight:
                    ASSERT_EQ (out.l[(size_t) i], in.l[(size_t) i]);
                    ASSERT_NEAR (ro, f (r), 1e-6);
                    break;
                case eqPlaceMid:
                    // Mid placement: the output's mid must equal the filtered input mid, while its
                    // side stays equal to the input side.
                    ASSERT_NEAR (0.5 * (lo + ro), f (m), 1e-6);
                    ASSERT_NEAR (0.5 * (lo - ro), s, 1e-6);
                    break;
                case eqPlaceSide:
                    ASSERT_NEAR (0.5 * (lo + ro), m, 1e-6);
                    ASSERT_NEAR (0.5 * (lo - ro), f (s), 1e-6);
                    break;
            }
        }

        if (place == eqPlaceStereo)
        {
            // A second reference with its own state for the right channel, run after the left one
            // has been checked.
            Reference fr (p, p.gain);
            for (int i = 0; i < in.size(); ++i)
                ASSERT_NEAR (out.r[(size_t) i], fr (in.r[(size_t) i]), 1e-6);
        }
    });
}

TEST (EqBand, PlacementsOnAMonoTrack)
{
    const Stereo in = testSignal (2048);

    forEveryShapeAndPlace (in, 1, [&] (const EqBandParams& p, int place, const Stereo& out)
    {
        // With one channel the band must not write the second buffer, whatever the placement.
        EXPECT_EQ (out.r, in.r); // the second buffer is never touched
        // On a single channel, stereo, left and mid placement filter it, while right and side
        // leave it unchanged.
        const bool filters = place == eqPlaceStereo || place == eqPlaceLeft || place == eqPlaceMid;
        if (! filters)
        {
            EXPECT_EQ (out.l, in.l);
            return;
        }

        Reference f (p, p.gain);
        for (int i = 0; i < in.size(); ++i)
            ASSERT_NEAR (out.l[(size_t) i], f (in.l[(size_t) i]), 1e-6);
    });
}

//==============================================================================
TEST (EqBand, SettingsGlideEverySixteenSamples)
{
    // Starts at 100 Hz, 0 dB, Q 0.5; the first 16-sample run puts smoothed exactly on the target.
    EqBand band = preparedBand (bell (100.0f, 0.0f, 0.5f));
    Stereo s (16);
    run (band, s);
    EXPECT_EQ (band.smoothed.freq, 100.0f); // the first run starts at the target without gliding

    band.target = bell (10000.0f, 12.0f, 8.0f);
    band.target.type = eqHighShelf;
    band.target.thresh = -40.0f;

    // Each run of 16 zeros is one glide step. At step 1 the remaining share is 0.7, so freq is
    // 10000·0.01^0.7 ≈ 398 Hz, Q is 8·(1/16)^0.7 ≈ 1.15 and the gain is 12·0.3 = 3.6 dB.
    for (int step = 1; step <= 12; ++step)
    {
        // each step covers 30 % of the remaining distance (frequency and Q in the log domain)
        const double left = std::pow (0.7, step);
        run (band, s);
        EXPECT_NEAR (band.smoothed.freq, 10000.0 * std::pow (100.0 / 10000.0, left), 1e-5 * band.smoothed.freq) << step;
        EXPECT_NEAR (band.smoothed.q, 8.0 * std::pow (0.5 / 8.0, left), 1e-5 * band.smoothed.q) << step;
        EXPECT_NEAR (band.smoothed.gain, 12.0 * (1.0 - left), 1e-4) << step;
        EXPECT_EQ (band.smoothed.type, eqHighShelf); // taken at once
        EXPECT_EQ (band.smoothed.thresh, -40.0f);
    }

    // a chunk of 40 samples starts three steps (at 0, 16 and 32)
    EqBand other = preparedBand (bell (100.0f, 0.0f));
    Stereo t (40);
    // Settles the second band on its first target before the 40-sample chunk.
    run (other, s);
    other.target.freq = 10000.0f;
    run (other, t);
    // Three steps leave 0.7³ = 0.343 of the distance, so freq ≈ 10000·0.01^0.343 ≈ 2061 Hz.
    EXPECT_NEAR (other.smoothed.freq, 10000.0 * std::pow (0.01, std::pow (0.7, 3)), 0.1);

    // the glide ends exactly on the target
    Stereo longer (16 * 200);
    // 3200 samples are 200 more steps. Exact equality for freq and Q means the glide has to land
    // on the target, not just approach it; gain is checked only to 1e-5.
    run (band, longer);
    EXPECT_EQ (band.smoothed.freq, 10000.0f);
    EXPECT_EQ (band.smoothed.q, 8.0f);
    EXPECT_NEAR (band.smoothed.gain, 12.0f, 1e-5f);
}

TEST (EqBand, SettledBandFiltersAToneByItsDesign)
{
    const auto p = bell (2000.0f, -9.0f, 1.5f);
    // The band starts on a different bell at fade 0, so the tone run below includes both the glide
    // and the fade-in.
    EqBand band = preparedBand (bell (200.0f, 6.0f, 0.4f), 0.0f);
    Stereo s (512);
    run (band, s);
    band.target = p; // glides and fades in from there

    for (double f : { 500.0, 2000.0, 6000.0 })
    {
        // Half a second of tone, right channel inverted. Only the last 4800 samples are measured,
        // long after the glide and fade have ended.
        Stereo in = tone (24000, f, -6.0, 1.0f, -1.0f);
        run (band, in);
        // Expected peak: the -6 dB input level times the designed filter's magnitude at f.
        const double expected = std::pow (10.0, -6.0 / 20.0) * std::abs (designBandFilter (p, p.gain, fs).response (f, fs));
        EXPECT_NEAR (toneAmplitude (in.l, f, 4800), expected, 1e-5) << f;
        EXPECT_NEAR (toneAmplitude (in.r, f, 4800), expected, 1e-5) << f;
    }
}

//==============================================================================
struct DynamicCase
{
    // range and thresh configure the band, toneDb is the tone's peak level and expectedDb the
    // settled dynamic gain.
    float range, thresh, toneDb, expectedDb;
};

TEST (EqBand, DynamicGainSettlesByLevelAboveThreshold)
{
    // 0.75 dB of gain per dB above the threshold, limited by the range; the sign follows the range
    const DynamicCase cases[] = { { -6.0f, -24.0f, -12.0f, -6.0f },  { 12.0f, -24.0f, -12.0f, 9.0f },
                                  { -30.0f, -24.0f, -12.0f, -9.0f }, { 12.0f, -24.0f, -40.0f, 0.0f },
                                  { -6.0f, -10.0f, -20.0f, 0.0f },   { 3.0f, -50.0f, -6.0f, 3.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "range " << c.range << " thresh " << c.thresh << " tone " << c.toneDb);
        auto p = bell (1000.0f, 2.0f, 1.0f);
        p.range = c.range;
        p.thresh = c.thresh;
        p.attack = 0.1f;      // the envelope then rides on the tone's peaks
        p.release = 2000.0f;
        EqBand band = preparedBand (p);

        // One second of a 1000 Hz tone on both channels at the bell's centre frequency.
        Stereo s = tone (48000, 1000.0, c.toneDb, 1.0f, 1.0f);
        run (band, s);

        // The detector's level settles at the tone's peak level in dB.
        EXPECT_NEAR (band.levelDb, c.toneDb, 0.02);
        EXPECT_NEAR (band.dynGainDb, c.expectedDb, 0.02);
        // the bell's full gain at its centre is the static gain plus the dynamic gain
        EXPECT_NEAR (dB (toneAmplitude (s.l, 1000.0, 4800)), c.toneDb + 2.0 + c.expectedDb, 0.02);
    }
}

struct DetectorCase
{
    // Placement, channel count and per-channel tone factors; triggers says whether the placed
    // signal contains the tone.
    int place;
    int numChannels;
    float leftSign, rightSign;
    bool triggers;
};

TEST (EqBand, DetectorListensToThePlacedSignal)
{
    // The tone is 20 dB above the threshold, giving 15 dB of gain that range -12 limits to -12. A
    // tone only on the unplaced channel, mid of an inverted pair or side of an equal pair gives
    // the detector silence. On one channel, right and mid hear the tone and side does not.
    const DetectorCase cases[] = {
        { eqPlaceStereo, 2, 0.0f, 1.0f, true },  { eqPlaceLeft, 2, 0.0f, 1.0f, false },
        { eqPlaceLeft, 2, 1.0f, 0.0f, true },    { eqPlaceRight, 2, 0.0f, 1.0f, true },
        { eqPlaceRight, 2, 1.0f, 0.0f, false },  { eqPlaceMid, 2, 1.0f, -1.0f, false },
        { eqPlaceMid, 2, 1.0f, 1.0f, true },     { eqPlaceSide, 2, 1.0f, 1.0f, false },
        { eqPlaceSide, 2, 1.0f, -1.0f, true },   { eqPlaceRight, 1, 1.0f, 0.0f, true },
        { eqPlaceMid, 1, 1.0f, 0.0f, true },     { eqPlaceSide, 1, 1.0f, 0.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "place " << c.place << " channels " << c.numChannels << " L " << c.leftSign
                                         << " R " << c.rightSign);
        auto p = bell (1000.0f, 0.0f);
        p.place = c.place;
        p.range = -12.0f;
        p.thresh = -30.0f;
        EqBand band = preparedBand (p);

        Stereo s = tone (9600, 1000.0, -10.0, c.leftSign, c.rightSign);
        // numChannels 1 passes only the left buffer, which is why the mono cases put the tone on
        // the left.
        run (band, s, c.numChannels);
        if (c.triggers)
            EXPECT_NEAR (band.dynGainDb, -12.0f, 0.01f);
        else
            EXPECT_EQ (band.dynGainDb, 0.0f);
    }
}

TEST (EqBand, ShelfDetectorsListenBelowOrAboveTheCorner)
{
    for (int type : { eqLowShelf, eqHighShelf })
        for (double f : { 100.0, 10000.0 })
        {
            auto p = bell (1000.0f, 0.0f);
            p.type = type;
            p.range = 20.0f;
            p.thresh = -30.0f;
            EqBand band = preparedBand (p);
            Stereo s = tone (9600, f, -10.0, 1.0f, 1.0f);
            run (band, s);

            // A low shelf's detector passes tones below its 1000 Hz corner and a high shelf's
            // detector passes tones above it. The rejected tone is expected to read about 40 dB
            // lower, with a wider tolerance.
            const bool passes = (type == eqLowShelf) == (f < 1000.0);
            EXPECT_NEAR (band.levelDb, passes ? -10.0f : -50.0f, passes ? 2.0f : 6.0f) << type << " " << f;
            // A passing -10 dB tone is 20 dB over the -30 dB threshold, so the gain (at most range
            // 20) must exceed 10 dB.
            EXPECT_EQ (band.dynGainDb > 10.0f, passes) << type << " " << f;
        }
}

TEST (EqBand, DynamicsOffDecaysTheGainByAFactorPerSubBlock)
{
    auto p = bell (1000.0f, 0.0f);
    p.range = -6.0f;
    EqBand band = preparedBand (p);
    Stereo s = tone (4800, 1000.0, -6.0, 1.0f, 1.0f);
    run (band, s);
    // The default threshold is low enough that a -6 dB tone drives the gain to the full -6 dB
    // range.
    ASSERT_NEAR (band.dynGainDb, -6.0f, 1e-6f);

    band.target.range = 0.005f; // below 0.01 dB counts as no dynamics
    Stereo sub (16);
    // With dynamics off each 16-sample sub-block multiplies the remaining gain by 0.7: -4.2 dB
    // after one, -2.94 dB after two. levelDb reads -120 throughout.
    for (int step = 1; step <= 5; ++step)
    {
        run (band, sub);
        EXPECT_NEAR (band.dynGainDb, -6.0 * std::pow (0.7, step), 1e-5);
        EXPECT_EQ (band.levelDb, -120.0f);
    }

    // cuts, notch and band-pass have no dynamics
    for (int type : { eqLowCut, eqHighCut, eqNotch, eqBandpass })
    {
        auto cut = p;
        cut.type = type;
        EqBand other = preparedBand (cut);
        Stereo loud = tone (4800, 1000.0, 0.0, 1.0f, 1.0f);
        run (other, loud);
        EXPECT_EQ (other.dynGainDb, 0.0f) << type;
        EXPECT_EQ (other.levelDb, -120.0f) << type;
    }
}

TEST (EqBand, AttackAndReleaseHaveFloors)
{
    auto runWith = [] (float attack, float release)
    {
        auto p = bell (800.0f, 3.0f, 2.0f);
        p.range = -30.0f;
        p.thresh = -20.0f;
        p.attack = attack;
        p.release = release;
        EqBand band = preparedBand (p);
        Stereo s = testSignal (4800);
        run (band, s);
        return s.l;
    };

    // Attack 0 must behave exactly like 0.1, and release 0 exactly like 1, while releases of 1 and
    // 2 differ, so the release floor is no higher than 1.
    EXPECT_EQ (runWith (0.0f, 50.0f), runWith (0.1f, 50.0f));
    EXPECT_EQ (runWith (5.0f, 0.0f), runWith (5.0f, 1.0f));
    EXPECT_NE (runWith (5.0f, 1.0f), runWith (5.0f, 2.0f));
}

//==============================================================================
TEST (EqBand, SwitchingFadesOverSixtyFourSamples)
{
    for (const auto& p : someShapes())
    {
        SCOPED_TRACE (p.type);
        const Stereo in = testSignal (1024);
        EqBand band = preparedBand (p, 0.0f);
        Stereo out = in;

        float* first[2] = { out.l.data(), out.r.data() };
        // During fade-in the wet mix after sample i is (i+1)/64, reaching 1 at i = 63.
        band.process (first, 2, 512); // switched on: the wet mix rises linearly to 1 over 64 samples
        band.target.active = false;
        float* second[2] = { out.l.data() + 512, out.r.data() + 512 };
        // On fade-out sample 512 already uses 63/64 and sample 575 uses 0. The reference filter
        // runs through all 1024 samples, so the band's filter keeps running while it fades out.
        band.process (second, 2, 512); // switched off: it falls back to 0 over 64 samples

        Reference f (p, p.gain);
        for (int i = 0; i < 1024; ++i)
        {
            const double mix = i < 512 ? std::min (1.0, (i + 1) / 64.0) : std::max (0.0, 1.0 - (i - 511) / 64.0);
            const double x = in.l[(size_t) i];
            ASSERT_NEAR (out.l[(size_t) i], x + (f (x) - x) * mix, 1e-6) << i;
        }

        // once faded out the band leaves the signal bit-exact and, from the next chunk on, rests
        EXPECT_TRUE (std::equal (out.l.begin() + 512 + 64, out.l.end(), in.l.begin() + 512 + 64));
        EXPECT_TRUE (std::equal (out.r.begin() + 512 + 64, out.r.end(), in.r.begin() + 512 + 64));
        EXPECT_FALSE (band.smoothed.active);

        // A different seed, so a still-running filter would change the output.
        Stereo more = testSignal (512, 5);
        const Stereo moreIn = more;
        run (band, more);
        EXPECT_EQ (more.l, moreIn.l);
        // Resting means the filter state has been zeroed and the fade stays at 0.
        EXPECT_EQ (band.filterStates[0][0].s1, 0.0);
        EXPECT_EQ (band.fade, 0.0f);
    }
}

TEST (EqBand, SilentBandPassesTheSignalAndClearsItsState)
{
    auto p = bell (1000.0f, 12.0f);
    p.active = false;
    p.range = -10.0f;
    // Although inactive, the band has a range and a gain; the test expects neither the detector
    // nor the filter to run.
    EqBand band = preparedBand (p, 0.0f);
    Stereo s = testSignal (2048);
    const Stereo in = s;
    run (band, s);
    EXPECT_EQ (s.l, in.l);
    EXPECT_EQ (s.r, in.r);
    EXPECT_EQ (band.dynGainDb, 0.0f);
    EXPECT_EQ (band.envelope, 0.0);
}

//==============================================================================
// The settings change between stretches of audio whose lengths are no multiple of 16; within a
// stretch the band is called with blocks of one size.
struct Stretch
{
    // Samples processed with params as the band's target before the next stretch's params take
    // over.
    int length;
    EqBandParams params;
};

struct BlockRun
{
    Stereo out;
    float freq, dynGainDb, fade;
};

BlockRun runInBlocks (const std::vector<Stretch>& stretches, const Stereo& in, int blockSize)
{
    // Bands in every run start from the first stretch's params at fade 0, so the fade-in is part
    // of the comparison.
    EqBand band = preparedBand (stretches.front().params, 0.0f);
    BlockRun r { in, 0.0f, 0.0f, 0.0f };
    int offset = 0;

    for (const auto& stretch : stretches)
    {
        band.target = stretch.params;
        // Blocks never cross a stretch boundary; the last block of a stretch is shorter, e.g. 1203
        // in blocks of 5 ends with a block of 3.
        for (int done = 0; done < stretch.length; done += blockSize)
        {
            float* ch[2] = { r.out.l.data() + offset + done, r.out.r.data() + offset + done };
            band.process (ch, 2, std::min (blockSize, stretch.length - done));
        }
        offset += stretch.length;
    }

    r.freq = band.smoothed.freq;
    r.dynGainDb = band.dynGainDb;
    r.fade = band.fade;
    return r;
}

TEST (EqBand, HostBlockSizeDoesNotChangeTheResult)
{
    auto dynamic = bell (200.0f, 4.0f, 0.7f);
    dynamic.range = -12.0f;
    dynamic.thresh = -30.0f;
    dynamic.attack = 1.0f;
    dynamic.release = 30.0f;
    auto moved = dynamic;
    moved.freq = 6000.0f;
    moved.gain = -5.0f;
    moved.q = 3.0f;
    moved.range = 9.0f;
    auto off = moved;
    off.active = false;
    auto lowCut = bell (300.0f, 0.0f, 2.0f);
    lowCut.type = eqLowCut;
    lowCut.slope = 5;
    auto lowCutOff = lowCut;
    lowCutOff.active = false;

    const std::vector<std::vector<Stretch>> schedules = {
        { { 704, dynamic }, { 1203, moved } },                                   // a gliding dynamic band
        { { 301, off }, { 333, moved }, { 45, off }, { 77, moved }, { 500, off } }, // switched on and off
        { { 250, lowCut }, { 190, lowCutOff }, { 300, lowCut } },
    };

    // Each schedule is run once in 512-sample blocks as the reference and then in blocks of 1, 5
    // and 16. Exact equality of freq and fade requires the step grid and fade counter to ignore
    // call boundaries.
    for (size_t k = 0; k < schedules.size(); ++k)
    {
        int total = 0;
        for (const auto& stretch : schedules[k])
            total += stretch.length;
        const Stereo in = testSignal (total, 7);

        const BlockRun reference = runInBlocks (schedules[k], in, 512);
        for (int blockSize : { 1, 5, 16 })
        {
            SCOPED_TRACE (testing::Message() << "schedule " << k << " blocks of " << blockSize);
            const BlockRun r = runInBlocks (schedules[k], in, blockSize);
            for (int i = 0; i < total; ++i)
            {
                ASSERT_NEAR (r.out.l[(size_t) i], reference.out.l[(size_t) i], 1e-6) << i;
                ASSERT_NEAR (r.out.r[(size_t) i], reference.out.r[(size_t) i], 1e-6) << i;
            }
            EXPECT_EQ (r.freq, reference.freq);
            EXPECT_NEAR (r.dynGainDb, reference.dynGainDb, 1e-5);
            EXPECT_EQ (r.fade, reference.fade);
        }
    }
}

TEST (EqBand, FadeTakesSixtyFourSamplesInBlocksOfOne)
{
    const auto p = bell (1000.0f, 9.0f, 1.0f);
    const Stereo in = testSignal (256);
    EqBand band = preparedBand (p, 0.0f);
    Stereo out = in;

    // One-sample calls; the mix must still rise as (i+1)/64, so the fade counts samples, not
    // calls.
    for (int i = 0; i < in.size(); ++i)
    {
        float* ch[2] = { out.l.data() + i, out.r.data() + i };
        band.process (ch, 2, 1);
    }

    Reference f (p, p.gain);
    for (int i = 0; i < in.size(); ++i)
    {
        const double x = in.l[(size_t) i];
        ASSERT_NEAR (out.l[(size_t) i], x + (f (x) - x) * std::min (1.0, (i + 1) / 64.0), 1e-6) << i;
    }
}

//==============================================================================
TEST (EqBand, ResetRestartsAtTheTargetWithClearedStatesAndKeepsTheFade)
{
    auto p = bell (100.0f, 6.0f, 1.0f);
    p.range = -6.0f;
    p.thresh = -40.0f;
    EqBand band = preparedBand (p, 0.0f);
    Stereo s = testSignal (2048);
    run (band, s);
    // After 2048 samples the active band has fully faded in, which reset must keep.
    const float levelBefore = band.levelDb;

    band.reset();
    EXPECT_EQ (band.dynGainDb, 0.0f);
    EXPECT_EQ (band.envelope, 0.0);
    EXPECT_EQ (band.fade, 1.0f);
    EXPECT_EQ (band.levelDb, levelBefore);

    // the next chunk starts at the new target without gliding, as a fresh band at full mix would
    p.freq = 10000.0f;
    p.gain = -4.0f;
    band.target = p;
    // reset must clear filter states and jump smoothed to the new target, so the output matches
    // this fresh band bit for bit.
    EqBand fresh = preparedBand (p, 1.0f);

    Stereo a = testSignal (1024, 9), b = a;
    run (band, a);
    run (fresh, b);
    EXPECT_EQ (band.smoothed.freq, 10000.0f);
    EXPECT_EQ (a.l, b.l);
    EXPECT_EQ (a.r, b.r);
}

TEST (EqBand, PlacementChangeClearsTheFilterStates)
{
    auto p = bell (700.0f, 8.0f, 3.0f);
    p.place = eqPlaceLeft;
    EqBand band = preparedBand (p);
    // 1008 = 63·16 samples, so the placement change lands exactly on a step start.
    Stereo s = testSignal (1008); // ends a step: the change takes effect at the next step's start
    run (band, s);

    p.place = eqPlaceMid; // runs on the same channel set as "Links" did
    band.target = p;
    EqBand fresh = preparedBand (p);

    Stereo a = testSignal (1024, 3), b = a;
    run (band, a);
    run (fresh, b);
    EXPECT_EQ (a.l, b.l);
    EXPECT_EQ (a.r, b.r);
}

TEST (EqBand, NonFiniteSettingsAreIgnored)
{
    const auto p = bell (1000.0f, 6.0f);
    EqBand band = preparedBand (p);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Stereo s = testSignal (4096);

    // Each float setting is made NaN and then infinite in turn, with a nonzero range so the
    // dynamics path also runs; target is restored to p before each field.
    for (float EqBandParams::*field : { &EqBandParams::freq, &EqBandParams::gain, &EqBandParams::q,
                                        &EqBandParams::range, &EqBandParams::thresh, &EqBandParams::attack,
                                        &EqBandParams::release })
    {
        band.target = p;
        band.target.range = -6.0f;
        band.target.*field = nan;
        run (band, s);
        band.target.*field = std::numeric_limits<float>::infinity();
        run (band, s);
    }

    // a band whose very first settings are broken falls back to the defaults
    EqBand first;
    first.prepare (fs);
    first.target = p;
    first.target.freq = nan;
    run (first, s);

    // Every output sample across all these runs must stay finite.
    for (float x : s.l)
        ASSERT_TRUE (std::isfinite (x));
    EXPECT_EQ (first.smoothed.freq, EqBandParams().freq);
}
